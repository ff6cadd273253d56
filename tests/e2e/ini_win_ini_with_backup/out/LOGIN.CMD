; Changes for the network log-in: keys added, changed, deleted, merged.
+[windows]load=nwpopup.exe
?+[windows]Beep=no
?+[windows]NetWarn=1
+[Desktop]TileWallpaper=0
-[windows]spooler
-[windows]NullPort=none
_[windows]KeyboardDelay=2
-[windows]KeyboardSpeed=30
#[ports]LPT3:
#[ports]COM4:=9600,n,8,1,X
>[windows]Programs=com
>[windows]Programs=scr
/[windows]Documents=txt
/[windows]run=c:\nw\login.exe
<[windows]Programs=pif
&[Extensions]txt=WRITE.EXE ^.txt
*[Extensions]ini=notepad.exe ^.ini
~[intl]s
-[TrueType]
#[dosboxig.drv]
=+[Network]Drive=F:
+[Network]Server=MAIN
