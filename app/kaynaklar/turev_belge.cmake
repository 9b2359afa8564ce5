# Previews read from inside files, the text of documents and the drawn document previews. The byte, name and XML
# rules (*_bicim) need Qt Core only, for the fuzz targets; ZIP containers are read with
# libarchive.
find_package(LibArchive REQUIRED)
target_sources(app PRIVATE
  turev/zip_okuyucu.h turev/zip_okuyucu.cpp
  turev/gomulu_onizleme_bicim.h turev/gomulu_onizleme_bicim.cpp
  turev/gomulu_onizleme.h turev/gomulu_onizleme.cpp
  turev/belge_metin_onizleme_bicim.h turev/belge_metin_onizleme_bicim.cpp
  turev/belge_metin_onizleme.h turev/belge_metin_onizleme.cpp
  turev/belge_onizleme.h turev/belge_onizleme.cpp
)
target_link_libraries(app PRIVATE LibArchive::LibArchive)
