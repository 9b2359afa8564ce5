#pragma once

// The HTTP road of a file download from a paired peer's media server (TCP 34804,
// "/medya/<uuid>?token=..."): a one-byte probe, then four byte ranges at once for a file
// of 512 KiB or more whose server answers ranges, else one stream.
//
// Nothing is written under the target's name until the whole file is there and checked:
// the bytes go to the hidden temporary file beside it (indirmeGeciciYolu), which is
// synced and renamed over the target only when every range delivered exactly its
// length (end - start + 1, with a matching Content-Range), a single stream exactly its
// Content-Length, and the file is at least the item's recorded size. On any failure the
// temporary file is removed and an older file under the target's name stays as it was.
// A range answered 200, a short or long range, a cut body, and a body silent for 30 s
// all fail. Redirects are not followed and no proxy is used.
//
// The transfers run on the HTTP download engine's thread (http_indirme_motoru.h:
// libcurl's multi interface, connections to a peer kept open and shared by the
// process's downloads), each block written straight into the temporary file there; the
// sync and rename run on a worker. Neither the URL nor the token reaches a log line.
// Never raises. UI thread.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

// One byte range of a ranged download, both ends inclusive.
struct IndirmeAraligi {
  int sira = 0;
  qint64 bas = 0;
  qint64 son = 0;
  qint64 uzunluk() const { return son - bas + 1; }
  bool operator==(const IndirmeAraligi &) const = default;
};

// The ranges of a file of `toplam` bytes: none below 524,288 bytes (one stream), else
// four parts of ceil(toplam / 4) bytes, the last one cut at the end of the file.
std::vector<IndirmeAraligi> paralelAraliklar(qint64 toplam);

// The total after the last "/" of a "Content-Range" value ("bytes 0-0/1234"); none when
// it is missing or not a whole number (an unknown "*" included).
std::optional<qint64> icerikAraligiToplami(const QByteArray &deger);

// "bytes S-E/T" read whole; none for any other form.
struct IcerikAraligi {
  qint64 bas = 0, son = 0, toplam = 0;
  bool operator==(const IcerikAraligi &) const = default;
};
std::optional<IcerikAraligi> icerikAraligiOku(const QByteArray &deger);

// The media server's address of an item: "/medya/" + uuid + "?token=" + the token
// percent-encoded, and for a backup "&yedek=1&n=" + toplam + "&i=" + sira.
QUrl medyaAdresi(const QString &ip, quint16 port, const QString &uuid, const QString &guvenToken, bool yedek,
                 qint64 yedekSira, qint64 yedekToplam);

struct ParalelIndirAyarlari {
  static constexpr quint16 kMedyaPortu = 34804;
  quint16 port = kMedyaPortu;
  qint64 yoklamaMs = 10'000;   // the probe's head
  qint64 parcaMs = 20'000;     // a range's head
  qint64 akisMs = 30'000;      // a single stream's head
  qint64 durgunlukMs = 30'000; // a transfer that moves no byte for this long fails
  // The item's recorded size: a file that ends up shorter fails.
  qint64 enAzBoyut = 0;
  // The modification time the file gets (the item's date); none: the time of writing.
  std::optional<QDateTime> degisimZamani;
  // Leaves the checked and dated file in its temporary, unsynced, for the caller to put
  // in place (IndirmeDosyasi::topluYerineKoy).
  bool yerineKoymaErtele = false;
  // Set by the caller to stop the download at its next block (a stopped backup pass).
  std::shared_ptr<std::atomic<bool>> durdur;
};

class LanParalelIndir {
public:
  // Files from this size on are fetched in four ranges.
  static constexpr qint64 kParalelEsik = 524'288;
  static constexpr int kParcaSayisi = 4;

  LanParalelIndir() = delete;

  // Downloads the item `uuid` from the peer at `ip` into `hedefYol` (whose folder is
  // created). `ilerleme` (may be empty) gets the bytes received over all ranges and the
  // total (-1 when a single stream has no length). True when the file is in place.
  static QCoro::Task<bool> indir(QString guvenToken, QString hedefYol, QString ip,
                                 std::function<void(qint64 alinan, qint64 toplam)> ilerleme, QString uuid,
                                 bool yedek = false, qint64 yedekSira = 0, qint64 yedekToplam = 0,
                                 ParalelIndirAyarlari ayarlar = {});
};

} // namespace kavilo
