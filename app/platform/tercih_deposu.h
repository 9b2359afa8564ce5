#pragma once

// The preferences store: a typed key-value store (text, bool, 64-bit int, double, text
// list) kept in memory and saved to one JSON file.
//
// Reads are synchronous and come from the in-memory view. A write changes the view at
// once and completes when the file holding it is on disk, with true, or with false when
// the save failed (the view keeps the new value for this run). Writes made in one
// event-loop turn are saved together; saves run one at a time on a worker, in order.
//
// A file that cannot be read as a store (truncated, garbled) is moved aside as
// "<name>.bozuk-<date>" before anything is written, the store starts empty and one line
// is logged. When it cannot be moved aside the store stays read-only for the run.
// UI thread only.

#include <QHash>
#include <QFuture>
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
  // Opens the store in `dosyaYolu`; an absent file gives an empty store.
  explicit TercihDeposu(QString dosyaYolu, QObject *ebeveyn = nullptr);
  ~TercihDeposu() override;

  // The default file: "tercihler.json" in the application-support folder (created).
  static QString varsayilanYol();

  const QString &dosyaYolu() const { return yol_; }
  bool saltOkunur() const { return saltOkunur_; }

  std::optional<QString> metin(const QString &anahtar) const;
  std::optional<bool> mantiksal(const QString &anahtar) const;
  std::optional<qint64> tamsayi(const QString &anahtar) const;
  std::optional<double> ondalik(const QString &anahtar) const;
  std::optional<QStringList> metinListesi(const QString &anahtar) const;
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
  QByteArray serilestir() const;
  void yukle();

  QString yol_;
  QHash<QString, QVariant> degerler_;
  bool saltOkunur_ = false;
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
