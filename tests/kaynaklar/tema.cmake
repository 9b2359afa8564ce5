list(APPEND KAVILO_TESTLER_tema
  tema/renk_semasi_test.cpp
  tema/sakin_yuzey_test.cpp
  tema/tema_servisi_test.cpp
)
