#pragma once

// What saving a device's sync settings does, for the settings page and the pairing
// wizard alike. A save is first turned into a plan (a pure function of the page's
// choices, the device row and the folders), then applied:
//
// 1. every row of the plan (folder settings, album settings, the stamps of withdrawn
//    albums' items) is written in one transaction; a failure writes nothing and sends
//    nothing (one log line, the apply answers false);
// 2. only after the commit: the layer request, the family sync trigger (over the LAN
//    when the row has an address, else over the internet sync), one direction notice
//    per folder, the album withdrawals and invitations, and the share-changed trigger.
//
// The apply owns what it needs (the row, the plan, the database of the application), so
// a page closed meanwhile cuts nothing short. The internet road and the conversations
// are each skipped with one log line while absent. UI thread only.

#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "veritabani/kayitlar.h"
#include "veritabani/kodlar.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kavilo {

class Veritabani;

// A map that remembers the order in which its keys first came.
template <typename V>
class SiraliHarita {
public:
  void ayarla(qint64 k, V v) {
    if (!degerler_.contains(k))
      sira_.push_back(k);
    degerler_.insert(k, std::move(v));
  }
  bool icerir(qint64 k) const { return degerler_.contains(k); }
  std::optional<V> bul(qint64 k) const {
    const auto it = degerler_.constFind(k);
    return it == degerler_.cend() ? std::nullopt : std::optional<V>(*it);
  }
  V deger(qint64 k, V varsayilan) const { return degerler_.value(k, varsayilan); }
  const std::vector<qint64> &anahtarlar() const { return sira_; }
  void temizle() {
    sira_.clear();
    degerler_.clear();
  }
  bool bos() const { return sira_.empty(); }

private:
  std::vector<qint64> sira_;
  QHash<qint64, V> degerler_;
};

// The staged choices of the settings page (nothing of it is stored until a save).
struct CihazAyarSecimleri {
  EslesmeKatmani katman = EslesmeKatmani::arkadaslar;
  SiraliHarita<SenkronTuru> yonler;
  SiraliHarita<bool> otomatikYedek;
  SiraliHarita<bool> sadeceWifi;
  // Folders whose Wi-Fi choice was changed on the page, in order.
  SiraliHarita<bool> dokunulanWifi;
  SiraliHarita<IzinTuru> klasorIzinleri;
  SiraliHarita<IzinTuru> albumIzinleri;
  QHash<qint64, IzinTuru> ilkAlbumIzinleri;
};

// The wizard's choices, as its pages leave them.
struct SihirbazSecimleri {
  EslesmeKatmani katman = EslesmeKatmani::arkadaslar;
  std::vector<Klasor> klasorler;
  std::vector<Album> albumler;
  QHash<qint64, bool> yedek;
  QHash<qint64, SenkronTuru> yon;
  QHash<qint64, IzinTuru> izin;
  QSet<qint64> seciliAlbumler;
  QSet<qint64> ilkAlbumler;
};

struct YonBildirimi {
  QString klasorAdi;
  SenkronTuru yon = SenkronTuru::ciftYonlu;
  std::optional<bool> otoKabul;
  bool operator==(const YonBildirimi &) const = default;
};

struct KayitPlani {
  SenkronAyarlariServisi::TopluKayit kayit;
  // Sent after the commit.
  std::optional<qint64> katmanIstegi;
  bool aileTetigi = false;
  std::vector<YonBildirimi> bildirimler;
  std::vector<qint64> kapananAlbumler;
  // Albums not shared so far that are now offered to a family or friend device.
  std::vector<Album> davetEdilenAlbumler;
  bool paylasimDegisti = false;
  // The page's or wizard's result once applied.
  bool sonuc = false;
};

// The last component of a folder path (split at "/" or "\").
QString klasorAdi(const QString &yol);

// The settings page's save. `aktifKlasorler`: this device's active folders (a direction
// notice goes only for one of them); `albumler`: the page's albums (an invitation needs
// the album's row).
KayitPlani sayfaKayitPlani(const Cihaz &cihaz, const CihazAyarSecimleri &s, const std::vector<Klasor> &aktifKlasorler,
                           const std::vector<Album> &albumler);
// The wizard's save.
KayitPlani sihirbazKayitPlani(const Cihaz &cihaz, const SihirbazSecimleri &s);

// Applies the plan as above; true once the rows are committed (the sends do not count).
QCoro::Task<bool> kayitPlaniniUygula(Veritabani &db, Cihaz cihaz, KayitPlani plan, QString kendiCihazId);

} // namespace kavilo
