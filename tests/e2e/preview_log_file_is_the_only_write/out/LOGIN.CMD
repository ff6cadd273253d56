; LOGIN.CMD -- run at every login: kovra16 WIN.INI LOGIN.CMD /b
; Add the message popup to the load line, without touching what is there.
>[windows]load=nwpopup.exe
; Set a key, or add it when it is missing.
+[Desktop]Wallpaper=LEAVES.BMP
; Drop a section nobody needs any more.
-[Turbo]
; A new section is appended at the end of the file.
+[Network]drive=F:
