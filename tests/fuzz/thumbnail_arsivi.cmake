# The thumbnail batch's entry filter (libarchive reading a ZIP in memory) over arbitrary bytes.
find_package(LibArchive REQUIRED)
kavilo_fuzz(thumbnail_arsivi_fuzz thumbnail_arsivi_fuzz.cpp servisler/lan/thumbnail_arsivi.cpp veritabani/kodlar.cpp)
target_link_libraries(thumbnail_arsivi_fuzz PRIVATE LibArchive::LibArchive)
