+[Link Driver NE2000]PORT=320
&[Link Driver NE2000]Frame Ethernet_II
-[Link Driver NE2000]protocol ipx 0=Ethernet_802.3
+[NetWare DOS Requester]FIRST NETWORK DRIVE = F
+[NetWare DOS Requester]PREFERRED SERVER MAIN
