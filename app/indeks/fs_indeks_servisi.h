#pragma once

// The whole-drive file index of the file browser: a flat list of the files below the
// roots it is given (every drive, or any folders), with each folder's file count and
// size, kept in memory and saved as one JSON file "fs_klasor_indeks.json" in the
// application-support folder; and a live search that walks the disk and streams its
// matches in batches at least 250 ms apart.
//
// The walk and the searches run on workers with copies of what they need; the state
// is touched only on the UI thread. Walks never enter /proc, /sys, /dev, /run or a
// virtual file system mounted elsewhere, follow no link, and skip names that are not
// UTF-8 (logged once per folder). Names match by the search folding of typed text
// (cekirdek/arama_katla.h): "tatil" finds "TATİL".

#include "cekirdek/akis.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kavilo {

class Zamanlayici;

struct DosyaKaydi {
  QString yol;
  qint64 boyut = 0;
  qint64 degisimMs = 0;
  bool operator==(const DosyaKaydi &) const = default;
};

struct KlasorOzeti {
  qint64 adet = 0;
  qint64 boyut = 0;
  bool operator==(const KlasorOzeti &) const = default;
};

// A day label read back from a folder name ("07-Pazartesi (Tatil)").
struct YolGunEtiketi {
  int gun = 0;
  QString gunAdi;
  QString etiket;
  bool operator==(const YolGunEtiketi &) const = default;
};

struct FsIndeksSinirlari {
  int derinlik = 40;
  qsizetype kayit = 400'000; // records from which on non-media files are not recorded
  qsizetype medya = 80'000;
  int canliEslesme = 5'000;
  qint64 canliSureMs = 90'000;
  qint64 topluAralikMs = 250;
  qsizetype aramaSonucu = 5'000;
};

// One live search: batches on `akis` until it ends ("bitti" on `son`) or is closed.
class CanliAramaOturumu : public QObject {
public:
  ~CanliAramaOturumu() override;

  Akis<QList<DosyaKaydi>> akis;
  Akis<QString> son; // "bitti" when the walk ended by itself
  bool kapali() const { return kapali_; }
  // Stops the search: no batch arrives after it, and the worker stops at its next entry.
  void kapat();

  struct Paylasilan; // between the worker and this side

private:
  friend class FsIndeksServisi;
  explicit CanliAramaOturumu(qint64 aralikMs);
  void topla();

  std::shared_ptr<Paylasilan> p_;
  std::unique_ptr<Zamanlayici> zamanlayici_;
  bool kapali_ = false;
};

class FsIndeksServisi {
public:
  static FsIndeksServisi &instance();

  QHash<QString, KlasorOzeti> klasorOzetleri;
  QList<DosyaKaydi> dosyalar;
  bool tariyor = false;
  std::optional<QDateTime> tarih;
  Gozlenebilir<int> degisimSayaci{0};

  QCoro::Task<void> tara(QStringList kokler);
  QCoro::Task<void> yukle();
  QCoro::Task<QList<DosyaKaydi>> araAsync(std::optional<QString> klasor, QString sorgu);
  std::shared_ptr<CanliAramaOturumu> canliAra(QStringList kokler, QString sorgu);
  void canliEkle(const QList<DosyaKaydi> &kayitlar);
  std::optional<KlasorOzeti> ozet(const QString &klasor) const;

  static std::optional<YolGunEtiketi> gunEtiketiCoz(const QString &yol);
  // The roots of the whole disk: "/" and the mounts below /media, /mnt and /run/media.
  static QStringList suruculer();

  // The saved file's path.
  QString dosyaYolu() const;

  // The pieces with a fixed form, for tests and fuzzing: the saved file's bytes, and
  // reading them back into this index.
  QByteArray kayitMetni() const;
  void kayitMetniniUygula(const QByteArray &metin);

  FsIndeksSinirlari sinirlar; // tests lower them
  void testIcinSifirla();
  // Tests only: runs on a live search's worker when its walk is over, before the end is
  // reported (a test holds a walk open with it).
  static inline std::function<void()> canliBitmedenOnce;
  // Tests only: runs with each folder's path just before `tara` reads it, on the thread
  // that reads it (the walk's or a reader's); set only while no walk runs.
  static inline std::function<void(const QString &)> taramaOkumadanOnce;

private:
  FsIndeksServisi() = default;
  void degisti();
};

} // namespace kavilo
