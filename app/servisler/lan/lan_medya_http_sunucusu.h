#pragma once

// The LAN media HTTP port (TCP 34804): paired devices fetch this device's item files from
// it, whole or by one byte range, and anyone on the network its small profile photo.
//
// Entry point for start-up: make one with the database, the shared set of accepted
// tokens (GuvenTokenKumesi, the one the sync port reads), the settings (the pairing root;
// null: none), the hooks (servisler/lan_ag/lan_senkron_kancalari.h gives the program's) and the
// options; then baslat(). durdur() closes the server forcibly (open requests are cut); a
// later baslat() binds again. The destructor stops it.
//
// The HTTP work (heads, connection limits, time-outs, sending files with sendfile, the
// small ones from memory with their head) is
// libmicrohttpd's, on its own threads (a pool of epoll loops). The token is checked there
// first (403 before anything is looked up); the item row and the device's rights come from
// what the server keeps (every local row, each token's context), dropped with the database
// writes and token sets they were read from. Only what is not kept goes to the UI thread in
// one hop (the row and rights through the database worker) and comes back as a value. The
// file is then opened on the server's thread and its bytes leave from the descriptor.
//
// What it answers:
// - /avatar: "avatar/benim_sd.jpg" of the support folder, no token asked; else 404;
// - /medya/{key}, /medya_proxy/{key}: a local row the device may see (403 otherwise, also
//   for a device whose pairing the peer removed), whose file lies inside an active watched
//   folder or the pairing root (servisler/lan/lan_sunucu_erisimi.h); a remote row, an unknown
//   key or a missing file: 404. One byte range at most (servisler/lan/lan_medya_bicim.h). A
//   whole download and the first range of a ranged one are recorded: the access log
//   (hook `erisim`), and for a backup download ("yedek=1&n=..&i=..") the transfer queue's
//   outgoing row (hook `gidenBasladi`, with i of n);
// - /video_akis, /ses_akis, /video_parca: only for 127.0.0.1 and ::1 (403 for any other
//   client); this build relays no streams and keeps no sparse cache, so they answer 404,
//   logged once;
// - anything else: 404. Error answers have no body.
// Limits: 8 connections per address and kToplamEnFazla in all (more are refused at once),
// counted apart for the addresses of paired devices (GuvenTokenKumesi) and this device's
// own viewer on loopback, which have kEslesmisPayi more, so that strangers never take their room; the first head must arrive
// whole within 5 s of the accept, a later one within 10 s of the previous answer, and a
// connection silent for 10 s is closed; a head over 16 KiB is answered 431 (one too large
// for the connection's memory gets the library's 431) and a path or query that decodes to
// a NUL byte 404. No URL, query string or token ever reaches a log line.

#include "servisler/lan/lan_senkron_sunucusu.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kavilo {

class AyarlarServisi;
class GuvenTokenKumesi;
class Veritabani;

// How one server is made: the port and the relay test.
struct LanMedyaHttpSecenekleri {
  quint16 port = 34804; // 0: any free port (tests; port() tells which)
  // Is the internet relay of the item with that key still active. Called on the
  // server's threads. Empty: no relay is ever active.
  std::function<bool(const QString &anahtar)> aktarimSuruyorMu;
};

class LanMedyaHttpSunucusu {
public:
  static constexpr quint16 kPort = 34804;
  static constexpr unsigned kKaynakBasinaEnFazla = 8;
  // Strangers' connections in all; those of paired devices' addresses have this much
  // room more of their own (8 per address all the same).
  static constexpr unsigned kToplamEnFazla = 64;
  static constexpr unsigned kEslesmisPayi = 32;
  // The first head, from the accept; a later one, or silence, from the previous answer.
  static constexpr unsigned kBaslikSuresiSn = 5;
  static constexpr unsigned kBostaSuresiSn = 10;
  static constexpr std::size_t kBaslikEnFazla = 16 * 1024;
  // The follower of a growing cache file reads at most this much per step and looks
  // again after kTakipAraligiMs while the relay goes on.
  static constexpr qint64 kTakipBlogu = 262'144;
  static constexpr int kTakipAraligiMs = 200;

  using Secenekler = LanMedyaHttpSecenekleri;

  LanMedyaHttpSunucusu(Veritabani &db, std::shared_ptr<GuvenTokenKumesi> tokenlar, AyarlarServisi *ayarlar = nullptr,
                       LanSunucuKancalari kancalar = {}, Secenekler secenekler = {});
  ~LanMedyaHttpSunucusu();
  LanMedyaHttpSunucusu(const LanMedyaHttpSunucusu &) = delete;
  LanMedyaHttpSunucusu &operator=(const LanMedyaHttpSunucusu &) = delete;

  // Binds the port on KAVILO_LAN_ADRESI or, unset, the IPv4 any-address, up to 10 tries
  // 500 ms apart. True when listening. Never raises.
  QCoro::Task<bool> baslat();
  void durdur();
  bool dinliyorMu() const;
  // The bound port; 0 when stopped.
  quint16 port() const;

  // Reads a file that the internet relay of one item is still writing, block after block,
  // from its start: a block holds what was there (at most kTakipBlogu bytes); at the
  // current end it waits kTakipAraligiMs and looks again while the relay is active, and
  // once it is not, ends after one last look at the length. Any thread, one at a time.
  class DosyaTakibi {
  public:
    // The next block; empty at the end of the stream; nothing when the file cannot be
    // opened or read (the stream ends there too).
    std::optional<QByteArray> sonraki();
    ~DosyaTakibi();
    DosyaTakibi(const DosyaTakibi &) = delete;
    DosyaTakibi &operator=(const DosyaTakibi &) = delete;

  private:
    friend class LanMedyaHttpSunucusu;
    DosyaTakibi(const QString &yol, std::function<bool()> suruyorMu, std::shared_ptr<const std::atomic<bool>> dur);
    int fd_ = -1;
    qint64 konum_ = 0;
    bool bitti_ = false;
    std::function<bool()> suruyorMu_;
    std::shared_ptr<const std::atomic<bool>> dur_;
  };
  // The follower of the relay's cache file `yol` for the item `anahtar` (the relay test
  // of the options). It ends early when the server stops.
  std::unique_ptr<DosyaTakibi> dosyadanTakip(const QString &yol, const QString &anahtar) const;

private:
  struct Ic;
  std::shared_ptr<Ic> ic_;
};

} // namespace kavilo
