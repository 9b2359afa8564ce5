#pragma once

// The messages of the LAN sync port (TCP 34803): one builder per kind, which writes the
// compact JSON bytes with "tip" first and the other keys in their fixed order, and strict
// readers of the fields the two sides act on.
//
// Builders give the bytes without the line feed (tcpJsonGonder adds it). Readers take the
// object that TcpCerceveOkuyucu::oku returned and throw MesajTurHatasi for a field of the
// wrong JSON type; the server and the client end the connection on it. Numbers are read
// as integers cut towards zero ("sinceMs" 1.9 is 1). Any thread.

#include "cekirdek/json_metni.h"
#include "cekirdek/lan_tel_sifreleme.h"
#include "indeks/medya_bilgisi.h"
#include "servisler/lan/mesaj_tur_hatasi.h"
#include "veritabani/kodlar.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kavilo {

namespace lan_senkron {

inline constexpr quint16 kPort = 34803;
inline constexpr auto kReddedildiMesaji = "Geçersiz güven tokenı";

// Kinds on the wire.
namespace tip {
inline constexpr auto syncAuth = "sync_auth";
inline constexpr auto syncApproved = "sync_approved";
inline constexpr auto syncRejected = "sync_rejected";
inline constexpr auto ozetIstek = "ozet_istek";
inline constexpr auto ozetData = "ozet_data";
inline constexpr auto indexRequest = "index_request";
inline constexpr auto indexData = "index_data";
inline constexpr auto yedekListeIstek = "yedek_liste_istek";
inline constexpr auto yedekListe = "yedek_liste";
inline constexpr auto esitlenenIstek = "esitlenen_istek";
inline constexpr auto esitlenenYanit = "esitlenen_yanit";
inline constexpr auto ogeVarMi = "oge_var_mi";
inline constexpr auto ogeVarYanit = "oge_var_yanit";
inline constexpr auto thumbnailRequest = "thumbnail_request";
inline constexpr auto thumbnailData = "thumbnail_data";
inline constexpr auto thumbnailBatchRequest = "thumbnail_batch_request";
inline constexpr auto thumbnailBatchData = "thumbnail_batch_data";
inline constexpr auto fileRequest = "file_request";
inline constexpr auto fileData = "file_data";
inline constexpr auto klasorYonBildir = "klasor_yon_bildir";
inline constexpr auto kayitliSayisiIstek = "kayitli_sayisi_istek";
inline constexpr auto kayitliSayisiData = "kayitli_sayisi_data";
inline constexpr auto klasorListesiIstek = "klasor_listesi_istek";
inline constexpr auto klasorListesiData = "klasor_listesi_data";
inline constexpr auto baglantiListeIstek = "baglanti_liste_istek";
inline constexpr auto baglantiListeData = "baglanti_liste_data";
inline constexpr auto karsiKlasorYonAyarla = "karsi_klasor_yon_ayarla";
inline constexpr auto senkronTetikle = "senkron_tetikle";
inline constexpr auto ogeSil = "oge_sil";
inline constexpr auto syncDone = "sync_done";
} // namespace tip

// ---- value forms

// ---- line limits of the requests a peer sends after "sync_auth"

// Any line of a kind not named below.
inline constexpr qint64 kIstekSatiriSiniri = 64 * 1024;
// "index_request" (a few kind words and a number), "thumbnail_request", "file_request",
// "oge_sil" and the requests without fields.
inline constexpr qint64 kKisaIstekSiniri = 4 * 1024;
// The largest line a request of the kind `tip` may be: `uzunListe` for "oge_var_mi" and
// "thumbnail_batch_request", which carry lists of keys (35 bytes a key), the limits above
// for the others.
qint64 istekSatiriSiniri(QStringView tip, qint64 uzunListe);
// The kind a line names when it opens with {"tip":"...", as every sender writes it
// ("tip" first, compact); none otherwise.
std::optional<QByteArrayView> satirBasindakiTip(QByteArrayView bas);

// A capture date as the wire writes it: local time, no zone, three fraction digits.
QString tarihYaz(const QDateTime &tarih);
// A date with 0 to 9 fraction digits and an optional zone ("Z" or ±hh:mm); none for any
// other form. Without a zone the time is local.
std::optional<QDateTime> tarihOku(const QString &metin);

// An item key: 32 lowercase hexadecimal characters (veritabani/kodlar.h).
using ::kavilo::ogeAnahtariMi;

using kavilo::jsonMetniEkle; // a text as a JSON string (cekirdek/json_metni.h)

// ---- builders

// One live entry of "index_data".
struct IndeksGirdisi {
  QString uuid;
  QString tur;
  qint64 boyut = 0;
  std::optional<QDateTime> tarih; // none: not sent by the peer or not parsed
  QString dosyaAdi;
  QString klasorYolu;
  QString goreliYol;
  QString thumbnailYolu;
  std::optional<QString> albumAdi;
  std::optional<QString> paylasilanAlbum;
  qint64 sure = 0;
  MedyaBilgiDegerleri medya;
  QString imza;
  // The members the entry left out (absent or null), as bits of IndeksGirdisi::Alan: a
  // merge keeps the stored value of those.
  unsigned eksik = 0;

  enum Alan : unsigned {
    eksikTur = 1u << 0,
    eksikBoyut = 1u << 1,
    eksikDosyaAdi = 1u << 2,
    eksikKlasorYolu = 1u << 3,
    eksikGoreliYol = 1u << 4,
  };
  bool eksikMi(Alan a) const { return (eksik & a) != 0; }

  bool operator==(const IndeksGirdisi &) const = default;
};

// A day label of "index_data".
struct GunEtiketiGirdisi {
  QString klasor;
  QString gun;
  QString etiket;
  qint64 guncellemeMs = 0;

  bool operator==(const GunEtiketiGirdisi &) const = default;
};

// One copy of "esitlenen_yanit".
struct EsitlenenGirdisi {
  QString uuid;
  QString kaynakUuid;
  QString tur;
  qint64 boyut = 0;
  QDateTime tarih;
  QString dosyaAdi;
};

// A folder of "klasor_listesi_data".
struct KlasorAyarGirdisi {
  QString ad;
  QString yon = QStringLiteral("hicbiri");
  bool otomatikYedek = false;
  bool sadeceWifi = true;
  QString izinTuru = QStringLiteral("yok");
};

// A count and size pair of "ozet_data".
struct AdetBoyut {
  qint64 adet = 0;
  qint64 boyut = 0;
};
using OzetTablosu = QList<std::pair<QString, AdetBoyut>>;

// What every chunk of a delivered file repeats.
struct DosyaBasligi {
  QString uuid;
  QString dosyaAdi;
  QString klasorYolu;
  QString goreliYol;
  QString tur;
  qint64 boyut = 0;
  QDateTime tarih;
  std::optional<QString> albumAdi;
};

QByteArray syncAuth(const QString &guvenToken);
QByteArray syncApproved();
QByteArray syncRejected();
QByteArray ozetIstek();
QByteArray ozetData(const OzetTablosu &kategoriler, const OzetTablosu &klasorler);
// `kategoriler` none: the key is left out; `sinceMs` none: left out.
QByteArray indexRequest(std::optional<qint64> sinceMs, const std::optional<QStringList> &kategoriler = std::nullopt);
QByteArray canliGirdi(const IndeksGirdisi &g);
QByteArray silinmisGirdi(const QString &uuid);
// The same entries written at the end of `o`, for a writer that builds a whole list.
void canliGirdiEkle(QByteArray &o, const IndeksGirdisi &g);
void silinmisGirdiEkle(QByteArray &o, const QString &uuid);
// A live entry as a stored local row gives it, for the server's index answer written
// while the rows are read: texts as their stored UTF-8 bytes, the date as its stored
// seconds, the album names when the row has them.
struct HamIndeksGirdisi {
  QByteArrayView uuid, tur, dosyaAdi, klasorYolu, goreliYol, thumbnailYolu, imza;
  qint64 boyut = 0, tarihSaniye = 0, sure = 0;
  const QString *albumAdi = nullptr;        // none: null
  const QString *paylasilanAlbum = nullptr; // none: left out
  MedyaBilgiDegerleri medya;
};
// The bytes the forms above write for the entry the row reads as (its texts decoded,
// its date the local time of its seconds).
void canliGirdiEkle(QByteArray &o, const HamIndeksGirdisi &g);
void silinmisGirdiEkle(QByteArray &o, QByteArrayView uuid);
QByteArray gunEtiketiGirdi(const GunEtiketiGirdisi &e);
// `ogeler` and `gunEtiketleri` are entries made by the builders above.
QByteArray indexData(const QList<QByteArray> &ogeler, const QList<QByteArray> &gunEtiketleri, bool tam, qint64 damga,
                     const QString &cihazAdi);
// The same from the entries already joined by commas (without the brackets).
QByteArray indexDataBirlesik(const QByteArray &ogeler, const QList<QByteArray> &gunEtiketleri, bool tam, qint64 damga,
                             const QString &cihazAdi);
// The answer to a token whose device is not found: no entries, the whole index.
QByteArray indexDataBilinmeyenCihaz();
QByteArray yedekListeIstek();
QByteArray yedekListe(const QStringList &uuidler);
QByteArray esitlenenIstek();
QByteArray esitlenenYanit(const QList<EsitlenenGirdisi> &ogeler);
// The item objects of a synced-item list ({uuid, kaynak_uuid, tur, boyut, tarih,
// dosya_adi}), as both roads' answers carry them.
QList<QByteArray> esitlenenGirdileri(const QList<EsitlenenGirdisi> &ogeler);
QByteArray ogeVarMi(const QStringList &uuidler);
// The same from the keys' UTF-8 bytes (the same bytes as for their decoded texts).
QByteArray ogeVarMi(const std::vector<QByteArrayView> &uuidler);
QByteArray ogeVarYanit(const QStringList &yok);
QByteArray thumbnailRequest(const QString &uuid);
QByteArray thumbnailData(const QString &uuid, const QByteArray &bayt);
QByteArray thumbnailBatchRequest(const QStringList &uuidler);
QByteArray thumbnailBatchData(const QByteArray &zip);
// `yedek` false: the key is left out.
QByteArray fileRequest(const QString &uuid, bool yedek = false);
// One chunk of a delivered file: `parca` is its enciphered bytes.
QByteArray fileData(const DosyaBasligi &baslik, const QByteArray &parca, qint64 sira, qint64 toplam);
// The one line of a refused or missing file.
QByteArray fileDataReddi(const QString &uuid);
// The lines of a file delivered from its whole enciphered payload.
QList<QByteArray> fileDataSatirlari(const DosyaBasligi &baslik, const QByteArray &sifreliYuk);

// The same lines made one at a time while the file is read, so that no more than one
// chunk of it is held: the bytes equal fileDataSatirlari's for the same nonce.
class DosyaYanitiAkisi {
public:
  // `dosyaBoyutu` is the length that will be read (the header's "boyut" is the recorded
  // size). Throws as ParcaliSifreleyici.
  DosyaYanitiAkisi(DosyaBasligi baslik, const QString &guvenToken, qint64 dosyaBoyutu, const QByteArray &nonce = {});

  qint64 toplamSatir() const { return sifreleyici_.toplamParca(); }
  bool bittiMi() const { return sifreleyici_.bittiMi(); }
  // The next line (without its line feed). Throws std::runtime_error when the file ends
  // early or cannot be read.
  QByteArray sonrakiSatir(QIODevice &dosya);

private:
  DosyaBasligi baslik_;
  ParcaliSifreleyici sifreleyici_;
};
QByteArray klasorYonBildir(const QString &klasorAdi, const QString &yon, std::optional<bool> otoKabul);
QByteArray kayitliSayisiIstek();
QByteArray kayitliSayisiData(qint64 adet);
QByteArray klasorListesiIstek();
QByteArray klasorListesiData(const QList<KlasorAyarGirdisi> &klasorler);
// The folder objects of a folder list ({ad, yon, otomatik_yedek, sadece_wifi, izin_turu}),
// as both roads' answers carry them.
QList<QByteArray> klasorGirdileri(const QList<KlasorAyarGirdisi> &klasorler);
QByteArray baglantiListeIstek(bool bildir = false);
// The link list: "tip" first, then the members of the export as link sync wrote them
// ("ogeler", "silinen"); the refusal carries "red": true alone.
QByteArray baglantiListeData(QByteArrayView uyeler);
QByteArray baglantiListeRed();
QByteArray karsiKlasorYonAyarla(const QString &klasorAdi, const std::optional<QString> &yon,
                                std::optional<bool> otomatikYedek, std::optional<bool> sadeceWifi);
// `otoKabulKlasorler` empty: the key is left out.
QByteArray senkronTetikle(const QStringList &otoKabulKlasorler);
QByteArray ogeSil(const QString &uuid);
QByteArray syncDone();

// ---- readers

// The kind of a message; none when "tip" is absent (an unknown kind). Throws when "tip"
// is not a string.
std::optional<QString> mesajTipi(const QJsonObject &m);

// "sync_auth": the token ("" when absent).
QString syncAuthOku(const QJsonObject &m);

struct IndeksIstegi {
  // Kinds to describe; empty: all.
  QStringList kategoriler;
  // None: the whole index (absent, null, 0 or below).
  std::optional<qint64> sinceMs;
};
IndeksIstegi indexRequestOku(const QJsonObject &m);

// "uuidler" of "oge_var_mi" and "thumbnail_batch_request" (absent: empty), every
// element taken as text; an element that is not a string is dropped.
QStringList uuidlerOku(const QJsonObject &m);
// The keys of an "oge_var_mi" line in the form this program writes them (no spaces, no
// other member, every key printable ASCII without a quote or a backslash), read without
// a JSON document: what jsonSatiriCoz followed by uuidlerOku gives for it. None for any
// other line, which is then read the general way.
std::optional<QStringList> ogeVarMiSatiriOku(QByteArrayView satir);
// "uuid" of "thumbnail_request", "file_request" and "oge_sil" ("" when absent).
QString uuidOku(const QJsonObject &m);
// "yedek" of "file_request", "bildir" of "baglanti_liste_istek": only JSON true is true.
bool dogruMu(const QJsonObject &m, QLatin1StringView anahtar);

struct KlasorYonBildirimi {
  QString klasorAdi;
  QString yon;
  std::optional<bool> otoKabul; // a value that is not a boolean counts as absent
};
KlasorYonBildirimi klasorYonBildirOku(const QJsonObject &m);

struct KarsiKlasorYonu {
  QString klasorAdi;
  std::optional<QString> yon;
  std::optional<bool> otomatikYedek;
  std::optional<bool> sadeceWifi;
};
KarsiKlasorYonu karsiKlasorYonAyarlaOku(const QJsonObject &m);

struct SenkronTetigi {
  QString klasorAdi;
  QStringList otoKabulKlasorler;
};
SenkronTetigi senkronTetikleOku(const QJsonObject &m);

struct IndeksYaniti {
  // "tam" as read (absent, null or true: true); `tamVar` says whether the answer said it
  // at all: without it an answer is whole only when the whole index was asked for.
  bool tam = true;
  bool tamVar = false;
  qint64 damga = 0;
  QString cihazAdi;
  QList<IndeksGirdisi> canlilar;
  QStringList silinenler;
  QList<GunEtiketiGirdisi> gunEtiketleri;
  // Entries left out because their "uuid" was empty or absent.
  int atlanan = 0;
  // The peer is scanning and asks to be asked later (the internet road's answer only).
  bool tekrarDene = false;
};
// Throws MesajTurHatasi for an "ogeler" element that is not an object or any field of
// the wrong type: the whole answer is then unusable.
IndeksYaniti indexDataOku(const QJsonObject &m);

// What the receiver takes from one "file_data" line.
struct DosyaParcasi {
  QByteArray bayt;   // the chunk's enciphered bytes; empty: none (a refusal ends the run)
  qint64 toplam = 1; // "toplam_chunk", 1 when absent
  QString dosyaAdi;  // "" when absent (the caller names the file after its key)
  std::optional<qint64> boyut;
};
// Throws MesajTurHatasi for a field of the wrong type or "bytes" that is not base64.
DosyaParcasi fileDataOku(const QJsonObject &m);

} // namespace lan_senkron

} // namespace kavilo
