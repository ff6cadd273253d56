; the text an O line writes, and programs named, not started
O INVENTORY.TXT
W machine $(_INIFILE) checked
W done
E ls -l %TEMP%
EA NOSUCHPROGRAM.EXE /quiet
#[386Enh]device=*vpicd
