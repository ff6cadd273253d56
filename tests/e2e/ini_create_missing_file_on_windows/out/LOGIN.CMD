+[Network]Server=MAIN
![Drives]Map=F:SYS:
![Drives]Map=H:HOME:
+[Network]Drive=F:
