# Network presence and reachability.
list(APPEND KAVILO_TESTLER_servisler
  servisler/ag_yardim.h
  servisler/ag_baglanti_servisi_test.cpp
  servisler/cevrim_kontrol_servisi_test.cpp
)
