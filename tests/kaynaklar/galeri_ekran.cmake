# Tests of the gallery screen (program galeri_testleri).
list(APPEND KAVILO_TESTLER_galeri
  galeri/galeri_duzeni_test.cpp
  galeri/hizli_tarih_kaydirici_test.cpp
  galeri/ana_galeri_ekrani_test.cpp
  galeri/galeri_ekran_goruntusu_test.cpp
)
