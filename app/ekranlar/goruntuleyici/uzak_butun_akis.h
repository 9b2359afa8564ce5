#pragma once

// The roads the viewer's video and audio pages share to a paired device's item:
// - the owner's media server on the LAN (`lanAdresi`);
// - a whole stream over the internet sync (its file, or its low-resolution copy), written
//   into a cache file of its own and served to the player by the loopback stream server
//   once its length is known, the file followed as it grows.
// UI thread.

#include "servisler/lan/yerel_akis_sunucusu.h"
#include "veritabani/kayitlar.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kavilo {

class BuyuyenAkisKaynagi;

namespace uzak_akis {

// The folder `ad` of the device under the support folder, owner-only (0700); "" when it
// cannot be made.
QString klasor(const QString &ad, const QString &cihazId);
// The extension of a peer's file name when it is a plain one (".mp4"), else "".
QString guvenliUzanti(const QString &dosyaAdi);

// The owner's media server on the LAN: `url` is http://<address>:34804/<rota>/<uuid>
// with the pair's token in its query (never logged), `adres` the address the player's
// gate lets it reach, `host` the address the LAN marks of 45 s are kept for. None when
// the row has no token, the owner is not seen on the LAN now or that address failed in
// the last 45 s.
struct LanAdresi {
  QString url;
  QString adres;
  QString host;
};
std::optional<LanAdresi> lanAdresi(const Cihaz &c, const QString &rota, const QString &uuid);

// The order of the roads to a paired device's video (the page tries one at a time and
// asks this for the next after each that did not play):
//   lan         the owner's media server on the LAN (the low-resolution copy, or the
//               file for HD); not seen there: the chunked way; failed: SD goes on with
//               the chunked way, HD downloads the file without a question;
//   parcali     the chunked way over the internet sync; not prepared: a whole stream;
//               prepared but no picture: SD a whole stream, HD the question first;
//   akis        a whole stream at the loopback server; not started: the question; no
//               picture: what it wrote when it came whole, else the download;
//   akisDosyasi what the whole stream wrote, as a file; no picture: the download;
//   soruluIndirme, indirme   the full download, asked first or not; the last road.
enum class Yol { lan, parcali, akis, akisDosyasi, soruluIndirme, indirme, yok };
enum class Sonuc {
  acildi,      // it plays
  vazgecildi,  // the page or the viewer went meanwhile
  baslamadi,   // the road could not start (not seen, not prepared, not sent)
  oynamadi,    // it started but gave no picture
  oynamadiTam, // a whole stream that came whole, but gave no picture
};
// The road after `yol` ended with `sonuc`; Yol::yok when nothing is left to try.
Yol sonrakiYol(Yol yol, Sonuc sonuc, bool hd);

struct ButunAkis {
  std::shared_ptr<BuyuyenAkisKaynagi> kaynak;
  qint64 boyut = -1; // the announced length; below 0: open
  QString url;       // at the loopback server; it carries the server's secret: never logged
};

// After the stream of `uuid` into `yol` was started: waits for its length, then, while
// `istenir` holds, registers the growing file at `rota`. None when the stream brought no
// length, the services are gone or `istenir` no longer holds; the stream is then ended
// and its file removed (`ad` starts the log line).
QCoro::Task<std::optional<ButunAkis>> kaydet(QString uuid, QString yol, YerelAkisSunucusu::Rota rota,
                                             std::function<bool()> istenir, QString ad);
// Lets a stream go: off the route, ended, its file removed.
void birak(const QString &uuid, const QString &yol, YerelAkisSunucusu::Rota rota);

} // namespace uzak_akis
} // namespace kavilo
