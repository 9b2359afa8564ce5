# The sources of the test program of indeks/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_test_kaynaklari(indeks
  agac_yardim.h
  album_klasor_test.cpp
  cekim_tarihi_test.cpp
  dosya_turleri_test.cpp
  fs_indeks_servisi_test.cpp
  imza_icerik_imzasi_test.cpp
  imza_medya_bilgisi_test.cpp
  indeksleyici_altin_test.cpp
  indeksleyici_hat_test.cpp
  indeksleyici_izleme_test.cpp
  indeksleyici_paralel_test.cpp
  indeksleyici_tarama_test.cpp
  indeksleyici_yardim.h
  klasor_fihrist_test.cpp
  kurtarma_tarama_test.cpp
  medya_kategorize_test.cpp
  mp4_bilgisi_ffmpeg_test.cpp
  mp4_bilgisi_test.cpp
  mp4_kutu_yapici.h
  tarih_agaci_test.cpp
  yeniden_kurulum_test.cpp
  yetkisiz_calistirma.h)
