+[windows]load=nwpopup.exe
-[Desktop]Wallpaper
