+[a]key;1
