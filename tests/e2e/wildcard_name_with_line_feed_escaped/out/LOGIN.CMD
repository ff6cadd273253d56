; a report beside each INI file, in a directory that is missing here
O REPORTS\$(_INIFILE).TXT
W checked
+[windows]run=x.exe
