list(APPEND KAVILO_TESTLER_turev turev/kucuk_resim_servisi_test.cpp turev/kucuk_resim_tabakasi_test.cpp)
# The orientation test writes an EXIF tag with exiv2.
find_package(exiv2 REQUIRED CONFIG)
cmake_language(DEFER CALL target_link_libraries turev_testleri PRIVATE exiv2lib)
list(APPEND KAVILO_TESTLER_turev turev/kucuk_resim_medya_test.cpp)
# HEIF fixtures are encoded with libheif in the test.
list(APPEND KAVILO_TESTLER_turev turev/heif_test.cpp)
find_package(PkgConfig REQUIRED)
pkg_check_modules(HEIF_TEST REQUIRED IMPORTED_TARGET libheif)
cmake_language(DEFER CALL target_link_libraries turev_testleri PRIVATE PkgConfig::HEIF_TEST)
