/*
 * Holds two process-wide flags as function-local statics and ties the first to the preference
 * store. ayarYukle has to run before a change can be saved, because it leaves behind the store
 * pointer that debugButonuAktifDegistir and depo read. A change reaches the flag first and the
 * store second.
 */
#include "servisler/log/tani_debug_yardimcisi.h"

#include "cekirdek/denetim.h"
#include "platform/tercih_deposu.h"
#include "servisler/log/gecici_islem_log_servisi.h"

#include <QDebug>
#include <QPointer>

namespace kavilo {

namespace {

const QString kAnahtar = QStringLiteral("tani_debug_butonu_aktif");

// The pointer turns null when the store is destroyed, so a late change finds no store instead of a
// dangling one.
QPointer<TercihDeposu> &depoNesnesi() {
  static QPointer<TercihDeposu> d;
  return d;
}

} // namespace

Gozlenebilir<bool> &TaniDebugYardimcisi::debugButonuAktif() {
  static Gozlenebilir<bool> g{false};
  return g;
}

Gozlenebilir<bool> &TaniDebugYardimcisi::katmanModuAktif() {
  static Gozlenebilir<bool> g{false};
  return g;
}

QCoro::Task<void> TaniDebugYardimcisi::ayarYukle(TercihDeposu &depo) {
  depoNesnesi() = &depo;
  debugButonuAktif().ayarla(depo.mantiksal(kAnahtar).value_or(false));
  co_return;
}

QCoro::Task<bool> TaniDebugYardimcisi::debugButonuAktifDegistir(bool aktif) {
  // Set before the save is awaited; a failed save does not turn the flag back.
  debugButonuAktif().ayarla(aktif);
  if (!aktif)
    katmanModuAktif().ayarla(false);
  TercihDeposu *depo = depoNesnesi();
  if (!depo) {
    birKezYaz(QStringLiteral("TaniDebug: tercih deposu yok → anahtar saklanmadı."));
    co_return false;
  }
  auto g = depo->mantiksalYaz(kAnahtar, aktif);
  const bool tamam = co_await g;
  if (!tamam)
    qWarning().noquote() << QStringLiteral("TaniDebug: anahtar kaydedilemedi.");
  co_return tamam;
}

TercihDeposu *TaniDebugYardimcisi::depo() { return depoNesnesi(); }

void TaniDebugYardimcisi::kayitToggle() {
  if (GeciciIslemLogServisi::kayitAktif().deger())
    GeciciIslemLogServisi::kaydiDurdur();
  else
    GeciciIslemLogServisi::kaydiBaslat();
}

bool TaniDebugYardimcisi::katmanEtiketleriToggle() {
  katmanModuAktif().ayarla(!katmanModuAktif().deger());
  return katmanModuAktif().deger();
}

} // namespace kavilo
