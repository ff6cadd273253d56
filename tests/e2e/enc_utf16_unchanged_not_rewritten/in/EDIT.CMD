-[ViewState]NoSuchKey
+[ViewState]FolderType=Documents
