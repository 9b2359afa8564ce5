# The sources of the test program of veritabani/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_test_kaynaklari(veritabani
  cihaz_sorgulari_test.cpp
  goc_test.cpp
  gun_etiketi_test.cpp
  iletisim_sorgulari_test.cpp
  kayit_test.cpp
  klasor_sorgulari_test.cpp
  klasorler_toplu_test.cpp
  oge_sorgulari_test.cpp
  sema_test.cpp
  veritabani_test.cpp
  vt_yardim.h)
