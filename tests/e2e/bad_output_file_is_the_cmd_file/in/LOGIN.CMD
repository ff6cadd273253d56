O LOGIN.CMD
W written over the CMD file
+[windows]run=calc.exe
W second line
+[fonts]Courier=COUR.FON
