/*
 * Holds one process-wide list in memory and, on a real change, writes the whole of it back to the
 * store. `ekle` loads before it edits, so keys stored earlier are carried into the new list.
 */
#include "servisler/medya/son_goruntulenen_servisi.h"

#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"

#include <QPointer>

namespace kavilo {

namespace {

struct Durum {
  bool yuklendi = false;
  // Becomes null by itself when the store is destroyed; `depo()` then falls back to the settings
  // store.
  QPointer<TercihDeposu> depo;
};

Durum &durum() {
  static Durum d;
  return d;
}

TercihDeposu *depo() {
  if (durum().depo)
    return durum().depo;
  return ayarlar ? &ayarlar->depo() : nullptr;
}

} // namespace

Gozlenebilir<QStringList> &SonGoruntulenenServisi::liste() {
  static Gozlenebilir<QStringList> l;
  return l;
}

QCoro::Task<void> SonGoruntulenenServisi::yukle() {
  // The store is read synchronously, so concurrent first calls cannot interleave.
  if (std::exchange(durum().yuklendi, true))
    co_return;
  if (TercihDeposu *d = depo())
    liste().ayarla(d->metinListesi(kAnahtar).value_or(QStringList{}));
}

QCoro::Task<bool> SonGoruntulenenServisi::ekle(QString uuid) {
  if (uuid.isEmpty() || uuid.startsWith(QLatin1String("gezgin:")))
    co_return true;
  co_await yukle();
  const QStringList &eski = liste().deger();
  if (!eski.isEmpty() && eski.front() == uuid)
    co_return true;
  QStringList yeni{uuid};
  // With 24 other keys stored, the first 23 stay and the oldest drops out; a key already listed
  // just moves, so all 24 remain.
  for (const QString &u : eski)
    if (u != uuid && yeni.size() < kEnFazla)
      yeni.append(u);
  liste().ayarla(yeni);
  TercihDeposu *d = depo();
  if (!d)
    co_return false;
  const bool yazildi = co_await d->metinListesiYaz(kAnahtar, yeni);
  co_return yazildi;
}

void SonGoruntulenenServisi::depoAyarla(TercihDeposu *d) { durum().depo = d; }

void SonGoruntulenenServisi::testIcinSifirla() {
  // The store set through `depoAyarla` stays; the next `yukle` reads it again.
  durum().yuklendi = false;
  liste().ayarla({});
}

} // namespace kavilo
