# Network presence and reachability.
target_sources(app PRIVATE
  platform/ag_okuyucu.h platform/ag_okuyucu.cpp
  servisler/ag_baglanti_servisi.h servisler/ag_baglanti_servisi.cpp
  servisler/cevrim_kontrol_servisi.h servisler/cevrim_kontrol_servisi.cpp
  servisler/internet_erisim.h servisler/internet_erisim.cpp
)
