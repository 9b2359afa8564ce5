#pragma once

// The signed group state: one document per group that every member keeps, checks and
// passes on. There is no central copy; the signalling server only relays versions.
//
// Values. `GrupDurumu` is one version (group id, version number, name, icon, kind,
// open/closed, members, signer, time); `GrupUyesiDurum` one member (device, account,
// handle, device name, role, public key); `ImzaliGrupDurumu` a version with the
// signer's Ed25519 signature over its canonical bytes. All immutable.
//
// Bytes. The canonical text is the state's JSON form written compactly in a fixed key
// order, with members sorted by device id (UTF-16 code units, stably), by a writer of
// our own: `\b \t \n \f \r`, other C0 characters as `\u00xx` (lowercase), a surrogate
// without its partner as `\udxxx`, quote and backslash escaped, everything else (U+007F,
// "/", a leading U+FEFF, non-ASCII) as itself. The canonical bytes are its UTF-8; the
// digest is their SHA-256 in lowercase hex; the signature is pure Ed25519 over them in
// padded base64. Signatures and digests are always computed from the state as read and
// normalised, never from the bytes that arrived.
//
// Reading never raises; it normalises (a role other than `kurucu`/`yonetici` is `uye`,
// a kind other than `aile` is `arkadas`, a status other than `kapali` is `aktif`,
// non-object members are skipped) but refuses what different readers would read
// differently or what cannot be bounded: `surum`/`zaman` that are not JSON integers
// within 0 … 2^53−1, text fields that are not JSON strings, a device listed twice, more
// than 256 members, canonical bytes over 256 KiB, a signature that is not base64 of 64
// bytes. Such a state does not read at all (judged as `bozuk`).

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

namespace kavilo {

struct GrupUyesiDurum {
  static inline const QString kKurucu = QStringLiteral("kurucu");
  static inline const QString kYonetici = QStringLiteral("yonetici");
  static inline const QString kUye = QStringLiteral("uye");

  QString c; // device id
  QString k; // account id on the signalling server
  QString u; // user name (handle)
  QString a; // device name
  QString r; // kurucu, yonetici or uye
  QString p; // Ed25519 public key for this group, base64 (44 characters)

  bool yoneticiMi() const { return r == kKurucu || r == kYonetici; }
  QJsonObject toJson() const;
  // None when a present field is not a JSON string.
  static std::optional<GrupUyesiDurum> fromJson(const QJsonObject &o);
  friend bool operator==(const GrupUyesiDurum &, const GrupUyesiDurum &) = default;
};

struct GrupDurumu {
  static constexpr qint64 kEnBuyukTamsayi = (qint64(1) << 53) - 1;
  static constexpr int kEnCokUye = 256;
  static constexpr int kEnCokBayt = 256 * 1024;
  static inline const QString kVarsayilanSimge = QStringLiteral("\U0001F465");

  QString kume;
  qint64 surum = 0;
  QString ad;
  QString simge = kVarsayilanSimge;
  QString tur = QStringLiteral("arkadas"); // aile or arkadas
  QString durum = QStringLiteral("aktif"); // aktif or kapali
  std::vector<GrupUyesiDurum> uyeler;
  QString imzalayan;
  qint64 zaman = 0;

  // The first member listed with that device id.
  std::optional<GrupUyesiDurum> uye(const QString &cihazId) const;
  std::optional<QString> kurucuCihazId() const;
  int kurucuSayisi() const;

  QJsonObject toJson() const;
  // None on a read error (see the head of this file).
  static std::optional<GrupDurumu> fromJson(const QJsonObject &o);
  // The canonical text as UTF-8 (the bytes signed and hashed).
  QByteArray kanonik() const;
  QString ozet() const;

  // The next version, signed by `imzalayan`; none when `surum` cannot grow.
  struct Degisiklik {
    std::optional<QString> ad, durum, simge;
    std::optional<std::vector<GrupUyesiDurum>> uyeler;
  };
  std::optional<GrupDurumu> yeniSurum(const QString &imzalayan, Degisiklik degisiklik) const;

  friend bool operator==(const GrupDurumu &, const GrupDurumu &) = default;
};

struct ImzaliGrupDurumu {
  GrupDurumu d;
  QString i; // signature, base64 of 64 bytes

  QJsonObject toJson() const;
  // The compact JSON text kept in `gruplar.imzali_durum`: the canonical form of `d`,
  // except that a text beginning with U+FEFF keeps it as "\ufeff", so that it reads back.
  QByteArray json() const;
  // From JSON text (a string or bytes) or a decoded object; none on any failure.
  static std::optional<ImzaliGrupDurumu> coz(const QJsonValue &deger);
  static std::optional<ImzaliGrupDurumu> coz(const QByteArray &metin);

  friend bool operator==(const ImzaliGrupDurumu &, const ImzaliGrupDurumu &) = default;
};

namespace grup_json {
// Appends `s` as a canonical JSON string (see the head of this file). `bomKacis`: a
// leading U+FEFF as "\ufeff" (Qt's reader drops it raw at the start of a string), for
// the stored text only, never for the bytes that are signed.
void metinYaz(QByteArray &o, const QString &s, bool bomKacis = false);
// Strict padded base64 of exactly `bayt` bytes, else none.
std::optional<QByteArray> base64Coz(const QString &metin, int bayt);
} // namespace grup_json

} // namespace kavilo
