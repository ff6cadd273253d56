+[Clock]Command=CLOCK.EXE
