# The sources of cekirdek/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_kaynaklar(cekirdek
  akis.h
  arama_katla.cpp
  arama_katla.h
  arkada_silinen.h
  bayt_kumesi.h
  denetim.cpp
  denetim.h
  gorev.cpp
  gorev.h
  gzip.cpp
  gzip.h
  hesap_kurallari.cpp
  hesap_kurallari.h
  indirme_adresi.cpp
  indirme_adresi.h
  json_metni.h
  kripto.cpp
  kripto.h
  lan_tel_sifreleme.cpp
  lan_tel_sifreleme.h
  lisans_kayitlari.cpp
  lisans_kayitlari.h
  saat.cpp
  saat.h
  seyrek_sorgulayici.h
  seyrek_uygulayici.h
  sirali_json.cpp
  sirali_json.h
  sizinti_denetimi.h
  tek_seferlik_bitis.h
  tek_seferlik_yanit.h
  uzun_is_havuzu.cpp
  uzun_is_havuzu.h)
