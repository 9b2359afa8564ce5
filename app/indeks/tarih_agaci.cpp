/*
 * Turns a local date into the folder names and the day key of the date tree, and recognises such
 * keys and paths. agacGoreliYolu joins a path from ayYolu and gunKlasorAdiEtiketli, and the latter
 * sends a label through etiketKlasorParcasi, which cleans it and shortens it until the folder name
 * fits. gunAnahtari and gunAnahtariCoz are a matching pair. The functions keep no changing state,
 * so they can be called in any order.
 */
#include "indeks/tarih_agaci.h"

#include "indeks/yedek_klasor_adlari.h"

#include <QRegularExpression>

#include <cstdlib>

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

// " (99999)": room for the number a taken name gets.
constexpr qsizetype kSayiPayi = 8;
constexpr qsizetype kAdSiniriBayt = 255;

} // namespace

namespace tarih_agaci {

QString ik(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString ayAdi(int ay) {
  static const char16_t *const adlar[] = {u"Ocak",   u"Şubat",   u"Mart",  u"Nisan", u"Mayıs", u"Haziran",
                                          u"Temmuz", u"Ağustos", u"Eylül", u"Ekim",  u"Kasım", u"Aralık"};
  return ay >= 1 && ay <= 12 ? QString::fromUtf16(adlar[ay - 1]) : QString();
}

QString gunAdi(int haftaninGunu) {
  static const char16_t *const adlar[] = {u"Pazartesi", u"Salı",      u"Çarşamba", u"Perşembe",
                                          u"Cuma",      u"Cumartesi", u"Pazar"};
  return haftaninGunu >= 1 && haftaninGunu <= 7 ? QString::fromUtf16(adlar[haftaninGunu - 1]) : QString();
}

} // namespace tarih_agaci

QString gunAnahtari(const QDate &tarih) {
  // The parts of an invalid date read as 0, so without this test the key would be "0000-00-00".
  if (!tarih.isValid())
    return QString();
  return QStringLiteral("%1-%2-%3")
      .arg(tarih.year(), 4, 10, QLatin1Char('0'))
      .arg(tarih.month(), 2, 10, QLatin1Char('0'))
      .arg(tarih.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QDate> gunAnahtariCoz(const QString &gun) {
  static const QRegularExpression desen(u"^([0-9]{4})-([0-9]{2})-([0-9]{2})$"_s);
  const QRegularExpressionMatch m = desen.match(gun);
  if (!m.hasMatch())
    return std::nullopt;
  const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  // The pattern checks the shape alone: "2023-02-30" gets this far and is refused here.
  if (!d.isValid())
    return std::nullopt;
  return d;
}

// Needs a valid date: an invalid one has month 0, which gives "00-" with no name.
QString ayKlasorAdi(const QDate &tarih) {
  return tarih_agaci::ik(tarih.month()) + u'-' + tarih_agaci::ayAdi(tarih.month());
}

QString gunKlasorAdi(const QDate &tarih) {
  return tarih_agaci::ik(tarih.day()) + u'-' + tarih_agaci::gunAdi(tarih.dayOfWeek());
}

QString ayYolu(const QDate &tarih) { return QString::number(tarih.year()) + u'/' + ayKlasorAdi(tarih); }

QString etiketKlasorParcasi(const QString &etiket) {
  QString s = klasorAdiTemizle(etiket.trimmed());
  for (QChar &c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      c = u'_';
  // A cut inside a surrogate pair leaves its high half at the end, so that half goes too.
  const auto kes = [&s](qsizetype n) {
    s.truncate(n);
    if (!s.isEmpty() && s.back().isHighSurrogate())
      s.chop(1);
  };
  if (s.size() > tarih_agaci::kEtiketSiniri)
    kes(tarih_agaci::kEtiketSiniri);
  // The longest day folder: "07-Çarşamba" is 13 bytes, " (" and ")" three more.
  constexpr qsizetype kGunPayi = 13 + 3;
  // Counts UTF-8 bytes, not units. 80 characters of three bytes make 16 + 240 + 8 = 264, so units
  // are dropped until 77 are left (231 bytes, sum 255).
  while (!s.isEmpty() && kGunPayi + s.toUtf8().size() + kSayiPayi > kAdSiniriBayt)
    kes(s.size() - 1);
  return s.trimmed();
}

QString gunKlasorAdiEtiketli(const QDate &tarih, const std::optional<QString> &etiket) {
  const QString gun = gunKlasorAdi(tarih);
  if (!etiket)
    return gun;
  const QString parca = etiketKlasorParcasi(*etiket);
  return parca.isEmpty() ? gun : gun + u" ("_s + parca + u')';
}

QString agacGoreliYolu(const QDate &tarih, const std::optional<QString> &etiket, const QString &dosyaAdi) {
  return ayYolu(tarih) + u'/' + gunKlasorAdiEtiketli(tarih, etiket) + u'/' + dosyaAdi;
}

bool zatenAgacta(const QString &goreliYol) {
  static const QRegularExpression desen(u"^[0-9]{4}/[0-9]{2}-[^/]+/[0-9]{2}-[^/]+/"_s);
  QString y = goreliYol;
  y.replace(u'\\', u'/');
  // The added slash lets a path that ends at the day folder itself match.
  return desen.match(y + u'/').hasMatch();
}

// 23 h 59 min truncates to 23 and gives false; 24 h gives true, whichever date is the later.
bool tarihFarkiBuyukMu(const QDateTime &a, const QDateTime &b) {
  const qint64 saat = a.secsTo(b) / 3600; // truncated toward zero
  return std::llabs(saat) > 23;
}

} // namespace kavilo
