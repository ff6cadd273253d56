+[Settings]City=Berlin
