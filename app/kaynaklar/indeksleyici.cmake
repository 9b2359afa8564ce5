# The indexer service: full and quick scans, the post-scan pipeline, the folder watchers
# and watchdog, the full refresh, and the sync readiness gate that waits on it.
target_sources(app PRIVATE
  indeks/kucuk_resim_uretici.h
  indeks/indeksleyici_paralel.h
  indeks/tarama_plani.h indeks/tarama_plani.cpp
  indeks/indeksleyici_servisi.h indeks/indeksleyici_servisi.cpp
  indeks/tarama_sonrasi_hatti.cpp
  indeks/hizli_tarama.cpp
  indeks/klasor_izleme.cpp
  indeks/tam_yenileme_servisi.h indeks/tam_yenileme_servisi.cpp
  servisler/senkron_hazirlik.h servisler/senkron_hazirlik.cpp
)
