# The sources of the in-app browser's test program (the module's own objects linked in).
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_test_kaynaklari(tarayici
  baglanti_tarayici_ekrani_test.cpp
  sayfa_sunucusu.py)
