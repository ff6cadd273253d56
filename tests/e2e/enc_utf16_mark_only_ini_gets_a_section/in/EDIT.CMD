+[Neu]Schlüssel=日本
