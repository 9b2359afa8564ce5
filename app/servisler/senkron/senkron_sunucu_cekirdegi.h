#pragma once

// What this device serves a paired device, whichever road the question came by: the LAN
// sync port (servisler/lan/lan_senkron_sunucusu.h) or a data channel of the internet sync
// (servisler/internet/internet_senkron_servisi.h). The core knows no transport: each
// road reads the asking device's row afresh for every request, hands it here, and writes
// the answer in its own wire form (the LAN's entries carry an ISO `tarih`, the internet's
// `tarihMs`) from what the core gives back.
//
// The rules are those of lan_senkron_kurallari.h over one IzinBaglami per request: a
// device of a layer outside 0-2 is served as a friend (IzinBaglami::katman); items of a
// third device (rows whose `cihazId` is not empty) are never this device's to show,
// count or delete. Deletions and accepted backup folders go to the hooks; a setting is
// replaced in one transaction (CihazSorgulari::senkronAyariDegistir), and replacements
// of one device and folder run one after another, whichever road asked.
//
// UI thread only; every database call resumes there. Errors of the database reach the
// caller (the road then sends no answer).

#include "servisler/log/iletisim_log_kaydi.h"
#include "servisler/senkron/lan_senkron_kurallari.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/kayitlar.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

class Veritabani;

// What a serving road tells the transfer queue and the access log. Every member may be
// left empty: it is then skipped. Called on the UI thread; a hook that throws is caught
// and logged, the request goes on.
struct LanSunucuKancalari {
  // The access-log kinds the server writes (all in the "sent" direction, none counted in
  // the traffic counters).
  enum class ErisimTuru {
    meta,       // a whole index was taken
    yedekleme,  // a file was taken as a backup
    karsiErisim // a file was opened or downloaded, or refused ("sınırlandırıldı")
  };
  struct Erisim {
    QString cihazId;
    QString cihazAdi; // display name (cihazGorunenAd)
    ErisimTuru tur = ErisimTuru::meta;
    qint64 boyut = 0; // bytes on the wire (enciphered length for a file)
    QList<ErisimDetay> detaylar;
  };
  // An outgoing transfer row: an index or thumbnail answer is an information row
  // (`bilgi` true, no file name); a file answer names its file and whether it is a backup,
  // and a backup file fetched from the media port its place in the peer's pass (`tamam`
  // of `toplam`; 0: not told).
  struct Giden {
    QString cihazId;
    QString cihazAdi;
    QString dosyaAdi;
    bool yedek = false;
    bool bilgi = false;
    qint64 tamam = 0;
    qint64 toplam = 0;
  };

  std::function<void(const Erisim &)> erisim;
  std::function<void(const Giden &)> gidenBasladi;
  // The answer was written whole (`basarili`) or cut off; `bayt`: what was sent of it.
  std::function<void(const Giden &, bool basarili, qint64 bayt)> gidenBitti;
  // A "senkron_tetikle" arrived on the LAN: the token, the folder name and the
  // automatic-backup folders the peer listed (empty when its device is not found). Not
  // awaited.
  std::function<void(const QString &guvenToken, const QString &klasorAdi, const QStringList &otoKabul)> senkronTetikle;
  // An own device said whether it backs up its folder `klasorAdi` (last path component)
  // to this device automatically: accept its incoming backups of that folder or not.
  std::function<void(const QString &cihazId, const QString &klasorAdi, bool kabul)> gelenYedekKabul;
  // An own device's "senkron_tetikle" listed the folders it backs up here automatically
  // (non-empty names only): each is to be accepted.
  std::function<void(const QString &cihazId, const QStringList &klasorAdlari)> otoKabulKaydet;
  // A peer's "oge_sil" that this device obeys: the row to delete (this device's item of
  // that key or its backup copy taken from the peer), from the device `cihazId`.
  std::function<void(const QString &cihazId, const Oge &oge)> gelenSilme;
  // A device proved its token from `adres` (its "sync_auth" was approved): the only
  // evidence of where a paired device is now. The address in its IPv4 form when it is one.
  std::function<void(const QString &cihazId, const QString &adres)> dogrulandi;
};

// A folder of the folder list, with the asking device's first setting for it (the
// defaults when it has none).
struct SunulanKlasor {
  QString ad; // the last component of the folder's path
  QString yon = QStringLiteral("hicbiri");
  bool otomatikYedek = false;
  bool sadeceWifi = true;
  QString izinTuru = QStringLiteral("yok");
  bool operator==(const SunulanKlasor &) const = default;
};

// The device `cihaz` (none: no device) with its folder settings, the active folders and,
// when `albumlerle` and the device is not an own device, the items of albums shared with
// it (SenkronAyarlariServisi::paylasilanAlbumOgeleri, kept 15 s).
QCoro::Task<lan_kural::IzinBaglami> izinBaglamiOku(Veritabani &db, std::optional<Cihaz> cihaz, bool albumlerle);

class SenkronSunucuCekirdegi {
public:
  // What the core takes of its road.
  struct Yol {
    // The road's database; may throw when the road is gone (its tasks then end there).
    std::function<Veritabani &()> db;
    // The road's hooks, read at every use (a closing road may empty them).
    std::function<const LanSunucuKancalari &()> kancalar;
    // The name that begins the core's log lines ("LanSenkronSunucusu", "InternetSenkron").
    QString bilesen;
    // Put before "oge_sil reddedildi" and "oge_sil atlandı" ("" or "WebRTC ").
    QString ogeSilOneki;
  };

  explicit SenkronSunucuCekirdegi(Yol yol);

  // ---- the index

  // The road's entry forms, called on the database worker for each entry of the answer,
  // which they append to `o` (the comma between entries is the core's).
  struct GirdiYazici {
    // A live entry; `albumAdi`: the name of an album holding the item (asked only with
    // albumAdlariyla), `paylasilanAlbum`: the album shared with the asker that holds it.
    std::function<void(QByteArray &o, const CihazSorgulari::YerelIndeksSatiri &satir, const QString *albumAdi,
                       const QString *paylasilanAlbum)>
        canli;
    // A deleted entry (a delta's removed or hidden row).
    std::function<void(QByteArray &o, QByteArrayView uuid)> silinmis;
  };
  // One index answer's content, before its road writes the message.
  struct Indeks {
    QByteArray ogeler;                 // the entries, comma-separated, without brackets
    qsizetype girdi = 0;               // how many
    qsizetype okunan = 0;              // local rows read for it (hidden and deleted ones too)
    std::vector<GunEtiketi> etiketler; // the day labels the asker may see (all of them, every time)
    qint64 damga = 0;                  // yerelIndeksDamgasi
    bool tam = true;
  };
  // The index for `b` (its device must be set): whole without `sinceMs` (only live,
  // visible rows), else every local row changed at or after it, a removed or hidden one
  // as a deleted entry. `kategoriler` (empty: all) keeps only items of those kinds.
  QCoro::Task<Indeks> indeksHazirla(lan_kural::IzinBaglami b, std::optional<qint64> sinceMs, QStringList kategoriler,
                                    GirdiYazici yazici, bool albumAdlariyla);
  // After a whole answer with at least one entry went: the access-log row (meta).
  void indeksVerildi(const lan_kural::IzinBaglami &b, const Indeks &indeks) const;

  // ---- listings

  // The keys the device may back up (lan_kural::yedekIcinSunulanKlasorler), newest first.
  QCoro::Task<QStringList> yedekListesi(lan_kural::IzinBaglami b);
  // The live rows that came from the device `cihazId` (its backups here and the items
  // received from it), newest first.
  QCoro::Task<std::vector<Oge>> esitlenenler(QString cihazId);
  // Of `uuidler`, in order, those this device does not hold as a live item of its own
  // (every one for no device and for a friend).
  QCoro::Task<QStringList> eksikAnahtarlar(lan_kural::IzinBaglami b, QStringList uuidler);
  // The active folders with the device's settings; none for a friend.
  static std::vector<SunulanKlasor> klasorListesi(const lan_kural::IzinBaglami &b);

  // ---- notices

  // A pull trigger: of `otoKabul`, the non-empty names; an own device's are recorded as
  // accepted backup folders (hook otoKabulKaydet). The names (none without a device).
  QCoro::Task<QStringList> senkronTetikleAlindi(std::optional<Cihaz> cihaz, QStringList otoKabul) const;

  // The peer sets its direction, automatic backup and Wi-Fi flag for one of this
  // device's folders (by the last component of its path; a friend changes nothing). The
  // word comes as seen from this device; the permission is kept. With
  // `aileYeniAyarKurmaz` a device that is not an own device changes an existing setting
  // only. The setting written, or none.
  struct KarsiAyar {
    QString klasorAdi;
    std::optional<QString> yon;
    std::optional<bool> otomatikYedek;
    std::optional<bool> sadeceWifi;
  };
  QCoro::Task<std::optional<SenkronAyari>> karsiKlasorYonAyarla(lan_kural::IzinBaglami b, KarsiAyar ayar,
                                                                bool aileYeniAyarKurmaz);

  // A peer asks to delete the item `uuid` (32 lowercase hexadecimal characters, else
  // nothing): this device's own live row of that key when the peer may delete it
  // (ogeTamIzinliMi) and its folder is no one-way archive for it, and this device's
  // backup copy of it taken from that peer, go to the hook gelenSilme.
  QCoro::Task<void> ogeSilAlindi(lan_kural::IzinBaglami b, QString uuid);

  // Replaces the device's setting for the folder with `ayar` over the current one; a new
  // setting takes the new-setting permission of the device ("tumu" for an own device,
  // "yok" else). A device that is not one of the user's own never widens a setting: a
  // one-way folder does not become two-way and automatic backup is not switched on (the
  // old values stay, the rest applies). One replacement per device and folder at a time.
  QCoro::Task<SenkronAyari> klasorAyariniDegistir(Cihaz cihaz, Klasor klasor, SenkronAyarlariServisi::KlasorAyari ayar);

  // ---- rules

  // May the device delete the item: own devices all, family where its folder's setting
  // is "tumu", friends nothing.
  static bool ogeTamIzinliMi(const lan_kural::IzinBaglami &b, const Oge &o);
  // Is the item's folder a one-way archive for the device (its direction for it only
  // sends or only receives).
  static bool tekYonluArsivMi(const lan_kural::IzinBaglami &b, const Oge &o);
  // The first of `klasorler` whose last path component is `ad`.
  static std::optional<Klasor> adIleKlasor(const std::vector<Klasor> &klasorler, const QString &ad);

private:
  template <typename F, typename... A>
  void kanca(const F LanSunucuKancalari::*uye, A &&...a) const;

  Yol yol_;
};

} // namespace kavilo
