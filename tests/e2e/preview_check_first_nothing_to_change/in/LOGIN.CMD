+[windows]Beep=yes
-[NoSuchSection]
