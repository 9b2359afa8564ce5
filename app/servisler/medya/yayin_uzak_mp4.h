#pragma once

// The facts of a remote MP4 read over HTTP range requests, in the process: no URL reaches a
// command line. Blocking; meant for a worker thread (each reader makes its own network
// access there).

#include "indeks/mp4_bilgisi.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kavilo {

// An Mp4Okuyucu over "Range: bytes=" requests: pieces of kParca bytes, at most kToplam bytes
// in all (a read beyond fails), kSure per request, no redirects, no proxy.
class UzakMp4Okuyucu final : public Mp4Okuyucu {
public:
  static constexpr qint64 kParca = 64 * 1024;
  static constexpr qint64 kToplam = 8 * 1024 * 1024;
  static constexpr int kSure = 10'000;

  explicit UzakMp4Okuyucu(QByteArray url);
  ~UzakMp4Okuyucu() override;

  // Reads the first piece: the length (from Content-Range) and Last-Modified. False when
  // the source gives no 206 with a total.
  bool ac();
  qint64 uzunluk() const override { return uzunluk_; }
  qint64 oku(qint64 konum, char *hedef, qint64 adet) override;
  const QByteArray &sonDegisim() const { return sonDegisim_; }

private:
  std::optional<QByteArray> parca(qint64 sira);
  QByteArray url_;
  std::unique_ptr<QNetworkAccessManager> ag_;
  qint64 uzunluk_ = 0;
  qint64 alinan_ = 0;
  QByteArray sonDegisim_;
  QHash<qint64, QByteArray> parcalar_;
};

struct UzakVideoBilgisi {
  std::optional<Mp4Bilgi> mp4; // none: not MP4, or unreadable
  // "uzak <length> <Last-Modified>", empty when the source could not be read.
  QString kimlik;
};

// Reads `url`'s identity and MP4 facts. Blocking.
UzakVideoBilgisi uzakVideoBilgisi(const QByteArray &url);

} // namespace kavilo
