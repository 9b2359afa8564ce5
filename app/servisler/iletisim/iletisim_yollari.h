#pragma once

// What the conversations take of their neighbours, as interfaces handed in at
// construction: the signalling client (the only road of conversation messages: relayed
// peer signals through kavilo-sunucu, no LAN form) and the group service. The program's
// implementations are made at start-up (`eslesmeIletisimYolu`, `BosGrupArayuzu` until the
// group service exists); tests give their own relay. UI thread only.

#include "cekirdek/akis.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace kavilo {

class InternetEslesmeServisi;

// The signalling client as the conversations use it.
class IletisimSinyalYolu {
public:
  virtual ~IletisimSinyalYolu() = default;
  // This device's id with the server ("" when none).
  virtual QString kendiCihazId() const = 0;
  // Registered on an open connection: only then do sends reach the server.
  virtual bool bagliMi() const = 0;
  // A relayed peer signal (queued by the client while it is not connected).
  virtual void sinyalGonder(const QString &hedefCihazId, const QJsonObject &veri) = 0;
  // Every relayed signal, with the sender the server put on it.
  virtual const Akis<WebrtcSinyal> &sinyaller() const = 0;
  virtual const Akis<CevrimiciDurumu> &cevrimiciDurumlari() const = 0;
  // Published each time a registration went out (every connection).
  virtual const Akis<std::monostate> &baglantiKuruldu() const = 0;
  // The server's last word on the device when at most 60 s old.
  virtual std::optional<bool> sunucuCevrimiciMi(const QString &cihazId) const = 0;
  // The server notice that conversation content waits (at most one per 45 s per device).
  virtual void iletisimHaberGonder(const QString &hedefCihazId, const QString &tur) = 0;
  // The complaint to the server; true when it went out on the open connection.
  virtual bool sikayetGonder(const QString &hedefCihazId, const QString &hedefKullaniciId, const QJsonArray &ogeler,
                             const QString &sebep) = 0;
};

// The road over the process's signalling client; the client must outlive it.
std::unique_ptr<IletisimSinyalYolu> eslesmeIletisimYolu(InternetEslesmeServisi &istemci);

// What the conversations ask of the groups.
class IletisimGrupArayuzu {
public:
  virtual ~IletisimGrupArayuzu() = default;
  virtual QCoro::Task<bool> uyeMi(QString kumeId, QString cihazId) = 0;
  virtual QCoro::Task<bool> yoneticiMi(QString kumeId, QString cihazId) = 0;
  // The members this device forwards a reaction to on behalf of `cihazId`.
  virtual QCoro::Task<QStringList> aktarHedefleri(QString kumeId, QString cihazId) = 0;
  // The title of a notification of that group's conversation.
  virtual QCoro::Task<QString> bildirimBasligi(QString kumeId, QString cihazId) = 0;
  // A relayed "grup_*" signal that passed the sender gate.
  virtual void sinyalGeldi(const QString &gonderenCihazId, const QString &asama, const QJsonObject &veri) = 0;
  virtual void cevrimiciOldu(const QString &cihazId) = 0;
};

// The stand-in while there is no group service: nobody is a member or an admin, nothing
// is forwarded, a group's title is the peer's notification label (`etiket`), and every
// group signal is dropped (one log line).
class BosGrupArayuzu final : public IletisimGrupArayuzu {
public:
  explicit BosGrupArayuzu(std::function<QCoro::Task<QString>(QString)> etiket) : etiket_(std::move(etiket)) {}
  QCoro::Task<bool> uyeMi(QString kumeId, QString cihazId) override;
  QCoro::Task<bool> yoneticiMi(QString kumeId, QString cihazId) override;
  QCoro::Task<QStringList> aktarHedefleri(QString kumeId, QString cihazId) override;
  QCoro::Task<QString> bildirimBasligi(QString kumeId, QString cihazId) override;
  void sinyalGeldi(const QString &gonderenCihazId, const QString &asama, const QJsonObject &veri) override;
  void cevrimiciOldu(const QString &) override {}

private:
  std::function<QCoro::Task<QString>(QString)> etiket_;
};

} // namespace kavilo
