# The indexer's file kinds, scan rules and capture dates. The text and byte rules
# (dosya_turleri, cekim_tarihi_bicim) need Qt Core only, for the fuzz target; EXIF is read
# with exiv2.
find_package(exiv2 REQUIRED CONFIG)
target_sources(app PRIVATE
  indeks/dosya_turleri.h indeks/dosya_turleri.cpp
  indeks/cekim_tarihi_bicim.h indeks/cekim_tarihi_bicim.cpp
  indeks/cekim_tarihi.h indeks/cekim_tarihi.cpp
)
target_link_libraries(app PRIVATE exiv2lib)
