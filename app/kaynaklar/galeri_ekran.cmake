# The gallery screen: grouping and layout values, the virtualised grid, the date scroller.
target_sources(app PRIVATE
  ekranlar/galeri_duzeni.h ekranlar/galeri_duzeni.cpp
  ekranlar/galeri_izgarasi.h ekranlar/galeri_izgarasi.cpp
  ekranlar/ana_galeri_ekrani.h ekranlar/ana_galeri_ekrani.cpp
  widgets/hizli_tarih_kaydirici.h widgets/hizli_tarih_kaydirici.cpp
)
