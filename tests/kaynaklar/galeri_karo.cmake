# Item thumbnails, preview tiles, shared item views and the gallery cell drawer
# (program galeri_karo_testleri).
list(APPEND KAVILO_TESTLER_galeri_karo
  galeri_karo/bicimleyiciler_test.cpp
  galeri_karo/yerel_thumbnail_test.cpp
  galeri_karo/uzak_thumbnail_test.cpp
  galeri_karo/dosya_onizleme_test.cpp
  galeri_karo/galeri_oge_karosu_test.cpp
)
# QSignalSpy; the program exists only after this list is read.
cmake_language(DEFER CALL target_link_libraries galeri_karo_testleri PRIVATE Qt6::Test)
