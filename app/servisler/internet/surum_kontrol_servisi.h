#pragma once

// The update check: asks the account server (GET <hesapApiAdresi>/surum) whether a build
// newer than this one (417, "beta 417") exists for this platform (the answer's "linux"
// object; "windows" is another platform's), and downloads it with progress into the
// Downloads folder, checking its SHA-256 while it streams. Nothing downloaded is ever run:
// the file is handed to the user, who installs it with the system's software installer.
//
// The digest proves that the file is the one the server named, not that the server is
// honest; a signing key would, and there is none. So an offer is made only with a digest
// (64 hexadecimal characters) and a link that is https (plain http only to this machine),
// and the download follows redirects only to addresses as safe.
//
// The download writes a hidden temporary of its own (O_EXCL, 0600) beside the target,
// gives up after 60 s without bytes, over 2 GiB, or on a status other than 200 (the
// temporary goes), and places a verified file under the link's own file name without
// replacing anything (" (n)"), readable by all, with no execute bit. UI thread.

#include <QByteArray>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

// An offer of a newer build, with the digest that came with it.
struct GuncellemeTeklifi {
  QString ad;
  QString indirmeLinki;
  int kod = 0;
  bool zorunlu = false;
  QString sha256; // lower case
};

class SurumKontrolServisi {
public:
  SurumKontrolServisi() = delete;

  static constexpr int kKod = 417;
  static QString surumEtiketi() { return QStringLiteral("beta 417"); }
  static constexpr qint64 kCevapSiniri = 64 * 1024;
  static constexpr qint64 kBoyutSiniri = 2LL * 1024 * 1024 * 1024;
  static constexpr int kBaglantiSuresiMs = 8000;
  static constexpr int kDurgunlukMs = 60'000;
  // How much of a download may wait in memory for the loop.
  static constexpr qint64 kOkumaTamponu = 1024 * 1024;

  // The text under "indirmeLinki", or "" when it is missing or not a text.
  static QString linkSec(const QJsonObject &mesaj) { return mesaj.value(QStringLiteral("indirmeLinki")).toString(); }

  // The reading of an answer of /surum: an offer or nothing; `hata` gets the reason worth a
  // log line (nothing for an answer that simply has no newer build for this platform).
  static std::optional<GuncellemeTeklifi> cevabiCoz(const QByteArray &govde, QString *hata = nullptr);
  // A link the program downloads an update from: https with a host, or http to this machine.
  static bool linkIzinli(const QUrl &adres);
  // A redirect from `eski` to `yeni`: an allowed link, never from https to http.
  static bool yonlendirmeIzinli(const QUrl &eski, const QUrl &yeni);
  // The file name a link gives: its last path segment without folders, hidden dots or the
  // characters no file name holds here; "kavilo-guncelleme" when nothing is left.
  static QString dosyaAdi(const QUrl &adres);
  // Where a download goes: the Downloads folder when there is one, else application support.
  static QString indirmeKlasoru();

  // The check, against the account server's address `taban` with the TLS settings of the
  // signalling client. Nothing on any failure (one line "SurumKontrol: …").
  static QCoro::Task<std::optional<GuncellemeTeklifi>> yeniSurumVarMi(QString taban, QSslConfiguration tls);
  // The signalling client's address and TLS settings (none: nothing, logged once).
  static QCoro::Task<std::optional<GuncellemeTeklifi>> yeniSurumVarMi();

  enum class Sonuc { tamam, indirilemedi, dogrulanamadi };
  struct Indirilen {
    Sonuc sonuc = Sonuc::indirilemedi;
    QString yol; // the file, when tamam
  };
  // (received bytes, announced total or -1)
  using Ilerleme = std::function<void(qint64, qint64)>;
  // Downloads the offer's file into `klasor` (empty: indirmeKlasoru()).
  static QCoro::Task<Indirilen> apkIndir(GuncellemeTeklifi teklif, Ilerleme ilerleme, QSslConfiguration tls,
                                         QString klasor = {});
  static QCoro::Task<Indirilen> apkIndir(GuncellemeTeklifi teklif, Ilerleme ilerleme);
};

} // namespace kavilo
