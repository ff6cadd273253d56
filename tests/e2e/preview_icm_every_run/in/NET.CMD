+[Link Driver NE2000]FRAME Ethernet_II
