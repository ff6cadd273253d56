+[]DriverName=RTL8019$
+[]IOBase=0x300
