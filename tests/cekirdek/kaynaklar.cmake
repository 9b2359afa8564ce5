# The sources of the test program of cekirdek/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_test_kaynaklari(cekirdek
  akis_test.cpp
  arama_katla_test.cpp
  arkada_silinen_test.cpp
  bayt_kumesi_test.cpp
  denetim_test.cpp
  gorev_test.cpp
  hesap_kurallari_test.cpp
  json_metni_test.cpp
  kripto_test.cpp
  lan_tel_sifreleme_test.cpp
  saat_test.cpp
  seyrek_sorgulayici_test.cpp
  seyrek_uygulayici_test.cpp
  sirali_json_test.cpp
  tek_seferlik_yanit_test.cpp)
