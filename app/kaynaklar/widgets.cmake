# Shared UI elements.
target_sources(app PRIVATE
  widgets/cizim_yardimcilari.h widgets/cizim_yardimcilari.cpp
  widgets/dalgali_dugme.h widgets/dalgali_dugme.cpp
  widgets/emoji_parcalari.h widgets/emoji_parcalari.cpp
  widgets/tema_renkleri.h
  widgets/avatar_gorseli.h widgets/avatar_gorseli.cpp
  widgets/emoji_golgesiz_metin.h widgets/emoji_golgesiz_metin.cpp
  widgets/sakin_fab.h widgets/sakin_fab.cpp
  widgets/sakin_kart.h widgets/sakin_kart.cpp
  widgets/tus_butonu.h widgets/tus_butonu.cpp
  widgets/bombeli_zemin.h widgets/bombeli_zemin.cpp
  widgets/gradyan_daire_buton.h widgets/gradyan_daire_buton.cpp
  widgets/tampon_animasyonu.h widgets/tampon_animasyonu.cpp
  widgets/solukla_gecis.h widgets/solukla_gecis.cpp
  widgets/hizli_sayfa_fizigi.h widgets/hizli_sayfa_fizigi.cpp
)
