-[Recorder]
+[Calendar]Minimized=1
