/*
 * Keeps one process-wide list behind one mutex; hepsi returns a copy taken under the lock, so a
 * caller walks it without holding the lock.
 */
#include "cekirdek/lisans_kayitlari.h"

#include <QMutex>
#include <QMutexLocker>

namespace kavilo {

namespace {

QMutex &_kilit() {
  static QMutex m;
  return m;
}

QList<LisansGirdisi> &_girdiler() {
  static QList<LisansGirdisi> g;
  return g;
}

} // namespace

void LisansKayitlari::ekle(LisansGirdisi girdi) {
  QMutexLocker k(&_kilit());
  _girdiler().append(std::move(girdi));
}

void LisansKayitlari::metinEkle(const QString &paket, const QString &metin) {
  QString m = metin;
  m.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // No lock here: ekle takes it, and QMutex is not recursive. Blank lines stay as empty
  // paragraphs.
  ekle({paket, m.split(u'\n')});
}

QList<LisansGirdisi> LisansKayitlari::hepsi() {
  QMutexLocker k(&_kilit());
  return _girdiler();
}

void LisansKayitlari::testIcinTemizle() {
  QMutexLocker k(&_kilit());
  _girdiler().clear();
}

} // namespace kavilo
