#pragma once

// What both LAN servers (the sync port and the media HTTP port) read of the database
// about an asking device, and which file of an item they may hand out. Shared so that
// the two ports keep one rule. UI thread only (database calls resume there), but for
// KanonikYollar.
//
// Files: only a live local row, from the path yerelDosyaYolu gives, and only when its
// canonical path lies inside an active watched folder or the pairing root. Thumbnails:
// only from the application's thumbnail folder ("thumbs" in the support folder).

#include "servisler/senkron/lan_senkron_kurallari.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <mutex>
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

// The rule of sunulabilirDosyaYolu for a server that answers many requests of one
// context from several threads: the canonical forms of the roots are worked out once,
// and those of the items' folders once per folder (kept while the object lives: a
// server holds it as long as the context it was made from, at most seconds). The path
// given is that of the folder's canonical form and the item's file name: a path
// without links when made, so the caller opens it refusing every link on the way
// (RESOLVE_NO_SYMLINKS); when that fails for a link (the file itself is one, or a folder
// became one since), the caller falls back to sunulabilirDosyaYolu. Thread-safe.
class KanonikYollar {
public:
  KanonikYollar(const lan_kural::IzinBaglami &b, const std::optional<QString> &eslesmeKoku);
  KanonikYollar(const KanonikYollar &) = delete;
  KanonikYollar &operator=(const KanonikYollar &) = delete;

  // Nothing when the row is not a live local one, its folder is gone, or the file would
  // lie outside every root.
  std::optional<QString> dosyaYolu(const Oge &oge) const;

private:
  bool icinde(const QString &kanonikYol) const;

  QStringList kokler_;
  QString onbellekKlasoru_; // of cache copies (yerelDosyaYolu's), worked out once
  mutable std::mutex kilit_;
  mutable QHash<QString, QString> klasorler_; // an item's folder -> its canonical form ("" when gone)
};

// The canonical path of the thumbnail of `oge` when it is a file inside the thumbnail folder.
std::optional<QString> sunulabilirThumbnailYolu(const Oge &oge);

} // namespace lan_erisim

} // namespace kavilo
