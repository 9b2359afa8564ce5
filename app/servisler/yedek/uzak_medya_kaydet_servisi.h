#pragma once
// Turns an item of a paired device into a file on this computer.
// - kaydet: for good. The file goes where backups of that device's folder go (under the
//   pairing folder, "eslesme_klasoru"), or, without one, into "KAVILO Gelenler/<device>"
//   in the application-support folder, and is registered as a local item that remembers
//   where it came from (kaynakCihazId, kaynakUuid), with the item's date as its date and
//   its file's modification time. A file already at the target name is taken as the
//   saved copy only when its size is the item's; otherwise the download lands under a
//   free name ("ad (2).uzanti"): nothing is ever overwritten.
// - geciciIndir: for the moment, into "uzak_gecici/<device id>/<key>.<ext>" in the
//   application-support folder, reused while it holds bytes.
// Both take the LAN road when the device is on the LAN and its address did not fail in
// the last 45 s (only kaydet records the outcome), else the internet sync's data channel
// (skipped, logged once, while none is installed). Names from the peer (file name, key, device id) enter paths as one
// component only, checked before any folder is made; a remote row's own paths are the
// peer's and are never opened: only OgeSorgulari::yerelDosyaYolu is. UI thread only.
#include "veritabani/kayitlar.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

class Veritabani;

class UzakMedyaKaydetServisi {
public:
  UzakMedyaKaydetServisi() = delete;
  static inline const QString kGelenlerKlasoru = QStringLiteral("KAVILO Gelenler");
  static inline const QString kGeciciKlasor = QStringLiteral("uzak_gecici");

  // The saved file's path, or none.
  static QCoro::Task<std::optional<QString>> kaydet(Veritabani &db, Oge oge);
  // A readable copy of the item, or none.
  static QCoro::Task<std::optional<QString>> geciciIndir(Veritabani &db, Oge oge);

  // ---- What saving and offline keeping (UzakOnbellekYoneticisi) share

  // The file of a row that may be opened here: OgeSorgulari::yerelDosyaYolu, where a
  // remote row's copy counts inside "uzak_medya" or inside the pairing root.
  static std::optional<QString> yerelKopyaYolu(const Oge &oge);
  // The folder a lasting copy of the remote item goes to: where backups of its folder go
  // under the pairing root `kok`; empty for a root that is not absolute.
  static QString eslesmeHedefi(const QString &kok, const Cihaz &cihaz, const Oge &oge);

  struct Indirme {
    bool yedek = false; // a backup download (its place in the pass goes to the peer)
    std::function<void(qint64 alinan, qint64 toplam)> ilerleme;
    // A file at the target name is taken only when no live row but this item's own
    // offline copy (kaynakCihazId, kaynakUuid) names it.
    bool yalnizSahipsizDosya = false;
    // A LAN download that fails is tried once more over the internet road.
    bool lanOlmazsaInternet = false;
  };
  // The item's file in `klasor` (created): a file already at its name when it is the
  // item's size (any size when that is unknown), else downloaded over the LAN into a
  // hidden work folder there, or off the LAN over the internet road into a hidden
  // temporary beside the name, and moved under a free name ("ad (2).uzanti") only once
  // whole: nothing is overwritten and a failed transfer leaves nothing. Marks the LAN
  // road's outcome; `ilerleme` is told on both roads. The path, or none.
  static QCoro::Task<std::optional<QString>> hedefeIndir(Veritabani &db, Cihaz cihaz, QString klasor, Oge oge,
                                                         Indirme secenek);
  // What a download left in the work folder `klasor`: the file named as the item, else
  // "<key>.bin", with bytes; never another file. None for a name that is not one path
  // component.
  static std::optional<QString> indirilenDosyayiBul(const QString &klasor, const Oge &oge);
  // Registers `dosya` as a local item that names the remote item `oge` as its source
  // (kaynakCihazId, kaynakUuid), dated as the item, with a thumbnail when one can be
  // made; then a quick scan that triggers no backup.
  static QCoro::Task<void> gelenKaydiYaz(Veritabani &db, Oge oge, QString dosya);
  // Is `yerel` the local row registered for the remote item `uzak` (saved or kept
  // offline; not a backup copy).
  static bool gelenKaydiMi(const Oge &yerel, const Oge &uzak);
};

} // namespace kavilo
