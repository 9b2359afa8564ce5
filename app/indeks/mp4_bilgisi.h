#pragma once

// Facts of an MP4-family file (ISO base media: .mp4, .mov, .m4v, .3gp, …) read from its
// box headers and its movie header only: the first video track's picture size, rotation
// and codec, and whether the movie header comes before the media data (faststart).
//
// The parser works over an `Mp4Okuyucu` (positioned reads of bytes) and needs Qt Core
// only, so that it builds on its own for the fuzz target. Reading a file by path is the
// thin layer in mp4_dosya_okuyucu.h. Every function here is reentrant: it may run on any
// thread, as many at once as wanted, each over its own reader.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace kavilo {

// Positioned reads of a byte source of fixed length.
class Mp4Okuyucu {
public:
  virtual ~Mp4Okuyucu() = default;
  // Length of the source in bytes.
  virtual qint64 uzunluk() const = 0;
  // Reads up to `adet` bytes at `konum` into `hedef` and returns how many it read (fewer
  // only at the end of the source), or -1 when the read failed.
  virtual qint64 oku(qint64 konum, char *hedef, qint64 adet) = 0;
};

// A reader over bytes in memory (tests, fuzzing).
class BellekMp4Okuyucu final : public Mp4Okuyucu {
public:
  explicit BellekMp4Okuyucu(QByteArray veri) : veri_(std::move(veri)) {}
  qint64 uzunluk() const override { return veri_.size(); }
  qint64 oku(qint64 konum, char *hedef, qint64 adet) override;

private:
  QByteArray veri_;
};

struct Mp4Bilgi {
  int genislik = 0;       // integer part of the track header's 16.16 width (before rotation)
  int yukseklik = 0;      // integer part of the 16.16 height
  int donus = 0;          // clockwise rotation to apply: 0, 90, 180 or 270
  bool faststart = false; // "moov" starts before "mdat", or no "mdat" among the boxes walked
  QString codec;          // short codec name, the sample-entry type as found, or "" without one

  // The largest movie header box that is read.
  static constexpr qint64 kEnBuyukMoov = 32 * 1024 * 1024;

  // Walks the top-level boxes of `kaynak` and reads its movie header. Absent when the
  // source is not MP4, has no "moov", a "moov" above kEnBuyukMoov or outside the
  // source, no usable video track, or a read fails. Never throws.
  static std::optional<Mp4Bilgi> coz(Mp4Okuyucu &kaynak);

  // The same for the file at `yol`: opened once, read with positioned reads, closed on
  // every way out. Blocking; meant for a worker. Defined in mp4_dosya_okuyucu.cpp.
  static std::optional<Mp4Bilgi> oku(const QString &yol);

  // Short name of a four-character sample-entry type ("avc1" → "h264", …); any other type
  // as found with its leading and trailing blanks removed.
  static QString codecAdi(const QByteArray &ornekGirdisi);

  bool operator==(const Mp4Bilgi &) const = default;
};

// What a job that re-encodes a video needs of an MP4-family file, from the same movie
// header: the first video track's picture as its sample entry gives it (the decoder's
// frame size, before rotation) and its rotation, the movie's duration (movie header)
// and whether a sound track is there. Absent on the same grounds as Mp4Bilgi, and when
// the video track has no sample entry with a picture size. Never throws.
struct Mp4Ozeti {
  int genislik = 0;   // the sample entry's width, 1 … 65535
  int yukseklik = 0;  // and height
  int donus = 0;      // clockwise rotation to apply: 0, 90, 180 or 270
  qint64 sureMs = 0;  // the movie header's duration in milliseconds; 0 when it gives none
  bool ses = false;   // a track whose handler is "soun"

  static std::optional<Mp4Ozeti> coz(Mp4Okuyucu &kaynak);
  // The file at `yol` (mp4_dosya_okuyucu.cpp). Blocking, but reads only box headers
  // and the movie header.
  static std::optional<Mp4Ozeti> oku(const QString &yol);

  bool operator==(const Mp4Ozeti &) const = default;
};

} // namespace kavilo
