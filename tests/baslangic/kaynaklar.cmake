# The sources of the test program of baslangic/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_test_kaynaklari(baslangic
  argumanlar_test.cpp
  arkaplan_mesaji_test.cpp
  baslangic_yardimcisi.cpp
  baslangic_yardimcisi.h
  ekran_komutlari_test.cpp
  kabuk_arayuzu_test.cpp
  kavilo_sureci_test.cpp
  medya_tuslari_kanali_test.cpp
  komut_servisi_test.cpp
  paylasim_hedefi_test.cpp
  tekil_calisma_test.cpp
  tepsi_cikis_test.cpp)
