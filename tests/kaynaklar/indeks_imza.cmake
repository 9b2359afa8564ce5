list(APPEND KAVILO_TESTLER_indeks
  indeks/imza_icerik_imzasi_test.cpp
  indeks/imza_medya_bilgisi_test.cpp
  indeks/mp4_bilgisi_test.cpp
  indeks/mp4_bilgisi_ffmpeg_test.cpp)
