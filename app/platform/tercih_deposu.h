#pragma once

// The preferences store: a typed key-value store (text, bool, 64-bit int, double, text
// list) kept in memory and saved to one JSON file.
//
// Reads are synchronous and come from the in-memory view. A write changes the view at
// once and completes when the file holding it is on disk, with true, or with false when
// the save failed (the view keeps the new value for this run). Writes made in one
// event-loop turn are saved together; saves run one at a time on a worker, in order.
//
// Saves go through the checked atomic write (platform/atomik_dosya): a save that fails
// (a full disk, an I/O error) leaves the file as it was and reports false.
//
// Opening tells four kinds of file apart (yuklemeDurumu()):
// - absent: an empty store;
// - present but not readable (an open or read error, a folder in its place): the store
//   starts empty and stays read-only for the run, so nothing is ever written over a file
//   that may hold good values; the next start reads it again;
// - empty (no byte but white space or NUL, what a failed write of an older build left):
//   nothing in it can be kept; the store starts empty and writable;
// - garbled or truncated JSON: it is moved aside as "<name>.bozuk-<date>" before anything
//   is written, and the entries that can still be read (every whole entry before the
//   damage, every sound entry of a readable file) are kept and saved anew. When it cannot
//   be moved aside the store keeps them read-only for the run.
// Each case but the first logs one line. UI thread only.

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPromise>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavilo {

class TercihDeposu : public QObject {
  Q_OBJECT
public:
  enum class YuklemeDurumu {
    dosyaYok,
    okundu,
    okunamadi,
    bos,
    bozuk
  };

  // Opens the store in `dosyaYolu`; an absent file gives an empty store.
  explicit TercihDeposu(QString dosyaYolu, QObject *ebeveyn = nullptr);
  ~TercihDeposu() override;

  // The default file: "tercihler.json" in the application-support folder (created).
  static QString varsayilanYol();

  const QString &dosyaYolu() const { return yol_; }
  bool saltOkunur() const { return saltOkunur_; }
  // What opening found in the file.
  YuklemeDurumu yuklemeDurumu() const { return durum_; }

  std::optional<QString> metin(const QString &anahtar) const;
  std::optional<bool> mantiksal(const QString &anahtar) const;
  std::optional<qint64> tamsayi(const QString &anahtar) const;
  std::optional<double> ondalik(const QString &anahtar) const;
  std::optional<QStringList> metinListesi(const QString &anahtar) const;
  // A key whose text holds one JSON object: that object; absent or empty, an empty one;
  // anything else, an empty one and one warning line under `kim`.
  QJsonObject jsonNesnesi(const QString &anahtar, const char *kim) const;
  bool iceriyor(const QString &anahtar) const { return degerler_.contains(anahtar); }
  QStringList anahtarlar() const { return degerler_.keys(); }

  QCoro::Task<bool> metinYaz(const QString &anahtar, const QString &deger);
  QCoro::Task<bool> mantiksalYaz(const QString &anahtar, bool deger);
  QCoro::Task<bool> tamsayiYaz(const QString &anahtar, qint64 deger);
  QCoro::Task<bool> ondalikYaz(const QString &anahtar, double deger);
  QCoro::Task<bool> metinListesiYaz(const QString &anahtar, const QStringList &deger);
  QCoro::Task<bool> sil(const QString &anahtar);

private:
  // The value of `anahtar` when it is stored with type `tur`.
  std::optional<QVariant> turluOku(const QString &anahtar, int tur) const;
  QCoro::Task<bool> yazVeKaydet(const QString &anahtar, QVariant deger);
  QCoro::Task<bool> kayitBekle();
  void kaydetmeyiBaslat();
  // The file's bytes for `degerler` (pure: a save runs it on its worker over a copy).
  static QByteArray serilestir(const QHash<QString, QVariant> &degerler);
  void yukle();

  QString yol_;
  QHash<QString, QVariant> degerler_;
  bool saltOkunur_ = false;
  YuklemeDurumu durum_ = YuklemeDurumu::dosyaYok;
  // The save that collects this turn's writes, and whether a save is on a worker now.
  std::shared_ptr<QPromise<bool>> bekleyen_;
  bool kayitPlanli_ = false;
  bool kayitSuruyor_ = false;
  QFuture<QString> suren_;
  // The promise of the save that is running; completed by its watcher, or by the
  // destructor when the store goes first.
  std::shared_ptr<QPromise<bool>> surenSoz_;
};

} // namespace kavilo
