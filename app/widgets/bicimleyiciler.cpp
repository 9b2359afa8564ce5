/*
 * Turns numbers into short texts and names into colours, each result depending on the argument
 * alone. The size and count texts choose their unit from the exact value and round afterwards; the
 * document colour is looked up by the same extension that the label function returns.
 */
#include "widgets/bicimleyiciler.h"

#include "widgets/oge_cizim_araclari.h"

#include <QHash>

#include <cmath>

namespace kavilo {

namespace {

// One decimal, rounded half away from zero, with a point.
QString birOndalik(double x) { return QString::number(std::round(x * 10.0) / 10.0, 'f', 1); }
QString tam(double x) { return QString::number(static_cast<qint64>(std::llround(x))); }

} // namespace

QString boyutFormatla(qint64 bayt) {
  constexpr double kKiB = 1024.0, kMiB = 1048576.0, kGiB = 1073741824.0, kTiB = 1099511627776.0;
  if (bayt < 1)
    return {};
  const double n = static_cast<double>(bayt);
  // Whole KB, rounded to the nearest: 1536 bytes are 1.5 and give "2 KB", while 1 to 511 bytes
  // give "0 KB".
  if (n < kMiB)
    return tam(n / kKiB) + QStringLiteral(" KB");
  auto birimli = [](double x, const char *birim) {
    // The threshold is tested before rounding: 99.96 prints as 100.0, but 100.4 as 100.
    return (x < 100 ? birOndalik(x) : tam(x)) + QLatin1Char(' ') + QLatin1String(birim);
  };
  if (n < kGiB)
    return birimli(n / kMiB, "MB");
  if (n < kTiB)
    return birimli(n / kGiB, "GB");
  return birOndalik(n / kTiB) + QStringLiteral(" TB");
}

QString adetFormatla(qint64 adet) {
  if (adet < 1000)
    return QString::number(adet);
  const double k = static_cast<double>(adet) / 1000.0;
  return (k < 100 ? birOndalik(k) : tam(k)) + QLatin1Char('k');
}

QColor ogeRenginiHesapla(const QString &anahtar) {
  quint32 h = 0;
  for (const QChar c : anahtar) {
    h += c.unicode();
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  h &= 0x3FFFFFFFu;
  if (h == 0)
    h = 1;
  // Each channel draws on the hash from a different bit upwards and spans 120 values: red 40 to
  // 159, green 60 to 179, blue 90 to 209.
  return QColor(40 + static_cast<int>(h % 120), 60 + static_cast<int>((h >> 8) % 120),
                90 + static_cast<int>((h >> 16) % 120));
}

QString dokumanUzantisi(const QString &ad) { return uzantisi(ad).remove(QLatin1Char('.')); }

QColor dokumanZeminRengi(const QString &ad) {
  // Filled on the first call, which C++ runs once even when threads arrive together; after that
  // the table is only read.
  static const QHash<QString, QRgb> tablo = [] {
    QHash<QString, QRgb> t;
    auto ekle = [&t](std::initializer_list<const char *> adlar, QRgb renk) {
      for (const char *a : adlar)
        t.insert(QString::fromLatin1(a), renk);
    };
    ekle({"pdf"}, 0xFFC62828);
    ekle({"doc", "docx", "rtf", "odt"}, 0xFF1565C0);
    ekle({"xls", "xlsx", "csv", "ods"}, 0xFF2E7D32);
    ekle({"ppt", "pptx", "odp"}, 0xFFE65100);
    ekle({"txt", "md", "log", "json", "xml"}, 0xFF455A64);
    ekle({"epub", "mobi", "azw3", "fb2"}, 0xFF6A1B9A);
    ekle({"zip", "rar", "7z", "tar", "gz"}, 0xFF5D4037);
    return t;
  }();
  return QColor::fromRgba(tablo.value(dokumanUzantisi(ad), 0xFF37474F));
}

} // namespace kavilo
