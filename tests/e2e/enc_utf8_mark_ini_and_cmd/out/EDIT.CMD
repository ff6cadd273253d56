+[windows]load=nwpopup.exe
+[Desktop]Pattern=Straße
