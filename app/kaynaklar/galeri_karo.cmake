# Item thumbnails, preview tiles, shared item views and the gallery cell drawer.
target_sources(app PRIVATE
  widgets/bicimleyiciler.h widgets/bicimleyiciler.cpp
  widgets/oge_cizim_araclari.h widgets/oge_cizim_araclari.cpp
  widgets/krater_kutu.h widgets/krater_kutu.cpp
  widgets/dokuman_thumbnail.h widgets/dokuman_thumbnail.cpp
  widgets/medya_bos_hucre.h widgets/medya_bos_hucre.cpp
  widgets/oge_renkli_yer_tutucu.h widgets/oge_renkli_yer_tutucu.cpp
  widgets/tek_seferlik_sonuc.h widgets/tek_seferlik_sonuc.cpp
  widgets/goruntu_yukleyici.h widgets/goruntu_yukleyici.cpp
  widgets/yerel_thumbnail.h widgets/yerel_thumbnail.cpp
  widgets/uzak_thumbnail.h widgets/uzak_thumbnail.cpp
  widgets/dosya_onizleme.h widgets/dosya_onizleme.cpp
  widgets/ses_oge_karti.h widgets/ses_oge_karti.cpp
  ekranlar/galeri_oge_karosu.h ekranlar/galeri_oge_karosu.cpp
)
