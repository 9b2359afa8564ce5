# The sources of the test program of veri/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_test_kaynaklari(veri
  sosyal_uygulama_klasoru_test.cpp
  ulke_kodu_test.cpp)
