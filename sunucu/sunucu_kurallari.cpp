/*
 * Turns the JSON a device sends into checked plain structs and builds the texts the server sends
 * back. The readers give nothing for the whole frame once a top-level field has a wrong type or
 * length, so a caller gets a complete result or none. A signal to relay has two routes:
 * duzSinyalOku() scans the raw bytes with DuzOkuyucu, and a frame it declines goes through parsed
 * objects and aktarmaCercevesi(). Both routes, and the hand-built adresYaniti(), must match the
 * text of cerceve(), which sets the key order and compact form. HizSiniri alone carries changing
 * state between calls.
 */
#include "sunucu/sunucu_kurallari.h"

#include "cekirdek/kripto.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kavilo::sunucu {

// The range leaves out the space but admits a quote and a backslash. An id with one of those is
// valid here, yet needs escapes in JSON, so duzSinyalOku() declines its frames and they take the
// full reading.
bool cihazIdGecerliMi(const QJsonValue &deger) {
  if (!deger.isString())
    return false;
  const QString id = deger.toString();
  if (id.isEmpty() || id.size() > kEnUzunCihazId)
    return false;
  return std::all_of(id.begin(), id.end(), [](QChar c) { return c.unicode() >= 0x21 && c.unicode() <= 0x7e; });
}

// The two empty results differ: an empty text means the field was absent, null or "", while
// nullopt means the frame must be refused. The length is counted in UTF-16 units, so a character
// outside the basic plane counts as two.
std::optional<QString> metinAlani(const QJsonObject &m, const QString &ad) {
  const QJsonValue d = m.value(ad);
  if (d.isUndefined() || d.isNull())
    return QString();
  if (!d.isString() || d.toString().size() > kEnUzunAlan)
    return std::nullopt;
  return d.toString();
}

std::optional<KayitIstegi> kayitOku(const QJsonObject &m) {
  if (!cihazIdGecerliMi(m.value(QStringLiteral("cihazId"))))
    return std::nullopt;
  KayitIstegi k;
  k.cihazId = m.value(QStringLiteral("cihazId")).toString();
  // A flag sent as text or as a number refuses the registration instead of being converted;
  // missing and null both end as false through the default of toBool().
  const QJsonValue destek = m.value(QStringLiteral("oturumDestek"));
  if (!destek.isUndefined() && !destek.isNull() && !destek.isBool())
    return std::nullopt;
  k.oturumDestek = destek.toBool(false);
  // Each row ties a JSON key to the member it fills, so a new text field needs one more row. All
  // share the rules of metinAlani(), the session key included, and one bad field refuses the
  // registration.
  const std::pair<const char *, QString *> alanlar[] = {
      {"oturumAnahtari", &k.oturumAnahtari}, {"kullaniciId", &k.kullaniciId}, {"kullaniciAdi", &k.kullaniciAdi},
      {"cihazAdi", &k.cihazAdi},             {"platform", &k.platform},       {"dil", &k.dil},
      {"cihazDonanimId", &k.cihazDonanimId}, {"yerelIp", &k.yerelIp},         {"altAg", &k.altAg}};
  for (const auto &[ad, hedef] : alanlar) {
    const std::optional<QString> d = metinAlani(m, QString::fromLatin1(ad));
    if (!d)
      return std::nullopt;
    *hedef = *d;
  }
  // A number out of range is clamped, not refused, and a fraction is dropped: 70000 gives 65535,
  // -5 gives 0 and 80.9 gives 80. Missing or null leaves the port unset, which is different from
  // port 0.
  const QJsonValue port = m.value(QStringLiteral("yerelPort"));
  if (port.isDouble())
    k.yerelPort = static_cast<qint64>(std::clamp(port.toDouble(), 0.0, 65535.0));
  else if (!port.isUndefined() && !port.isNull())
    return std::nullopt;
  return k;
}

// An empty text passes, since only presence, type and length are checked; sikayetOku() refuses it
// afterwards because "" is not among its reasons.
std::optional<QString> zorunluMetin(const QJsonObject &m, const QString &ad, int sinir) {
  const QJsonValue d = m.value(ad);
  if (!d.isString() || d.toString().size() > sinir)
    return std::nullopt;
  return d.toString();
}

namespace {

// `s` cut to at most `bayt` UTF-8 bytes, never inside a character.
QString utf8Kes(const QString &s, qsizetype bayt) {
  QString r;
  qsizetype n = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    // A surrogate pair is one character of 4 bytes and must be kept or dropped as a whole. A lone
    // surrogate is counted as 3 bytes.
    const bool cift = s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate();
    const char32_t c = cift ? QChar::surrogateToUcs4(s.at(i), s.at(i + 1)) : s.at(i).unicode();
    const qsizetype u = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    // The size is tested before the character is added, so the result may stay under the limit:
    // "aé" cut to 2 bytes gives "a", because 1 + 2 is over 2.
    if (n + u > bayt)
      break;
    n += u;
    r += s.at(i);
    if (cift)
      r += s.at(++i);
  }
  return r;
}

} // namespace

std::optional<SikayetIstegi> sikayetOku(const QJsonObject &m) {
  static const QStringList kSebepler{QStringLiteral("istenmeyen"), QStringLiteral("taciz"), QStringLiteral("yasa_disi"),
                                     QStringLiteral("spam"), QStringLiteral("diger")};
  const QJsonValue hedef = m.value(QStringLiteral("hedefCihazId"));
  const std::optional<QString> kullanici = metinAlani(m, QStringLiteral("hedefKullaniciId"));
  const std::optional<QString> sebep = zorunluMetin(m, QStringLiteral("sebep"));
  const QJsonValue ogeler = m.value(QStringLiteral("ogeler"));
  if (!cihazIdGecerliMi(hedef) || !kullanici || kullanici->size() > 128 || !sebep || !kSebepler.contains(*sebep) ||
      (!ogeler.isArray() && !ogeler.isUndefined() && !ogeler.isNull()))
    return std::nullopt;
  SikayetIstegi r{hedef.toString(), *kullanici, *sebep, {}};
  // A missing or null list becomes an empty array here, so a complaint without evidence is
  // accepted.
  for (const QJsonValue &v : ogeler.toArray()) {
    // The limit counts the objects kept, not the elements seen: entries that are not objects are
    // skipped below without using up a place.
    if (r.ogeler.size() >= kSikayetKanitSiniri)
      break;
    if (!v.isObject())
      continue;
    const QJsonObject o = v.toObject();
    const QJsonValue boyut = o.value(QStringLiteral("boyut"));
    // The upper bound used below is 2^53 - 1, up to which a double holds every whole number
    // exactly; it also keeps the conversion to qint64 in range. A negative or larger size becomes
    // 0, and 2.7 becomes 2.
    const double b = boyut.isDouble() ? boyut.toDouble() : 0;
    r.ogeler.append(QJsonObject{{QStringLiteral("ad"), utf8Kes(o.value(QStringLiteral("ad")).toString(), 255)},
                                {QStringLiteral("tur"), o.value(QStringLiteral("tur")).toString().left(16)},
                                {QStringLiteral("boyut"), b >= 0 && b <= 9007199254740991.0 ? qint64(b) : qint64(0)}});
  }
  return r;
}

std::optional<bool> bayrakAlani(const QJsonObject &m, const QString &ad) {
  const QJsonValue d = m.value(ad);
  if (d.isUndefined() || d.isNull())
    return false;
  if (!d.isBool())
    return std::nullopt;
  return d.toBool();
}

// The comparison is exact, case included: "Aile" is not recognised and falls to "arkadas", so an
// unknown spelling never gains a closer layer.
QString kategoriDuzelt(const QString &kategori) {
  if (kategori == QLatin1String("kendim"))
    return kategori;
  if (kategori == QLatin1String("aile") || kategori == QLatin1String("ailem"))
    return QStringLiteral("aile");
  return QStringLiteral("arkadas");
}

int kategoriKatmani(const QString &kategori) {
  const QString k = kategoriDuzelt(kategori);
  return k == QLatin1String("kendim") ? 0 : k == QLatin1String("aile") ? 1 : 2;
}

// Without this, one IPv4 peer would have two different texts, depending on whether its socket
// reported the plain or the mapped form.
QString adresMetni(const QHostAddress &adres) {
  bool dort = false;
  const quint32 v4 = adres.toIPv4Address(&dort);
  return dort ? QHostAddress(v4).toString() : adres.toString();
}

QString turnKullaniciAdi(qint64 bitisSaniye, const QString &kullaniciId) {
  return QString::number(bitisSaniye) + u':' + kullaniciId;
}

// `kullaniciAdi` must be the exact text turnKullaniciAdi() made. Since the expiry is part of that
// text, changing it in the user name makes the password wrong.
QString turnParolasi(const QByteArray &gizli, const QString &kullaniciAdi) {
  return QString::fromLatin1(kripto::hmacSha1(gizli, kullaniciAdi.toUtf8()).toBase64());
}

// QJsonObject keeps its keys sorted whatever order they were inserted in. The builders below that
// join text by hand rely on that order.
QString cerceve(const QJsonObject &m) { return QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)); }

QString aktarmaOnEki(const QString &tip, const QString &gonderen) {
  // The writer's own text up to the value of "veri", which sorts after the other two
  // keys and so comes last: the frame ends in its placeholder 0 and the closing brace.
  const QString t = cerceve(QJsonObject{{QStringLiteral("tip"), tip},
                                        {QStringLiteral("gonderenCihazId"), gonderen},
                                        {QStringLiteral("veri"), 0}});
  // For example {"gonderenCihazId":"A","tip":"x","veri":0} loses its last two characters and ends
  // in "veri": ready for the signal's object.
  return t.chopped(2);
}

QString aktarmaCercevesi(const QString &onEk, const QJsonObject &veri) {
  const QByteArray v = QJsonDocument(veri).toJson(QJsonDocument::Compact);
  QString c;
  // UTF-8 never has fewer bytes than the same text has UTF-16 units, so this room is enough and
  // the appends do not reallocate.
  c.reserve(onEk.size() + v.size() + 1);
  c += onEk;
  c += QString::fromUtf8(v);
  c += u'}';
  return c;
}

namespace {

// `s` as a JSON string, as QJsonDocument writes it: plain printable ASCII as it is,
// anything else through the writer itself.
void _jsonMetniEkle(QString &hedef, const QString &s) {
  const bool duz = std::all_of(s.cbegin(), s.cend(), [](QChar c) {
    return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\';
  });
  if (duz) {
    hedef += u'"';
    hedef += s;
    hedef += u'"';
    return;
  }
  // A document's root is an array or an object, so the text is wrapped in an array and the two
  // brackets are cut off again, leaving the quoted and escaped string.
  const QByteArray dizi = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  hedef += QString::fromUtf8(dizi.sliced(1, dizi.size() - 2));
}

QLatin1StringView _bayrak(bool b) { return b ? QLatin1StringView("true") : QLatin1StringView("false"); }

} // namespace

QString adresYaniti(const QString &cihazId, bool cevrimici, bool uyuyor, bool ayniAgda, const QString *yerelIp,
                    std::optional<qint64> yerelPort) {
  // The keys in the order the writer sorts them.
  QString c;
  c.reserve(112 + cihazId.size() + (yerelIp ? yerelIp->size() : 0));
  c += QLatin1StringView(R"({"ayniAgda":)");
  c += _bayrak(ayniAgda);
  c += QLatin1StringView(R"(,"cevrimici":)");
  c += _bayrak(cevrimici);
  c += QLatin1StringView(R"(,"cihazId":)");
  _jsonMetniEkle(c, cihazId);
  c += QLatin1StringView(R"(,"tip":"adres_yaniti","uyuyor":)");
  c += _bayrak(uyuyor);
  // The port is written only inside this branch, so a port given without an address is left out of
  // the answer.
  if (yerelIp) {
    c += QLatin1StringView(R"(,"yerelIp":)");
    _jsonMetniEkle(c, *yerelIp);
    if (yerelPort) {
      c += QLatin1StringView(R"(,"yerelPort":)");
      c += QString::number(*yerelPort);
    }
  }
  c += u'}';
  return c;
}

// With 5 messages per second, 300 ms add 1.5 tokens, never beyond the capacity. The first call
// adds nothing, because the bucket starts full and `son_` is still -1.
bool HizSiniri::al(qint64 simdiMs) {
  if (son_ >= 0 && simdiMs > son_)
    jeton_ = std::min(kapasite_, jeton_ + double(simdiMs - son_) * hiz_ / 1000.0);
  // The time moves on for a refused message too; nothing is lost, since the fraction gained so far
  // is already in `jeton_`.
  son_ = simdiMs;
  if (jeton_ < 1.0)
    return false;
  jeton_ -= 1.0;
  return true;
}

} // namespace kavilo::sunucu

namespace kavilo::sunucu {

namespace {

// Deeper values than this take the full reading.
constexpr int kDuzEnDerin = 64;

// Reads the plain form duzSinyalOku() takes; each step leaves `p_` after what it read and
// is false for anything else.
class DuzOkuyucu {
public:
  explicit DuzOkuyucu(QByteArrayView metin) : p_(metin.data()), son_(metin.data() + metin.size()) {}

  const char *konum() const { return p_; }
  bool bittiMi() const { return p_ == son_; }

  void bosluk() {
    while (p_ < son_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
      ++p_;
  }

  // Leaves the position alone when it gives false, so callers can use it to probe for an optional
  // character such as a comma or a closing brace.
  bool karakter(char c) {
    if (p_ < son_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }

  // A string of printable ASCII without escapes (a key, an id): its text.
  bool duzMetin(QByteArrayView &sonuc) {
    // The result is a view into the input without the quotes, so it is valid only as long as that
    // text is. After a false the position may be in the middle of the string; the callers then
    // give up.
    if (!karakter('"'))
      return false;
    const char *bas = p_;
    while (p_ < son_ && *p_ != '"') {
      const auto c = uchar(*p_);
      if (c < 0x20 || c > 0x7e || c == '\\')
        return false;
      ++p_;
    }
    if (p_ == son_)
      return false;
    sonuc = QByteArrayView(bas, p_ - bas);
    ++p_;
    return true;
  }

  // A string as the writer writes it: the short escapes only (it writes the other control
  // characters as \u00XX, which the full reading takes instead).
  bool metin() {
    if (!karakter('"'))
      return false;
    while (p_ < son_) {
      // Eight bytes at a time while none is a quote, a backslash or a control character
      // (a byte of a word is found when its difference with the word's sets its top bit).
      constexpr quint64 kBir = 0x0101010101010101ULL, kUst = 0x8080808080808080ULL;
      while (son_ - p_ >= 8) {
        quint64 w;
        // Copying the bytes allows a read from an unaligned position. The test asks only whether
        // some byte matches, so byte order does not matter, and bytes of 0x80 and above, parts of
        // UTF-8 characters, do not stop it.
        std::memcpy(&w, p_, 8);
        const quint64 tirnak = w ^ (kBir * '"'), ters = w ^ (kBir * '\\');
        if ((((tirnak - kBir) & ~tirnak) | ((ters - kBir) & ~ters) | ((w - kBir * 0x20) & ~w)) & kUst)
          break;
        p_ += 8;
      }
      if (p_ == son_)
        break;
      const auto c = uchar(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20)
        return false;
      if (c == '\\') {
        if (son_ - p_ < 2)
          return false;
        switch (p_[1]) {
        case '"':
        case '\\':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          break;
        default:
          return false;
        }
        p_ += 2;
        continue;
      }
      ++p_;
    }
    return false;
  }

  // An integer the writer gives back digit for digit: no -0, at most 15 digits.
  bool tamsayi() {
    const bool eksi = karakter('-');
    if (p_ == son_)
      return false;
    // A zero is taken alone: for 012 the reading stops before the 1, and the caller, which expects
    // a comma or a closing bracket, refuses it.
    if (*p_ == '0') {
      if (eksi)
        return false;
      ++p_;
    } else {
      const char *bas = p_;
      while (p_ < son_ && *p_ >= '0' && *p_ <= '9')
        ++p_;
      if (p_ == bas || p_ - bas > 15)
        return false;
    }
    // A fraction or an exponent that follows ends the value where it may not end.
    return true;
  }

  bool sozcuk(QByteArrayView s) {
    if (son_ - p_ < s.size() || std::memcmp(p_, s.data(), std::size_t(s.size())) != 0)
      return false;
    p_ += s.size();
    return true;
  }

  bool deger(int derinlik) {
    if (p_ == son_)
      return false;
    switch (*p_) {
    case '{':
      return nesne(derinlik + 1);
    case '[':
      return dizi(derinlik + 1);
    case '"':
      return metin();
    case 't':
      return sozcuk("true");
    case 'f':
      return sozcuk("false");
    case 'n':
      return sozcuk("null");
    default:
      return tamsayi();
    }
  }

  // An object with its keys in the writer's order (ascending; for ASCII the bytes' order),
  // none twice, and no white space.
  bool nesne(int derinlik) {
    // The depth check also bounds the recursion between deger(), nesne() and dizi(): level 64 is
    // read, level 65 is refused.
    if (derinlik > kDuzEnDerin || !karakter('{'))
      return false;
    if (karakter('}'))
      return true;
    std::string_view onceki;
    bool ilk = true;
    do {
      QByteArrayView anahtar;
      if (!duzMetin(anahtar) || !karakter(':'))
        return false;
      const std::string_view a(anahtar.data(), std::size_t(anahtar.size()));
      // Strictly ascending covers both rules at once: after "b", neither "a" nor a second "b"
      // passes.
      if (!ilk && !(onceki < a))
        return false;
      if (!deger(derinlik))
        return false;
      onceki = a;
      ilk = false;
    } while (karakter(','));
    return karakter('}');
  }

  bool dizi(int derinlik) {
    if (derinlik > kDuzEnDerin || !karakter('['))
      return false;
    if (karakter(']'))
      return true;
    do {
      if (!deger(derinlik))
        return false;
    } while (karakter(','));
    return karakter(']');
  }

private:
  const char *p_;
  const char *son_;
};

} // namespace

// White space is allowed between the parts of the outer object only, because just the bytes of
// `veri` are forwarded. Both views in the result point into `metin`, which must outlive them.
std::optional<DuzSinyal> duzSinyalOku(QByteArrayView metin) {
  DuzOkuyucu o(metin);
  o.bosluk();
  if (!o.karakter('{'))
    return std::nullopt;
  bool tipVar = false;
  std::optional<QByteArrayView> hedef, veri;
  do {
    o.bosluk();
    QByteArrayView anahtar;
    if (!o.duzMetin(anahtar))
      return std::nullopt;
    o.bosluk();
    if (!o.karakter(':'))
      return std::nullopt;
    o.bosluk();
    if (anahtar == "tip") {
      QByteArrayView tip;
      if (!o.duzMetin(tip) || tip != "webrtc_sinyal")
        return std::nullopt;
      tipVar = true;
    } else if (anahtar == "hedefCihazId") {
      QByteArrayView h;
      // duzMetin() lets a space through, so it is excluded here to keep to the same character
      // range as cihazIdGecerliMi().
      if (hedef || !o.duzMetin(h) || h.isEmpty() || h.size() > kEnUzunCihazId || h.contains(' '))
        return std::nullopt;
      hedef = h;
    } else if (anahtar == "veri") {
      // The start is noted before the object is read, so the view spans it from its opening to its
      // closing brace, ready to follow an aktarmaOnEki() text unchanged.
      const char *bas = o.konum();
      if (veri || !o.nesne(1))
        return std::nullopt;
      veri = QByteArrayView(bas, o.konum() - bas);
    } else if (!o.deger(0)) {
      return std::nullopt;
    }
    o.bosluk();
  } while (o.karakter(','));
  if (!o.karakter('}'))
    return std::nullopt;
  o.bosluk();
  // The three keys may come in any order, so their presence is checked at the end, together with
  // the absence of text after the closing brace.
  if (!o.bittiMi() || !tipVar || !hedef || !veri)
    return std::nullopt;
  return DuzSinyal{*hedef, *veri};
}

} // namespace kavilo::sunucu
