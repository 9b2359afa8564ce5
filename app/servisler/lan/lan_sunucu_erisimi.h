#pragma once

// What both LAN servers (the sync port and the media HTTP port) read of the database
// about an asking device, and which file of an item they may hand out. Shared so that
// the two ports keep one rule. UI thread only (database calls resume there).
//
// Files: only a live local row, from the path yerelDosyaYolu gives, and only when its
// canonical path lies inside an active watched folder or the pairing root. Thumbnails:
// only from the application's thumbnail folder ("thumbs" in the support folder).

#include "servisler/senkron/lan_senkron_kurallari.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

class Veritabani;

namespace lan_erisim {

// The device of `token` with its folder settings, the active folders, and (when
// `albumlerle` and the device is not an own device) the items of albums shared with it.
QCoro::Task<lan_kural::IzinBaglami> izinBaglamiOku(Veritabani &db, QString token, bool albumlerle);

// The canonical path of the file of `oge` that may be served, by the rule above
// (`b.klasorler`: the active folders; `eslesmeKoku`: the pairing root, none when unset).
// Nothing when the row is not a live local one or its file lies elsewhere or is gone.
std::optional<QString> sunulabilirDosyaYolu(const lan_kural::IzinBaglami &b, const Oge &oge,
                                            const std::optional<QString> &eslesmeKoku);

// The canonical path of the thumbnail of `oge` when it is a file inside the thumbnail folder.
std::optional<QString> sunulabilirThumbnailYolu(const Oge &oge);

} // namespace lan_erisim

} // namespace kavilo
