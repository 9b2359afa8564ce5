# The sources of veri/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_kaynaklar(veri
  emoji_parcalari.cpp
  emoji_parcalari.h
  kolaj_filtreleri.cpp
  kolaj_filtreleri.h
  sosyal_uygulama_klasoru.cpp
  sosyal_uygulama_klasoru.h
  ulke_kodu.cpp
  ulke_kodu.h)
