# The sources of tema/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_kaynaklar(tema
  golge_maskesi.cpp
  golge_maskesi.h
  hct.cpp
  hct.h
  renk_islemleri.cpp
  renk_islemleri.h
  renk_semasi.cpp
  renk_semasi.h
  sakin_yuzey.cpp
  sakin_yuzey.h
  sistem_gorunumu.cpp
  sistem_gorunumu.h
  tema_modu_dropdown.cpp
  tema_modu_dropdown.h
  tema_rengi_paneli.cpp
  tema_rengi_paneli.h
  tema_renk_paleti.cpp
  tema_renk_paleti.h
  tema_renk_secici.cpp
  tema_renk_secici.h
  tema_servisi.cpp
  tema_servisi.h
  tema_stil_sayfasi.cpp
  tema_stili_secici.cpp
  tema_stili_secici.h
  uygulama_simgesi.cpp
  uygulama_simgesi.h)
