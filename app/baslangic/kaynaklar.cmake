# The sources of baslangic/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_kaynaklar(baslangic
  ag_komutlari.cpp
  ag_komutlari.h
  arkaplan_mesaji.cpp
  arkaplan_mesaji.h
  baslangic_argumanlari.cpp
  baslangic_argumanlari.h
  basiz_uyandirma.cpp
  basiz_uyandirma.h
  davet_komutlari.cpp
  davet_komutlari.h
  ekran_komutlari.cpp
  ekran_komutlari.h
  grup_komutlari.cpp
  grup_komutlari.h
  iletisim_komutlari.cpp
  iletisim_komutlari.h
  uygulama_baslangici.cpp
  uygulama_baslangici.h
  uygulama_yuzeyi.h
  uzak_medya_baslangici.cpp
  uzak_video_komutlari.cpp
  uzak_video_komutlari.h
  yayin_komutlari.cpp
  yayin_komutlari.h)
