list(APPEND KAVILO_TESTLER_servisler
  servisler/islem_log_bicim_test.cpp
  servisler/gecici_islem_log_servisi_test.cpp)
