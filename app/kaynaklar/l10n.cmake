# Localisation: texts by key, the language table, date formatting.
target_sources(app PRIVATE
  l10n/app_l10n.h l10n/app_l10n.cpp
  l10n/tarih_bicim.h l10n/tarih_bicim.cpp
)

# The language files, built into the library as ":/assets/l10n/<code>.json".
# tr.json holds every key; the other languages hold a subset of its keys.
set(KAVILO_DILLER tr en es pt ar hi id fr de ru zh fa el ur tk bg kk az)
set(KAVILO_DIL_DOSYALARI)
foreach(kod IN LISTS KAVILO_DILLER)
  list(APPEND KAVILO_DIL_DOSYALARI ${CMAKE_CURRENT_SOURCE_DIR}/../assets/l10n/${kod}.json)
endforeach()
qt_add_resources(app kavilo_l10n
  PREFIX "/"
  BASE ${CMAKE_CURRENT_SOURCE_DIR}/..
  FILES ${KAVILO_DIL_DOSYALARI})
