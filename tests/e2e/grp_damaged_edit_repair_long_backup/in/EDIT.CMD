+[Group Info]PosX=22
