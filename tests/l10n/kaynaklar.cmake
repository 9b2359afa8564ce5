# The sources of the test program of l10n/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_test_kaynaklari(l10n
  app_l10n_test.cpp
  dil_dosyalari_test.cpp
  tarih_bicim_test.cpp)
