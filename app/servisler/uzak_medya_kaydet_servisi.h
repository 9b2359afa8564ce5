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
// the last 45 s (only kaydet records the outcome); the internet road does not exist in
// this build. Names from the peer (file name, key, device id) enter paths as one
// component only, checked before any folder is made; a remote row's own paths are the
// peer's and are never opened: only OgeSorgulari::yerelDosyaYolu is. UI thread only.
#include "veritabani/kayitlar.h"

#include <QString>
#include <qcoro/qcorotask.h>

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
};

} // namespace kavilo
