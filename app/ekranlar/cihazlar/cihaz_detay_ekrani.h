#pragma once

// The screen of one paired device: a title bar on a backdrop tinted by the connection
// state (red for a broken pairing) with the avatar, the names, the group badge, the
// connection icon, refresh and, for own devices, backup now; a column of cards (the
// device's gallery; for own devices what came to this device and what this device sent
// to it; the albums it shares) and the items received from it. Opening it stamps the
// device's last-opened time; for an intact pairing it asks the device's reachability,
// refreshes its index and loads the items sent, for a broken one it runs the re-pair
// check. UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QJsonObject>
#include <QPointer>
#include <QPair>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QPainter;
class QRectF;
class QToolButton;
class QVBoxLayout;

namespace kavilo {

class KlasorKarti;
class Veritabani;

// The tint of a device screen's title backdrop: red for a broken pairing, else the
// connection state's.
QColor cihazPerdeRengi(const Cihaz &cihaz);
// That backdrop over `alan` (its lower corners rounded): from 42 % of the tint over
// `taban` at the top to 10 % at the bottom. The device screen and the device's
// conversation draw their title bars on it, following the connection state.
void cihazBaglantiAppBarPerde(QPainter &p, const QRectF &alan, const Cihaz &cihaz, const QColor &taban);

class CihazDetayEkrani final : public QWidget {
  Q_OBJECT
public:
  CihazDetayEkrani(Veritabani &db, Cihaz cihaz, QWidget *ust = nullptr);
  ~CihazDetayEkrani() override;

  const Cihaz &cihaz() const { return cihaz_; }
  Veritabani &db() const { return db_; }
  bool yenileniyor() const { return yenileniyor_; }
  const std::optional<std::vector<Oge>> &gidenler() const { return gidenler_; }
  QString grupAdi() const;
  QColor grupRenk() const;
  // The tint of the backdrop: red for a broken pairing, else the connection state's.
  QColor perdeRengi() const;
  KlasorKarti *kart(const QString &anahtar) const;

  // Pulls the device's index (once at a time; nothing for a broken pairing); a snack
  // bar tells how many new items came.
  QCoro::Task<void> indeksTazele();
  // Own devices: the cached items sent first, then the other device's answer.
  QCoro::Task<void> gidenleriYukle();

protected:
  void paintEvent(QPaintEvent *olay) override;

private:
  void acildi();
  void gidenKartiniGuncelle();
  void kartlariKur(QVBoxLayout *v);
  void alinanlariKur(const std::vector<Oge> &l);

  Veritabani &db_;
  Cihaz cihaz_;
  bool yenileniyor_ = false;
  bool gidenYukleniyor_ = false;
  std::optional<std::vector<Oge>> gidenler_;
  QToolButton *yenile_ = nullptr;
  QWidget *alinanlar_ = nullptr;
  QVBoxLayout *alinanListe_ = nullptr;
  std::vector<KlasorKarti *> kartlar_;
  QPointer<QObject> gidenKarti_;
  std::vector<Abonelik> abonelikler_;
};

// The orange bar over a device's content while the device cannot be reached (state
// `yok`); nothing without its row, or in any other state.
class CevrimdisiBandi final : public QWidget {
  Q_OBJECT
public:
  CevrimdisiBandi(Veritabani &db, QString cihazId, QWidget *ust = nullptr);

protected:
  void paintEvent(QPaintEvent *olay) override;

private:
  void tazele();
  QString cihazId_;
  std::optional<Cihaz> cihaz_;
  QLabel *metin_ = nullptr;
  Abonelik abonelik_;
};

// The items this device sent to an own device, as a gallery over the keys it can show.
class KarsiCihazaGidenlerEkrani final : public QWidget {
  Q_OBJECT
public:
  KarsiCihazaGidenlerEkrani(Veritabani &db, Cihaz cihaz, QWidget *ust = nullptr);

  const std::optional<QStringList> &anahtarlar() const { return anahtarlar_; }
  int eksik() const { return eksik_; }
  QCoro::Task<void> yukle();

private:
  QCoro::Task<void> uygula(QList<QPair<QString, QJsonObject>> harita);
  void kur();

  Veritabani &db_;
  Cihaz cihaz_;
  std::optional<QStringList> anahtarlar_;
  int eksik_ = 0;
  QVBoxLayout *govde_ = nullptr;
};

} // namespace kavilo
