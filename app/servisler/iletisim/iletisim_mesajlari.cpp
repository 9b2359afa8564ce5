/*
 * Converts the conversation messages between JSON and plain structs, in both directions. Coming
 * in, teklifOku assembles an offer by handing each field to a small reader; text passes through
 * temizle, which strips and cuts it, and ids through idGecerliMi, which accepts or refuses them
 * whole. Going out, teklifMesajlari and idMesajlari collect entries in an array and flush it
 * before a running size estimate would pass the limit, so one call may yield several messages. The
 * functions work only on their arguments and fixed constants.
 */
#include "servisler/iletisim/iletisim_mesajlari.h"

#include <QByteArray>

#include <cmath>

namespace kavilo::iletisim {

namespace {

const QString kAsama = QStringLiteral("asama");

// Covers the C0 range, DEL and the C1 range up to 0x9f, so 0xa0 (no-break space) is the first
// value accepted again.
bool kontrolMu(char32_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

// The code points of `s`, a lone surrogate as U+FFFD.
std::vector<char32_t> kodNoktalari(const QString &s) {
  std::vector<char32_t> l;
  l.reserve(std::size_t(s.size()));
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    // The bound on i + 1 is tested before the read, so a high surrogate at the very end falls to
    // the next branch and becomes U+FFFD.
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
      l.push_back(QChar::surrogateToUcs4(c, s.at(i + 1)));
      ++i;
    } else if (c.isSurrogate()) {
      l.push_back(0xfffd);
    } else {
      l.push_back(c.unicode());
    }
  }
  return l;
}

qsizetype utf8Uzunlugu(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// `s` without control characters, at most `enCokBirim` UTF-16 units or `enCokBayt`
// UTF-8 bytes, never cut inside a character.
QString temizle(const QString &s, qsizetype enCokBirim, qsizetype enCokBayt) {
  QString r;
  qsizetype bayt = 0;
  for (const char32_t c : kodNoktalari(s)) {
    if (kontrolMu(c))
      continue;
    const qsizetype birim = c >= 0x10000 ? 2 : 1;
    // Stops at the first character that does not fit instead of skipping it, so the result stays a
    // prefix of the cleaned text. With 254 of 255 bytes used, a two-byte character would make 256,
    // and the text ends at 254.
    if (r.size() + birim > enCokBirim || bayt + utf8Uzunlugu(c) > enCokBayt)
      break;
    bayt += utf8Uzunlugu(c);
    if (birim == 2) {
      r += QChar(QChar::highSurrogate(c));
      r += QChar(QChar::lowSurrogate(c));
    } else {
      r += QChar(char16_t(c));
    }
  }
  return r;
}

// Empty text passes. Padding is counted and may not be followed by data, so "QQ==" passes while
// "A===" fails on three '='.
bool base64Mu(const QString &s) {
  if (s.size() % 4 != 0)
    return false;
  qsizetype dolgu = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = s.at(i).unicode();
    if (c == u'=') {
      ++dolgu;
      continue;
    }
    if (dolgu > 0)
      return false; // '=' only at the end
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/'))
      return false;
  }
  // The loop has let only ASCII through by now, so toLatin1 cannot replace a character and hide a
  // bad one from the decoder.
  return dolgu <= 2 &&
         QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors).decodingStatus ==
             QByteArray::Base64DecodingStatus::Ok;
}

QString metinVeyaBos(const QJsonObject &o, const QString &anahtar) {
  const QJsonValue v = o.value(anahtar);
  return v.isString() ? v.toString() : QString();
}

} // namespace

QJsonObject Kimlik::json() const {
  return {{QStringLiteral("ad"), ad},
          {QStringLiteral("kullaniciAdi"), kullaniciAdi},
          {QStringLiteral("kullaniciId"), kullaniciId}};
}

// The length is counted in UTF-16 units, and a bad id is refused rather than repaired, since a
// shortened id would name another record.
bool idGecerliMi(const QString &id) {
  if (id.isEmpty() || id.size() > kIdSiniri)
    return false;
  for (const QChar c : id)
    if (kontrolMu(c.unicode()))
      return false;
  return true;
}

std::optional<QString> idOku(const QJsonValue &v) {
  QString id;
  if (v.isString()) {
    id = v.toString();
  } else if (v.isDouble()) {
    const double d = v.toDouble();
    if (!std::isfinite(d))
      return std::nullopt;
    // Whole numbers are printed as integers, so 1000000 reads as "1000000" and not in exponent
    // form; 1.5 stays "1.5". The magnitude bound also keeps the cast to qint64 defined.
    id = d == std::trunc(d) && std::fabs(d) <= double(kBoyutEnBuyuk)
             ? QString::number(qint64(d))
             : QString::number(d, 'g', QLocale::FloatingPointShortest);
  } else {
    return std::nullopt;
  }
  if (!idGecerliMi(id))
    return std::nullopt;
  return id;
}

std::optional<QStringList> idlerOku(const QJsonObject &veri) {
  const QJsonValue v = veri.value(QStringLiteral("ids"));
  if (v.isUndefined())
    return QStringList();
  if (!v.isArray())
    return std::nullopt;
  const QJsonArray a = v.toArray();
  QStringList l;
  // The limit counts elements looked at, not ids accepted: invalid ones use up places too.
  // Duplicates are kept.
  const qsizetype n = std::min(qsizetype(a.size()), kIdlerSiniri);
  for (qsizetype i = 0; i < n; ++i)
    if (const std::optional<QString> id = idOku(a.at(i)))
      l << *id;
  return l;
}

QString adOku(const QJsonValue &v) {
  const QString ad = v.isString() ? temizle(v.toString(), kAdBaytSiniri, kAdBaytSiniri) : QString();
  return ad.isEmpty() ? QStringLiteral("dosya") : ad;
}

QString onizlemeOku(const QJsonValue &v) {
  if (!v.isString())
    return {};
  const QString s = v.toString();
  // The size is tested first, so an oversized preview is dropped without being scanned or decoded.
  return s.size() <= kOnizlemeSiniri && base64Mu(s) ? s : QString();
}

qint64 boyutOku(const QJsonValue &v) {
  if (!v.isDouble())
    return 0;
  const double d = v.toDouble();
  // The range test precedes the cast, which would be undefined for a double outside qint64. 1536.7
  // gives 1536, and -1 gives 0.
  return d >= 0 && d <= double(kBoyutEnBuyuk) ? qint64(d) : 0;
}

QString turOku(const QJsonValue &v) {
  static const QStringList kTurler{QStringLiteral("resim"), QStringLiteral("video"), QStringLiteral("ses"),
                                   QStringLiteral("dokuman"), QStringLiteral("diger")};
  const QString t = v.isString() ? v.toString() : QString();
  return kTurler.contains(t) ? t : QStringLiteral("diger");
}

std::optional<Kimlik> kimlikOku(const QJsonValue &v) {
  if (!v.isObject())
    return std::nullopt;
  const QJsonObject o = v.toObject();
  auto alan = [&o](const char *anahtar) {
    // A UTF-16 unit never needs more than three UTF-8 bytes, so the byte limit of four per unit
    // cannot bite and the unit limit decides. Trimming comes after the cut, so outer spaces count
    // towards the limit.
    return temizle(metinVeyaBos(o, QString::fromLatin1(anahtar)), kKimlikAlanSiniri, 4 * kKimlikAlanSiniri).trimmed();
  };
  return Kimlik{alan("ad"), alan("kullaniciAdi"), alan("kullaniciId")};
}

qint64 zamanOku(const QJsonValue &v, qint64 alinisMs) {
  if (!v.isDouble())
    return alinisMs;
  const double d = v.toDouble();
  // A time after the receipt is replaced by the receipt, so a peer whose clock runs ahead cannot
  // date an offer in the future.
  return d >= 0 && d <= double(alinisMs) ? qint64(d) : alinisMs;
}

QString kisaMetinOku(const QJsonValue &v) {
  return v.isString() ? temizle(v.toString(), kIdSiniri, 4 * kIdSiniri) : QString();
}

std::optional<GelenTeklif> teklifOku(const QJsonObject &veri, qint64 alinisMs) {
  GelenTeklif t;
  const QJsonValue kume = veri.value(QStringLiteral("kumeId"));
  // An absent and an empty `kumeId` both mean none. A malformed one rejects the whole offer,
  // unlike the other fields, which fall back to a default.
  if (!kume.isUndefined()) {
    if (!kume.isString() || (!kume.toString().isEmpty() && !idGecerliMi(kume.toString())))
      return std::nullopt;
    t.kumeId = kume.toString();
  }
  t.grupId = kisaMetinOku(veri.value(QStringLiteral("grupId")));
  t.zamanMs = zamanOku(veri.value(QStringLiteral("zaman")), alinisMs);
  t.kimlik = kimlikOku(veri.value(QStringLiteral("kimlik")));
  // Anything but an array becomes an empty one here, so an offer can come back with no entries and
  // the caller must allow for that.
  const QJsonArray a = veri.value(QStringLiteral("kayitlar")).toArray();
  const qsizetype n = std::min(qsizetype(a.size()), kKayitlarSiniri);
  for (qsizetype i = 0; i < n; ++i) {
    if (!a.at(i).isObject())
      continue;
    const QJsonObject o = a.at(i).toObject();
    const std::optional<QString> id = idOku(o.value(QStringLiteral("id")));
    if (!id)
      continue;
    t.kayitlar.push_back({*id, adOku(o.value(QStringLiteral("ad"))), boyutOku(o.value(QStringLiteral("boyut"))),
                          turOku(o.value(QStringLiteral("tur"))), onizlemeOku(o.value(QStringLiteral("onz")))});
  }
  return t;
}

std::vector<QJsonObject> teklifMesajlari(const TeklifBasligi &baslik, const std::vector<TeklifGirdisi> &girdiler) {
  std::vector<QJsonObject> mesajlar;
  QJsonArray toplanan;
  qsizetype tahmin = 0;
  auto gonder = [&] {
    // An entry larger than the limit triggers a flush even when nothing is collected yet; this
    // keeps an empty offer from going out.
    if (toplanan.isEmpty())
      return;
    QJsonObject m{{kAsama, QStringLiteral("iletisim_teklif")},
                  {QStringLiteral("grupId"), baslik.grupId},
                  {QStringLiteral("zaman"), baslik.zamanMs},
                  {QStringLiteral("kimlik"), baslik.kimlik.json()},
                  {QStringLiteral("kayitlar"), toplanan}};
    if (!baslik.kumeId.isEmpty())
      m.insert(QStringLiteral("kumeId"), baslik.kumeId);
    mesajlar.push_back(std::move(m));
    toplanan = QJsonArray();
    tahmin = 0;
  };
  for (const TeklifGirdisi &g : girdiler) {
    const qsizetype maliyet = g.onz.size() + g.ad.size() + kGirdiPayi;
    // With three entries of 65,626 estimated characters each, two make 131,252 and the third would
    // reach 196,878, so it opens a second message.
    if (tahmin + maliyet > kTeklifSiniri)
      gonder();
    QJsonObject o{{QStringLiteral("id"), g.id},
                  {QStringLiteral("ad"), g.ad},
                  {QStringLiteral("boyut"), g.boyut},
                  {QStringLiteral("tur"), g.tur}};
    if (!g.onz.isEmpty())
      o.insert(QStringLiteral("onz"), g.onz);
    toplanan.append(o);
    tahmin += maliyet;
  }
  // Sends the last, partly filled group; the loop flushes only when another entry needs room.
  gonder();
  return mesajlar;
}

std::vector<QJsonObject> idMesajlari(const QString &asama, const QStringList &ids) {
  std::vector<QJsonObject> mesajlar;
  QJsonArray toplanan;
  qsizetype tahmin = 0;
  auto gonder = [&] {
    if (!toplanan.isEmpty())
      mesajlar.push_back({{kAsama, asama}, {QStringLiteral("ids"), toplanan}});
    toplanan = QJsonArray();
    tahmin = 0;
  };
  for (const QString &id : ids) {
    // Either limit can cut first. Ids of 36 characters cost 39 each, so a message closes after
    // 3,846 of them (149,994), long before the count limit.
    if (toplanan.size() >= kIdlerSiniri || tahmin + id.size() + 3 > kTeklifSiniri)
      gonder();
    toplanan.append(id);
    tahmin += id.size() + 3;
  }
  gonder();
  return mesajlar;
}

QJsonObject durumMesaji(const QStringList &ids, const QString &durum) {
  return {{kAsama, QStringLiteral("iletisim_durum")},
          {QStringLiteral("ids"), QJsonArray::fromStringList(ids)},
          {QStringLiteral("durum"), durum}};
}

QString grupKimligi(const QString &kendiId, qint64 mikro) { return kendiId + u'_' + QString::number(mikro); }

QString kisaKimlik(const QString &cihazId) { return cihazId.left(8); }

QString kayitOnEki(const QString &grupId, const QString &esCihazId, bool grupta) {
  // In a group the peer's short id is added, so one batch offered to several members gets a
  // different prefix for each: "a_5" and "12345678xyz" give "a_5_12345678".
  return grupta ? grupId + u'_' + kisaKimlik(esCihazId) : grupId;
}

QString boyutMetni(qint64 bayt) {
  constexpr qint64 kKb = 1024, kMb = kKb * 1024, kGb = kMb * 1024;
  if (bayt >= kGb)
    return QString::number(double(bayt) / double(kGb), 'f', 1) + QStringLiteral(" GB");
  if (bayt >= kMb)
    return QString::number(double(bayt) / double(kMb), 'f', 1) + QStringLiteral(" MB");
  // Integer rounding: 1536 bytes give (1536 + 512) / 1024 = 2 KB. The unit is chosen before
  // rounding, so 1,048,575 bytes show as "1024 KB".
  if (bayt >= kKb)
    return QString::number((bayt + kKb / 2) / kKb) + QStringLiteral(" KB");
  return QString::number(bayt) + QStringLiteral(" B");
}

} // namespace kavilo::iletisim
