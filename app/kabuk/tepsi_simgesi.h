#pragma once

// The tray icon and its menu. The menu is built once at start-up from the stored
// devices (`tepsiMenusu`); a click on an item reports the item's key to the listener
// (the root view), a left click on the icon reports `solTiklandi`.
//
// Where the desktop has no system tray (`QSystemTrayIcon::isSystemTrayAvailable()` is
// false), `kur` reports false and the root view keeps the window reachable by
// minimising instead of hiding. UI thread only.

#include "veritabani/kayitlar.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace kavilo {

// One menu item: key (what the click handler receives), text, kind, sub-items.
struct TepsiOgesi {
  enum class Tur {
    normal,
    ayirici,
    altMenu,
    devreDisi
  };
  QString anahtar;
  QString etiket;
  Tur tur = Tur::normal;
  std::vector<TepsiOgesi> altOgeler;
  bool operator==(const TepsiOgesi &) const = default;
};

// The menu for the stored devices, top to bottom; labels through the localisation.
std::vector<TepsiOgesi> tepsiMenusu(const std::vector<Cihaz> &cihazlar);
// The menu while the app is locked: show, a separator, quit.
std::vector<TepsiOgesi> tepsiMenusuKilitli();

class TepsiSimgesi final : public QObject {
  Q_OBJECT
public:
  explicit TepsiSimgesi(QObject *ebeveyn = nullptr);
  ~TepsiSimgesi() override;

  static TepsiSimgesi *ornek();
  static bool sistemdeVar();

  // Writes `ikon` as "kavilo_tray_icon.png" into the temporary folder (overwritten,
  // flushed) and returns its absolute path; empty when it cannot be written.
  static QString ikonDosyasiHazirla(const QIcon &ikon);

  // Sets up icon, tooltip "KAVILO" and the menu from the database; false (one log line)
  // when the desktop has no tray.
  QCoro::Task<bool> kur(QIcon ikon);
  // Builds the menu from the database and hands it to the tray.
  QCoro::Task<void> menuyuGuncelle();
  bool kurulu() const { return kurulu_; }
  const std::vector<TepsiOgesi> &ogeler() const { return ogeler_; }
  // While the app is locked the menu offers show and quit only (`tepsiMenusuKilitli`).
  void kilitAyarla(bool kilitli);
  bool kilitli() const { return kilitli_; }
  QMenu *menu() const { return menu_.get(); }

  // What the icon or a menu item reports (the root view listens).
  void ogeTiklandi(const QString &anahtar) { emit menuTiklandi(anahtar); }

signals:
  void solTiklandi();
  void menuTiklandi(const QString &anahtar);

private:
  void menuyuKur();
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon *simge_ = nullptr;
  std::vector<TepsiOgesi> ogeler_;
  bool kurulu_ = false;
  bool kilitli_ = false;
};

} // namespace kavilo
