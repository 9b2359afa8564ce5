/*
 * Holds the browser's decisions as functions and small caches that work on plain values and touch
 * no widget: which addresses are streams or advertising, which headers go with a stream, how tabs,
 * menus, scrolling and the keyboard behave. Stream addresses pass from cheap filters
 * (akisOlabilir, incelenirMi) to the exact test in akisAdayi, and master playlists are split up by
 * masterAyristir. Headers seen or guessed for a request are kept in BaslikOnbellegi and joined
 * with the page's own in akisBasliklari. Changing state lives in structures the caller passes in
 * or in the two cache classes; the static tables are built once and stay unchanged.
 */
#include "ekranlar/baglantilar/baglanti_tarayici_kurallari.h"

#include "servisler/baglantilar/baglanti_servisi.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace kavilo::tarayici {

using namespace Qt::StringLiterals;

namespace {

QString _tKokeni(const QUrl &u) {
  QString s = u.scheme().toLower() + QStringLiteral("://") + u.host(QUrl::FullyEncoded);
  if (u.port() >= 0)
    s += QLatin1Char(':') + QString::number(u.port());
  return s;
}

// A carriage return, line feed or NUL could end a header early and start another, so such a pair
// is refused. An empty value passes, an empty name does not.
bool _tGuvenliBaslik(const QString &ad, const QString &deger) {
  auto kotu = [](const QString &s) {
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
  };
  return !ad.isEmpty() && !kotu(ad) && !kotu(deger);
}

// The quoted value after the first `anahtar` of the line; nothing when unquoted or empty.
std::optional<QString> _tTirnakli(const QString &satir, QLatin1StringView anahtar) {
  const qsizetype i = satir.indexOf(anahtar);
  if (i < 0)
    return std::nullopt;
  const qsizetype bas = i + anahtar.size();
  if (bas >= satir.size() || satir.at(bas) != QLatin1Char('"'))
    return std::nullopt;
  const qsizetype son = satir.indexOf(QLatin1Char('"'), bas + 1);
  if (son < 0)
    return std::nullopt;
  QString v = satir.mid(bas + 1, son - bas - 1);
  if (v.isEmpty())
    return std::nullopt;
  return v;
}

// Text that is no number, is negative or overflows 64 bits gives 0, so callers need no error path.
qint64 _tSayi(const QString &metin) {
  bool tamam = false;
  const qint64 n = metin.toLongLong(&tamam);
  return tamam && n >= 0 ? n : 0;
}

// A missing key or a value that is not a string reads as empty text and so gives an empty result.
QString _tHttpMi(const QJsonObject &o, const char *anahtar) {
  const QString s = o.value(QLatin1StringView(anahtar)).toString().trimmed();
  return s.startsWith(QLatin1StringView("http")) ? s : QString();
}

bool _tAsciiMi(QStringView s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Touches only A to Z, so comparing needs no temporary string and no Unicode rules.
constexpr char16_t _tKucukHarf(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

// Whether `igne` (lower-case ASCII) stands at `i` of `metin`, ASCII letters in either case.
bool _tBurada(QStringView metin, qsizetype i, std::u16string_view igne) {
  // Checked before the loop, so the indexing below cannot run past the end of the text.
  if (metin.size() - i < qsizetype(igne.size()))
    return false;
  for (std::size_t j = 0; j < igne.size(); ++j)
    if (_tKucukHarf(metin[i + qsizetype(j)].unicode()) != igne[j])
      return false;
  return true;
}

// Whether the lower case of a header name is `kucuk` (ASCII). Lower-casing never
// shortens a name, and one it lengthens is no longer ASCII, so the lengths decide first.
bool _tAdi(QStringView ad, QLatin1StringView kucuk) {
  if (ad.size() != kucuk.size())
    return false;
  for (qsizetype i = 0; i < ad.size(); ++i) {
    // A non-ASCII character may still lower-case to ASCII, as the Kelvin sign does to "k", so the
    // name is then converted in full.
    if (ad[i].unicode() >= 0x80)
      return ad.toString().toLower() == kucuk;
    if (_tKucukHarf(ad[i].unicode()) != kucuk[i].unicode())
      return false;
  }
  return true;
}

// The hop and validator headers a capture leaves out.
bool _tAtilanBaslik(QStringView ad) {
  static constexpr QLatin1StringView atilan[] = {
      "host"_L1,       "range"_L1,  "accept-encoding"_L1, "content-length"_L1,    "connection"_L1,
      "cookie"_L1,     "if-none-match"_L1,   "if-modified-since"_L1, "if-range"_L1};
  return std::any_of(std::begin(atilan), std::end(atilan), [&](QLatin1StringView a) { return _tAdi(ad, a); });
}

struct _tGorunumOzeti {
  std::size_t operator()(QStringView s) const noexcept { return qHash(s); }
};

// Whether a lower-case host is an advertising domain or lies below one.
bool _tReklamAltinda(QStringView host) {
  using Kume = std::unordered_set<QStringView, _tGorunumOzeti>;
  // The set holds views into the strings of reklamAlanlari(), not copies. That list is static and
  // never changed; were it rebuilt, the views would dangle.
  static const Kume alanlar = [] {
    Kume k;
    for (const QString &d : reklamAlanlari())
      k.insert(QStringView(d));
    return k;
  }();
  // Tries the host, then what follows each dot: "ads.g.doubleclick.net", "g.doubleclick.net", then
  // "doubleclick.net", which hits. Only whole labels are dropped, so "notdoubleclick.net" does not
  // match.
  for (qsizetype i = 0;;) {
    if (alanlar.count(host.sliced(i)))
      return true;
    const qsizetype nokta = host.indexOf(u'.', i);
    if (nokta < 0)
      return false;
    i = nokta + 1;
  }
}

} // namespace

const QRegularExpression &akisDeseni() {
  // These endings are repeated in akisDesenineUyar(), which scans ASCII addresses without the
  // expression; a new ending must be added to both and its first letter to the check there.
  static const QRegularExpression d(QStringLiteral("\\.(m3u8|mpd|mp4|webm|mkv|mp3|aac|m4a|ogg|opus|flac)(\\?|#|$)"),
                                    QRegularExpression::CaseInsensitiveOption);
  return d;
}

// Gives the answer of akisDeseni() by a hand-written scan for ASCII text and uses the expression
// itself for the rest.
bool akisDesenineUyar(QStringView adres) {
  // PCRE's caseless matching folds some non-ASCII letters onto ASCII ones.
  if (!_tAsciiMi(adres))
    return akisDeseni().match(adres.toString()).hasMatch();
  static constexpr std::u16string_view uzantilar[] = {u"m3u8", u"mpd", u"mp4", u"webm", u"mkv", u"mp3",
                                                     u"aac",  u"m4a", u"ogg", u"opus", u"flac"};
  const qsizetype n = adres.size();
  for (qsizetype i = adres.indexOf(u'.'); i >= 0; i = adres.indexOf(u'.', i + 1)) {
    // Every ending starts with one of these.
    const char16_t ilk = i + 1 < n ? _tKucukHarf(adres[i + 1].unicode()) : u'\0';
    if (ilk != u'm' && ilk != u'w' && ilk != u'a' && ilk != u'o' && ilk != u'f')
      continue;
    for (const std::u16string_view u : uzantilar) {
      if (!_tBurada(adres, i + 1, u))
        continue;
      // The position just after the ending decides: in "/v.mp4?t=1" it holds "?" and matches, in
      // "/v.mp4x" it holds "x" and the search goes on.
      const qsizetype j = i + 1 + qsizetype(u.size());
      // "$" also matches before a final line feed.
      if (j == n || (j == n - 1 && adres[j] == u'\n') || adres[j] == u'?' || adres[j] == u'#')
        return true;
    }
  }
  return false;
}

// Returns the trimmed address when it is new and may be listed. With `kesin` the caller already
// knows it is a stream, so only the ending test is skipped; the length, scheme, duplicate and
// count limits still hold.
std::optional<QString> akisAdayi(const QString &adres, bool kesin, const QStringList &bulunan,
                                 const QSet<QString> &gizli) {
  const QString a = adres.trimmed();
  if (a.isEmpty() || a.size() > kRaporSiniri || !a.startsWith(QLatin1StringView("http")))
    return std::nullopt;
  const QUrl u(a);
  const QString sema = u.scheme().toLower();
  // The prefix test above also lets something like "httpx:" through, so the parsed scheme is
  // compared exactly.
  if (!u.isValid() || (sema != u"http" && sema != u"https") || u.host().isEmpty())
    return std::nullopt;
  if (!kesin && !akisDesenineUyar(a))
    return std::nullopt;
  // Duplicates are found by exact text, which is why the trimmed form is both compared and
  // returned.
  if (bulunan.contains(a) || gizli.contains(a) || bulunan.size() >= kAkisSiniri)
    return std::nullopt;
  return a;
}

// Entries must be lower case and without a final dot, because hosts are brought to that form
// before the lookup. A domain also covers everything below it.
const QStringList &reklamAlanlari() {
  static const QStringList alanlar{
      // advertising, tag management and analytics of one search company
      u"doubleclick.net"_s, u"googlesyndication.com"_s, u"googleadservices.com"_s, u"google-analytics.com"_s,
      u"googletagmanager.com"_s, u"googletagservices.com"_s, u"adservice.google.com"_s,
      // ad exchanges and programmatic platforms
      u"adnxs.com"_s, u"rubiconproject.com"_s, u"pubmatic.com"_s, u"openx.net"_s, u"criteo.com"_s, u"criteo.net"_s,
      u"casalemedia.com"_s, u"smartadserver.com"_s, u"adform.net"_s, u"advertising.com"_s, u"33across.com"_s,
      u"bidswitch.net"_s, u"amazon-adsystem.com"_s, u"yieldmo.com"_s, u"sharethrough.com"_s, u"contextweb.com"_s,
      u"lijit.com"_s,
      // content recommendation
      u"taboola.com"_s, u"outbrain.com"_s, u"revcontent.com"_s, u"mgid.com"_s, u"zergnet.com"_s,
      // pop-up, pop-under and push advertising
      u"popads.net"_s, u"popcash.net"_s, u"propellerads.com"_s, u"adcash.com"_s, u"exoclick.com"_s, u"juicyads.com"_s,
      u"hilltopads.net"_s,
      // audience measurement and ad verification
      u"scorecardresearch.com"_s, u"quantserve.com"_s, u"moatads.com"_s, u"doubleverify.com"_s,
      u"adsafeprotected.com"_s};
  return alanlar;
}

// The host is read out once here and handed over, so a caller that already has it can use the
// other overload directly.
bool reklamMi(const QUrl &adres) { return reklamMi(adres, adres.host()); }

bool reklamMi(const QUrl &adres, const QString &duz) {
  // Most hosts are turned away by their last label, in place, before anything else.
  if (!reklamSonEtiketiOlabilir(duz) || !adres.isValid())
    return false;
  // An ASCII host's ACE form is itself in lower case, or nothing when it is not a valid
  // name: a host no domain lies above is settled without converting it.
  bool ascii = true, buyuk = false;
  for (const QChar c : duz) {
    ascii = ascii && c.unicode() < 0x80;
    buyuk = buyuk || (c.unicode() >= u'A' && c.unicode() <= u'Z');
  }
  if (ascii) {
    QStringView h(duz);
    QString kucuk;
    // The view points into `kucuk`, which is therefore declared outside this branch and lives as
    // long as the view.
    if (buyuk)
      h = kucuk = duz.toLower();
    if (h.endsWith(u'.'))
      h.chop(1);
    // For an ASCII host a miss is final. A hit still goes on to the encoded host below, which is
    // empty when the name is not valid.
    if (h.isEmpty() || !_tReklamAltinda(h))
      return false;
  }
  // Brings a non-ASCII host into its ACE form, the only form in which it can be compared with the
  // ASCII list.
  QString host = adres.host(QUrl::EncodeUnicode).toLower();
  if (host.endsWith(QLatin1Char('.')))
    host.chop(1);
  return !host.isEmpty() && _tReklamAltinda(host);
}

bool reklamMi(const QString &adres) { return reklamMi(QUrl(adres)); }

Basliklar tahminiBasliklar(const QUrl &ilkTaraf, const QUrl &baslatan) {
  if (!baslatan.isValid() || baslatan.host().isEmpty())
    return {};
  const QString koken = _tKokeni(baslatan);
  QString referer;
  // The full page address is used only within one origin; the fragment and any user name or
  // password are removed from it.
  if (ilkTaraf.isValid() && !ilkTaraf.host().isEmpty() && _tKokeni(ilkTaraf) == koken)
    referer = ilkTaraf.adjusted(QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
  else
    referer = koken + QLatin1Char('/');
  return {{QStringLiteral("Referer"), referer}, {QStringLiteral("Origin"), koken}};
}

// Remembers the last pair, so a run of requests from one page computes the headers once. The
// returned reference changes its content at the next call with another pair.
const Basliklar &BaslikTahmini::operator()(const QUrl &ilkTaraf, const QUrl &baslatan) {
  // Without `dolu_` a first call with two empty addresses would look like a repeat of the initial
  // state.
  if (!dolu_ || baslatan != baslatan_ || ilkTaraf != ilkTaraf_) {
    basliklar_ = tahminiBasliklar(ilkTaraf, baslatan);
    ilkTaraf_ = ilkTaraf;
    baslatan_ = baslatan;
    dolu_ = true;
  }
  return basliklar_;
}

// Stores a captured header set under a key, without the dropped headers. A set with neither
// Referer nor Origin is ignored, and an entry already stored under the key then stays.
void BaslikOnbellegi::sakla(const QString &anahtar, const Basliklar &basliklar) {
  if (anahtar.isEmpty() || basliklar.isEmpty())
    return;
  bool kaynakli = false, atilanVar = false;
  for (const auto &b : basliklar) {
    kaynakli = kaynakli || _tAdi(b.first, "referer"_L1) || _tAdi(b.first, "origin"_L1);
    atilanVar = atilanVar || _tAtilanBaslik(b.first);
  }
  if (!kaynakli)
    return;
  Deger yeni;
  if (atilanVar) {
    for (const auto &b : basliklar)
      if (!_tAtilanBaslik(b.first))
        yeni.basliklar.append(b);
  } else {
    yeni.basliklar = basliklar;
  }
  koy(anahtar, std::move(yeni));
}

void BaslikOnbellegi::saklaTahmin(const QString &anahtar, const QUrl &ilkTaraf, const QUrl &baslatan) {
  // The guess is empty exactly without an initiator with a host, and otherwise carries a
  // Referer and an Origin and nothing to drop: it is stored.
  if (anahtar.isEmpty() || !baslatan.isValid() || baslatan.host().isEmpty())
    return;
  // Only the two addresses are kept; bul() computes the headers when the entry is first read, so
  // entries never read cost no header building.
  koy(anahtar, Deger{{}, ilkTaraf, baslatan, true});
}

// Both containers must hold the same keys: `degerler_` finds the values and `anahtarlar_` keeps
// the order of insertion for eviction.
void BaslikOnbellegi::koy(const QString &anahtar, Deger deger) {
  const auto i = degerler_.find(anahtar);
  if (i != degerler_.end()) {
    *i = std::move(deger);
    // A replaced entry keeps its old place in the order, so its key is not listed twice.
    return;
  }
  // At the limit the key inserted first goes, however recently it was read or replaced.
  if (anahtarlar_.size() >= kOnbellekSiniri)
    degerler_.remove(anahtarlar_.takeFirst());
  anahtarlar_.append(anahtar);
  degerler_.insert(anahtar, std::move(deger));
}

// Returns a pointer into the cache or null for an unknown key. Use or copy the result before
// storing again, since a store can replace or evict the entry.
const Basliklar *BaslikOnbellegi::bul(const QString &anahtar) const {
  const auto i = degerler_.find(anahtar);
  if (i == degerler_.end())
    return nullptr;
  // A guessed entry is worked out once; afterwards its addresses are emptied and it reads like a
  // captured one.
  if (i->tembel) {
    i->basliklar = tahminiBasliklar(i->ilkTaraf, i->baslatan);
    i->ilkTaraf = i->baslatan = QUrl();
    i->tembel = false;
  }
  return &i->basliklar;
}

bool baslikVar(const Basliklar &b, QStringView ad) {
  return std::any_of(b.begin(), b.end(), [&](const auto &p) { return p.first.compare(ad, Qt::CaseInsensitive) == 0; });
}

// Assembles the headers for fetching a stream. Captured values win over those derived from the
// page, the given cookies win over captured ones, and the user agent is added only where none was
// captured.
Basliklar akisBasliklari(const BaslikOnbellegi &onbellek, const QString &akis, const QString &sayfa,
                         const QString &kullaniciAjani, const QString &cerezler) {
  Basliklar b;
  const Basliklar *kayit = onbellek.bul(akis);
  // Headers captured for the exact stream come first; otherwise those stored under its host serve.
  if (!kayit) {
    const QUrl u(akis);
    if (u.isValid() && !u.host().isEmpty())
      kayit = onbellek.bul(u.host());
  }
  if (kayit)
    b = *kayit;
  const QUrl s(sayfa);
  const QString sema = s.scheme().toLower();
  // A page such as "about:blank" or a local file has no web origin, so it adds neither Referer nor
  // Origin.
  const bool webSayfasi = s.isValid() && !s.host().isEmpty() && (sema == u"http" || sema == u"https");
  if (webSayfasi && !baslikVar(b, u"referer"))
    b.append({QStringLiteral("Referer"),
              s.adjusted(QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded)});
  if (webSayfasi && !baslikVar(b, u"origin"))
    b.append({QStringLiteral("Origin"), _tKokeni(s)});
  if (!kullaniciAjani.isEmpty() && !baslikVar(b, u"user-agent"))
    b.append({QStringLiteral("User-Agent"), kullaniciAjani});
  if (!cerezler.isEmpty()) {
    // Existing cookie headers are removed first, so the request carries one Cookie header, not
    // two. With no cookies given, whatever is there stays.
    b.erase(std::remove_if(b.begin(), b.end(),
                           [](const auto &p) { return p.first.compare(u"cookie", Qt::CaseInsensitive) == 0; }),
            b.end());
    b.append({QStringLiteral("Cookie"), cerezler});
  }
  // Runs last, so captured, derived and passed-in values all go through the same check.
  b.erase(std::remove_if(b.begin(), b.end(), [](const auto &p) { return !_tGuvenliBaslik(p.first, p.second); }),
          b.end());
  return b;
}

bool incelenirMi(const QString &adres) {
  // The lower case of the address holds "m3u8", "master" or ".txt": one pass, each starts
  // with 'm' or '.'. ASCII letters are compared in either case; no other character
  // lower-cases to one of these letters (only to 'i' and 'k').
  for (qsizetype i = 0; i < adres.size(); ++i) {
    const char16_t c = _tKucukHarf(adres[i].unicode());
    if ((c == u'm' && (_tBurada(adres, i, u"m3u8") || _tBurada(adres, i, u"master"))) ||
        (c == u'.' && _tBurada(adres, i, u".txt")))
      return true;
  }
  return false;
}

namespace {

// Whether a part of an address holds "m3u8", "master", ".txt" or a dot before the first
// letter of a stream ending, ASCII letters in either case; any other character may.
bool _tIzVar(QStringView s) {
  // A true is only a "maybe": the host "example.org" passes because "o" follows the dot, while
  // "example.com" with the path "/a.jpg" does not. A false has to be certain.
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i].unicode() >= 0x80)
      return true;
    const char16_t c = _tKucukHarf(s[i].unicode());
    if (c == u'm' && (_tBurada(s, i, u"m3u8") || _tBurada(s, i, u"master")))
      return true;
    if (c == u'.' && i + 1 < s.size()) {
      const char16_t d = _tKucukHarf(s[i + 1].unicode());
      if (d == u'm' || d == u'w' || d == u'a' || d == u'o' || d == u'f' || _tBurada(s, i, u".txt"))
        return true;
    }
  }
  return false;
}

} // namespace

// A cheap filter for requests that need no closer look; a true still has to be confirmed by one of
// the exact tests.
bool akisOlabilir(const QUrl &adres) { return akisOlabilir(adres, adres.host()); }

bool akisOlabilir(const QUrl &adres, const QString &host) {
  // The text is the parts joined by delimiters (":", "//", "@", "[", "]", "?", "#", "/"
  // before a path), and the port's digits; none of the searched words holds a delimiter,
  // so none crosses from one part into the next. A part's text in the whole differs from
  // its own only in delimiters written as "%" and two hex digits, which starts no word.
  // An ASCII host's encoded form is itself in lower case, or empty.
  // An absent query or fragment is empty text: it is not built.
  return _tIzVar(adres.scheme()) || _tIzVar(host) || _tIzVar(adres.path(QUrl::FullyEncoded)) ||
         (adres.hasQuery() && _tIzVar(adres.query(QUrl::FullyEncoded))) ||
         (adres.hasFragment() && _tIzVar(adres.fragment(QUrl::FullyEncoded))) ||
         _tIzVar(adres.userInfo(QUrl::FullyEncoded));
}

// Reads a master playlist into its variants, audio names and the addresses of its sub-playlists.
// Nothing is returned for a body that is too large, is not valid UTF-8 or is no master; the size
// is tested before any decoding.
std::optional<MasterSonucu> masterAyristir(const QByteArray &govde, const QUrl &master) {
  if (govde.size() > kListeGovdeSiniri)
    return std::nullopt;
  // Stateless decoding also reports a character cut off at the end of the body as an error,
  // instead of waiting for more bytes.
  QStringDecoder cozucu(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString metin = cozucu.decode(govde);
  if (cozucu.hasError())
    return std::nullopt;
  // A plain media playlist starts with the same first tag but has no stream entry, so both are
  // required.
  if (!metin.trimmed().startsWith(QLatin1StringView("#EXTM3U")) ||
      !metin.contains(QLatin1StringView("#EXT-X-STREAM-INF")))
    return std::nullopt;
  QStringList satirlar = metin.split(QLatin1Char('\n'));
  // Lines may end in CR LF; the split at the line feed leaves the carriage return behind.
  for (QString &s : satirlar)
    if (s.endsWith(QLatin1Char('\r')))
      s.chop(1);
  static const QRegularExpression cozunurluk(QStringLiteral("RESOLUTION=(\\d+)x(\\d+)"));
  static const QRegularExpression bant(QStringLiteral("BANDWIDTH=(\\d+)"));
  MasterSonucu r;
  for (const QString &s : satirlar) {
    if (s.startsWith(QLatin1StringView("#EXT-X-STREAM-INF"))) {
      AkisVaryanti v;
      if (const auto m = cozunurluk.match(s); m.hasMatch()) {
        const qint64 g = _tSayi(m.captured(1));
        const qint64 y = _tSayi(m.captured(2));
        // "RESOLUTION=1920x1080" gives 1920 and 1080; a number too large for int becomes 0 instead
        // of wrapping.
        v.genislik = g <= std::numeric_limits<int>::max() ? int(g) : 0;
        v.yukseklik = y <= std::numeric_limits<int>::max() ? int(y) : 0;
      }
      if (const auto m = bant.match(s); m.hasMatch())
        v.bantGenisligi = _tSayi(m.captured(1));
      // The variant is listed even when its line names no resolution or bandwidth.
      r.bilgi.varyantlar.push_back(v);
    } else if (s.startsWith(QLatin1StringView("#EXT-X-MEDIA")) && s.contains(QLatin1StringView("TYPE=AUDIO"))) {
      if (const auto ad = _tTirnakli(s, QLatin1StringView("NAME=")); ad && !r.bilgi.sesAdlari.contains(*ad))
        r.bilgi.sesAdlari.append(*ad);
    }
  }
  const QString kendi = master.toString(QUrl::FullyEncoded);
  auto ekle = [&](const QString &goreli) {
    const QString a = master.resolved(QUrl(goreli)).toString(QUrl::FullyEncoded);
    if (a != kendi && !r.altAdresler.contains(a))
      r.altAdresler.append(a);
  };
  for (qsizetype i = 0; i < satirlar.size(); ++i) {
    const QString s = satirlar.at(i).trimmed();
    // A variant's address stands on the line after its tag; a blank line or another tag there
    // gives no address.
    if (s.startsWith(QLatin1StringView("#EXT-X-STREAM-INF")) && i + 1 < satirlar.size()) {
      const QString sonraki = satirlar.at(i + 1).trimmed();
      if (!sonraki.isEmpty() && !sonraki.startsWith(QLatin1Char('#')))
        ekle(sonraki);
    } else if (s.startsWith(QLatin1StringView("#EXT-X-MEDIA"))) {
      if (const auto uri = _tTirnakli(s, QLatin1StringView("URI=")))
        ekle(*uri);
    }
  }
  return r;
}

// Turns what was typed into an address to open. The order matters: a recognised address wins, then
// text with a dot and no space, and the rest becomes a search.
QString duzelt(const QString &metin, const QString &aramaMotoru) {
  const QString t = metin.trimmed();
  if (t.isEmpty())
    return QStringLiteral("about:blank");
  if (t.startsWith(QLatin1StringView("file:///")))
    return metin;
  if (const auto a = BaglantiServisi::adresCikar(t))
    return *a;
  if (t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char(' ')))
    return QStringLiteral("https://") + t;
  // Encoding keeps "&" and "#" inside the search text: "c# & qt" becomes "c%23%20%26%20qt".
  return aramaMotoru + QStringLiteral("/search?q=") + QString::fromLatin1(QUrl::toPercentEncoding(t));
}

// Whole seconds, rounded down: 3,725,000 ms gives "1:02:05" and 65,900 ms gives "1:05". Negative
// times show "0:00".
QString sureYazi(qint64 ms) {
  const qint64 s = std::max<qint64>(0, ms / 1000);
  const qint64 saat = s / 3600, dakika = (s / 60) % 60, saniye = s % 60;
  if (saat > 0)
    return QStringLiteral("%1:%2:%3")
        .arg(saat)
        .arg(dakika, 2, 10, QLatin1Char('0'))
        .arg(saniye, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2").arg(s / 60).arg(saniye, 2, 10, QLatin1Char('0'));
}

// Returns the value to show, or nothing while the step is under a tenth: with 0.2 shown, 29
// percent is held back and 30 passes. Both ends are reported in every case, so the display can
// reach empty and full.
std::optional<double> ilerlemeDegeri(double gosterilen, int yuzde) {
  if (yuzde <= 0)
    return 0.0;
  if (yuzde >= 100)
    return 1.0;
  const double v = yuzde / 100.0;
  // The small margin is needed because 0.3 - 0.2 comes out slightly below 0.1 in floating point.
  if (std::abs(v - gosterilen) >= 0.1 - 1e-9)
    return v;
  return std::nullopt;
}

// Decides from scroll positions when to switch `gizli`, and returns true only when it switched.
// Travel is added up per direction, so small jitters do not switch it.
bool kaydirildi(KaydirmaDurumu &d, int y, bool kullaniciGizledi, qint64 simdiMs) {
  const int delta = y - d.sonKonum;
  // Stored before any early return; otherwise the next difference would include movement that was
  // meant to be ignored.
  d.sonKonum = y;
  if (kullaniciGizledi || delta == 0)
    return false;
  // For 800 ms after a switch movement is discarded, so a scroll caused by the switch itself
  // cannot reverse it.
  if (simdiMs - d.sonDegisimMs < 800) {
    d.birikim = 0;
    return false;
  }
  if (std::abs(delta) > 160)
    return false;
  // Movement in the same direction adds up; a turn starts again from the new step alone.
  if ((delta > 0) == (d.birikim > 0))
    d.birikim += delta;
  else
    d.birikim = delta;
  // From 150 in steps of 30 the travel is 30, 60, 90; at position 240 it exceeds 80 and the switch
  // happens.
  if (!d.gizli && d.birikim > 80 && y > 160) {
    d.sonDegisimMs = simdiMs;
    d.gizli = true;
    d.birikim = 0;
    return true;
  }
  // Coming back takes more than 60 upwards, or reaching the top.
  if (d.gizli && (d.birikim < -60 || y <= 0)) {
    d.sonDegisimMs = simdiMs;
    d.gizli = false;
    d.birikim = 0;
    return true;
  }
  return false;
}

// Builds the tab list from the saved one and never returns it empty. A start address that is
// already open selects its tab instead of adding a second one.
SekmeDurumu sekmeleriKur(std::vector<SekmeDurumu::Girdi> kayitli, int aktif, const std::optional<QString> &baslangic,
                         const QString &varsayilan) {
  SekmeDurumu d{std::move(kayitli), aktif};
  // A saved index may no longer fit the list. With no tabs at all it stays 0 until the steps below
  // add one.
  if (d.aktif < 0 || d.aktif >= int(d.sekmeler.size()))
    d.aktif = 0;
  if (baslangic) {
    const auto it = std::find_if(d.sekmeler.begin(), d.sekmeler.end(),
                                 [&](const SekmeDurumu::Girdi &g) { return g.adres == *baslangic; });
    if (it != d.sekmeler.end()) {
      d.aktif = int(it - d.sekmeler.begin());
    } else {
      d.sekmeler.push_back({*baslangic, {}});
      d.aktif = int(d.sekmeler.size()) - 1;
    }
  }
  if (d.sekmeler.empty()) {
    d.sekmeler.push_back({varsayilan, {}});
    d.aktif = 0;
  }
  return d;
}

void yeniSekme(SekmeDurumu &d, const QString &adres) {
  d.sekmeler.push_back({adres, {}});
  d.aktif = int(d.sekmeler.size()) - 1;
}

// Returns true only when the active tab really changed, so the caller can skip reloading.
bool sekmeSec(SekmeDurumu &d, int i) {
  if (i == d.aktif || i < 0 || i >= int(d.sekmeler.size()))
    return false;
  d.aktif = i;
  return true;
}

// Closes a tab and tells whether another page is now shown. With three tabs and the last active,
// closing the first moves the index from 2 to 1 and returns false; closing the last also gives 1
// but returns true.
bool sekmeKapat(SekmeDurumu &d, int i, const QString &varsayilan) {
  const int n = int(d.sekmeler.size());
  if (i < 0 || i >= n)
    return false;
  // Worked out before the removal, while `i` and `d.aktif` still refer to the same list.
  const bool degisir = i == d.aktif || n == 1;
  // The only tab is replaced by the default page, which keeps the list from becoming empty.
  if (n == 1) {
    d.sekmeler = {{varsayilan, {}}};
    d.aktif = 0;
    return true;
  }
  d.sekmeler.erase(d.sekmeler.begin() + i);
  // Tabs after the closed one move down by one. When the active tab itself closes, the index stays
  // and names its successor, or the new last tab if there is none.
  if (i < d.aktif)
    --d.aktif;
  else if (d.aktif >= int(d.sekmeler.size()))
    d.aktif = int(d.sekmeler.size()) - 1;
  return degisir;
}

// Combines the view's own hit result with the JSON found by walking the page. The JSON only fills
// gaps for link and picture and is the only source for media.
UzunBasHedefi uzunBasHedefi(const QString &baglanti, const QString &resim, const QString &yuruyus) {
  UzunBasHedefi h;
  auto http = [](const QString &s) -> std::optional<QString> {
    const QString t = s.trimmed();
    if (!t.startsWith(QLatin1StringView("http")))
      return std::nullopt;
    return t;
  };
  h.baglanti = http(baglanti);
  h.resim = http(resim);
  const QString y = yuruyus.trimmed();
  if (y.startsWith(QLatin1Char('{'))) {
    // Malformed JSON gives an empty object, so its fields simply count as absent.
    const QJsonObject o = QJsonDocument::fromJson(y.toUtf8()).object();
    if (!h.baglanti)
      h.baglanti = http(_tHttpMi(o, "link"));
    if (!h.resim)
      h.resim = http(_tHttpMi(o, "img"));
    h.medya = http(_tHttpMi(o, "media"));
  }
  // A link that leads to the picture itself would repeat its address in the menu, so only the
  // picture stays.
  if (h.baglanti && h.resim && *h.baglanti == *h.resim)
    h.baglanti.reset();
  return h;
}

// Builds the sections in the order picture, media, link. The label keys repeat between sections,
// so the prefix of the choice ("r_", "m_", "l_") tells which address is meant.
std::vector<MenuBolumu> uzunBasBolumleri(const UzunBasHedefi &h, bool gonderimVar, bool dosyaBaglantisi) {
  std::vector<MenuBolumu> b;
  auto satir = [](std::vector<MenuSatiri> &s, const char *anahtar, const char *secim) {
    s.push_back({QString::fromLatin1(anahtar), QString::fromLatin1(secim)});
  };
  if (h.resim) {
    MenuBolumu m{u"tarayici_menu_resim"_s, *h.resim, {}};
    satir(m.satirlar, "tarayici_menu_oge_indir", "r_indir");
    satir(m.satirlar, "tarayici_menu_albume", "r_album");
    satir(m.satirlar, "tarayici_menu_galeriye", "r_galeri");
    if (gonderimVar)
      satir(m.satirlar, "tarayici_menu_gonder", "r_gonder");
    satir(m.satirlar, "tarayici_menu_paylas", "r_paylas");
    satir(m.satirlar, "tarayici_menu_baglanti_olarak", "r_baglanti");
    b.push_back(std::move(m));
  }
  if (h.medya) {
    MenuBolumu m{u"tarayici_menu_video"_s, *h.medya, {}};
    satir(m.satirlar, "tarayici_menu_baglanti_olarak", "m_baglanti");
    if (gonderimVar)
      satir(m.satirlar, "tarayici_menu_gonder", "m_gonder");
    satir(m.satirlar, "tarayici_menu_paylas", "m_paylas");
    b.push_back(std::move(m));
  }
  if (h.baglanti) {
    MenuBolumu m{u"tarayici_menu_baglanti"_s, *h.baglanti, {}};
    satir(m.satirlar, "baglanti_link_yeni_sekme", "l_sekme");
    satir(m.satirlar, "baglanti_link_kaydet", "l_kaydet");
    if (gonderimVar)
      satir(m.satirlar, "tarayici_menu_gonder", "l_gonder");
    satir(m.satirlar, "tarayici_menu_paylas", "l_paylas");
    satir(m.satirlar, "baglanti_link_kopyala", "l_kopyala");
    if (dosyaBaglantisi)
      satir(m.satirlar, "baglanti_link_indir", "l_indir");
    b.push_back(std::move(m));
  }
  return b;
}

std::vector<MenuSatiri> paylasimSatirlari(const QString &adres, bool gonderimVar) {
  if (!adres.startsWith(u"http"))
    return {};
  std::vector<MenuSatiri> s;
  if (gonderimVar)
    s.push_back({u"tarayici_paylas_kavilo"_s, u"kavilo"_s});
  s.push_back({u"tarayici_paylas_dis"_s, u"dis"_s});
  return s;
}

// Picks the page's widest icon: "16x16 32x32" counts as 32. At equal width the first listed wins.
std::optional<QString> ikonAdresi(const QString &ikonlar, const QString &adres) {
  std::optional<QString> secilen;
  // Starting below 0 lets an icon without a usable size, counted as 0, still be chosen.
  int enGenis = -1;
  // A list longer than the limit is cut, which normally makes it invalid JSON; it then reads as
  // empty and the fallback below applies.
  const QJsonArray dizi = QJsonDocument::fromJson(ikonlar.left(65536).toUtf8()).array();
  for (const QJsonValue &v : dizi) {
    const QString href = v.toObject().value(u"href").toString().trimmed();
    if (!sayfaAdresiKabul(href))
      continue;
    int genislik = 0;
    // "16x16 32x32", "any", "48X48".
    for (const QString &boyut : v.toObject().value(u"sizes").toString().split(u' ', Qt::SkipEmptyParts)) {
      const qsizetype x = boyut.indexOf(u'x', 0, Qt::CaseInsensitive);
      bool tamam = false;
      const int g = x > 0 ? boyut.left(x).toInt(&tamam) : 0;
      if (tamam && g > genislik)
        genislik = g;
    }
    if (genislik > enGenis) {
      enGenis = genislik;
      secilen = href;
    }
  }
  if (secilen)
    return secilen;
  const QUrl u(adres);
  if (u.host().isEmpty())
    return std::nullopt;
  // The page's own port: a site on a port serves its own icon.
  return _tKokeni(u) + u"/favicon.ico"_s;
}

// Sorts by the last ending in either case: "a.JPG" is "resim", while "a.tar.gz" and a name without
// a dot are "dokuman".
QString indirmeTuru(const QString &ad) {
  const QString k = ad.toLower();
  const qsizetype nokta = k.lastIndexOf(QLatin1Char('.'));
  const QString uzanti = nokta < 0 ? QString() : k.mid(nokta);
  static const QStringList resim{u".jpg"_s, u".jpeg"_s, u".png"_s, u".webp"_s, u".gif"_s, u".bmp"_s};
  static const QStringList video{u".mp4"_s, u".mkv"_s, u".webm"_s, u".mov"_s, u".avi"_s, u".m4v"_s};
  if (resim.contains(uzanti))
    return QStringLiteral("resim");
  if (video.contains(uzanti))
    return QStringLiteral("video");
  return QStringLiteral("dokuman");
}

// The scheme is checked here as well as by the service, and both have to agree.
bool sayfaAdresiKabul(const QString &adres) {
  const QUrl u(adres);
  const QString sema = u.scheme().toLower();
  return (sema == u"http" || sema == u"https") && BaglantiServisi::guvenliAdresMi(adres);
}

// Reports the largest inset seen, not the current one: 120, 300, 280 yields 120, 300, 300, so the
// result does not shrink while the keyboard moves. While the address field has focus the maximum
// still grows but the default result is returned.
KlavyeSonucu klavyeKurali(KlavyeDurumu &d, double inset, bool adresOdakta) {
  // NaN and negative insets count as none.
  if (!(inset > 0))
    inset = 0;
  if (inset > d.enBuyuk)
    d.enBuyuk = inset;
  if (inset > 1 && !adresOdakta)
    return {true, d.enBuyuk};
  return {};
}

// Builds a link record for an address without storing it. The uuid comes from the address hash, so
// the same address gives the same uuid each time.
Baglanti geciciBaglanti(const QString &adres, const QString &baslik, const QString &kaynak) {
  Baglanti b;
  b.id = -1;
  b.uuid = QStringLiteral("gecici_") + BaglantiServisi::adresKarmasi(adres);
  b.adres = adres;
  b.baslik = baslik;
  b.tur = BaglantiServisi::turBul(adres);
  // A plain page gets the kind "canli" here; other kinds stay as found.
  if (b.tur == u"sayfa")
    b.tur = QStringLiteral("canli");
  b.olusturma = QDateTime::currentDateTime();
  b.kaynak = kaynak;
  return b;
}

} // namespace kavilo::tarayici
