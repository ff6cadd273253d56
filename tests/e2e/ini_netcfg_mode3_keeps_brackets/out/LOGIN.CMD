+[Link Driver 3C5X9]INT=5
