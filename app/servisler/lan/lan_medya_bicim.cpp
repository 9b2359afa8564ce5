/*
 * Turns a request's path and query into a route with its arguments, and a Range header into a
 * status with inclusive byte bounds. The server calls istekCoz first, then aralikCoz once the
 * file's length is known, and icerikAraligi words that result for the answer. No state is kept,
 * and malformed input gives a default result, not an error.
 */
#include "servisler/lan/lan_medya_bicim.h"

#include <QStringList>

#include <limits>

namespace kavilo::lan_medya {

namespace {

// A whole number of decimal digits only; one too large for 64 bits reads as the largest.
// Nothing when the text is empty or holds anything but digits.
std::optional<qint64> basamaklar(QStringView t) {
  if (t.isEmpty())
    return std::nullopt;
  // Checked by hand because toLongLong would also accept a sign or leading spaces.
  for (const QChar c : t)
    if (c < u'0' || c > u'9')
      return std::nullopt;
  bool tamam = false;
  const qint64 v = t.toLongLong(&tamam);
  // After the digit check only overflow can fail, so a huge range end still counts as past the
  // file.
  return tamam ? v : std::numeric_limits<qint64>::max();
}

qint64 sayiVeyaSifir(const QString &t) {
  const auto v = basamaklar(t);
  return v ? *v : 0;
}

} // namespace

Istek istekCoz(const QString &yol, const QHash<QString, QString> &sorgu) {
  Istek s;
  s.token = sorgu.value(QStringLiteral("token"));
  s.yedek = sorgu.value(QStringLiteral("yedek")) == u"1";
  s.n = sayiVeyaSifir(sorgu.value(QStringLiteral("n")));
  s.i = sayiVeyaSifir(sorgu.value(QStringLiteral("i")));
  if (!yol.startsWith(u'/'))
    return s;
  // Empty parts are kept, so a doubled or trailing slash raises the count and the path stays
  // unknown.
  const QStringList parca = yol.mid(1).split(u'/');
  if (parca.size() == 1) {
    if (parca[0] == u"avatar")
      s.rota = Rota::avatar;
    return s;
  }
  if (parca.size() != 2 || parca[1].isEmpty())
    return s;
  const QString &r = parca[0];
  if (r == u"medya" || r == u"medya_proxy")
    s.rota = Rota::medya;
  else if (r == u"video_akis" || r == u"ses_akis")
    s.rota = Rota::akis;
  else if (r == u"video_parca")
    s.rota = Rota::parcali;
  if (s.rota != Rota::bilinmeyen)
    s.anahtar = parca[1];
  return s;
}

AralikYaniti aralikCoz(const std::optional<QString> &range, qint64 boyut) {
  const AralikYaniti butun{200, 0, boyut - 1};
  if (boyut <= 0)
    return AralikYaniti{200, 0, -1};
  const QString onek = QStringLiteral("bytes=");
  if (!range || !range->trimmed().startsWith(onek, Qt::CaseInsensitive))
    return butun;
  // A list of many ranges, or a very long one, is refused whole rather than read for its
  // first range.
  if (range->size() > kAralikBasligiEnFazla || range->count(u',') + 1 >= kAralikEnFazla)
    return AralikYaniti{416, 0, -1};
  QString ilk = range->trimmed().mid(onek.size());
  if (const qsizetype virgul = ilk.indexOf(u','); virgul >= 0)
    ilk.truncate(virgul);
  const qsizetype tire = ilk.indexOf(u'-');
  if (tire < 0)
    return butun;
  const QString basMetni = ilk.left(tire).trimmed();
  const QString sonMetni = ilk.mid(tire + 1).trimmed();
  const AralikYaniti karsilanamaz{416, 0, -1};

  if (basMetni.isEmpty()) { // the last N bytes
    const auto n = basamaklar(sonMetni);
    if (!n)
      return butun;
    if (*n == 0)
      return karsilanamaz;
    // For 1000 bytes, "bytes=-200" gives 800 to 999; comparing first keeps the start from going
    // negative.
    return AralikYaniti{206, *n >= boyut ? 0 : boyut - *n, boyut - 1};
  }
  const auto bas = basamaklar(basMetni);
  if (!bas)
    return butun;
  qint64 son = boyut - 1;
  if (!sonMetni.isEmpty()) {
    const auto s = basamaklar(sonMetni);
    // Compared before the end is clamped: with 1000 bytes, "bytes=2000-1500" gets the whole file,
    // while "bytes=2000-3000" passes here and ends as 416 below.
    if (!s || *s < *bas)
      return butun;
    son = std::min(*s, boyut - 1);
  }
  if (*bas >= boyut)
    return karsilanamaz;
  return AralikYaniti{206, *bas, son};
}

QString icerikAraligi(const AralikYaniti &y, qint64 boyut) {
  if (y.durum == 416)
    return QStringLiteral("bytes */%1").arg(boyut);
  if (y.durum == 206)
    return QStringLiteral("bytes %1-%2/%3").arg(y.bas).arg(y.son).arg(boyut);
  return QString();
}

bool teslimKaydedilirMi(const std::optional<QString> &range) {
  if (!range)
    return true;
  // A later range such as "bytes=500-" does not count, so a download fetched in consecutive pieces
  // is recorded with its first piece only.
  return range->startsWith(QStringLiteral("bytes=0-")) && *range != u"bytes=0-0";
}

} // namespace kavilo::lan_medya
