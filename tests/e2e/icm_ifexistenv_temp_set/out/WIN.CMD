+[windows]load=nwpopup.exe
