+[Settings]Name=Café
