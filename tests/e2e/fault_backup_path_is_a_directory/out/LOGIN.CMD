+[windows]run=calc.exe
