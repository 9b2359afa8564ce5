/*
 * Turns a group state between its in-memory structs, JSON and the canonical bytes that are hashed
 * and signed. Input goes through ImzaliGrupDurumu::coz, then GrupDurumu::fromJson and
 * GrupUyesiDurum::fromJson, which normalise, sort and bound it. Output goes through durumYaz,
 * which both kanonik() and json() share and which differs between them only in how a leading
 * U+FEFF is written. The writer stores through a raw pointer without checks, so the buffer must
 * first be sized by kanonikUstSinir. A change to key order, escapes or sorting changes each digest
 * and breaks existing signatures.
 */
#include "servisler/grup/grup_modeli.h"

#include "cekirdek/kripto.h"
#include "cekirdek/saat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaType>
#include <QSet>
#include <QVariant>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kavilo {

namespace {

// A present value that must be a JSON string: its text, "" when absent, none otherwise.
std::optional<QString> metinAlani(const QJsonObject &o, const QString &anahtar, const QString &yoksa = {}) {
  const auto it = o.constFind(anahtar);
  if (it == o.constEnd())
    return yoksa;
  if (!it->isString())
    return std::nullopt;
  return it->toString();
}

// A present value that must be a JSON integer in 0 … 2^53−1: 0 when absent.
std::optional<qint64> tamsayiAlani(const QJsonObject &o, const QString &anahtar) {
  const auto it = o.constFind(anahtar);
  if (it == o.constEnd())
    return qint64(0);
  if (!it->isDouble())
    return std::nullopt;
  // Qt keeps a number written without fraction or exponent that fits 64 bits as an
  // integer; every other number is a double and is refused, whatever its value.
  const QVariant v = it->toVariant();
  // So 5 passes while 5.0 and 5e0 are refused, since a reader in another language might treat
  // those spellings differently.
  if (v.typeId() != QMetaType::LongLong)
    return std::nullopt;
  const qint64 n = v.toLongLong();
  if (n < 0 || n > GrupDurumu::kEnBuyukTamsayi)
    return std::nullopt;
  return n;
}

// Writes the canonical form straight into a buffer sized beforehand by an upper bound.
struct KanonikYazici {
  // The next free byte. Nothing here checks for the end of the buffer, so whoever makes the writer
  // must have reserved the upper bound.
  char *w;
  template <std::size_t N>
  void ham(const char (&s)[N]) {
    // N counts the literal's closing zero byte, which must not reach the output.
    std::memcpy(w, s, N - 1);
    w += N - 1;
  }
  // The longest qint64, the lowest negative one, takes 20 characters, so to_chars cannot run out
  // of room here.
  void sayi(qint64 n) { w = std::to_chars(w, w + 20, n).ptr; }
  void metin(const QString &s, bool bomKacis);
};

// Writes one quoted string in three tiers: eight units at a time where SSE2 exists, then four,
// then one. The fast tiers only copy plain ASCII and stop at the first other unit, so the escapes
// and UTF-8 forms are decided in one place, the single-unit part. All tiers must agree on what is
// plain, or the signed bytes would depend on the platform.
void KanonikYazici::metin(const QString &s, bool bomKacis) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char16_t *p = reinterpret_cast<const char16_t *>(s.constData());
  const qsizetype n = s.size();
  const auto kacis = [this](char16_t c) {
    *w++ = '\\';
    *w++ = 'u';
    *w++ = kHex[(c >> 12) & 0xF];
    *w++ = kHex[(c >> 8) & 0xF];
    *w++ = kHex[(c >> 4) & 0xF];
    *w++ = kHex[c & 0xF];
  };
  const auto kisa = [this](char k) {
    *w++ = '\\';
    *w++ = k;
  };
  *w++ = '"';
  qsizetype j = 0;
  // Only the first unit is special: a U+FEFF further on takes the ordinary three-byte path below,
  // with either value of the flag.
  if (bomKacis && n > 0 && p[0] == 0xFEFF) {
    kacis(0xFEFF);
    j = 1;
  }
  for (; j < n; ++j) {
#ifdef __SSE2__
    // Eight plain ASCII units at a time (0x20 … 0x7f but '"' and '\\'): most of a state.
    // The bytes of all eight are stored, but the writer moves on only past the plain
    // ones; the buffer's bound leaves room, as every unit has six bytes of it.
    while (j + 8 <= n) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + j));
      // Subtracting 0x20 wraps control characters round to large values, and the saturating
      // subtraction of 0x5f leaves zero just for 0x20 to 0x7f. One comparison with zero thus tests
      // both ends of the range.
      const __m128i icinde = _mm_cmpeq_epi16(
          _mm_subs_epu16(_mm_sub_epi16(x, _mm_set1_epi16(0x20)), _mm_set1_epi16(0x5f)), _mm_setzero_si128());
      const __m128i kacan =
          _mm_or_si128(_mm_cmpeq_epi16(x, _mm_set1_epi16(0x22)), _mm_cmpeq_epi16(x, _mm_set1_epi16(0x5c)));
      // The mask has two bits per unit, because movemask works on bytes.
      const unsigned duz = unsigned(_mm_movemask_epi8(_mm_andnot_si128(kacan, icinde)));
      _mm_storel_epi64(reinterpret_cast<__m128i *>(w), _mm_packus_epi16(x, x));
      if (duz == 0xffffu) {
        w += 8;
        j += 8;
        continue;
      }
      // The lowest zero bit marks the first unit that is not plain. With a quote as the fourth
      // unit and plain ones around it, duz is 0xff3f, the lowest zero is bit 6, and k is 3: three
      // bytes are kept and the quote is left for the code below.
      const int k = std::countr_zero(~duz) / 2;
      w += k;
      j += k;
      break;
    }
#endif
    // Four plain ASCII units at a time (0x20 … 0x7f but '"' and '\\').
    while (j + 4 <= n) {
      // The four units are tested as 16-bit lanes of one integer. memcpy is used because p + j
      // need not be aligned for a 64-bit read.
      std::uint64_t x;
      std::memcpy(&x, p + j, 8);
      constexpr std::uint64_t kYuksek = 0x0080008000800080ULL;
      // Adding 0x7f sets bit 7 of a lane unless the lane is zero. This holds only for lanes of at
      // most 0x7f, which the first test below makes sure of.
      const auto sifirYok = [](std::uint64_t v) { return ((v + 0x007f007f007f007fULL) & kYuksek) == kYuksek; };
      // Adding 0x60 sets bit 7 from 0x20 upwards: 0x1f gives 0x7f and 0x20 gives 0x80. The XORs
      // turn a quote or backslash into a zero lane. No lane's sum exceeds 16 bits, so lanes do not
      // disturb each other.
      if ((x & 0xff80ff80ff80ff80ULL) != 0 || ((x + 0x0060006000600060ULL) & kYuksek) != kYuksek ||
          !sifirYok(x ^ 0x0022002200220022ULL) || !sifirYok(x ^ 0x005c005c005c005cULL))
        break;
      w[0] = char(p[j]);
      w[1] = char(p[j + 1]);
      w[2] = char(p[j + 2]);
      w[3] = char(p[j + 3]);
      w += 4;
      j += 4;
    }
    // The fast loops may have used up the string, and p[j] would then lie past its last unit.
    if (j >= n)
      break;
    const char16_t c = p[j];
    if (c < 0x80) {
      if (c >= 0x20 && c != u'"' && c != u'\\') {
        *w++ = char(c);
        continue;
      }
      switch (c) {
      case u'"':
        kisa('"');
        break;
      case u'\\':
        kisa('\\');
        break;
      case 0x08:
        kisa('b');
        break;
      case 0x09:
        kisa('t');
        break;
      case 0x0A:
        kisa('n');
        break;
      case 0x0C:
        kisa('f');
        break;
      case 0x0D:
        kisa('r');
        break;
      default:
        kacis(c);
        break;
      }
    } else if (c < 0x800) {
      *w++ = char(0xC0 | (c >> 6));
      *w++ = char(0x80 | (c & 0x3F));
    } else if (!QChar::isSurrogate(c)) {
      *w++ = char(0xE0 | (c >> 12));
      *w++ = char(0x80 | ((c >> 6) & 0x3F));
      *w++ = char(0x80 | (c & 0x3F));
    } else if (QChar::isHighSurrogate(c) && j + 1 < n && QChar::isLowSurrogate(p[j + 1])) {
      // The pair D83D DC65 gives U+1F465, written as F0 9F 91 A5: four bytes for two units, well
      // inside the bound.
      const char32_t k = QChar::surrogateToUcs4(c, p[j + 1]);
      *w++ = char(0xF0 | (k >> 18));
      *w++ = char(0x80 | ((k >> 12) & 0x3F));
      *w++ = char(0x80 | ((k >> 6) & 0x3F));
      *w++ = char(0x80 | (k & 0x3F));
      // The low half is already written; without this step it would come round again as a lone
      // surrogate.
      ++j;
    } else {
      // A lone surrogate has no UTF-8 form: it is escaped.
      kacis(c);
    }
  }
  *w++ = '"';
}

// The key order is part of the signed bytes. Keys, braces, quotes and the separating comma come to
// 44 bytes, under the 48 allowed per member in kanonikUstSinir; a seventh key would need 7 more
// and overrun that allowance.
void uyeYaz(KanonikYazici &y, const GrupUyesiDurum &u, bool bom) {
  y.ham("{\"c\":");
  y.metin(u.c, bom);
  y.ham(",\"k\":");
  y.metin(u.k, bom);
  y.ham(",\"u\":");
  y.metin(u.u, bom);
  y.ham(",\"a\":");
  y.metin(u.a, bom);
  y.ham(",\"r\":");
  y.metin(u.r, bom);
  y.ham(",\"p\":");
  y.metin(u.p, bom);
  *y.w++ = '}';
}

// QString's operator< compares UTF-16 code units.
bool cihazSirasi(const GrupUyesiDurum &a, const GrupUyesiDurum &b) { return a.c < b.c; }

// Sorts a copy, so the caller's list keeps its order. The sort is stable so that entries with the
// same device id come out in a defined order.
std::vector<GrupUyesiDurum> siraliUyeler(const std::vector<GrupUyesiDurum> &uyeler) {
  std::vector<GrupUyesiDurum> l = uyeler;
  std::stable_sort(l.begin(), l.end(), cihazSirasi);
  return l;
}

// An upper bound of the canonical bytes: no UTF-16 unit takes more than six ("\u001f"), a
// pair four; a state's keys, quotes and two numbers of at most 20 characters fit in 160, a
// member's keys, quotes and comma in 48. The writers rely on it.
qint64 kanonikUstSinir(const GrupDurumu &d) {
  qint64 n =
      160 + 6 * (d.kume.size() + d.ad.size() + d.simge.size() + d.tur.size() + d.durum.size() + d.imzalayan.size());
  for (const GrupUyesiDurum &u : d.uyeler)
    n += 48 + 6 * (u.c.size() + u.k.size() + u.u.size() + u.a.size() + u.r.size() + u.p.size());
  return n;
}

void durumYaz(QByteArray &o, const GrupDurumu &d, bool bom) {
  // A state as read is sorted already: no copy then.
  std::vector<GrupUyesiDurum> kopya;
  const std::vector<GrupUyesiDurum> *l = &d.uyeler;
  if (!std::is_sorted(d.uyeler.begin(), d.uyeler.end(), cihazSirasi)) {
    kopya = siraliUyeler(d.uyeler);
    l = &kopya;
  }
  // The buffer may already hold text, as in json(), so writing starts after it.
  const qsizetype bas = o.size();
  // This must come before the data pointer is taken, since growing the array can move it.
  o.resize(bas + qsizetype(kanonikUstSinir(d)));
  KanonikYazici y{o.data() + bas};
  y.ham("{\"kume\":");
  y.metin(d.kume, bom);
  y.ham(",\"surum\":");
  y.sayi(d.surum);
  y.ham(",\"ad\":");
  y.metin(d.ad, bom);
  y.ham(",\"simge\":");
  y.metin(d.simge, bom);
  y.ham(",\"tur\":");
  y.metin(d.tur, bom);
  y.ham(",\"durum\":");
  y.metin(d.durum, bom);
  y.ham(",\"uyeler\":[");
  bool ilk = true;
  for (const GrupUyesiDurum &u : *l) {
    if (!ilk)
      *y.w++ = ',';
    ilk = false;
    uyeYaz(y, u, bom);
  }
  y.ham("],\"imzalayan\":");
  y.metin(d.imzalayan, bom);
  y.ham(",\"zaman\":");
  y.sayi(d.zaman);
  *y.w++ = '}';
  // Cuts the unused part of the bound away. The difference counts from the start of the array, so
  // earlier content is included.
  o.resize(y.w - o.constData());
}

} // namespace

namespace grup_json {

void metinYaz(QByteArray &o, const QString &s, bool bomKacis) {
  const qsizetype bas = o.size();
  o.resize(bas + 2 + 6 * s.size());
  KanonikYazici y{o.data() + bas};
  y.metin(s, bomKacis);
  o.resize(y.w - o.constData());
}

std::optional<QByteArray> base64Coz(const QString &metin, int bayt) {
  const QByteArray ascii = metin.toLatin1();
  // For 64 bytes this is (66 / 3) * 4 = 88 characters, for 32 bytes 44. The size check after
  // decoding is still needed, as 88 characters can also hold 65 or 66 bytes.
  if (metin.size() != ((bayt + 2) / 3) * 4)
    return std::nullopt;
  auto sonuc =
      QByteArray::fromBase64Encoding(ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!sonuc || sonuc.decoded.size() != bayt)
    return std::nullopt;
  // One text per byte string: unused bits of the last character must be zero.
  if (sonuc.decoded.toBase64() != ascii)
    return std::nullopt;
  return sonuc.decoded;
}

} // namespace grup_json

// ---- GrupUyesiDurum ----

QJsonObject GrupUyesiDurum::toJson() const {
  return {{QStringLiteral("c"), c}, {QStringLiteral("k"), k}, {QStringLiteral("u"), u},
          {QStringLiteral("a"), a}, {QStringLiteral("r"), r}, {QStringLiteral("p"), p}};
}

std::optional<GrupUyesiDurum> GrupUyesiDurum::fromJson(const QJsonObject &o) {
  GrupUyesiDurum u;
  // The two arrays are matched by position, so a new field needs the same place in both and a
  // higher loop limit.
  QString *alanlar[] = {&u.c, &u.k, &u.u, &u.a, &u.r, &u.p};
  static constexpr QLatin1StringView kAdlar[] = {QLatin1StringView("c"), QLatin1StringView("k"),
                                                 QLatin1StringView("u"), QLatin1StringView("a"),
                                                 QLatin1StringView("r"), QLatin1StringView("p")};
  for (int j = 0; j < 6; ++j) {
    const auto it = o.constFind(kAdlar[j]);
    // A missing field is not an error and stays empty.
    if (it == o.constEnd())
      continue;
    if (!it->isString())
      return std::nullopt;
    *alanlar[j] = it->toString();
  }
  // Unknown, empty and missing roles all fall to the lowest one, so an odd text never grants
  // management rights.
  if (u.r != kKurucu && u.r != kYonetici)
    u.r = kUye;
  return u;
}

// ---- GrupDurumu ----

std::optional<GrupUyesiDurum> GrupDurumu::uye(const QString &cihazId) const {
  for (const GrupUyesiDurum &u : uyeler)
    if (u.c == cihazId)
      return u;
  return std::nullopt;
}

// The first founder in list order. Reading does not refuse a state with no founder or several, so
// callers that depend on exactly one must ask kurucuSayisi().
std::optional<QString> GrupDurumu::kurucuCihazId() const {
  for (const GrupUyesiDurum &u : uyeler)
    if (u.r == GrupUyesiDurum::kKurucu)
      return u.c;
  return std::nullopt;
}

int GrupDurumu::kurucuSayisi() const {
  return int(std::count_if(uyeler.begin(), uyeler.end(),
                           [](const GrupUyesiDurum &u) { return u.r == GrupUyesiDurum::kKurucu; }));
}

QJsonObject GrupDurumu::toJson() const {
  // QJsonObject sorts its keys; the fixed order lives in kanonik().
  QJsonArray l;
  for (const GrupUyesiDurum &u : siraliUyeler(uyeler))
    l.append(u.toJson());
  return {{QStringLiteral("kume"), kume},  {QStringLiteral("surum"), surum},
          {QStringLiteral("ad"), ad},      {QStringLiteral("simge"), simge},
          {QStringLiteral("tur"), tur},    {QStringLiteral("durum"), durum},
          {QStringLiteral("uyeler"), l},   {QStringLiteral("imzalayan"), imzalayan},
          {QStringLiteral("zaman"), zaman}};
}

// Fails as a whole or returns a normalised state: sorted members, no repeated device id, numbers
// in range and a bounded size.
std::optional<GrupDurumu> GrupDurumu::fromJson(const QJsonObject &o) {
  GrupDurumu d;
  auto kume = metinAlani(o, QStringLiteral("kume"));
  auto ad = metinAlani(o, QStringLiteral("ad"));
  // The default icon stands in only for a missing key; an icon given as "" stays empty.
  auto simge = metinAlani(o, QStringLiteral("simge"), kVarsayilanSimge);
  auto imzalayan = metinAlani(o, QStringLiteral("imzalayan"));
  auto surum = tamsayiAlani(o, QStringLiteral("surum"));
  auto zaman = tamsayiAlani(o, QStringLiteral("zaman"));
  if (!kume || !ad || !simge || !imzalayan || !surum || !zaman)
    return std::nullopt;
  d.kume = *kume;
  d.ad = *ad;
  d.simge = *simge;
  d.imzalayan = *imzalayan;
  d.surum = *surum;
  d.zaman = *zaman;
  // Comparing JSON values lets a number or a missing key fall to the default instead of failing
  // the read, unlike the text fields above. The same holds for the status below.
  d.tur = o.value(QStringLiteral("tur")) == QJsonValue(QStringLiteral("aile")) ? QStringLiteral("aile")
                                                                               : QStringLiteral("arkadas");
  d.durum = o.value(QStringLiteral("durum")) == QJsonValue(QStringLiteral("kapali")) ? QStringLiteral("kapali")
                                                                                     : QStringLiteral("aktif");
  const auto uyelerIt = o.constFind(QStringLiteral("uyeler"));
  if (uyelerIt != o.constEnd()) {
    if (!uyelerIt->isArray())
      return std::nullopt;
    const QJsonArray l = uyelerIt->toArray();
    // The reservation is capped, because the array's length comes from the input.
    d.uyeler.reserve(std::min<qsizetype>(l.size(), kEnCokUye));
    for (const QJsonValue &e : l) {
      if (!e.isObject())
        continue;
      // Checked before parsing, so the 257th object refuses the state. Skipped non-objects do not
      // count.
      if (int(d.uyeler.size()) >= kEnCokUye)
        return std::nullopt;
      auto u = GrupUyesiDurum::fromJson(e.toObject());
      if (!u)
        return std::nullopt;
      d.uyeler.push_back(std::move(*u));
    }
  }
  // Members are kept in the order of the JSON form.
  if (!std::is_sorted(d.uyeler.begin(), d.uyeler.end(), cihazSirasi))
    d.uyeler = siraliUyeler(d.uyeler);
  // Sorted, a device listed twice stands next to itself.
  if (std::adjacent_find(d.uyeler.begin(), d.uyeler.end(),
                         [](const GrupUyesiDurum &a, const GrupUyesiDurum &b) { return a.c == b.c; }) != d.uyeler.end())
    return std::nullopt;
  // The cheap bound spares most states a trial write. Without members, 43664 text units give 160 +
  // 6 * 43664 = 262144, exactly the limit, so nothing is written; one unit more and the real
  // length decides.
  if (kanonikUstSinir(d) > kEnCokBayt && d.kanonik().size() > kEnCokBayt)
    return std::nullopt;
  return d;
}

QByteArray GrupDurumu::kanonik() const {
  QByteArray o;
  durumYaz(o, *this, false);
  return o;
}

QString GrupDurumu::ozet() const { return kripto::sha256Hex(kanonik()); }

// Copies this version and replaces only the given fields; group id and kind carry over. The result
// is unsigned and its members are kept as given, since the canonical writer sorts them itself.
std::optional<GrupDurumu> GrupDurumu::yeniSurum(const QString &yeniImzalayan, Degisiklik degisiklik) const {
  // The successor must itself be readable, so the highest allowed number has no next version.
  if (surum < 0 || surum >= kEnBuyukTamsayi)
    return std::nullopt;
  GrupDurumu y = *this;
  y.surum = surum + 1;
  y.imzalayan = yeniImzalayan;
  // A clock set before 1970 would give a negative time, which fromJson refuses.
  y.zaman = std::clamp<qint64>(saat().simdiMs(), 0, kEnBuyukTamsayi);
  if (degisiklik.ad)
    y.ad = *degisiklik.ad;
  if (degisiklik.durum)
    y.durum = *degisiklik.durum;
  if (degisiklik.simge)
    y.simge = *degisiklik.simge;
  if (degisiklik.uyeler)
    y.uyeler = std::move(*degisiklik.uyeler);
  return y;
}

// ---- ImzaliGrupDurumu ----

QJsonObject ImzaliGrupDurumu::toJson() const { return {{QStringLiteral("d"), d.toJson()}, {QStringLiteral("i"), i}}; }

// Not the signed bytes when a text begins with U+FEFF. Verification has to parse this and build
// kanonik() again.
QByteArray ImzaliGrupDurumu::json() const {
  QByteArray o = "{\"d\":";
  durumYaz(o, d, true);
  o += ",\"i\":";
  grup_json::metinYaz(o, i);
  o += '}';
  return o;
}

std::optional<ImzaliGrupDurumu> ImzaliGrupDurumu::coz(const QByteArray &metin) {
  QJsonParseError hata{};
  const QJsonDocument belge = QJsonDocument::fromJson(metin, &hata);
  if (hata.error != QJsonParseError::NoError || !belge.isObject())
    return std::nullopt;
  return coz(QJsonValue(belge.object()));
}

// Accepts an object or a string holding its JSON text. The string goes to the bytes overload,
// which takes only an object at the top, so the nesting ends after one step.
std::optional<ImzaliGrupDurumu> ImzaliGrupDurumu::coz(const QJsonValue &deger) {
  if (deger.isString())
    return coz(deger.toString().toUtf8());
  if (!deger.isObject())
    return std::nullopt;
  const QJsonObject o = deger.toObject();
  const QJsonValue dv = o.value(QStringLiteral("d"));
  if (!dv.isObject())
    return std::nullopt;
  auto d = GrupDurumu::fromJson(dv.toObject());
  if (!d)
    return std::nullopt;
  const QJsonValue iv = o.value(QStringLiteral("i"));
  // Checks only the form of the signature. Whether it matches the state and the signer's key is
  // for the caller to verify.
  if (!iv.isString() || !grup_json::base64Coz(iv.toString(), 64))
    return std::nullopt;
  return ImzaliGrupDurumu{std::move(*d), iv.toString()};
}

} // namespace kavilo
