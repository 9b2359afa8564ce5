#pragma once

// The link service: the rules every part of the links area shares about addresses
// (kinds, the address gate, private hosts, credentials, display forms, badges, playlist
// file names, the internet check) and the storing side of links, link folders and
// playlists (adding, importing, refreshing, parsing M3U/M3U8, PLS and XSPF texts,
// downloading a playlist, the M3U export), and the in-app browser's storage: the open
// tabs and the history (two JSON files in the application-support folder, written
// atomically), the links' pictures ("baglanti_kucuk") and file downloads.
//
// All members are static. The address rules are pure and never fail. Writes go through
// the database's link operations, which tell the link change log. Outside text is
// bounded before any work: 2048 characters per address, 1024 per logo, 2,097,152
// characters or bytes of playlist text, 3000 entries. UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class Veritabani;

// One channel of a playlist, in the playlist's order; `logo` is "" when there is none.
struct ListeGirdisi {
  QString adres;
  QString baslik;
  QString logo;
  friend bool operator==(const ListeGirdisi &, const ListeGirdisi &) = default;
};

// A parsed playlist: its name when the text names one, and its entries.
struct ListeAyristirmasi {
  std::optional<QString> ad;
  std::vector<ListeGirdisi> girdiler;
};

struct BaglantiEkleSecenekleri {
  QString baslik;
  QString kaynak;
  std::optional<QString> tur;
  bool yinele = false;
};

// One browser tab as stored.
struct Sekme {
  QString adres;
  QString baslik;
  friend bool operator==(const Sekme &, const Sekme &) = default;
};

// The stored tabs and the index of the active one (0 when there are none).
struct Sekmeler {
  int aktif = 0;
  std::vector<Sekme> sekmeler;
  friend bool operator==(const Sekmeler &, const Sekmeler &) = default;
};

struct GecmisGirdisi {
  QString adres;
  QString baslik;
  QDateTime zaman;
};

// A finished download: the name the server gave (made safe) and the stored file.
struct IndirilenDosya {
  QString ad;
  QString dosya;
};

class BaglantiServisi {
public:
  static constexpr qsizetype kAdresSiniri = 2048;
  static constexpr qsizetype kLogoSiniri = 1024;
  static constexpr qsizetype kListeMetniSiniri = 2'097'152;
  static constexpr std::size_t kGirdiSiniri = 3000;

  // The limits of listeIndir; tests shorten them.
  struct IndirmeSinirlari {
    int istekMs = 15'000;     // until the request is on its way (the connection's 10 s inside)
    int basliklarMs = 15'000; // then until the response headers
    int aktarimMs = 20'000;   // the longest gap between two pieces of the body
    qint64 bayt = kListeMetniSiniri;
    int yonlendirme = 5;
  };
  static IndirmeSinirlari &indirmeSinirlari();

  static constexpr qint64 kIkonSiniri = 307'200;
  static constexpr qint64 kDosyaSiniri = 209'715'200;
  static constexpr std::size_t kGecmisSiniri = 300;
  static constexpr qsizetype kIndirmeAdiBayti = 200;

  // The time limits of ikonKaydet and dosyaIndir (until the request is sent, then until
  // the response headers, then the longest gap in the body) and the download's byte
  // limit; tests shorten them.
  struct DosyaSinirlari {
    int ikonIstekMs = 8'000;
    int ikonBasliklarMs = 8'000;
    int ikonAktarimMs = 8'000;
    int dosyaIstekMs = 20'000;
    int dosyaBasliklarMs = 30'000;
    int dosyaAktarimMs = 30'000;
    qint64 dosyaBayt = kDosyaSiniri;
  };
  static DosyaSinirlari &dosyaSinirlari();

  BaglantiServisi() = delete;

  // ---- Address rules ----
  // `canli`, `video`, `ses` or `sayfa`.
  static QString turBul(const QString &adres);
  // Whether the address may be stored, opened or fetched: 1 to 2048 characters, no
  // white space or control character, a host, and a scheme of http(s), rtsp(s),
  // rtmp(s), mms or mmsh. The text is not trimmed.
  static bool guvenliAdresMi(const QString &adres);
  // Whether the host is local or private: "localhost", *.local, *.internal, loopback,
  // link-local, 0.0.0.0/8, 10/8, 172.16/12, 192.168/16 and fc00::/7 (an IPv4-mapped
  // IPv6 address counts as its IPv4).
  static bool ozelAgMi(const QString &adres);
  static bool tvDesteklerMi(const QString &adres);
  // Host and path ("/" alone shows nothing); the text itself when it has no host.
  static QString gorunenAdres(const QString &adres);
  static QString gorunenBaslik(const Baglanti &baglanti);
  static bool kimlikBilgisiVarMi(const QString &adres);
  static QString kimliksiz(const QString &adres);
  // The address's key among temporary links: FNV-1a 64 of its UTF-8 bytes with the top
  // bit cleared, in decimal.
  static QString adresKarmasi(const QString &adres);
  // The first address in free text, without trailing ".,;)!?".
  static std::optional<QString> adresCikar(const QString &metin);
  static std::optional<QString> uzantiEtiketi(const Baglanti &baglanti);
  static bool listeDosyasiMi(const QString &yol);
  // True when the public host name (internetAdi) resolves within 3 s.
  static QCoro::Task<bool> internetVar();
  // The host internetVar resolves: KAVILO_INTERNET_ADI when set, else the build's.
  static QString internetAdi();

  // ---- Links, folders and playlists ----
  // Stores a top-level link (or returns the top-level one with the same address unless
  // `yinele`). An address failing the gate stores nothing and answers nothing.
  static QCoro::Task<std::optional<Baglanti>> ekle(Veritabani &db, QString adres, BaglantiEkleSecenekleri s = {});
  // A new empty link folder; a blank name becomes "KAVILO".
  static QCoro::Task<Baglanti> klasorOlustur(Veritabani &db, QString ad);
  // A new link folder holding the entries (one transaction), with the first entry logo.
  static QCoro::Task<Baglanti> listeOlustur(Veritabani &db, std::vector<ListeGirdisi> girdiler, QString ad,
                                            QString kaynak);
  // Replaces the channels of a downloaded playlist (one transaction); its logo becomes
  // the first entry logo when there is one. A link that is not a `liste` with a
  // `kaynak` is left alone.
  static QCoro::Task<void> listeyiGuncelle(Veritabani &db, Baglanti liste, std::vector<ListeGirdisi> girdiler);
  static ListeAyristirmasi listeAyristir(const QString &metin);
  // The playlist text at an http(s) address, or nothing (any failure, a status other
  // than 200, an HLS description).
  static QCoro::Task<std::optional<QString>> listeIndir(QString adres);
  // The M3U export: "#EXTM3U", "#PLAYLIST:<name>", then two lines per link that is not
  // a page and whose address passes the gate; credentials are left out.
  static QString listeMetni(const QString &ad, const std::vector<Baglanti> &baglantilar);
  // The export's file name: every character but ASCII letters, digits, "_", "-" and the
  // blank becomes "_"; an empty name gives "KAVILO_liste"; then ".m3u".
  static QString listeDosyaAdi(const QString &ad);
  // Writes listeMetni into "baglanti_liste/" of the private cache folder (a link
  // planted at the name is replaced, never followed); returns the path. Throws
  // std::runtime_error when the file cannot be written.
  static QCoro::Task<QString> listeDosyasiYaz(QString ad, std::vector<Baglanti> baglantilar);

  // ---- Browser tabs and history ----
  // Raised by 1 after every write of the tabs file.
  static Gozlenebilir<int> &sekmeDegisim();
  // The tabs file's content: elements without a text `a` are skipped, a `b` that is not
  // text reads as "", an `aktif` that is not an integer reads as 0 and is clamped into
  // the tabs; anything unreadable gives (0, none).
  static Sekmeler sekmeleriAyristir(const QByteArray &veri);
  static QCoro::Task<Sekmeler> sekmeleriOku();
  // Rewrites the tabs file atomically (a failed write is logged), then raises sekmeDegisim.
  static QCoro::Task<void> sekmeleriYaz(int aktif, std::vector<Sekme> sekmeler);
  // Closes tab i only while it still shows `adres`: a second click, or a file rewritten
  // meanwhile, closes nothing rather than a neighbour.
  static QCoro::Task<void> sekmeKapat(int i, QString adres);
  // The history file's entries in file order; elements without a text `a` or an
  // integer `t` are skipped, a missing `b` reads as "".
  static std::vector<GecmisGirdisi> gecmisiAyristir(const QByteArray &veri);
  static QCoro::Task<std::vector<GecmisGirdisi>> gecmisOku();
  // Records an http(s) visit at the top (an older one of the same address goes), at
  // most 300 entries.
  static QCoro::Task<void> gecmiseEkle(QString adres, QString baslik);
  static QCoro::Task<void> gecmisiTemizle();

  // ---- Link pictures ----
  // Whether a uuid may name a file: 1 to 64 of [0-9A-Za-z_-].
  static bool dosyaAdiOlurMu(const QString &uuid);
  // Stores the bytes as "<uuid>.jpg" in the picture folder; returns the path. Throws
  // std::runtime_error when the uuid names no file or the write fails.
  static QCoro::Task<QString> kucukResimKaydet(Baglanti baglanti, QByteArray veri);
  // Where the link's site icon is kept (the folder is created); nothing for a uuid that
  // names no file.
  static QCoro::Task<std::optional<QString>> ikonYolu(Baglanti baglanti);
  // Downloads the icon (http(s) through the gate, at most 307,200 bytes, status 200, not
  // empty) and stores it; true when stored.
  static QCoro::Task<bool> ikonKaydet(Baglanti baglanti, QString adres);
  // The site icon to show: the thumbnail itself when it is the icon, else the icon
  // beside the thumbnail when it exists.
  static std::optional<QString> ikonDosyasi(const Baglanti &baglanti);
  // The bytes of a logo image: an http(s) address through the gate, carrying no
  // credentials (an address with a user or password is refused), no cookies; status 200,
  // at most 2 MiB announced or received, not empty. Nothing on any failure. The bytes
  // are untrusted: decode them on a worker.
  static constexpr qint64 kLogoBaytSiniri = 2'097'152;
  static QCoro::Task<std::optional<QByteArray>> logoIndir(QString adres);

  // ---- Downloads ----
  // The name a download is stored under: the Content-Disposition file name when there
  // is one, else the address's last segment; path and reserved characters become "_",
  // control characters go, leading dots and hyphens go, at most 200 bytes of UTF-8
  // (the ending kept), "indirilen" when nothing is left, ".pdf" added for a PDF type.
  static QString indirmeAdi(const QString &adres, const QByteArray &icerikYerlesimi, const QString &mimeTuru);
  // The owner-only (0700) downloads folder in this user's cache folder, created when
  // missing; nothing when it cannot be made or is not this user's own.
  static std::optional<QString> indirmeKlasoru();
  // Deletes the downloads folder's files last changed more than `yasMs` before `simdi`
  // (files handed to sending or sharing are left there for the receiving side); on a
  // worker. The number deleted.
  static QCoro::Task<int> eskiIndirmeleriSil(QDateTime simdi, qint64 yasMs = 24LL * 3600 * 1000);
  using IlerlemeIslevi = std::function<void(qint64 alinan, std::optional<qint64> toplam)>;
  // Downloads an http(s) address through the gate into the downloads folder as
  // "<new uuid>_<name>"; at most 200 MiB, announced or received. Nothing on any failure
  // (a partial file is deleted).
  static QCoro::Task<std::optional<IndirilenDosya>> dosyaIndir(QString adres, IlerlemeIslevi ilerleme = {});
  // The same, given up at the next piece of the body once `*iptal` is true (the partial
  // file is deleted, nothing is answered).
  static QCoro::Task<std::optional<IndirilenDosya>> dosyaIndir(QString adres, IlerlemeIslevi ilerleme,
                                                               std::shared_ptr<const bool> iptal);
};

} // namespace kavilo
