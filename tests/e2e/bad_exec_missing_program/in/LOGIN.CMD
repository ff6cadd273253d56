E NOSUCHPROGRAM /x
+[windows]errorcode=$(_ERRORCODE)
EA NOSUCHPROGRAM.EXE later
E .\NOT\HERE.EXE
+[windows]run=calc.exe
