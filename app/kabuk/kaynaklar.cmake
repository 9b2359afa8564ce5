# The sources of kabuk/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_kaynaklar(kabuk
  acilista_baslat_servisi.cpp
  acilista_baslat_servisi.h
  aktarim_paneli.cpp
  aktarim_paneli.h
  ana_kabuk.cpp
  ana_kabuk.h
  baslik_cubugu.cpp
  baslik_cubugu.h
  gezgin.cpp
  gezgin.h
  hesap_eslesme_baslatici.cpp
  hesap_eslesme_baslatici.h
  kabuk_cizim.cpp
  kabuk_cizim.h
  kabuk_windows_bicim.cpp
  kabuk_windows_bicim.h
  kavilo_uygulamasi.cpp
  kavilo_uygulamasi.h
  kilit_katmani.cpp
  kilit_katmani.h
  lan_eslesme_diyaloglari.cpp
  lan_eslesme_diyaloglari.h
  manuel_yedek_onay_dialogu.cpp
  manuel_yedek_onay_dialogu.h
  masaustu_girdisi.cpp
  masaustu_girdisi.h
  pencere_odak_servisi.cpp
  pencere_odak_servisi.h
  sol_menu_rail.cpp
  sol_menu_rail.h
  sunucu_diyaloglari.cpp
  sunucu_diyaloglari.h
  tepsi_simgesi.cpp
  tepsi_simgesi.h)
