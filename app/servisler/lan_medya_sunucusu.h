#pragma once

// The LAN media HTTP port (TCP 34804): paired devices fetch this device's item files from
// it, whole or by one byte range, and anyone on the network its small profile photo.
//
// Entry point for start-up: make one with the database, the shared set of accepted
// tokens (GuvenTokenKumesi, the one the sync port reads), the settings (the pairing root;
// null: none) and the hooks; then baslat(). durdur() closes the server forcibly (open
// requests are cut); a later baslat() binds again. The destructor stops it.
//
// The HTTP work (heads, connection limits, time-outs, sending files with sendfile) is
// libmicrohttpd's, on its own threads. Every decision goes to the UI thread in one hop
// and comes back as a value: the token first (403 before anything is looked up), then
// the item row and the device's rights through the database worker. The file is then
// opened on the server's thread and its bytes leave from the descriptor.
//
// What it answers:
// - /avatar: "avatar/benim_sd.jpg" of the support folder, no token asked; else 404;
// - /medya/{key}, /medya_proxy/{key}: a local row the device may see (403 otherwise),
//   whose file lies inside an active watched folder or the pairing root
//   (servisler/lan_sunucu_erisimi.h); a remote row, an unknown key or a missing file:
//   404. One byte range at most (servisler/lan_medya_bicim.h);
// - /video_akis, /ses_akis, /video_parca: this build relays no streams and keeps no
//   sparse cache, so after the token and a loopback client they answer 404, logged once
//   (a client off loopback: 403);
// - anything else: 404. Error answers have no body.
// Limits: 8 connections per address, kToplamEnFazla in all (more are refused at once);
// a connection silent for 10 s is closed; a head larger than 16 KiB is refused and the
// connection closed. No URL, query string or token ever reaches a log line.

#include "servisler/lan_senkron_sunucusu.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace kavilo {

class AyarlarServisi;
class GuvenTokenKumesi;
class Veritabani;

class LanMedyaSunucusu {
public:
  static constexpr unsigned kKaynakBasinaEnFazla = 8;
  static constexpr unsigned kToplamEnFazla = 64;
  static constexpr unsigned kSessizlikSn = 10;
  static constexpr std::size_t kBaslikEnFazla = 16 * 1024;

  // `kancalar`: the access log (`erisim`) hears of every delivered file (a whole download
  // or the first piece of a ranged one); the other hooks are not used here.
  LanMedyaSunucusu(Veritabani &db, std::shared_ptr<GuvenTokenKumesi> tokenlar, AyarlarServisi *ayarlar = nullptr,
                   LanSunucuKancalari kancalar = {});
  ~LanMedyaSunucusu();
  LanMedyaSunucusu(const LanMedyaSunucusu &) = delete;
  LanMedyaSunucusu &operator=(const LanMedyaSunucusu &) = delete;

  // Binds port 34804 on KAVILO_LAN_ADRESI or, unset, the IPv4 any-address, up to 10
  // tries 500 ms apart. True when listening. Never raises.
  QCoro::Task<bool> baslat();
  void durdur();
  bool dinliyorMu() const;

private:
  struct Ic;
  std::shared_ptr<Ic> ic_;
};

} // namespace kavilo
