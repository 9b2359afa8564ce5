#pragma once

// The acceptance rules of group versions, and founder succession.
//
// Ordinary rule (`degerlendir`): a version is malformed (`bozuk`) without a group id,
// with `surum` below 1, without members or without exactly one founder; its signer must
// be a listed admin (`yetkisiz` before the founder count is looked at). With nothing
// held, only a vouched-for sender's version is taken, checked with the key it lists for
// its signer. With a version held: another group id is `bozuk`; an older version, or
// one of the same number whose digest is not smaller, is `eskiSurum`; the signer must be
// an admin in the held version and the signature must verify with the key the held
// version records for it (`imzaGecersiz` otherwise, even when the incoming one lists
// another key). Ties resolve the same everywhere: the smaller digest wins.
//
// Renewal rule (`yenilemeDegerlendir`): how an admin brings a new key of its own. Only
// from that admin, as held + 1, an admin in both, and differing from the held version in
// nothing but `zaman`, `imzalayan` and its own `p`; the new key vouches for itself.

#include "servisler/grup/grup_modeli.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

enum class GrupKabulSonucu {
  kabul,
  eskiSurum,
  bozuk,
  yetkisiz,
  imzaGecersiz
};

// "GrupKabulSonucu.kabul" …
QString metin(GrupKabulSonucu sonuc);

namespace GrupKurali {
// Everything but the signature check; the key to check with when that is all that remains,
// and the incoming canonical bytes when the digest comparison already wrote them.
struct OnKarar {
  std::optional<GrupKabulSonucu> sonuc;
  QString acikAnahtar;
  QByteArray kanonik;
};
OnKarar onDegerlendir(bool gonderenGuvenilir, const ImzaliGrupDurumu &gelen, const std::optional<GrupDurumu> &mevcut);

// The canonical bytes are written once for the digest and the signature. `ozet`, when
// given, receives the incoming digest whenever the verdict wrote those bytes (a version
// of the held number, or a signature check), and stays empty otherwise.
GrupKabulSonucu degerlendirEszamanli(bool gonderenGuvenilir, const ImzaliGrupDurumu &gelen,
                                     const std::optional<GrupDurumu> &mevcut, QString *ozet = nullptr);
// The signature work runs on the worker pool.
QCoro::Task<GrupKabulSonucu> degerlendir(bool gonderenGuvenilir, ImzaliGrupDurumu gelen,
                                         std::optional<GrupDurumu> mevcut);

// True when `gelen`, signed by `gonderen`, passes the renewal rule against `mevcut`
// (without the signature check, which `yenilemeDegerlendir` adds).
bool yenilemeBicimiUygun(const QString &gonderen, const ImzaliGrupDurumu &gelen, const GrupDurumu &mevcut);
QCoro::Task<bool> yenilemeDegerlendir(QString gonderen, ImzaliGrupDurumu gelen, GrupDurumu mevcut);

// The device that becomes founder when `ayrilanCihazId` leaves: the first remaining
// `yonetici`, else the first remaining member; none when nobody remains.
std::optional<QString> yeniKurucu(const GrupDurumu &durum, const QString &ayrilanCihazId);
} // namespace GrupKurali

} // namespace kavilo
