target_sources(app PRIVATE
  tema/hct.h tema/hct.cpp
  tema/renk_islemleri.h tema/renk_islemleri.cpp
  tema/renk_semasi.h tema/renk_semasi.cpp
  tema/sakin_yuzey.h tema/sakin_yuzey.cpp tema/tema_stil_sayfasi.cpp
  tema/tema_renk_paleti.h tema/tema_renk_paleti.cpp
  tema/sistem_gorunumu.h tema/sistem_gorunumu.cpp
  tema/tema_servisi.h tema/tema_servisi.cpp
)
