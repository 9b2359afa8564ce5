# The embedded-preview byte rules (ID3 tag length, picture scan, entry choice) and the
# document-text XML extraction over arbitrary bytes.
kavilo_fuzz(gomulu_onizleme_fuzz gomulu_onizleme_fuzz.cpp turev/gomulu_onizleme_bicim.cpp)
kavilo_fuzz(belge_metin_fuzz belge_metin_fuzz.cpp turev/belge_metin_onizleme_bicim.cpp)
