O Q:\OUT.TXT
W text
IF EXIST FILE Q:\WIN.INI
+[windows]q=yes
ENDIF
