/*
 * Finds a capture date in EXIF text, a file name or an MP4 box header, and accepts it only inside
 * one window around the caller's current time. Text routes cut their input into six numbers and
 * hand them to `kur`, which checks the fields and then calls `gecerli`. The MP4 route turns a
 * seconds count into a date itself and calls `gecerli` directly. No state is kept between calls
 * except the three compiled patterns, and each failure comes back as an empty optional.
 */
#include "indeks/cekim_tarihi_bicim.h"

#include <QByteArray>
#include <QIODevice>
#include <QRegularExpression>
#include <QtEndian>

#include <array>

namespace kavilo::cekim_tarihi_bicim {

namespace {

// Seconds from 1904-01-01 00:00:00 UTC (the movie header's epoch) to the Unix epoch.
constexpr qint64 _mp4Donemi = 2'082'844'800;

// Compiled once per process; optimize() compiles at construction so that threads only
// read the shared pattern afterwards.
QRegularExpression _derle(const char *desen) {
  QRegularExpression r(QString::fromLatin1(desen));
  r.optimize();
  return r;
}

const QRegularExpression &_ayracli() {
  // The time part is optional as a whole: "2021-03-04 10.20" still matches, but as a date alone,
  // and ends up at midnight.
  static const QRegularExpression r = _derle(
      R"re((?<!\d)((?:19[89]\d|20\d{2}))[-_.](\d{2})[-_.](\d{2})(?:[ _T\-.](\d{2})[-_.:](\d{2})[-_.:](\d{2}))?(?!\d))re");
  return r;
}

const QRegularExpression &_kompaktSaatli() {
  // The digit guards at both ends keep a longer number, such as a 16-digit id, from being read as
  // a date.
  static const QRegularExpression r =
      _derle(R"re((?<!\d)((?:19[89]\d|20\d{2}))(\d{2})(\d{2})[_\-. T]?(\d{2})(\d{2})(\d{2})(?!\d))re");
  return r;
}

const QRegularExpression &_kompakt() {
  static const QRegularExpression r = _derle(R"re((?<!\d)((?:19[89]\d|20\d{2}))(\d{2})(\d{2})(?!\d))re");
  return r;
}

// A group of a match as a number; a group that took no part counts as 0.
int _grup(const QRegularExpressionMatch &m, int i) {
  if (m.capturedStart(i) < 0)
    return 0;
  return m.capturedView(i).toInt();
}

// A decimal integer of ASCII digits only; values past a billion stay at a billion
// (out of every range the date accepts).
std::optional<int> _tamsayi(QStringView parca) {
  if (parca.isEmpty())
    return std::nullopt;
  qint64 deger = 0;
  for (QChar c : parca) {
    if (c < u'0' || c > u'9')
      return std::nullopt;
    // Capping at each digit keeps the next multiplication far inside 64 bits and the final cast
    // inside int, however long the digit run.
    deger = std::min<qint64>(deger * 10 + (c.unicode() - u'0'), 1'000'000'000);
  }
  return static_cast<int>(deger);
}

// Does no bounds check: the caller must have made sure that four bytes exist at `i` (eight for
// `_be64`).
quint32 _be32(const QByteArray &b, qsizetype i) { return qFromBigEndian<quint32>(b.constData() + i); }

quint64 _be64(const QByteArray &b, qsizetype i) { return qFromBigEndian<quint64>(b.constData() + i); }

QByteArray _oku(QIODevice &aygit, qint64 konum, qint64 uzunluk) {
  if (!aygit.seek(konum))
    return {};
  // Near the end of the file this returns fewer bytes than asked, so callers test the size before
  // decoding.
  return aygit.read(uzunluk);
}

} // namespace

bool gecerli(const QDateTime &tarih, const QDateTime &simdi) {
  if (!tarih.isValid() || !simdi.isValid())
    return false;
  return tarih.date().year() >= kEnErkenYil && tarih.toMSecsSinceEpoch() < simdi.toMSecsSinceEpoch() + kGelecekPayiMs;
}

std::optional<QDateTime> kur(int yil, int ay, int gun, int saat, int dakika, int saniye, const QDateTime &simdi) {
  if (ay < 1 || ay > 12 || gun < 1 || gun > 31 || saat < 0 || saat > 23 || dakika < 0 || dakika > 59 || saniye < 0 ||
      saniye > 59)
    return std::nullopt;
  // Years past 9999 lie beyond every window and beyond what the date type keeps exact.
  if (yil < 1 || yil > 9999)
    return std::nullopt;
  const QDate gunTarihi(yil, ay, gun);
  if (!gunTarihi.isValid()) // 30 February and the like
    return std::nullopt;
  const QDateTime tarih(gunTarihi, QTime(saat, dakika, saniye), Qt::LocalTime);
  // A local time skipped by a clock change may be moved by Qt; a result that lands on another day
  // is refused.
  if (tarih.date() != gunTarihi)
    return std::nullopt;
  if (!gecerli(tarih, simdi))
    return std::nullopt;
  return tarih;
}

std::optional<QDateTime> exifMetnindenTarih(QStringView deger, const QDateTime &simdi) {
  if (deger.size() < 19)
    return std::nullopt;
  std::array<int, 6> alanlar{};
  qsizetype parcaSayisi = 0;
  qsizetype bas = 0;
  // The end of the text closes the last field like a separator, hence `<=`. "2021:03:04 10:20:30"
  // is cut at 4, 7, 10, 13, 16 and 19. Text after a sixth separator is ignored, but "30+03" as
  // sixth field fails, as does an empty field from a double blank.
  for (qsizetype i = 0; i <= deger.size() && parcaSayisi < 6; ++i) {
    if (i < deger.size() && deger[i] != u':' && deger[i] != u' ')
      continue;
    const std::optional<int> sayi = _tamsayi(deger.sliced(bas, i - bas));
    if (!sayi)
      return std::nullopt;
    alanlar[static_cast<size_t>(parcaSayisi++)] = *sayi;
    bas = i + 1;
  }
  if (parcaSayisi < 6)
    return std::nullopt;
  return kur(alanlar[0], alanlar[1], alanlar[2], alanlar[3], alanlar[4], alanlar[5], simdi);
}

std::optional<QDateTime> dosyaAdindan(const QString &yol, const QDateTime &simdi) {
  QString ad = yol;
  ad.replace(u'\\', u'/');
  ad = ad.mid(ad.lastIndexOf(u'/') + 1);

  for (const QRegularExpression *desen : {&_ayracli(), &_kompaktSaatli()}) {
    const QRegularExpressionMatch m = desen->match(ad);
    if (!m.hasMatch())
      continue;
    // A refused match falls through: "20210304_996060" fails here on hour 99, then the compact
    // date below yields 2021-03-04 at midnight.
    if (auto t = kur(_grup(m, 1), _grup(m, 2), _grup(m, 3), _grup(m, 4), _grup(m, 5), _grup(m, 6), simdi))
      return t;
  }
  const QRegularExpressionMatch m = _kompakt().match(ad);
  if (!m.hasMatch())
    return std::nullopt;
  return kur(_grup(m, 1), _grup(m, 2), _grup(m, 3), 0, 0, 0, simdi);
}

bool mp4AilesindenMi(const QString &yol) {
  const QString k = yol.toLower();
  return k.endsWith(u".mp4") || k.endsWith(u".mov") || k.endsWith(u".m4v") || k.endsWith(u".3gp");
}

std::optional<QDateTime> mp4Kutularindan(QIODevice &aygit, const QDateTime &simdi) {
  if (!simdi.isValid())
    return std::nullopt;
  const qint64 uzunluk = aygit.size();
  qint64 konum = 0;
  for (int kutu = 0; kutu < kEnFazlaKutu; ++kutu) {
    if (konum > uzunluk - 8)
      return std::nullopt;
    const QByteArray baslik = _oku(aygit, konum, 16);
    if (baslik.size() < 8)
      return std::nullopt;
    quint64 boyut = _be32(baslik, 0);
    const QByteArrayView tur(baslik.constData() + 4, 4);
    qint64 baslikBoyu = 8;
    // Size 1 means the real size is the 64-bit number after the type; size 0 means the box runs to
    // the end of the file.
    if (boyut == 1) {
      if (baslik.size() < 16)
        return std::nullopt;
      boyut = _be64(baslik, 8);
      baslikBoyu = 16;
    } else if (boyut == 0) {
      boyut = static_cast<quint64>(uzunluk - konum);
    }
    // Guarantees that each round moves forward by at least the header, never standing still or
    // going back.
    if (boyut < static_cast<quint64>(baslikBoyu))
      return std::nullopt;

    if (tur != QByteArrayView("moov")) {
      // A box reaching past the end leaves nothing after it to walk.
      if (boyut > static_cast<quint64>(uzunluk - konum))
        return std::nullopt;
      konum += static_cast<qint64>(boyut);
      continue;
    }

    const QByteArray icerik = _oku(aygit, konum + baslikBoyu, 64);
    // The 20 bytes are size, type, version with flags, and up to eight bytes of time, so both
    // versions can be read without further checks.
    for (qsizetype j = 0; j + 20 <= icerik.size(); ++j) {
      if (QByteArrayView(icerik.constData() + j + 4, 4) != QByteArrayView("mvhd"))
        continue;
      const quint8 surum = static_cast<quint8>(icerik.at(j + 8));
      const quint64 saniye = surum == 1 ? _be64(icerik, j + 12) : _be32(icerik, j + 12);
      if (saniye == 0)
        return std::nullopt;
      // Far-future counts are out of the window; stopping here keeps the sum in range.
      const qint64 sinir = simdi.toSecsSinceEpoch() + kGelecekPayiMs / 1000 + _mp4Donemi;
      if (saniye > static_cast<quint64>(sinir))
        return std::nullopt;
      // For example, 3,692,304,000 minus the offset is 1,609,459,200, which is 2021-01-01 00:00
      // UTC. Counts smaller than the offset give years before 1970, which `gecerli` refuses.
      const QDateTime tarih =
          QDateTime::fromSecsSinceEpoch(static_cast<qint64>(saniye) - _mp4Donemi, Qt::UTC).toLocalTime();
      if (!gecerli(tarih, simdi))
        return std::nullopt;
      return tarih;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

} // namespace kavilo::cekim_tarihi_bicim
