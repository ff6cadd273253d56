+[current]color schemes=Windows Default
