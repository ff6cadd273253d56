$(M) := $(_MAXNUMKEY[runs]level) + 1
![runs]level=$(M)
