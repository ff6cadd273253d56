; Back to the plain VGA driver: the commented line comes back, the other goes.
@[boot]display.drv=VGA.DRV
#[boot]display.drv=c:\dosbga31\286\display\1plane\dbig_m.drv
; The network driver of the VLM client, once.
&[386Enh]device=vnetware.386
&[386Enh]device=VTDA.386
-[386Enh]device=*cdpscsi
