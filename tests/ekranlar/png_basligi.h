#pragma once

// A PNG that is all header: its IHDR declares w × h pixels, and the little data after it
// is never reached. For the tests of refusing a picture by its declared size.

#include <QByteArray>
#include <QtEndian>

namespace kavilo::test {

inline quint32 pngCrc(const QByteArray &b) {
  quint32 c = 0xffffffffu;
  for (const char ch : b) {
    c ^= static_cast<quint8>(ch);
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xffffffffu;
}

inline QByteArray devPngBasligi(quint32 w, quint32 h) {
  auto parca = [](const char *tip, const QByteArray &veri) {
    QByteArray p(4, 0);
    qToBigEndian<quint32>(static_cast<quint32>(veri.size()), p.data());
    const QByteArray govde = QByteArray(tip, 4) + veri;
    QByteArray crc(4, 0);
    qToBigEndian<quint32>(pngCrc(govde), crc.data());
    return p + govde + crc;
  };
  QByteArray ihdr(13, 0);
  qToBigEndian<quint32>(w, ihdr.data());
  qToBigEndian<quint32>(h, ihdr.data() + 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + parca("IHDR", ihdr) + parca("IDAT", QByteArray(16, 0)) +
         parca("IEND", {});
}

} // namespace kavilo::test
