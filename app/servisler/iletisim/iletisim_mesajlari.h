#pragma once

// The conversation messages as plain values: reading what a peer sent, with every field
// bounded, and writing what this device sends. No service state, no database; any
// thread. The messages ride inside relayed peer signals (`veri`, its stage under
// "asama"); iletisim_servisi.h says who sends which.
//
// Reading never fails: a field of the wrong type or out of bounds takes the value given
// below, and a message or entry that cannot stand is left out. Bounds:
//   - a record id: text (or a number, read as its text) of 1 to 200 characters without
//     control characters;
//   - `ids`: the first 10,000 elements, each read as a record id (others skipped);
//   - `kayitlar` of an offer: the first 2,000 elements, each an object with a valid id;
//   - `ad`: control characters removed, cut to 255 UTF-8 bytes, "dosya" when empty;
//   - `onz`: strict Base64 of at most 64 KiB, else "";
//   - `boyut`: a number in 0 … 2^53 − 1 (its whole part), else 0;
//   - `tur`: resim, video, ses, dokuman or diger, else diger;
//   - `kimlik`: an object; each field text, control characters removed, cut to 128;
//   - `zaman`: a number of ms at or before the receipt, else the receipt.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavilo::iletisim {

inline constexpr qsizetype kIdSiniri = 200;
inline constexpr qsizetype kIdlerSiniri = 10'000;
inline constexpr qsizetype kKayitlarSiniri = 2'000;
inline constexpr qsizetype kAdBaytSiniri = 255;
inline constexpr qsizetype kOnizlemeSiniri = 64 * 1024;
inline constexpr qint64 kBoyutEnBuyuk = 9'007'199'254'740'991; // 2^53 − 1
inline constexpr qsizetype kKimlikAlanSiniri = 128;
// An offer message is cut where the estimated characters of its entries (preview, file
// name and 80 each) would pass this; a single larger entry still goes, alone.
inline constexpr qsizetype kTeklifSiniri = 150'000;
inline constexpr qsizetype kGirdiPayi = 80;

// The sender's identity map ("" for what is unset).
struct Kimlik {
  QString ad;
  QString kullaniciAdi;
  QString kullaniciId;
  QJsonObject json() const;
  bool operator==(const Kimlik &) const = default;
};

// One entry of `kayitlar`.
struct TeklifGirdisi {
  QString id;
  QString ad;
  qint64 boyut = 0;
  QString tur;
  QString onz; // "" when none
  bool operator==(const TeklifGirdisi &) const = default;
};

// An `iletisim_teklif` as read.
struct GelenTeklif {
  QString grupId;
  QString kumeId;
  qint64 zamanMs = 0;
  std::optional<Kimlik> kimlik;
  std::vector<TeklifGirdisi> kayitlar;
};

// What one offer message carries besides its entries.
struct TeklifBasligi {
  QString grupId;
  QString kumeId; // written only when not empty
  qint64 zamanMs = 0;
  Kimlik kimlik;
};

// A record id as read: the text form, when it is a valid id.
std::optional<QString> idOku(const QJsonValue &v);
bool idGecerliMi(const QString &id);
// `veri.ids`: empty when absent, none when present and not a list.
std::optional<QStringList> idlerOku(const QJsonObject &veri);
QString adOku(const QJsonValue &v);
QString onizlemeOku(const QJsonValue &v);
qint64 boyutOku(const QJsonValue &v);
QString turOku(const QJsonValue &v);
std::optional<Kimlik> kimlikOku(const QJsonValue &v);
qint64 zamanOku(const QJsonValue &v, qint64 alinisMs);
// `grupId` (or another short text field): control characters removed, cut to 200.
QString kisaMetinOku(const QJsonValue &v);
// An offer; none when its `kumeId` is present but not a valid id.
std::optional<GelenTeklif> teklifOku(const QJsonObject &veri, qint64 alinisMs);

// The offer messages of one batch: entries in order, cut at kTeklifSiniri.
std::vector<QJsonObject> teklifMesajlari(const TeklifBasligi &baslik, const std::vector<TeklifGirdisi> &girdiler);
// A message of a stage about `ids` (alindi, indir): cut into messages of at most
// kIdlerSiniri ids and about kTeklifSiniri characters.
std::vector<QJsonObject> idMesajlari(const QString &asama, const QStringList &ids);
QJsonObject durumMesaji(const QStringList &ids, const QString &durum);

// "{own}_{µs}", the id prefix of a batch ("{batch}_{peer8}" in a group) and a record id.
QString grupKimligi(const QString &kendiId, qint64 mikro);
QString kisaKimlik(const QString &cihazId); // the first 8 characters
QString kayitOnEki(const QString &grupId, const QString &esCihazId, bool grupta);

// The size text of notifications: " GB" and " MB" with one decimal, " KB" rounded half
// up, else " B".
QString boyutMetni(qint64 bayt);

} // namespace kavilo::iletisim
