#include "servisler/lan/json_satir_bicim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstring>

namespace kavilo {

bool katiUtf8Mi(const QByteArray &veri) {
  const auto *p = reinterpret_cast<const unsigned char *>(veri.constData());
  const auto *son = p + veri.size();
  while (p < son) {
    // Runs of ASCII, eight bytes at a time.
    while (son - p >= 8) {
      quint64 sekiz;
      std::memcpy(&sekiz, p, 8);
      if (sekiz & 0x8080808080808080ULL)
        break;
      p += 8;
    }
    if (p >= son)
      break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int ek;
    unsigned char alt = 0x80, ust = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      ek = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      ek = 2;
      if (c == 0xE0)
        alt = 0xA0; // overlong
      else if (c == 0xED)
        ust = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      ek = 3;
      if (c == 0xF0)
        alt = 0x90; // overlong
      else if (c == 0xF4)
        ust = 0x8F; // past U+10FFFF
    } else {
      return false;
    }
    if (son - p <= ek)
      return false;
    if (p[1] < alt || p[1] > ust)
      return false;
    for (int k = 2; k <= ek; ++k)
      if ((p[k] & 0xC0) != 0x80)
        return false;
    p += ek + 1;
  }
  return true;
}

std::optional<QJsonObject> jsonSatiriCoz(const QByteArray &satir) {
  if (!katiUtf8Mi(satir))
    throw SatirBicimHatasi("satır geçerli UTF-8 değil");
  QJsonParseError hata{};
  const QJsonDocument belge = QJsonDocument::fromJson(satir, &hata);
  if (hata.error != QJsonParseError::NoError) {
    // Qt's parser takes only an object or an array as the whole text: a line that is one
    // other JSON value (a number, a string, true) parses inside brackets.
    QJsonParseError ikinci{};
    const QJsonDocument sarili = QJsonDocument::fromJson('[' + satir + ']', &ikinci);
    if (ikinci.error == QJsonParseError::NoError && sarili.array().size() == 1)
      return std::nullopt;
    throw SatirBicimHatasi("satır JSON değil: " + hata.errorString().toStdString());
  }
  if (!belge.isObject())
    return std::nullopt;
  return belge.object();
}

} // namespace kavilo
