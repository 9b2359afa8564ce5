#pragma once

// The server's checks of what a device sends, as pure functions.

#include <QByteArrayView>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kavilo::sunucu {

// Longest device id the server takes, and the longest of the other text fields of a
// registration.
inline constexpr int kEnUzunCihazId = 128;
inline constexpr int kEnUzunAlan = 256;
// Largest frame (and message) either side takes: 4 MiB.
inline constexpr qint64 kEnBuyukCerceve = 4 * 1024 * 1024;

// A device id: a non-empty text of at most 128 printable ASCII characters (0x21..0x7e).
bool cihazIdGecerliMi(const QJsonValue &deger);

// The fields of a registration the server keeps; nothing when the frame is not a valid
// `kayit` (no valid id; a field of the wrong type; a text over 256 characters).
struct KayitIstegi {
  QString cihazId;
  bool oturumDestek = false;
  QString oturumAnahtari;
  QString kullaniciId, kullaniciAdi, cihazAdi, platform, dil, cihazDonanimId;
  QString yerelIp, altAg;
  std::optional<qint64> yerelPort;
};
std::optional<KayitIstegi> kayitOku(const QJsonObject &m);

// A text field for the store: the text, "" when missing or null, nothing for another
// type or a text over kEnUzunAlan.
std::optional<QString> metinAlani(const QJsonObject &m, const QString &ad);

// A required text field: the text (at most `sinir` characters), nothing when it is
// missing, null, of another type or longer.
std::optional<QString> zorunluMetin(const QJsonObject &m, const QString &ad, int sinir = kEnUzunAlan);
// A flag: false when missing or null, nothing for another type.
std::optional<bool> bayrakAlani(const QJsonObject &m, const QString &ad);

// A complaint (`sikayet`) as the server keeps it: the target's device id, the account id
// the client named for it (at most 128 characters), the reason, one of "istenmeyen",
// "taciz", "yasa_disi", "spam", "diger", and of `ogeler` the first 20 objects, each
// reduced to `ad` (text, cut to 255 UTF-8 bytes), `tur` (text, cut to 16 characters) and
// `boyut` (a whole number of at least 0, else 0). Nothing for another reason or a field
// of the wrong type. A frame of the kind over kEnBuyukSikayet bytes is dropped unread.
inline constexpr qint64 kEnBuyukSikayet = 64 * 1024;
inline constexpr int kSikayetKanitSiniri = 20;
struct SikayetIstegi {
  QString hedefCihazId;
  QString hedefKullaniciId;
  QString sebep;
  QJsonArray ogeler;
};
std::optional<SikayetIstegi> sikayetOku(const QJsonObject &m);

// A pairing category as the server passes it on: "kendim", "aile" ("ailem") or "arkadas"
// ("arkadaslar"); any other text is the least trusted, "arkadas".
QString kategoriDuzelt(const QString &kategori);
// The layer of a category: 0 own device, 1 family, 2 friend.
int kategoriKatmani(const QString &kategori);

// The public address of a peer as text (an IPv4-mapped IPv6 address in its IPv4 form).
QString adresMetni(const QHostAddress &adres);

// A relay-server credential: the user name "<expiry>:<userId>" and the standard Base64
// of HMAC-SHA1 of it under `gizli`.
QString turnKullaniciAdi(qint64 bitisSaniye, const QString &kullaniciId);
QString turnParolasi(const QByteArray &gizli, const QString &kullaniciAdi);

// A frame as one compact JSON text (the server's own frames).
QString cerceve(const QJsonObject &m);

// A relayed signal {"gonderenCihazId", "tip", "veri"} in exactly the text cerceve() gives
// it, without building the frame's object: `onEk` is aktarmaOnEki() of the sender and
// the kind (made once per connection), `veri` the signal's object.
QString aktarmaOnEki(const QString &tip, const QString &gonderen);
QString aktarmaCercevesi(const QString &onEk, const QJsonObject &veri);

// A `webrtc_sinyal` read straight from its UTF-8 text (well-formed, as every text message
// is), without building objects: the target's id and the bytes of `veri`. Only for the
// plain case, where forwarding those bytes gives the very text aktarmaCercevesi() would
// write: the frame is one JSON object whose keys are plain ASCII with no escapes, "tip"
// is "webrtc_sinyal", "hedefCihazId" a valid id without escapes, no key of the three comes
// twice, and `veri` an object already in the writer's compact form (no white space, keys
// ascending with none twice, strings without \u escapes, integers of at most 15 digits,
// at most 64 levels deep). Anything else gives nothing, and the frame takes the full
// reading.
struct DuzSinyal {
  QByteArrayView hedef;
  QByteArrayView veri;
};
std::optional<DuzSinyal> duzSinyalOku(QByteArrayView metin);

// A presence answer {"tip":"adres_yaniti", "cihazId", "cevrimici", "uyuyor", "ayniAgda"}
// in exactly the text cerceve() gives it, with "yerelIp" when `yerelIp` is given (and
// "yerelPort" with it when there is one): made for every question without an object.
QString adresYaniti(const QString &cihazId, bool cevrimici, bool uyuyor, bool ayniAgda,
                    const QString *yerelIp = nullptr, std::optional<qint64> yerelPort = std::nullopt);

// A token bucket: `kapasite` messages at once, refilled at `saniyedeki` per second.
class HizSiniri {
public:
  HizSiniri(double kapasite, double saniyedeki) : kapasite_(kapasite), hiz_(saniyedeki), jeton_(kapasite) {}
  // Takes one message at `simdiMs`; false when the bucket is empty (the message is dropped).
  bool al(qint64 simdiMs);

private:
  double kapasite_, hiz_, jeton_;
  qint64 son_ = -1;
};

} // namespace kavilo::sunucu
