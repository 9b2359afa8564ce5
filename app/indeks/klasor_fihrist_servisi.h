#pragma once

// The folder catalogue ".kavilo_fihrist.json" in the top level of every watched folder:
// the folder's date-tree flags, its day labels and the albums its items belong to (each
// item by its path below the folder). It is written whenever that changes in the
// database, and read once, the first time the folder is scanned on this installation,
// so that labels, albums and flags come back after a reinstall and when a folder is
// added again.
//
// The text is fixed byte for byte (other installations read it):
//   {"surum": 1, "klasor": {"kategorizeEt", "otomatikSiniflandir"},
//    "gunEtiketleri": {day key: label, ascending}, "albumler": [{"ad", "olusturma" (ms),
//    "sabitMi", "ogeler": [relative paths, ascending]}, by "olusturma"]}
// indented by one blank per level (cekirdek/sirali_json), no line break at the end.
//
// Writes are debounced to one pass 5 s (on saat()) after the last change of the albums,
// album items, day labels or folders; each file is replaced atomically and only when its
// text changed; an empty catalogue is written only over an existing file. A catalogue
// that cannot be read (broken JSON, a wrong type, over 64 MiB) is copied aside as
// ".kavilo_fihrist.json.bozuk", counted as read and rewritten from the database by the
// next pass. A catalogue is data: its paths are only matched against the folder's rows.
// Reading and writing exclude each other. UI thread only.

#include "cekirdek/akis.h"
#include "cekirdek/sirali_json.h"
#include "veritabani/kayitlar.h"
#include "veritabani/klasor_sorgulari.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace kavilo {

class TercihDeposu;
class Veritabani;
class Zamanlayici;

class KlasorFihristServisi {
public:
  static inline const QString kDosyaAdi = QStringLiteral(".kavilo_fihrist.json");
  static inline const QString kBozukAdi = QStringLiteral(".kavilo_fihrist.json.bozuk");
  static inline const QString kOkunanlarAnahtari = QStringLiteral("klasor_fihrist_okunanlar");
  static constexpr qint64 kYazmaGecikmesiMs = 5000;
  static constexpr qint64 kOkumaSiniri = 64LL * 1024 * 1024;

  // The one instance of the process.
  static KlasorFihristServisi &ornek();

  KlasorFihristServisi();
  ~KlasorFihristServisi();
  KlasorFihristServisi(const KlasorFihristServisi &) = delete;
  KlasorFihristServisi &operator=(const KlasorFihristServisi &) = delete;

  // First call only: keeps the database and the store, loads the read folders and
  // starts following the four tables (the first write pass comes 5 s later).
  void baslat(Veritabani &db, TercihDeposu &depo);
  // The read pass after a scan: the catalogues of active folders not read yet are
  // applied; then a write pass is scheduled.
  QCoro::Task<void> taramaBitti();

  // The catalogue of a folder as the database holds it.
  static QCoro::Task<SiraliJson> fihristUret(Veritabani &db, Klasor klasor);
  // The same from what was read: the folder's flags, its labels by day key and its
  // albums with their items' relative paths.
  static SiraliJson fihristNesnesi(const Klasor &klasor, const QMap<QString, QString> &gunler,
                                   std::vector<KlasorSorgulari::KlasorAlbumu> albumler);
  // Applies a decoded catalogue (labels the database already has win; flags are only
  // turned on; an album is never created empty). A member of a wrong type raises;
  // what was stored before stays.
  static QCoro::Task<void> fihristiUygula(Veritabani &db, Klasor klasor, QJsonObject fihrist);

  // Tests: completed write passes, files written, and the wait for a pass to finish.
  int turSayisi() const { return turSayisi_; }
  int yazimSayisi() const { return yazimSayisi_; }
  bool yaziyor() const { return yaziyor_; }

private:
  void yazPlanla();
  QCoro::Task<void> hepsiniYaz();
  QCoro::Task<void> okunanlariKaydet();

  Veritabani *db_ = nullptr;
  TercihDeposu *depo_ = nullptr;
  QSet<QString> okunanlar_;
  QHash<QString, QByteArray> sonYazilan_;
  std::unique_ptr<Zamanlayici> zamanlayici_;
  bool okuyor_ = false;
  bool yaziyor_ = false;
  bool tekrarYaz_ = false;
  int turSayisi_ = 0;
  int yazimSayisi_ = 0;
  std::unique_ptr<QObject> baglam_;
  Abonelik abonelik_;
};

} // namespace kavilo
