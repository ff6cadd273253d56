+[Server]Port:320
-[Server]URL:http://main:80/
+[Server]Path:F:\APPS
=+[Server]Mode:fast
