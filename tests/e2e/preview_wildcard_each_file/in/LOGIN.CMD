+[Desktop]Wallpaper=LEAVES.BMP
