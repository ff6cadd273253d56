-[Solitaire]
-[Minesweeper]
+[Descent]Minimized=1
