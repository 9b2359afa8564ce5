#pragma once

// The listening side of the LAN pairing port (TCP 34801): pairing with a one-time
// six-digit code (shown as text or inside a QR code), re-pairing of a device already
// paired, and five small notices (unpair, new name, layer notice, request and answer).
// One connection carries one exchange: one line in, zero to two lines out, closed.
// Nothing on this port is enciphered: the trust token travels in the approving answer.
//
// What it refuses, whatever the peer sends:
// - more than 16 connections before their first line, or more than 8 from one address
//   (closed at once); a line over 64 KiB, a first line that is not a JSON object within
//   60 s, a field of the wrong type or a layer outside 0-2 (closed without an answer);
// - a code: it lives 120 s, pairs one device at most (a request still waiting for the
//   user when the code pairs is refused even if approved) and is void after five
//   failures (wrong codes, refusals, approvals not given within 300 s);
// - a notice or a re-pairing request from any address but one the owner vouches for
//   (`adresGecerliMi`): the device's stored address or one an authenticated probe
//   confirmed, never one a beacon merely named.
// A pairing is answered "pairing_approved" only once the owner has stored it and its
// servers accept the new token, so the requester's first contact finds it in place.
// Neither the code nor a token reaches a log line. UI thread only.

#include "servisler/lan_ag/lan_eslesme_mesajlari.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kavilo {

// A pairing by code the user approved: who asked, from where, under which layer, and
// the new token.
struct LanEslesmeKaydi {
  QString cihazId;
  QString ad;
  QString guvenToken;
  QString ip;
  qint64 katman = 0;
};

class LanEslesmeSunucusu {
public:
  static constexpr qint64 kKodSuresiMs = 120'000;
  static constexpr qint64 kIlkSatirSuresiMs = 60'000;
  static constexpr qint64 kOnaySuresiMs = 300'000;
  static constexpr int kEnFazlaHata = 5;
  static constexpr int kDogrulanmamisEnFazla = 16;
  static constexpr int kKaynakBasinaEnFazla = 8;

  // What the owner does; every member may be left empty (its message is then dropped,
  // or for pairing by code refused with "Karşı cihaz eşleşme kaydı yapamıyor").
  struct Isleyiciler {
    // Stores the pairing and makes its token accepted; false: it could not be stored.
    std::function<QCoro::Task<bool>(LanEslesmeKaydi)> eslesmeKaydet;
    // After "pairing_approved" left: the rest of the storing steps. Not awaited.
    std::function<void(LanEslesmeKaydi)> eslesmeTamamlandi;
    // Asks the user (device name, layer); true: approved.
    std::function<QCoro::Task<bool>(QString, qint64)> onayIste;
    // Asks the user to approve a re-pairing (device id, name): the new token or none.
    std::function<QCoro::Task<std::optional<QString>>(QString, QString)> tekrarEslesmeIste;
    // Whether `adres` may speak for the device (its stored address or a confirmed one).
    std::function<QCoro::Task<bool>(QString cihazId, QString adres)> adresGecerliMi;
    std::function<void(QString)> eslesmeKoptu;
    std::function<void(QString, QString)> adBildirimi;
    std::function<void(QString, qint64)> katmanBildirimi;
    std::function<void(QString, qint64)> katmanIstegi;
    std::function<void(QString, qint64, bool)> katmanYaniti;
  };

  LanEslesmeSunucusu(QString sunucuId, QString sunucuAd, Isleyiciler isleyiciler = {});
  ~LanEslesmeSunucusu();
  LanEslesmeSunucusu(const LanEslesmeSunucusu &) = delete;
  LanEslesmeSunucusu &operator=(const LanEslesmeSunucusu &) = delete;

  // Binds port 34801 on KAVILO_LAN_ADRESI or, unset, the IPv4 any-address (then tries
  // the IPv6 one once), up to 10 tries 500 ms apart. True when listening. Once.
  QCoro::Task<bool> baslat();
  bool dinliyorMu() const;
  // The handlers in force from the next message on (the devices screens take some over).
  Isleyiciler &isleyiciler();
  void adAyarla(QString sunucuAd);

  // A new code valid for 120 s (replacing any earlier one) and its QR data; none when no
  // own IPv4 address is found (then no code is valid).
  QCoro::Task<std::optional<lan_eslesme::QrEslesmeVerisi>> qrEslesmeVerisiUret();
  // The code valid now, if any (tests).
  bool kodGecerliMi() const;

  int dogrulanmamisSayisi() const;

  struct Ic;

private:
  std::shared_ptr<Ic> ic_;
};

// Six secure random digits, each drawn from the random bytes without bias.
QString rastgeleEslesmeKodu();

// The own IPv4 address for the QR data: the LAN bind address when one is set (tests),
// else the address the network service announces, else the local end of a UDP socket
// "connected" to a public resolver (no datagram leaves); none otherwise.
QCoro::Task<std::optional<QString>> kendiIpv4Bul();

} // namespace kavilo
