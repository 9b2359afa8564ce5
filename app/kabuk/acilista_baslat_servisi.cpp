/*
 * Switches start at login on and off through a desktop entry file and a stored preference. ayarla
 * changes the file first and stores the choice after that has worked, so a failed file step leaves
 * the preference as it was. acikMi reads the preference back, and senkronla uses it to write the
 * entry again. The store comes from depoAyarla, which has to run first: without it acikMi says off
 * and ayarla touches the file alone.
 */
#include "kabuk/acilista_baslat_servisi.h"

#include "kabuk/masaustu_girdisi.h"
#include "platform/tercih_deposu.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

namespace kavilo {

namespace {

TercihDeposu *depoNesnesi = nullptr;

} // namespace

// ---- Start at login ----

void AcilistaBaslatServisi::depoAyarla(TercihDeposu *depo) { depoNesnesi = depo; }

TercihDeposu *AcilistaBaslatServisi::depo() { return depoNesnesi; }

QString AcilistaBaslatServisi::calisanProgram() {
  return program ? program() : QCoreApplication::applicationFilePath();
}

QString AcilistaBaslatServisi::girdiYolu() {
  return masaustu_girdisi::xdgKlasoru("XDG_CONFIG_HOME", QStringLiteral("/.config")) +
         QStringLiteral("/autostart/kavilo.desktop");
}

QCoro::Task<bool> AcilistaBaslatServisi::acikMi() {
  // No store, or no stored value, counts as off.
  co_return depoNesnesi && depoNesnesi->mantiksal(QStringLiteral("acilista_baslat")).value_or(false);
}

QCoro::Task<bool> AcilistaBaslatServisi::ayarla(bool acik) {
  const QString yol = girdiYolu();
  QString hata;
  bool tamam = true;
  // Switching off when there is no entry counts as done; it fails if the file exists and cannot be
  // removed.
  if (acik) {
    tamam = masaustu_girdisi::girdiYaz(yol, masaustu_girdisi::acilisGirdisi(calisanProgram()), &hata);
  } else if (QFile::exists(yol) && !QFile::remove(yol)) {
    tamam = false;
    hata = QStringLiteral("silinemedi: ") + yol;
  }
  if (!tamam) {
    qWarning().noquote() << QStringLiteral("AcilistaBaslat: ayarlanamadı: ") + hata;
    co_return false;
  }
  if (depoNesnesi) {
    auto g = depoNesnesi->mantiksalYaz(QStringLiteral("acilista_baslat"), acik);
    if (!co_await g) {
      qWarning().noquote() << QStringLiteral("AcilistaBaslat: tercih kaydedilemedi.");
      co_return false;
    }
  }
  co_return true;
}

QCoro::Task<void> AcilistaBaslatServisi::senkronla() {
  auto g = acikMi();
  const bool acik = co_await g;
  if (acik) {
    auto a = ayarla(true);
    co_await a;
  }
}

} // namespace kavilo
