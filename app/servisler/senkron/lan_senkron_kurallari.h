#pragma once

// The rules by which this device answers a paired device on the LAN sync port: which
// watched folder an item belongs to, what the asking device may see, what it may back
// up, and the display name of a device. Pure functions over rows already read, so the
// server reads the database once per request and the rules can be tested as tables.
// Any thread.
//
// Folder paths are compared by whole components: "/p/Pics" contains "/p/Pics/2024" but
// not "/p/Pics-private". Of the folders that hold a path, an exact match wins, then the
// deepest one.
//
// Settings words are the stored ones: permissions "tumu", "goruntuleme", "yok" (any
// other word reads as "tumu"), directions "cift_yonlu", "sadece_giden", "sadece_gelen",
// "hicbiri" (any other word reads as "cift_yonlu").

#include "indeks/yedek_klasor_adlari.h" // klasorAdiTemizle, cihazGorunenAd
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "veritabani/kayitlar.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavilo {

namespace lan_kural {

// True when `yol` is `kok` or lies below it, comparing whole components of the two
// paths in the form given ('\' counts as '/', doubled and trailing separators are
// ignored). An empty `kok` or `yol` contains nothing.
bool yolIcinde(const QString &kok, const QString &yol);

// The folder of `klasorler` that holds an item of `klasorYolu`: the one whose path equals
// it, else the deepest one that contains it (an empty path only matches exactly).
// Nothing when none does.
std::optional<Klasor> ogeninKlasoru(const std::vector<Klasor> &klasorler, const QString &klasorYolu);

bool izinYokMu(const QString &izinSozcugu);
bool izinTumuMu(const QString &izinSozcugu);
// The direction sends this device's folder to the peer ("cift_yonlu" or "sadece_giden").
bool yonGonderirMi(const QString &yonSozcugu);

// What one request knows of the asking device.
struct IzinBaglami {
  std::optional<Cihaz> cihaz;              // none: the token names no device
  std::vector<Klasor> klasorler;           // active watched folders
  QHash<qint64, SenkronAyari> klasorAyari; // folder id -> the device's first setting for it
  QHash<QString, QString> paylasilanAlbum; // item key -> name of an album shared with the device

  // The device's layer as the rules read it: a layer outside 0-2 (and no device) is a
  // friend's, so a row written by a newer or broken peer never widens what it sees.
  qint64 katman() const { return cihaz && cihaz->katman >= 0 && cihaz->katman <= 2 ? cihaz->katman : 2; }
};

// The first setting per folder of `ayarlar` (lowest id first), album settings left out.
QHash<qint64, SenkronAyari> klasorAyarlari(std::vector<SenkronAyari> ayarlar);

// May the device see this item (files, thumbnails): own devices everything, family the
// items of folders whose setting is not "yok" (containment as above), anyone the items of
// albums shared with it.
bool ogeIzinliMi(const IzinBaglami &b, const Oge &oge);

// The folders whose items the index lists (by exact folder path) and those whose day
// labels it sends: own devices every active folder; family the folders whose setting is
// not "yok" and, for labels, "tumu"; friends none.
struct IndeksKumeleri {
  QSet<QString> gorunen;
  QSet<QString> etiketli;
};
IndeksKumeleri indeksKumeleri(const IzinBaglami &b);

// Is a live local item offered for backup: own devices for folders whose setting has
// automatic backup on and a sending direction; family for folders whose setting is not
// "yok"; friends never. The folder is matched by its exact path.
bool yedekIcinSunulurMu(const IzinBaglami &b, const Oge &oge);
// The paths of the folders whose live items are offered for backup, by the same rule.
QStringList yedekIcinSunulanKlasorler(const IzinBaglami &b);

// The answer to "oge_var_mi": of the asked keys, in order, those this device does not
// hold as a live item of its own (`satirlar`: the rows of the asked keys, any owner).
// No device or a friend: every asked key.
QStringList eksikAnahtarlar(const IzinBaglami &b, const QStringList &sorulan, const std::vector<Oge> &satirlar);
// The same from the keys of the live items of this device among the asked ones.
QStringList eksikAnahtarlar(const IzinBaglami &b, const QStringList &sorulan, const QSet<QString> &canli);
// The same from whether each asked key, in order, is a live item of this device
// (`canliMi` as long as `sorulan`; a missing flag counts as not held).
QStringList eksikAnahtarlar(const IzinBaglami &b, const QStringList &sorulan, const std::vector<bool> &canliMi);

} // namespace lan_kural

} // namespace kavilo
