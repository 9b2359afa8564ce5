#pragma once

// The file browser's painting, shared by the screen's list and the grouped search
// results: the pictures of the entries on screen and the two delegates (row and card)
// that draw an entry from what the screen tells them. UI thread.

#include "ekranlar/gezgin/klasor_gezgini_modeli.h"
#include "platform/suruculer.h"

#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

namespace gezgin {
// The grid's measures: the margin at the edges, the gap between two cards, a card's
// width over its height.
inline constexpr int kAralik = 13;
inline constexpr int kKenar = 6;
inline constexpr qreal kKartOrani = 0.78;
} // namespace gezgin

// ---- The pictures of the entries on screen ----

// A row's picture: the item's thumbnail when it has one on disk, else the file's own
// preview, else nothing (the caller draws the document tile). Asked only by paints, so
// only entries on screen load anything.
class GezginResimleri final : public QObject {
  Q_OBJECT
public:
  explicit GezginResimleri(QObject *ust);

  QPixmap resim(const gezgin::DosyaGirdi &d, int genislik);

  // A new paint of the view begins; entries not painted in the last one are off screen.
  void turBasladi() { ++tur_; }
  bool gorunur(const QString &yol) const { return cizilen_.value(yol, 0) + 2 >= tur_; }
  void unut() {
    kucukVar_.clear();
    yok_.clear();
  }

signals:
  void degisti();

private:
  QCoro::Task<void> onizlemeYukle(QString yol, QString tur, int genislik);

  QCache<QString, QPixmap> onizlemeler_;
  QSet<QString> istenen_, yok_;
  QHash<QString, bool> kucukVar_;
  QHash<QString, quint64> cizilen_;
  quint64 tur_ = 2;
};

// ---- The two delegates ----

struct GezginCizimBaglami {
  std::function<bool(const QString &)> korumali;
  // Whether a row's entry is selected now.
  std::function<bool(const gezgin::KlasorGirdi *, const gezgin::DosyaGirdi *)> secili;
  std::function<const Surucu *(const QString &)> surucu;
  // The row whose drag runs now (drawn at 40 %).
  std::function<bool(int)> suruklenen;
  // Picker mode: whether a file is picked (unset: no pick buttons).
  std::function<bool(const gezgin::DosyaGirdi &)> secilmis;
};

class GezginSatirCizici final : public QStyledItemDelegate {
public:
  GezginSatirCizici(GezginResimleri *r, GezginCizimBaglami b, QObject *ust)
      : QStyledItemDelegate(ust), r_(r), b_(std::move(b)) {}

  QSize sizeHint(const QStyleOptionViewItem &s, const QModelIndex &) const override;
  void paint(QPainter *p, const QStyleOptionViewItem &s, const QModelIndex &i) const override;

private:
  GezginResimleri *r_;
  GezginCizimBaglami b_;
};

class GezginKartCizici final : public QStyledItemDelegate {
public:
  GezginKartCizici(GezginResimleri *r, GezginCizimBaglami b, QObject *ust)
      : QStyledItemDelegate(ust), r_(r), b_(std::move(b)) {}
  const GezginCizimBaglami &baglam() const { return b_; }

  QSize hucre;
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return hucre; }

  void paint(QPainter *p, const QStyleOptionViewItem &s, const QModelIndex &i) const override;

private:
  GezginResimleri *r_;
  GezginCizimBaglami b_;
};

} // namespace kavilo
