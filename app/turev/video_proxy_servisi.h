#pragma once

// Small, quickly streamable copies of this device's videos for peers that watch them over
// the internet: a cached copy made once and kept, and a live encoding handed out while
// FFmpeg makes it.
//
// The copies live in "video_proxy" of the application-support folder (0700), one per item
// key: "{key}.mp4", 480 pixels wide, H.264 at quality 30, AAC 64 kbit/s, index first. Only
// a file of more than 1,024 bytes counts. Keys are 32 lowercase hexadecimal characters;
// anything else is refused.
//
// Every run writes a name of its own (a cached build "{key}.{random}.yapim.mp4", a live run
// "{key}.{random}.mp4.parca") and renames it to the final name only when FFmpeg ended with
// 0 and left more than 1,024 bytes; anything else is deleted. So a failed or cancelled run
// never leaves a copy behind, and two runs never share a file. One cached build per item
// runs at a time (a second caller waits for it); it is killed after max(10 min, 3 × the
// video's length). One live run per item: a new one ends the old.
//
// FFmpeg runs in a process group of its own; cancelling a live run kills the group. The
// live run stops reading FFmpeg while more than kCanliTamponEnFazla bytes wait for the
// consumer, so a slow reader holds FFmpeg back instead of filling memory.
//
// UI thread only.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavilo {

// One live encoding. The consumer takes blocks in order; dropping the last share of it
// (or `iptal`) before the end kills FFmpeg and leaves no copy.
class CanliProxyAkisi {
public:
  ~CanliProxyAkisi();
  CanliProxyAkisi(const CanliProxyAkisi &) = delete;
  CanliProxyAkisi &operator=(const CanliProxyAkisi &) = delete;

  // The next block; an empty one at the end (the copy, when it counts, is already under
  // its final name); none on a failure or after a cancel.
  QCoro::Task<std::optional<QByteArray>> sonraki();
  void iptal();
  // Bytes read from FFmpeg and not yet taken.
  qint64 bekleyenBayt() const;
  bool bittiMi() const;

  struct Ic;

private:
  friend class VideoProxyServisi;
  explicit CanliProxyAkisi(std::shared_ptr<Ic> ic);
  std::shared_ptr<Ic> ic_;
};

class VideoProxyServisi {
public:
  VideoProxyServisi() = delete;

  static constexpr qint64 kGecerliEnAz = 1025;
  static constexpr qint64 kCanliTamponEnFazla = 8 * 1024 * 1024;
  static constexpr qint64 kYapimSuresiEnAzMs = 10 * 60 * 1000;

  // The proxy folder, created 0700; none when there is no application-support folder.
  static std::optional<QString> klasor();
  // The finished copy of the item when it counts, else none.
  static std::optional<QString> onbellekteVarMi(const QString &uuid);
  // The finished copy, built now when there is none; none when the source is missing,
  // FFmpeg is missing or fails. `sureMs`: the video's length (0: unknown), for the limit.
  static QCoro::Task<std::optional<QString>> proxyGetirVeyaOlustur(QString uuid, QString kaynakYol, qint64 sureMs = 0);
  // A live encoding of the source, or none (missing source or FFmpeg, failed start).
  static QCoro::Task<std::shared_ptr<CanliProxyAkisi>> proxyAkisiBaslat(QString uuid, QString kaynakYol);
  // Deletes what runs of an earlier process left (part and build files); spares the
  // files of runs of this one. Call once at start.
  static void artiklariTemizle();
  // How many FFmpeg processes of live runs and cached builds are running (tests).
  static int calisanSurecSayisi();
};

} // namespace kavilo
