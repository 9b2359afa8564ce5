#pragma once

// The sync settings of paired devices: one row of `senkron_ayarlari` per device and
// watched folder or album, saying which way that folder's items travel, what the peer
// may do with them, whether it is backed up automatically and whether only on Wi-Fi.
//
// SenkronAyarlariServisi is a light object made wherever it is needed around the
// process's database; it keeps nothing of its own apart from the shared-album cache,
// which every instance shares for the life of the process. Folder operations read the
// first row of the device and folder, in id order (the query orders by id). Database
// errors are not caught: they reach the caller. UI thread only.

#include "veritabani/kayitlar.h"
#include "veritabani/kodlar.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

class Veritabani;

// An item shared with a device through an album: the album's name and its grade
// (`goruntuleme`; albums know no other grade that shares anything).
struct PaylasilanAlbumOgesi {
  QString ad;
  IzinTuru izin = IzinTuru::goruntuleme;
  bool operator==(const PaylasilanAlbumOgesi &) const = default;
};

class SenkronAyarlariServisi {
public:
  // Defaults the service applies when a device has no setting for a folder (not the
  // table defaults).
  static constexpr SenkronTuru kVarsayilanYon = SenkronTuru::ciftYonlu;
  static constexpr IzinTuru kVarsayilanIzin = IzinTuru::yok;
  // How long a computed shared-album map is reused, in whole seconds.
  static constexpr qint64 kAlbumOnbellekSn = 15;

  // The options of a folder setting; an option left empty keeps the stored value, or the
  // service default when there is no setting.
  struct KlasorAyari {
    std::optional<SenkronTuru> senkronTuru;
    std::optional<IzinTuru> izinTuru;
    std::optional<bool> otomatikYedek;
    std::optional<bool> sadeceWifi;
  };

  explicit SenkronAyarlariServisi(Veritabani &db) : db_(db) {}

  // Replaces the device's setting for the folder by a new row (a new id) holding the
  // given options over the first stored row's. Read, removal and insert run in one
  // transaction: a failure leaves the old row.
  QCoro::Task<SenkronAyari> klasorAyariniKaydet(QString cihazId, qint64 klasorId, KlasorAyari ayar = {});
  // Replaces every setting of the device and album by one row with `izin` (direction
  // "cift_yonlu", katman 1, the table defaults for the rest); drops the device's cached
  // shared-album map. The old rows are swapped for the new one in one transaction.
  QCoro::Task<SenkronAyari> albumAyariniKaydet(qint64 albumId, QString cihazId, IzinTuru izin);

  // One save of a device's settings page: folder settings as klasorAyariniKaydet (in
  // list order), album settings as albumAyariniKaydet, then the items of the albums in
  // `damgalanacakAlbumler` stamped now so the peer's next index pull sees them again.
  struct TopluKayit {
    QString cihazId;
    std::vector<std::pair<qint64, KlasorAyari>> klasorler;
    std::vector<std::pair<qint64, IzinTuru>> albumler;
    std::vector<qint64> damgalanacakAlbumler;
  };
  // All of it in one transaction: written together or, on any error, not at all (the
  // error reaches the caller).
  QCoro::Task<void> topluKaydet(TopluKayit kayit);

  // `yok` without a setting.
  QCoro::Task<IzinTuru> klasorIzinTuru(QString cihazId, qint64 klasorId);
  // `yok` without a setting; else the newest row's: `yok` for "yok", `goruntuleme` for
  // anything else.
  QCoro::Task<IzinTuru> albumIzinTuru(QString cihazId, qint64 albumId);
  // True only with a setting whose otomatikYedek is set and whose direction sends
  // (`ciftYonlu` or `sadeceGiden`).
  QCoro::Task<bool> klasorGonderilirMi(QString cihazId, qint64 klasorId);
  // True without a setting.
  QCoro::Task<bool> klasorSadeceWifi(QString cihazId, qint64 klasorId);
  // Every setting row of the device (folders and albums), in id order.
  QCoro::Task<std::vector<SenkronAyari>> cihazAyarlari(QString cihazId);
  // Item key -> album of every item in an album shared with the device. The first album
  // (by its oldest setting row) names an item found in several; an album shared with
  // "yok" gives nothing. Reused for 15 s per device.
  QCoro::Task<QHash<QString, PaylasilanAlbumOgesi>> paylasilanAlbumOgeleri(QString cihazId);

  // Tests: forgets the shared-album cache.
  static void onbellegiTemizle();

private:
  QCoro::Task<std::optional<SenkronAyari>> klasorAyari(QString cihazId, qint64 klasorId);
  Veritabani &db_;
};

} // namespace kavilo
