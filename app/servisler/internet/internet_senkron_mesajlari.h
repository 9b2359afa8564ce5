#pragma once

// The index and listing messages of the internet sync's data channels: the requests a
// paired device sends on a channel of its session to this device (the serving side's
// table), the answers this device writes, and what the pulling side reads of them.
//
// Writers give compact JSON in the messages' fixed member order, "tip" first, the
// request's `istekId` last when it had one (JsonYazici; media keys from
// MedyaBilgiJson). Readers take a JSON object already read strictly (jsonSatiriCoz:
// strict UTF-8, whole numbers kept as 64-bit integers) and throw MesajTurHatasi for a
// member of the wrong type; the caller then sends no answer (serving) or fails the
// operation (pulling). The index answer itself is read in one pass from its bytes
// (indeks_yaniti_cozucu.h, the internet dialect). Any thread.

#include "cekirdek/sirali_json.h"
#include "servisler/lan/mesaj_tur_hatasi.h"
#include "servisler/senkron/senkron_sunucu_cekirdegi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/kayitlar.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kavilo::internet_mesaj {

// ---- requests, as the serving side's table reads them

struct Istek {
  enum class Tur {
    bilinmeyen,
    indeks,        // index_istek
    yedekListe,    // yedek_liste_istek
    esitlenen,     // esitlenen_istek
    ogeVarMi,      // oge_var_mi
    thumb,         // thumb_istek
    thumbToplu,    // thumb_toplu_istek
    orta,          // orta_istek
    dosya,         // dosya_istek
    videoBilgi,    // video_bilgi_istek
    parca,         // parca_istek
    parcaAck,      // parca_ack
    videoProxy,    // video_proxy_istek
    dosyaEofAck,   // dosya_eof_ack
    medyaIptal,    // medya_istek_iptal
    klasorListesi, // klasor_listesi_istek
    baglantiListe, // baglanti_liste_istek
    karsiKlasorYon // karsi_klasor_yon_ayarla
  };
  Tur tur = Tur::bilinmeyen;
  QString tip;
  std::optional<QString> istekId;          // a text istekId only
  qint64 sinceMs = 0;                      // index_istek: absent or null 0; a fraction cut towards zero
  QStringList uuidler;                     // oge_var_mi, thumb_toplu_istek: every element a text
  QString uuid;                            // thumb_istek, orta_istek, dosya_istek, video_*: "" when absent
  bool bayrak = false;                     // dosya_istek "yedek", video_bilgi_istek "hd", baglanti_liste_istek "bildir"
  qint64 alinan = 0;                       // parca_ack
  SenkronSunucuCekirdegi::KarsiAyar karsi; // karsi_klasor_yon_ayarla ("klasorAdi", "yon", ...)
};

// The kind of a request by its `tip` (none without a text `tip`, bilinmeyen for any
// other word); its members read by the table's rules. Throws MesajTurHatasi.
Istek istekOku(const QJsonObject &m);

// ---- answers this device writes

// One entry of index_yanit: {uuid, tur, boyut, tarihMs, dosyaAdi, klasorYolu, goreliYol,
// sure (above 0), media keys, imza (not empty), paylasilan_album (when given),
// silindi false}, its texts as stored.
void canliGirdiEkle(QByteArray &o, const CihazSorgulari::YerelIndeksSatiri &s, const QString *paylasilanAlbum);
// {uuid, silindi true}.
void silinmisGirdiEkle(QByteArray &o, QByteArrayView uuid);
// The two above as the serving core's entry form of this road.
SenkronSunucuCekirdegi::GirdiYazici indeksGirdiYazici();
// {klasor, gun, etiket, guncellemeMs}: `klasor` the last component of the label's folder.
QByteArray gunEtiketi(const GunEtiketi &e);
// {tip "index_yanit", ogeler, gun_etiketleri, tam, damga, cihazAdi, istekId}.
QByteArray indeksYaniti(const QByteArray &ogeler, const QList<QByteArray> &gunEtiketleri, bool tam, qint64 damga,
                        const QString &cihazAdi, const std::optional<QString> &istekId);
// The scanning answer: {tip "index_yanit", ogeler [], tam false, tekrarDene true, istekId}.
QByteArray indeksTekrarDene(const std::optional<QString> &istekId);
QByteArray yedekListeYaniti(const QStringList &uuidler, const std::optional<QString> &istekId);
// Synced-item objects: {uuid, kaynak_uuid, tur, boyut, tarih (local ISO with
// milliseconds, no zone), dosya_adi}.
QByteArray esitlenenYaniti(const std::vector<Oge> &ogeler, const std::optional<QString> &istekId);
QByteArray ogeVarYaniti(const QStringList &yok, const std::optional<QString> &istekId);
// Folder objects: {ad, yon, otomatik_yedek, sadece_wifi, izin_turu}.
QByteArray klasorListesiYaniti(const std::vector<SunulanKlasor> &klasorler, const std::optional<QString> &istekId);
// {tip "baglanti_liste_yanit", red true, istekId}.
QByteArray baglantiListeRed(const std::optional<QString> &istekId);
// The link export's answer: {veri} when the Base64 text is at most kBaglantiVeriSiniri
// characters, else {buyuk true}.
QByteArray baglantiListeYaniti(const QString &veri, const std::optional<QString> &istekId);

// ---- what the pulling side reads

// Of a list of keys (yedek_liste_yanit "uuidler", oge_var_yanit "yok"; absent or null:
// empty): the texts that are item keys; elements that are not count in `atlanan`.
QSet<QString> anahtarKumesi(const QJsonObject &m, QLatin1StringView anahtar, int *atlanan = nullptr);
// The objects of a list member (absent or null: none); a member that is no array
// throws, elements that are not objects are left out.
QList<QJsonObject> nesneListesi(const QJsonObject &m, QLatin1StringView anahtar);

// ---- the link export

// The largest inflated export taken; past it the export counts as none.
inline constexpr qint64 kBaglantiAktarimSiniri = 16LL * 1024 * 1024;
// The Base64 text of at most this many characters goes as `veri`; a longer one as
// `buyuk` true.
inline constexpr qint64 kBaglantiVeriSiniri = 180000;
// The export as JSON text, UTF-8, gzip (deflate level 6, window 15, standard header and
// trailer) and Base64 (standard alphabet, padded); none when compression fails.
std::optional<QString> baglantiAktarimKodla(const QJsonObject &aktarim);
// The same of an export already written as JSON text (its bytes kept as they are).
std::optional<QString> baglantiBelgesiKodla(const QByteArray &json);
// The reverse: none when the text is not Base64, not gzip, inflates past
// kBaglantiAktarimSiniri, is not UTF-8 JSON or not an object.
std::optional<QJsonObject> baglantiAktarimCoz(const QString &veri);

// ---- transfers

// The binary messages of a block of file data, as (offset, length) in the block: pieces
// of at most `sinir` bytes, except that a piece of 8 bytes or more starting with "MPV2"
// (the tagged-piece header of chunk answers) sends its first byte alone, so that no
// plain piece is ever taken for a tagged one.
std::vector<std::pair<qsizetype, qsizetype>> veriParcalari(QByteArrayView blok, qsizetype sinir);
// The dosya_eof that ends a transfer, with "iptal": true when it ended short or cut.
SiraliJson dosyaEof(const std::optional<QString> &istekId, bool iptal);
// The `boyut` of a dosya_meta or thumb_meta: a non-negative whole JSON number below
// 2^53; none for anything else (absent, -1, "12", 1.5).
std::optional<qint64> metaBoyutu(const QJsonObject &meta);
// A peer's file name usable for a file written here: one non-empty path component, not
// "." or "..", without "/", "\" or control characters (NUL and newline among them).
bool dosyaAdiGecerliMi(const QString &ad);

} // namespace kavilo::internet_mesaj
