# The application shell: root view, main shell with pages, app bar and rail, title bar,
# transfer panel and navigator; the tray, start at login, file-manager entries and window
# focus of the platform layer.
target_sources(app PRIVATE
  kabuk/gezgin.h kabuk/gezgin.cpp
  kabuk/kabuk_cizim.h kabuk/kabuk_cizim.cpp
  kabuk/windows_baslik_cubugu.h kabuk/windows_baslik_cubugu.cpp
  kabuk/aktarim_paneli.h kabuk/aktarim_paneli.cpp
  kabuk/sol_menu_rail.h kabuk/sol_menu_rail.cpp
  kabuk/ana_kabuk.h kabuk/ana_kabuk.cpp
  kabuk/kavilo_uygulamasi.h kabuk/kavilo_uygulamasi.cpp
  platform/tepsi_simgesi.h platform/tepsi_simgesi.cpp
  platform/acilista_baslat_servisi.h platform/acilista_baslat_servisi.cpp
  platform/pencere_odak_servisi.h platform/pencere_odak_servisi.cpp
)
