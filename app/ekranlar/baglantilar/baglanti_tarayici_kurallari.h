#pragma once

// The in-app browser's rules, pure so that they are cheap to test: the stream pattern,
// which page reports and request addresses become stream candidates, the advertising
// hosts, the request-header cache and the headers a found stream is fetched with, the
// reading of an HLS master playlist, address fixing, the progress line, hiding the bars
// while the page scrolls, the tab list, the target of a long press, the kind of a
// download and the temporary link of a stream. The browser's screen (a module of its
// own, loaded on first open) applies them.

#include "servisler/tv_menusu_kaynagi.h"
#include "veritabani/kayitlar.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>
#include <string_view>
#include <vector>

namespace kavilo {

namespace tarayici {

using Basliklar = QList<QPair<QString, QString>>;

inline constexpr int kAkisSiniri = 30;
inline constexpr qsizetype kRaporSiniri = 2048;
inline constexpr qsizetype kListeGovdeSiniri = 2'097'152;
inline constexpr int kOnbellekSiniri = 120;

// "\.(m3u8|mpd|mp4|webm|mkv|mp3|aac|m4a|ogg|opus|flac)(\?|#|$)", case ignored.
const QRegularExpression &akisDeseni();
// Whether the address matches the stream pattern: the same answer as the expression,
// found by a scan without allocating (the expression only for non-ASCII text).
bool akisDesenineUyar(QStringView adres);

// The address a candidate is listed under, or nothing: trimmed; empty, blob:, data:,
// javascript: and anything but http(s) dropped, as is an address longer than 2048
// characters; unless `kesin`, it must match the stream pattern; one already found or
// hidden, or a 31st, is dropped.
std::optional<QString> akisAdayi(const QString &adres, bool kesin, const QStringList &bulunan,
                                 const QSet<QString> &gizli);

// Whether the host of the address is an advertising domain or lies below one (the host
// in its ACE form, one trailing dot dropped).
bool reklamMi(const QUrl &adres);
// The same, given `adres.host()` already read (the interceptor reads it once).
bool reklamMi(const QUrl &adres, const QString &host);
bool reklamMi(const QString &adres);
// The advertising domains (41).
const QStringList &reklamAlanlari();
// The last labels of the advertising domains, each once.
inline constexpr std::u16string_view kReklamSonEtiketleri[] = {u"com", u"net"};
// False when the host's last label (one trailing dot left out) is ASCII and, in lower
// case, none of those: then neither the host nor its ACE form is an advert. The
// interceptor's answer for most requests, compared in place. Inline: the interceptor's
// call, which the engine waits for, stays in its own code.
inline bool reklamSonEtiketiOlabilir(QStringView host) {
  qsizetype son = host.size();
  if (son > 0 && host[son - 1] == u'.')
    --son;
  qsizetype bas = son;
  while (bas > 0 && host[bas - 1] != u'.')
    --bas;
  for (qsizetype i = bas; i < son; ++i)
    if (host[i].unicode() >= 0x80)
      return true;
  for (const std::u16string_view e : kReklamSonEtiketleri) {
    if (qsizetype(e.size()) != son - bas)
      continue;
    qsizetype i = 0;
    while (i < son - bas) {
      char16_t c = host[bas + i].unicode();
      if (c >= u'A' && c <= u'Z')
        c = char16_t(c + (u'a' - u'A'));
      if (c != e[std::size_t(i)])
        break;
      ++i;
    }
    if (i == son - bas)
      return true;
  }
  return false;
}

// The request headers the engine sends by its default referrer policy, as far as the
// interceptor can know them: none without an initiator; "Referer" = the first-party page
// without fragment when the initiator is its origin, else the initiator and "/";
// "Origin" = the initiator.
Basliklar tahminiBasliklar(const QUrl &ilkTaraf, const QUrl &baslatan);
// The same, remembering the last pair: a page's requests mostly share it.
class BaslikTahmini {
public:
  const Basliklar &operator()(const QUrl &ilkTaraf, const QUrl &baslatan);

private:
  QUrl ilkTaraf_, baslatan_;
  Basliklar basliklar_;
  bool dolu_ = false;
};

// The request-header cache: keys (a host or a whole stream address) in the order first
// stored, at most 120 (the oldest goes); a capture is stored only when it carries a
// Referer or an Origin, without the hop and validator headers. Names compare as their
// lower case.
class BaslikOnbellegi {
public:
  void sakla(const QString &anahtar, const Basliklar &basliklar);
  // The same as sakla(anahtar, tahminiBasliklar(ilkTaraf, baslatan)), for every request
  // of a page: the pair is kept and the headers are worked out when first read.
  void saklaTahmin(const QString &anahtar, const QUrl &ilkTaraf, const QUrl &baslatan);
  const Basliklar *bul(const QString &anahtar) const;
  int boyut() const { return int(anahtarlar_.size()); }
  const QStringList &anahtarlar() const { return anahtarlar_; }

private:
  struct Deger {
    Basliklar basliklar;
    QUrl ilkTaraf, baslatan; // while `tembel`: the pair the headers are guessed from
    bool tembel = false;
  };
  void koy(const QString &anahtar, Deger deger);
  QStringList anahtarlar_;
  mutable QHash<QString, Deger> degerler_;
};

// The headers a found stream is fetched with: the cache's entry for the address, else
// for its host; then, where missing and the page is http(s) with a host, "Referer" (the
// page without user information or fragment) and "Origin" (scheme://host[:port]);
// "User-Agent" when given; "Cookie" when there are cookies. A header whose name or value
// holds CR, LF or NUL is dropped.
Basliklar akisBasliklari(const BaslikOnbellegi &onbellek, const QString &akis, const QString &sayfa,
                         const QString &kullaniciAjani, const QString &cerezler);
// Only the names, lower-cased, for checks.
bool baslikVar(const Basliklar &b, QStringView ad);

// What a master playlist says and the addresses of its variant and rendition playlists
// (resolved against the master's address, the master itself left out). Nothing for a
// body over 2,097,152 bytes, one that is not valid UTF-8, or one that is not a master.
struct MasterSonucu {
  AkisBilgi bilgi;
  QStringList altAdresler;
};
std::optional<MasterSonucu> masterAyristir(const QByteArray &govde, const QUrl &master);
// Whether a found address is worth inspecting as a master playlist.
bool incelenirMi(const QString &adres);
// False when the address's whole text (`toString(QUrl::FullyEncoded)`) can neither match
// the stream pattern nor be worth inspecting, told from its parts without building it.
bool akisOlabilir(const QUrl &adres);
bool akisOlabilir(const QUrl &adres, const QString &host); // host: `adres.host()`

// What the user typed, as an address (search pages on `aramaMotoru`, e.g.
// "https://www.example.com", at "/search?q=").
QString duzelt(const QString &metin, const QString &aramaMotoru);

// "5:09", "1:05:09".
QString sureYazi(qint64 ms);

// The progress line's new value for a report of 0 to 100, or nothing when it does not
// change (steps under a tenth are skipped; both ends always show).
std::optional<double> ilerlemeDegeri(double gosterilen, int yuzde);

// Hiding the bars while the page scrolls.
struct KaydirmaDurumu {
  int sonKonum = 0;
  double birikim = 0;
  qint64 sonDegisimMs = -1'000'000;
  bool gizli = false; // hidden by scrolling
};
// Feeds one vertical position at `simdiMs`; true when `gizli` changed.
bool kaydirildi(KaydirmaDurumu &d, int y, bool kullaniciGizledi, qint64 simdiMs);

// An on-screen keyboard over the page: the largest bottom inset seen while the screen is
// open is kept; the page has the keyboard when the inset is above 1 and the address field
// does not have the focus, and then the bottom area is left out and the page keeps a
// bottom margin of the largest inset. Otherwise the margin is 0.
struct KlavyeDurumu {
  double enBuyuk = 0; // the largest inset seen
};
struct KlavyeSonucu {
  bool sayfadaKlavye = false; // the bottom area is left out
  double altBosluk = 0;       // the page area's bottom margin
  friend bool operator==(const KlavyeSonucu &, const KlavyeSonucu &) = default;
};
// Feeds the inset read at this build.
KlavyeSonucu klavyeKurali(KlavyeDurumu &d, double inset, bool adresOdakta);

// The tab list and the active tab.
struct SekmeDurumu {
  struct Girdi {
    QString adres;
    QString baslik;
    friend bool operator==(const Girdi &, const Girdi &) = default;
  };
  std::vector<Girdi> sekmeler;
  int aktif = 0;
};
// The stored tabs with the start address (already fixed) made active; one default tab
// when nothing is left.
SekmeDurumu sekmeleriKur(std::vector<SekmeDurumu::Girdi> kayitli, int aktif, const std::optional<QString> &baslangic,
                         const QString &varsayilan);
void yeniSekme(SekmeDurumu &d, const QString &adres);
// False when `i` is the active tab or outside the list.
bool sekmeSec(SekmeDurumu &d, int i);
// Whether the page must change; nothing changes for an `i` outside the list.
bool sekmeKapat(SekmeDurumu &d, int i, const QString &varsayilan);

// The target of a long press: the engine's link and image address, then what the walk
// from the pressed element found (a JSON object with "img", "media", "link"); each
// trimmed and only http(s); a link equal to the image goes.
struct UzunBasHedefi {
  std::optional<QString> baglanti;
  std::optional<QString> medya;
  std::optional<QString> resim;
  bool bosMu() const { return !baglanti && !medya && !resim; }
};
UzunBasHedefi uzunBasHedefi(const QString &baglanti, const QString &resim, const QString &yuruyus);

// The rows of the long-press menu, section by section (image, media, link), each the
// text key and the choice it closes with; the send rows only while a send screen exists,
// the link's download row only for a file address.
struct MenuSatiri {
  QString anahtar;
  QString secim;
  friend bool operator==(const MenuSatiri &, const MenuSatiri &) = default;
};
struct MenuBolumu {
  QString baslikAnahtari;
  QString adres;
  std::vector<MenuSatiri> satirlar;
};
std::vector<MenuBolumu> uzunBasBolumleri(const UzunBasHedefi &h, bool gonderimVar, bool dosyaBaglantisi);

// The rows of the share-page sheet: sending to a device ("kavilo", only while a send
// screen exists) and handing the address on ("dis"); none unless the page is http(s).
std::vector<MenuSatiri> paylasimSatirlari(const QString &adres, bool gonderimVar);

// The site icon of a saved page: the widest of the page's icons (a JSON array of
// {"href", "sizes"}; a width the sizes do not give counts 0, the first of equal widths
// wins; only http(s)), else "/favicon.ico" at the address's scheme, host and port, else
// nothing.
std::optional<QString> ikonAdresi(const QString &ikonlar, const QString &adres);

// "resim", "video" or "dokuman" by the lower-cased ending of a downloaded name.
QString indirmeTuru(const QString &ad);

// An address a page hands to tabs, downloads or the menu: http(s) through the gate.
bool sayfaAdresiKabul(const QString &adres);

// The temporary link of a stream found on a page: id -1, uuid "gecici_" and the address's
// hash, the kind by the address with "sayfa" as "canli".
Baglanti geciciBaglanti(const QString &adres, const QString &baslik, const QString &kaynak);

} // namespace tarayici

} // namespace kavilo
