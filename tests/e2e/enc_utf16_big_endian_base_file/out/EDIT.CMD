+[Fenster]Breite=800
+[Fenster]Höhe=600
