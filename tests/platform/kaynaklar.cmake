# The sources of the test program of platform/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_test_kaynaklari(platform
  atomik_dosya_test.cpp
  avahi_mdns_test.cpp
  bellek_tavsiyesi_test.cpp
  gec_kitaplik_test.cpp
  gizli_depo_test.cpp
  guvenli_dosya_test.cpp
  harici_program_test.cpp
  indirme_dosyasi_test.cpp
  klasor_izleyici_test.cpp
  kok_icinde_dosya_test.cpp
  kullanici_klasorleri_test.cpp
  mpv_ag_test.cpp
  mpv_kitapligi_test.cpp
  mpv_oynatici_test.cpp
  saat_dilimi_test.cpp
  sirali_is_parcacigi_test.cpp
  surec_bilgisi_test.cpp
  suruculer_test.cpp
  tercih_deposu_test.cpp
  test_kamerasi_test.cpp
  webrtc_gst_test.cpp
  yazmadan_tasima_test.cpp)
