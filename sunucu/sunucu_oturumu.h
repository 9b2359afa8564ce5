#pragma once

// One WebSocket connection of the signalling server, from its TLS handshake to its
// close. Frames are handled one at a time in arrival order (a registration that waits
// for the store holds back the frames behind it, so a relay sent right after `kayit`
// is not lost). Server event loop only.
//
// Before a valid `kayit` every other frame is dropped; without one in the registration
// time the connection is closed. A `kayit` for an id whose key is bound and that does
// not present that key is answered `oturumGecersiz: true`: such a connection may not
// relay, receives no relays, is not online and displaces no one.

#include "sunucu/cevrimici_harita.h"
#include "sunucu/sunucu_kurallari.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <optional>

class QWebSocket;

namespace kavilo {
class Zamanlayici;
}

namespace kavilo::sunucu {

class SunucuDeposu;

struct OturumAyarlari {
  qint64 kayitSuresiMs = 10'000;
  bool hizSiniri = true;
  // The relay's bucket per sender: a burst of this many, refilled at this rate per second.
  double hizKapasitesi = 200;
  double hizSaniyede = 50;
};

class SunucuOturumu final : public QObject, public Teslimci {
  Q_OBJECT
public:
  SunucuOturumu(std::unique_ptr<QWebSocket> soket, SunucuDeposu &depo, CevrimiciHarita &harita,
                const OturumAyarlari &ayarlar, QObject *ebeveyn);
  ~SunucuOturumu() override;

  void cerceveGonder(const QString &cerceve) override;
  void yerindenEdildi() override;

private:
  void metinGeldi(const QString &metin);
  std::optional<QJsonObject> coz(const QString &metin);
  // Handles a frame that needs no store; false for one that does.
  bool hemenIsle(const QJsonObject &m);
  // Handles `ilk` and then the frames that queued behind it, in order.
  QCoro::Task<void> isle(QJsonObject ilk);
  QCoro::Task<void> kayitIsle(QJsonObject m);
  void aktar(const QString &tip, const QJsonObject &m);
  QCoro::Task<void> yerelAdresIsle(QJsonObject m);
  void kapat(const QString &neden);
  void kapandi();
  void birKezBildir(int bit, const QString &metin);

  std::unique_ptr<QWebSocket> soket_;
  SunucuDeposu &depo_;
  CevrimiciHarita &harita_;
  OturumAyarlari ayarlar_;
  HizSiniri kova_;
  std::unique_ptr<Zamanlayici> kayitZamanlayici_;
  std::deque<QString> gelenler_;
  bool isleniyor_ = false;
  bool kayitli_ = false; // a valid kayit was answered (proven or not)
  bool kanitli_ = false; // on the online map: may relay and receive relays
  bool kapali_ = false;
  QString cihazId_;
  QString uzak_; // the peer's address, for log lines
  int bildirilenler_ = 0;
};

} // namespace kavilo::sunucu
