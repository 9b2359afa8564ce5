list(APPEND KAVILO_TESTLER_indeks indeks/dosya_turleri_test.cpp indeks/cekim_tarihi_test.cpp)
# The capture-date tests write EXIF tags into the images they make with exiv2; the test
# program is declared after the lists are read, so the link is added at the folder's end.
find_package(exiv2 REQUIRED CONFIG)
cmake_language(DEFER CALL target_link_libraries indeks_testleri PRIVATE exiv2lib)
