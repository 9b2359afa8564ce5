# The thumbnail and medium-image service. PDF pages are rendered with QtPdf.
find_package(Qt6 REQUIRED COMPONENTS Pdf)
target_sources(app PRIVATE
  turev/kucuk_resim_servisi.h turev/kucuk_resim_servisi.cpp
  turev/kucuk_resim_medya.cpp
  turev/goruntu_onbellegi.h turev/goruntu_onbellegi.cpp
)
target_link_libraries(app PRIVATE Qt6::Pdf)
# HEIF/HEIC pictures, which no Qt image plugin of this platform reads.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
target_sources(app PRIVATE turev/heif_okuyucu.h turev/heif_okuyucu.cpp)
target_link_libraries(app PRIVATE PkgConfig::HEIF)
