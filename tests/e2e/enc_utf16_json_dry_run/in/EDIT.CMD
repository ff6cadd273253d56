+[Window]Left=11
-[Recent]File2
