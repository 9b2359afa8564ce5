#pragma once

// The recently viewed items: their keys, newest first, at most 24 and without
// duplicates, kept in the preferences store under "son_goruntulenenler". The viewer adds
// to it; the home dashboard shows `liste`. All members are static. UI thread only.

#include "cekirdek/akis.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kavilo {

class TercihDeposu;

class SonGoruntulenenServisi {
public:
  static constexpr int kEnFazla = 24;
  static inline const QString kAnahtar = QStringLiteral("son_goruntulenenler");

  SonGoruntulenenServisi() = delete;

  static Gozlenebilir<QStringList> &liste();
  // Loads `liste` from the store the first time; later calls return at once.
  static QCoro::Task<void> yukle();
  // Puts `uuid` in front and stores the list. An empty key, or one of the file browser's
  // made-up items ("gezgin:…", which would push real items out), changes nothing; so does
  // the key that is already first (no write). False when the store refused the write
  // (`liste` is already updated then).
  static QCoro::Task<bool> ekle(QString uuid);

  // The store used (absent: the settings store's); tests set their own.
  static void depoAyarla(TercihDeposu *depo);
  // Tests: forgets the loaded list.
  static void testIcinSifirla();
};

} // namespace kavilo
