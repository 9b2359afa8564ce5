#pragma once

// Where pairing events of the signalling client meet this device's state: an incoming
// request is refused, accepted at once (account recovery of this account's own device)
// or handed to the conversations to be answered there; an accepted request and a
// confirmed own request store the new paired device (`Veritabani::cihazKaydet`) with the
// trust token, make the LAN servers take it and fetch the peer's profile photo.
//
// A confirmation is taken only for a request this device made: one still pending in
// the client (its layer, never a more trusted one), or, after a restart, one recorded in
// `eslesme_beklemede_ilk`, where an own-device layer needs the responder's account to be
// this device's. A recovery request is accepted silently only from this device's own
// non-empty account and only for a device the user did not remove by hand.
//
// A new pairing goes to the pairing-settings restore (its stored settings, and whether
// it was silent) and starts the pending sends waiting for that person. Crossing recovery
// requests (both devices asked each other) end with the smaller device id's request.
//
// An ordinary request from a blocked person (EngelServisi::ornek(): its account id or
// its device id listed) is refused at once; a recovery request is not subject to it.
// The steps of services this build lacks (internet sync's layer notice, the pairing wizard; the blocked list while none is made) are
// skipped with one log line each; an ordinary request then waits on the server. UI
// thread only.

#include "cekirdek/akis.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

class InternetEslesmeServisi;
class TercihDeposu;
class Veritabani;

class InternetEslesmeIsleyicisi final : public QObject {
public:
  static constexpr qint64 kBeklemeSiniriMs = 604'800'000; // 7 days
  static constexpr const char *kBeklemedeIlkTercihi = "eslesme_beklemede_ilk";

  struct Kancalar {
    // Records an ordinary request in the conversation with its sender; true when it was
    // new. Unset: the request waits on the server.
    std::function<QCoro::Task<bool>(GelenEslesmeIstegi, QString)> istegiKaydet;
    // The settings after a pairing (the wizard), with whether to ask; unset: skipped.
    std::function<QCoro::Task<void>(QString, bool)> eslesmeSonrasi;
    // The outcome of an own request (target device id, the server's word) for its
    // conversation record, and a requester's cancel (the server's request id).
    std::function<QCoro::Task<void>(QString, QString)> gidenSonuc;
    std::function<QCoro::Task<void>(QString)> iptalGeldi;
  };

  InternetEslesmeIsleyicisi(InternetEslesmeServisi &istemci, Veritabani &db, TercihDeposu &tercihler,
                            Kancalar kancalar = {}, QObject *ebeveyn = nullptr);
  ~InternetEslesmeIsleyicisi() override;

  // Follows the client's incoming requests and results.
  void baslat();

  QCoro::Task<void> internetEslesmeIstegiGeldi(GelenEslesmeIstegi istek);
  // Accepts `istek` under the name `ad`: the answer with a fresh token, then the device
  // row. False when the answer could not go out (nothing is stored then).
  QCoro::Task<bool> eslesmeIstegiKabulEt(GelenEslesmeIstegi istek, QString ad);
  QCoro::Task<void> internetEslesmeSonucu(EslesmeSonucInternet sonuc);

  // The layer an accepted request stores: its category's, except that an own-device
  // request from another account (or with none) is a friend's (2).
  static int istekKatmani(const GelenEslesmeIstegi &istek, const QString &kendiHesap);
  // The layer of a request's category: "aile"/"ailem" 1, "arkadas"/"arkadaslar" 2, else 0.
  static int kategoriKatmani(const QString &kategori);
  // The time of `hedef`'s entry in an `eslesme_beklemede_ilk` list (the last of several;
  // none for none or an unreadable time).
  static std::optional<qint64> ilkZaman(const QStringList &liste, const QString &hedef);

private:
  QCoro::Task<QString> adCoz(GelenEslesmeIstegi istek);
  QCoro::Task<void> beklemedeIsle(EslesmeSonucInternet sonuc);
  QCoro::Task<void> eslesmeSonrasiAyarlariAc(QString cihazId, bool dialog);
  // The pairing-settings restore's share of a new pairing; true: a silent one, no dialog.
  QCoro::Task<bool> ayarYedeginiUygula(QString cihazId, QString kullaniciId);
  void profilFotoGetir(const QString &cihazId, const QString &kullaniciId);

  InternetEslesmeServisi &istemci_;
  Veritabani &db_;
  TercihDeposu &tercihler_;
  Kancalar kancalar_;
  std::vector<Abonelik> abonelikler_;
};

} // namespace kavilo
