+[Settings]City=東京
-[Window]Top
>[Settings]Plugins=,thesaurus
+[Neu]Grüße=日本
