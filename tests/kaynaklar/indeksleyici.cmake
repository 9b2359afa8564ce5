list(APPEND KAVILO_TESTLER_indeks
  indeks/indeksleyici_tarama_test.cpp
  indeks/indeksleyici_hat_test.cpp
  indeks/indeksleyici_izleme_test.cpp)
