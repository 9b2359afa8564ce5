#pragma once

// The link service: the rules every part of the links area shares about addresses
// (kinds, the address gate, private hosts, credentials, display forms, badges, playlist
// file names, the internet check) and the storing side of links, link folders and
// playlists (adding, importing, refreshing, parsing M3U/M3U8, PLS and XSPF texts,
// downloading a playlist, the M3U export).
//
// All members are static. The address rules are pure and never fail. Writes go through
// the database's link operations, which tell the link change log. Outside text is
// bounded before any work: 2048 characters per address, 1024 per logo, 2,097,152
// characters or bytes of playlist text, 3000 entries. UI thread only.

#include "veritabani/kayitlar.h"

#include <QString>

#include <qcoro/qcorotask.h>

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
  // Writes listeMetni into "baglanti_liste/" of the private temporary folder (a link
  // planted at the name is replaced, never followed); returns the path. Throws
  // std::runtime_error when the file cannot be written.
  static QCoro::Task<QString> listeDosyasiYaz(QString ad, std::vector<Baglanti> baglantilar);
  // The owner-only (0700) sub-folder `alt` of this user's temporary folder
  // ($XDG_RUNTIME_DIR/kavilo, else "gecici" in the application-support folder),
  // created when missing; nothing when it cannot be made or is not this user's own.
  static std::optional<QString> ozelGeciciKlasor(const QString &alt);
};

} // namespace kavilo
