![Groups]Group=C:\WINDOWS\NETWARE.GRP
![Groups]Group=C:\WINDOWS\MAIN.GRP
~[Groups]Group=C:\WINDOWS\GAMES.GRP
>[Settings]Order=36
<[Settings]Order=3
/[Settings]Order=1
