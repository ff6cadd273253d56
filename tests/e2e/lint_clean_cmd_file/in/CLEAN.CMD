; every kind of line, each as the reader takes it
$(WHO) := %USER%
+[windows]load=nwpopup.exe
?+[windows]run=
=+[Link]FRAME Ethernet_II
IF EXIST FILE C:\AUTOEXEC.BAT AND NOT ENV OS == NT
-[Turbo]
ELSE
#[Desktop]Wallpaper
ENDIF
IFEXISTENV TEMP +[Paths]temp=%TEMP%
O OUT.TXT
W user $(WHO)
S[windows]load=OLDLOAD
r[]C:\WIN=C:\WINDOWS
>[windows]load=$(_NW_LOGINNAME).exe
