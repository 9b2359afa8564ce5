list(APPEND KAVILO_TESTLER_veri veri/sosyal_uygulama_klasoru_test.cpp veri/ulke_kodu_test.cpp)
