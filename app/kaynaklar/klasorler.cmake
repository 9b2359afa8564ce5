# Pinned folders and recent files, known user folders, the preparation pulse, the
# external-program runner and the small static tables.
target_sources(app PRIVATE
  veri/sosyal_uygulama_klasoru.h veri/sosyal_uygulama_klasoru.cpp
  veri/ulke_kodu.h veri/ulke_kodu.cpp
)
