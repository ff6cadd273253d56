+[Group Info]PRGName=Tools
+[Clock]Command=CLOCK.EXE
+[Clock]IconFile=CLOCK.EXE
