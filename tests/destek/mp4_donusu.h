#pragma once

// Writes a display rotation into an MP4's first track header: the 3 × 3 matrix of a turn
// of `derece` (0, 90, 180, 270) clockwise, as a phone writes it for an upright video.
// ffmpeg 5.1 writes no rotation of its own (it ignores `-metadata:s:v:0 rotate=`).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

namespace kavilo::test {

inline bool mp4DonusuYaz(const QString &yol, int derece) {
  QFile f(yol);
  if (!f.open(QIODevice::ReadWrite))
    return false;
  QByteArray d = f.readAll();
  const qsizetype i = d.indexOf("tkhd");
  // Version 0 only: its matrix sits 40 bytes after the version and flags.
  if (i < 0 || d.size() < i + 4 + 40 + 36 || d[i + 4] != 0)
    return false;
  constexpr qint32 bir = 0x10000;
  qint32 cos = bir, sin = 0;
  switch (derece) {
  case 0:
    break;
  case 90:
    cos = 0, sin = bir;
    break;
  case 180:
    cos = -bir;
    break;
  case 270:
    cos = 0, sin = -bir;
    break;
  default:
    return false;
  }
  const qint32 matris[9] = {cos, sin, 0, -sin, cos, 0, 0, 0, 0x40000000};
  for (int k = 0; k < 9; ++k)
    qToBigEndian(quint32(matris[k]), d.data() + i + 4 + 40 + 4 * k);
  return f.seek(0) && f.write(d) == d.size();
}

} // namespace kavilo::test
