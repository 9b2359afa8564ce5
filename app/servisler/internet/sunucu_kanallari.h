#pragma once

// The serving side of the data channels: the channels that peers open on their sessions
// to this device, the gate of senkron_auth and the dispatch of approved requests.
//
// Before approval a channel takes only a senkron_auth of at most 64 KiB, never a frame;
// everything else gets no answer. senkron_auth is approved when the sender's device row
// exists, its trust token is not empty and equals the one presented (compared in constant
// time), its pairing is not broken, and the channel belongs to the sender's current
// server session; the answer is senkron_onay or senkron_red with the request's istekId.
// After approval text is reassembled (mesaj_parcalari.h), read as strict UTF-8 JSON (a
// long one on a worker), and every request re-reads the row: a gone row, a broken pairing
// or a changed token ends the approval (one line per channel) and the request gets no
// answer. Approved requests go to the handler that the kind's table names (later request
// kinds fill it); unknown kinds are dropped. A channel whose received requests waiting for
// that row read pass 64 MiB (a peer asking faster than they are served) is closed, as the
// platform closes one whose messages waiting for the UI thread pass that much. Tokens
// never reach a log line.
//
// UI thread.

#include "servisler/internet/mesaj_parcalari.h"
#include "veritabani/kayitlar.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kavilo {

class WebrtcVeriKanali;

inline constexpr qint64 onaysizMesajSiniri = 64 * 1024;
// Bytes of requests received on one channel and not yet handed to their handler.
inline constexpr qint64 sunucuBekleyenSiniri = 64LL * 1024 * 1024;

class SunucuKanallari : public QObject {
public:
  struct Kancalar {
    std::function<QCoro::Task<std::optional<Cihaz>>(QString)> cihazGetir;
    // The channel belongs to the sender's current server session.
    std::function<bool(const QString &, WebrtcVeriKanali *)> guncelOturumda;
  };
  using Isleyici = std::function<void(const QString &peer, WebrtcVeriKanali *kanal, const QJsonObject &istek)>;
  // The same with the asker's row as it was read for the request.
  using SatirliIsleyici =
      std::function<void(const QString &peer, WebrtcVeriKanali *kanal, const QJsonObject &istek, const Cihaz &satir)>;
  // A request at least this long is read on a worker (a long key list), never here.
  static constexpr qsizetype kIsciEsigi = 64 * 1024;

  explicit SunucuKanallari(Kancalar kancalar, QObject *ebeveyn = nullptr);
  ~SunucuKanallari() override;

  // A channel the peer opened on its session to this device.
  void kanalGeldi(const QString &peer, WebrtcVeriKanali *kanal);
  // The handler of an approved request kind.
  void isleyiciEkle(const QString &tip, Isleyici isleyici);
  void satirliIsleyiciEkle(const QString &tip, SatirliIsleyici isleyici);
  bool onayliMi(WebrtcVeriKanali *kanal) const { return onayli_.count(kanal) > 0; }
  // Forgets the channels of a server session that closed.
  void kanallariUnut(const std::function<bool(WebrtcVeriKanali *)> &hangi);

  // Answers a senkron_auth (public for the dispatch of 12.105's table).
  QCoro::Task<void> authIsle(QString peer, WebrtcVeriKanali *kanal, QJsonObject mesaj, qint64 bekleyenBayt = 0);

private:
  struct KanalDurumu {
    QString peer;
    ParcaBirlestirici birlestirici;
    bool yazildi = false;
    qint64 bekleyenBayt = 0; // requests received, waiting for the row read
  };
  void mesajAlindi(WebrtcVeriKanali *kanal, const QByteArray &metin);
  QCoro::Task<void> onayliIstek(QString peer, WebrtcVeriKanali *kanal, QJsonObject istek, qint64 bayt);
  void teslimEdildi(WebrtcVeriKanali *kanal, qint64 bayt);
  // A request of kIsciEsigi or more is read on a worker, then handled as any other.
  QCoro::Task<void> buyukIstek(QString peer, QPointer<WebrtcVeriKanali> kanal, QByteArray metin, qint64 bayt);
  void istekAlindi(const QString &peer, WebrtcVeriKanali *kanal, const QJsonObject &o, qint64 bayt);
  void unut(WebrtcVeriKanali *kanal);
  void birKezYazKanal(WebrtcVeriKanali *kanal, const QString &satir);

  Kancalar k_;
  std::map<QString, SatirliIsleyici> isleyiciler_;
  std::map<WebrtcVeriKanali *, QString> onayli_; // channel → the token it was approved with
  std::map<WebrtcVeriKanali *, KanalDurumu> kanallar_;
  std::shared_ptr<bool> canli_ = std::make_shared<bool>(true);
};

} // namespace kavilo
