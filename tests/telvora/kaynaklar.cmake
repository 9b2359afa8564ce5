# The sources of the test program of the casting library, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_test_kaynaklari(telvora
  ag_araclari_test.cpp
  alt_ses_hls.h
  alt_ses_test.cpp
  castv2_es_test.cpp
  cerceve_test.cpp
  dlna_alan_test.cpp
  dlna_oturum_test.cpp
  dlna_soap_test.cpp
  dlna_test.cpp
  durum_test.cpp
  hls_metin_test.cpp
  kayit_vekili.h
  kesif_test.cpp
  medya_vekili_test.cpp
  model_test.cpp
  oturum_test.cpp
  oturum_yardimcisi.h
  test_alici.cpp
  test_alici.h
  ts_araclari_test.cpp
  ts_paketleri.h
  vekil_kurallari_test.cpp
  yukleme_test.cpp)
