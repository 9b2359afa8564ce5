# Localisation: lookup and fall-backs, the language files, date formatting.
list(APPEND KAVILO_TESTLER_l10n
  l10n/app_l10n_test.cpp
  l10n/tarih_bicim_test.cpp
  l10n/dil_dosyalari_test.cpp
)
