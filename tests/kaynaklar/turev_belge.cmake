list(APPEND KAVILO_TESTLER_turev turev/gomulu_onizleme_test.cpp turev/belge_metin_onizleme_test.cpp
  turev/belge_onizleme_test.cpp)
# The tests build their ZIP fixtures with libarchive; the test program is declared after
# the lists are read, so the link is added at the folder's end.
find_package(LibArchive REQUIRED)
cmake_language(DEFER CALL target_link_libraries turev_testleri PRIVATE LibArchive::LibArchive)
