# The player layer over libmpv and the probe that reads a file's playing time with it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv)
target_sources(app PRIVATE
  platform/mpv_oynatici.h platform/mpv_oynatici.cpp
  turev/mpv_medya_bilgi.h turev/mpv_medya_bilgi.cpp
)
target_link_libraries(app PRIVATE PkgConfig::MPV)
