list(APPEND KAVILO_TESTLER_turev turev/mpv_medya_bilgi_test.cpp)
