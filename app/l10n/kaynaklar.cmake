# The sources of l10n/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_kaynaklar(l10n
  app_l10n.cpp
  app_l10n.h
  tarih_bicim.cpp
  tarih_bicim.h)
