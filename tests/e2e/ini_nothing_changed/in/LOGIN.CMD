; Every command finds the file as it wants it.
+[windows]Beep=yes
?+[windows]Beep=no
-[windows]NoSuchKey
-[NoSuchSection]
>[windows]Programs=exe
<[windows]Programs=scr
@[windows]load
