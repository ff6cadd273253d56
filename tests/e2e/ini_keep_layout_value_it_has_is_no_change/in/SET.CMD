+[app]k=
+[app]host=localhost
+[app]name=demo
