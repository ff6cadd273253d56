+[windows]load=x.exe
