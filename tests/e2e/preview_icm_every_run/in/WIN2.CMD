+[windows]run=notepad.exe
