# The sources of the test program of kabuk/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_test_kaynaklari(kabuk
  acilista_baslat_test.cpp
  aktarim_paneli_goruntuleri_test.cpp
  bildirim_yonlendirici_test.cpp
  dosya_teklifleri_test.cpp
  guncelleme_akisi_test.cpp
  guncelleme_goruntuleri_test.cpp
  kabuk_goruntuleri_test.cpp
  kabuk_parcalari_test.cpp
  kabuk_test.cpp
  kilit_katmani_test.cpp
  kurulum_geri_yukleme_test.cpp
  kurulum_karari_test.cpp
  lan_eslesme_diyaloglari_test.cpp
  manuel_yedek_akisi_test.cpp
  paylasim_karsilama_test.cpp
  tani_goruntuleri_test.cpp
  tanitim_goruntuleri_test.cpp
  tani_katmanlari_test.cpp)
