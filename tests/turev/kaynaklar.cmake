# The sources of the test program of turev/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_test_kaynaklari(turev
  arsiv_servisi_test.cpp
  belge_metin_onizleme_test.cpp
  belge_onizleme_test.cpp
  dosya_acici_test.cpp
  dosya_islem_servisi_test.cpp
  ffmpeg_yoneticisi_test.cpp
  gomulu_onizleme_test.cpp
  heif_test.cpp
  kolaj_jestleri_test.cpp
  kolaj_test.cpp
  kucuk_resim_medya_test.cpp
  kucuk_resim_servisi_test.cpp
  kucuk_resim_tabakasi_test.cpp
  maske_servisi_test.cpp
  metin_dosyasi_test.cpp
  mpv_medya_bilgi_test.cpp
  okuma_sinirlari_test.cpp
  parcali_video_kaynagi_test.cpp
  resim_duzenleme_test.cpp
  resim_kaydetme_test.cpp
  turev_fikstur.h
  video_duzenle_isi_test.cpp
  video_proxy_servisi_test.cpp)
