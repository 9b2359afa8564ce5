#pragma once

// The licences the About screen lists beside those of the application's libraries: one
// entry per package, its text divided into paragraphs. Entries are added at run time
// (the artwork licences of installed masks) and kept for the process. Any thread.

#include <QList>
#include <QString>
#include <QStringList>

namespace kavilo {

struct LisansGirdisi {
  QString paket;
  QStringList paragraflar;
  bool operator==(const LisansGirdisi &) const = default;
};

class LisansKayitlari {
public:
  LisansKayitlari() = delete;

  static void ekle(LisansGirdisi girdi);
  // The entry for `paket` with `metin` divided into paragraphs at its line breaks.
  static void metinEkle(const QString &paket, const QString &metin);
  static QList<LisansGirdisi> hepsi();
  static void testIcinTemizle();
};

} // namespace kavilo
