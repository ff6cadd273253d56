r[]C:\WINDOWS=F:\WIN31
r[boot]vga=svga
R[]VGA=SVGA
r[NonWindowsApp][NonWindowsApp]=[OldApps]
+[OldApps]CommandEnvSize=1024
