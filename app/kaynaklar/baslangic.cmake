# Start-up: the application's entry point, the single running copy and its hand-off,
# the share-target activation interface.
target_sources(app PRIVATE
  baslangic/uygulama_baslangici.h baslangic/uygulama_baslangici.cpp
  baslangic/uygulama_yuzeyi.h
  servisler/tekil_calisma_servisi.h servisler/tekil_calisma_servisi.cpp
  platform/paylasim_hedefi.h platform/paylasim_hedefi.cpp
)
