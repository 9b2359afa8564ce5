#pragma once

// gzip streams: a whole buffer compressed with a standard gzip header and trailer, and
// an inflater fed piece by piece that never inflates more than its caller's limit ahead
// (a small stream that inflates to gigabytes stops there). zlib underneath. Any thread;
// one GzipAcici per stream.

#include <QByteArray>

#include <memory>
#include <optional>

namespace kavilo {

// `veri` as one gzip member (deflate at `duzey` 0-9, window 15, the standard header
// and trailer); none when zlib fails.
std::optional<QByteArray> gzipSikistir(const QByteArray &veri, int duzey = 6);

class GzipAcici {
public:
  // `zlibDe`: a zlib stream is taken too (told apart by its header); else gzip only.
  explicit GzipAcici(bool zlibDe = true);
  ~GzipAcici();
  GzipAcici(const GzipAcici &) = delete;
  GzipAcici &operator=(const GzipAcici &) = delete;

  // Appends what `girdi` inflates to onto `cikti`, stopping once `cikti` passes
  // `sinir`; false on a damaged stream.
  bool besle(const QByteArray &girdi, QByteArray &cikti, qint64 sinir);
  // The stream's end was reached.
  bool bittiMi() const { return bitti_; }
  // Of the last piece fed, the bytes left unread (after the stream's end).
  qint64 artan() const;

private:
  struct Z;
  std::unique_ptr<Z> z_;
  bool hazir_ = false;
  bool bitti_ = false;
};

// The whole of one gzip stream `veri`, when it inflates to at most `sinir` bytes and
// ends where `veri` ends; none otherwise (damaged, cut short, or too large).
std::optional<QByteArray> gzipAc(const QByteArray &veri, qint64 sinir);

} // namespace kavilo
