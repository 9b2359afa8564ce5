# Pinned folders and recent files, known user folders, the preparation pulse, the
# external-program runner and the small static tables.
target_sources(app PRIVATE
  platform/harici_program.h platform/harici_program.cpp
  platform/windows_kullanici_klasorleri.h platform/windows_kullanici_klasorleri.cpp
  servisler/gezgin_sabit_servisi.h servisler/gezgin_sabit_servisi.cpp
  servisler/hazirlik_iptal.h servisler/hazirlik_iptal.cpp
  servisler/cihaz_ekran_hafizasi_servisi.h servisler/cihaz_ekran_hafizasi_servisi.cpp
  veri/sosyal_uygulama_klasoru.h veri/sosyal_uygulama_klasoru.cpp
  veri/ulke_kodu.h veri/ulke_kodu.cpp
)
