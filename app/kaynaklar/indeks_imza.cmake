# Content signatures, the media-information record and the MP4 reader of the indexer.
# mp4_bilgisi.cpp needs Qt Core only (its fuzz target builds it alone).
target_sources(app PRIVATE
  indeks/icerik_imzasi.h indeks/icerik_imzasi.cpp
  indeks/medya_bilgisi.h indeks/medya_bilgisi.cpp
  indeks/mp4_bilgisi.h indeks/mp4_bilgisi.cpp
  indeks/mp4_dosya_okuyucu.h indeks/mp4_dosya_okuyucu.cpp
)
