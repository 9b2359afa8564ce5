# The sources of the test program of tema/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_test_kaynaklari(tema
  golge_cizimi_test.cpp
  golge_maskesi_test.cpp
  renk_semasi_test.cpp
  sahte_gorunum.h
  sakin_yuzey_test.cpp
  tema_seciciler_test.cpp
  tema_servisi_test.cpp)
