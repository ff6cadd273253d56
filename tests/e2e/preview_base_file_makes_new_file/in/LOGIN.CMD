>[windows]load=nwpopup.exe
