#pragma once

// The timeline's list model: the rows of one conversation, replaced on every delivery
// by a diff on the rows' keys (removals, moves, inserts and changes; never a reset), so
// that the view keeps its place and a row keeps its cached height until it changes.
// It also holds what the balloons are drawn from besides the records: the ids of the
// records whose files exist (worked out per delivery off the UI thread) and the
// download fractions. UI thread only.

#include "ekranlar/iletisim/iletisim_satirlari.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

#include <functional>
#include <vector>

namespace kavilo {

class IletisimSatirModeli final : public QAbstractListModel {
  Q_OBJECT
public:
  static constexpr int kAnahtarRolu = Qt::UserRole + 1;

  explicit IletisimSatirModeli(QObject *ust = nullptr);

  int rowCount(const QModelIndex &ebeveyn = {}) const override;
  // The key (kAnahtarRolu) and, for screen readers (Qt::AccessibleTextRole), what the
  // row's balloon reads as `erisimMetni` gives it.
  QVariant data(const QModelIndex &indeks, int rol) const override;
  std::function<QString(int satir)> erisimMetni;

  const IletisimSatiri &satir(int i) const { return satirlar_[static_cast<std::size_t>(i)]; }
  const std::vector<IletisimSatiri> &satirlar() const { return satirlar_; }
  // Row i's key (IletisimSatiri::anahtar, made once per row).
  const QString &anahtar(int i) const { return anahtarlar_[static_cast<std::size_t>(i)]; }
  // The row with this key, or -1.
  int bul(const QString &anahtar) const;

  // Replaces the rows; keys that stay keep their place in the view.
  void guncelle(std::vector<IletisimSatiri> yeni);
  // Replaces rows [bas, son) by `yeni` the same way, the rows outside untouched (no
  // signal names them). The keys of `yeni` appear nowhere outside the range.
  void araligiGuncelle(int bas, int son, std::vector<IletisimSatiri> yeni);
  // The record with this id as the rows hold it, or null.
  const IletisimKaydi *kayitBul(const QString &id) const;
  // Puts new versions of records in place of the ones the rows hold, for changes that
  // leave every row where it is (same time, direction, kind, deletion, sender, and in a
  // group the fields its sends are told apart by); only the rows holding them are
  // repainted.
  void kayitlariDegistir(const std::vector<IletisimKaydi> &kayitlar);
  // Files that exist (record ids) and download fractions: changed rows are repainted.
  void hazirlariAyarla(QSet<QString> hazir);
  void ilerlemeAyarla(QHash<QString, double> ilerleme);
  const QSet<QString> &hazirlar() const { return hazir_; }
  const QHash<QString, double> &ilerleme() const { return ilerleme_; }

  // Raised for each row whose drawing may have changed (its height included).
  Q_SIGNAL void satirDegisti(const QString &anahtar);
  // Raised once after a change that raised satirDegisti for one row or more, so that the
  // view lays its rows out once however many changed.
  Q_SIGNAL void cizimlerDegisti();

private:
  // Whether two rows of one key draw the same: the drawn fields of their records.
  static bool ayniCizim(const IletisimSatiri &a, const IletisimSatiri &b);
  // guncelle's work on rows [bas, son); `cizim` is set when a row's drawing changed.
  void guncelleIc(std::vector<IletisimSatiri> yeni, bool &cizim, int bas, int son);
  std::vector<IletisimSatiri> satirlar_;
  std::vector<QString> anahtarlar_; // satirlar_'s keys, in the same order
  // Record id → the rows holding it; made when first needed, dropped by guncelle.
  void kayitDiziniKur() const;
  mutable QMultiHash<QString, int> kayitDizini_;
  mutable bool dizinVar_ = false;
  QSet<QString> hazir_;
  QHash<QString, double> ilerleme_;
};

} // namespace kavilo
