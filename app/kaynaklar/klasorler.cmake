# Pinned folders and recent files, known user folders, the preparation pulse, the
# external-program runner and the small static tables.
target_sources(app PRIVATE
  platform/harici_program.h platform/harici_program.cpp
  platform/windows_kullanici_klasorleri.h platform/windows_kullanici_klasorleri.cpp
  veri/sosyal_uygulama_klasoru.h veri/sosyal_uygulama_klasoru.cpp
  veri/ulke_kodu.h veri/ulke_kodu.cpp
)
