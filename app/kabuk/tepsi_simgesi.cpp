/*
 * Turns the stored devices into a plain list of menu items, and that list into a QMenu hanging on
 * the system tray icon. `kur` first has `menuyuGuncelle` read the devices and fill `ogeler_`, from
 * which `menuyuKur` makes the widgets; only then does it create the icon. Locking swaps the
 * visible menu but leaves `ogeler_` alone, so unlocking needs no database read. Clicks leave as
 * signals carrying the item's key.
 */
#include "kabuk/tepsi_simgesi.h"

#include "l10n/app_l10n.h"
#include "platform/atomik_dosya.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>
#include <QSystemTrayIcon>

namespace kavilo {

namespace {
// A QPointer turns null by itself when the object dies, so the destructor has nothing to clear and
// `ornek` then returns null.
QPointer<TepsiSimgesi> &_ornek() {
  static QPointer<TepsiSimgesi> t;
  return t;
}
void _kaydet(const QString &m) { qInfo().noquote() << QStringLiteral("Tepsi: ") + m; }
} // namespace

// The top level has nine entries either way: with two devices the fourth is a submenu of two
// items, with none it is one disabled row. A device with id "a1" gets the key "cihaz_a1";
// listeners receive these keys, so they must change together.
std::vector<TepsiOgesi> tepsiMenusu(const std::vector<Cihaz> &cihazlar) {
  using T = TepsiOgesi::Tur;
  auto t = [](const char *k) { return AppL10n::t(QString::fromLatin1(k)); };
  std::vector<TepsiOgesi> l;
  l.push_back({QStringLiteral("goster"), t("tray_goster"), T::normal, {}});
  l.push_back({{}, {}, T::ayirici, {}});
  l.push_back({QStringLiteral("galeri"), t("tray_galerim"), T::normal, {}});
  if (cihazlar.empty()) {
    l.push_back({QStringLiteral("cihaz_yok"), t("tray_cihaz_yok"), T::devreDisi, {}});
  } else {
    TepsiOgesi alt{QStringLiteral("eslesmis_cihazlar"), t("tray_eslesmis_cihazlar"), T::altMenu, {}};
    for (const auto &c : cihazlar)
      alt.altOgeler.push_back({QStringLiteral("cihaz_") + c.cihazId, c.ad, T::normal, {}});
    l.push_back(std::move(alt));
  }
  l.push_back({{}, {}, T::ayirici, {}});
  l.push_back({QStringLiteral("yeni_cihaz"), t("tray_yeni_cihaz_esles"), T::normal, {}});
  l.push_back({QStringLiteral("senkron_baslat"), t("tray_senkron_baslat"), T::normal, {}});
  l.push_back({{}, {}, T::ayirici, {}});
  l.push_back({QStringLiteral("cikis"), t("tray_cikis"), T::normal, {}});
  return l;
}

std::vector<TepsiOgesi> tepsiMenusuKilitli() {
  using T = TepsiOgesi::Tur;
  return {{QStringLiteral("goster"), AppL10n::t(QStringLiteral("tray_goster")), T::normal, {}},
          {{}, {}, T::ayirici, {}},
          {QStringLiteral("cikis"), AppL10n::t(QStringLiteral("tray_cikis")), T::normal, {}}};
}

void TepsiSimgesi::kilitAyarla(bool kilitli) {
  if (kilitli_ == kilitli)
    return;
  kilitli_ = kilitli;
  menuyuKur();
}

TepsiSimgesi::TepsiSimgesi(QObject *ebeveyn) : QObject(ebeveyn) { _ornek() = this; }
TepsiSimgesi::~TepsiSimgesi() = default;

TepsiSimgesi *TepsiSimgesi::ornek() { return _ornek(); }
bool TepsiSimgesi::sistemdeVar() { return QSystemTrayIcon::isSystemTrayAvailable(); }

QString TepsiSimgesi::ikonDosyasiHazirla(const QIcon &ikon) {
  QByteArray bayt;
  QBuffer tampon(&bayt);
  tampon.open(QIODevice::WriteOnly);
  // A null icon gives a null pixmap, which cannot be saved, and so ends here with an empty path.
  if (!ikon.pixmap(64, 64).save(&tampon, "PNG"))
    return {};
  const QString yol = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                          .absoluteFilePath(QStringLiteral("kavilo_tray_icon.png"));
  QString hata;
  if (!atomikYaz(yol, bayt, false, &hata)) {
    _kaydet(QStringLiteral("simge yazılamadı: ") + hata);
    return {};
  }
  return yol;
}

// The menu is built before the tray check, so `ogeler` and `menu` are filled even when this
// returns false.
QCoro::Task<bool> TepsiSimgesi::kur(QIcon ikon) {
  QPointer<TepsiSimgesi> ben(this);
  auto menuGorevi = menuyuGuncelle();
  co_await menuGorevi;
  if (!ben)
    co_return false;
  if (!sistemdeVar()) {
    _kaydet(QStringLiteral("sistem tepsisi yok → pencere kapatılınca küçültülür."));
    co_return false;
  }
  const QString yol = ikonDosyasiHazirla(ikon);
  simge_ = new QSystemTrayIcon(this);
  // Without the file the icon is used directly, so a failed write does not stop the setup.
  simge_->setIcon(yol.isEmpty() ? ikon : QIcon(yol));
  simge_->setToolTip(QStringLiteral("KAVILO"));
  simge_->setContextMenu(menu_.get());
  connect(simge_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason neden) {
    // Other activation reasons, such as a double or middle click, are ignored here.
    if (neden == QSystemTrayIcon::Trigger)
      emit solTiklandi();
  });
  simge_->show();
  kurulu_ = true;
  co_return true;
}

QCoro::Task<void> TepsiSimgesi::menuyuGuncelle() {
  QPointer<TepsiSimgesi> ben(this);
  // Stays empty without a database or when reading throws a standard exception; the menu is then
  // built with the "no device" row.
  std::vector<Cihaz> cihazlar;
  if (db) {
    try {
      auto g = db->cihazlar().tumCihazlar();
      cihazlar = co_await g;
    } catch (const std::exception &e) {
      _kaydet(QStringLiteral("cihazlar okunamadı: ") + QString::fromUtf8(e.what()));
    }
  }
  // The object may be gone after the wait, so this check comes before the first use of a member.
  if (!ben)
    co_return;
  ogeler_ = tepsiMenusu(cihazlar);
  menuyuKur();
}

void TepsiSimgesi::menuyuKur() {
  auto menu = std::make_unique<QMenu>();
  // A std::function rather than a plain lambda, because it calls itself for submenus.
  std::function<void(QMenu *, const std::vector<TepsiOgesi> &)> ekle = [&](QMenu *m, const std::vector<TepsiOgesi> &l) {
    for (const auto &o : l) {
      switch (o.tur) {
      case TepsiOgesi::Tur::ayirici:
        m->addSeparator();
        break;
      case TepsiOgesi::Tur::altMenu:
        ekle(m->addMenu(o.etiket), o.altOgeler);
        break;
      case TepsiOgesi::Tur::normal:
      case TepsiOgesi::Tur::devreDisi: {
        QAction *a = m->addAction(o.etiket);
        a->setData(o.anahtar);
        a->setEnabled(o.tur == TepsiOgesi::Tur::normal);
        // The handler needs its own copy of the key: it runs long after this loop, when `o` no
        // longer exists.
        const QString anahtar = o.anahtar;
        connect(a, &QAction::triggered, this, [this, anahtar] { emit menuTiklandi(anahtar); });
        break;
      }
      }
    }
  };
  const std::vector<TepsiOgesi> kilitliOgeler = tepsiMenusuKilitli();
  ekle(menu.get(), kilitli_ ? kilitliOgeler : ogeler_);
  // The tray icon does not own its menu, so it gets the new one before the assignment below
  // deletes the old. On the first build there is no icon yet, and `kur` attaches the menu itself.
  if (simge_)
    simge_->setContextMenu(menu.get());
  menu_ = std::move(menu);
}

} // namespace kavilo
