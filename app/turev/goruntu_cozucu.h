#pragma once

// The one bounded, upright decode of a picture file, shared by the gallery's loader, the
// viewer, the photo editor and the collage. Pure; for workers and tests.

#include <QImage>
#include <QSize>
#include <QString>

namespace kavilo {

class GoruntuCozucu {
public:
  GoruntuCozucu() = delete;

  // Decodes `yol` upright, `genislik` px wide (never larger than the file; 0 = its own
  // size). What counts against the allocation limit is the size actually decoded: a
  // format the reader scales while decoding (JPEG) comes down further, keeping its
  // shape, until it fits; one it decodes whole first is refused when the whole does not
  // fit. Null on failure, with the reason in `hata` when given.
  static QImage coz(const QString &yol, int genislik, QString *hata = nullptr);
  // The stored-orientation size `coz` decodes a file of stored size `dosya` at (`donuk`:
  // it is turned a quarter on display); invalid when it is refused.
  static QSize cozulecekBoyut(QSize dosya, bool donuk, bool olceklenebilir, int genislik);
  static constexpr int kAyirmaSiniriMb = 128;
};

} // namespace kavilo
