; S copies a value of the INI file into the environment while the CMD file is read,
; so the lines after it see it as an environment variable.
S[windows]Programs=OLDPROGRAMS
+[Backup]Programs=%OLDPROGRAMS%
; } and { are > and <: add to and remove from a value list.
}[windows]Programs=com
}[windows]Programs=cmd
{[windows]Programs=pif
; a small s is no command at all.
s[windows]Beep=X
+[Backup]beep=%X%
