#pragma once

// Permission circles: a row of round buttons, one per permission, the current one filled
// with the primary colour. The row keeps no choice of its own: a tap (also on the
// current circle) calls the creator's callback, which sets the new current value with
// mevcutAyarla. Each circle is a checkable button to accessibility (its label as name,
// checked when current) and shows its label as a tooltip; the look changes over 180 ms.
// With the legend (`aciklama`) that explains the icons. UI thread only.

#include "veritabani/kodlar.h"
#include "widgets/cizgi_simgeleri.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace kavilo {

struct IzinSecenegi {
  IzinTuru izin = IzinTuru::yok;
  Simge simge = Simge::engel;
  QString etiket;
};

// One circle (42 × 42 in a margin that holds its shadow).
class IzinDairesi final : public QAbstractButton {
  Q_OBJECT
public:
  static constexpr int kCap = 42;
  static constexpr int kIkon = 21;
  IzinDairesi(IzinSecenegi secenek, bool secili, QWidget *ust = nullptr);

  const IzinSecenegi &secenek() const { return secenek_; }
  // Moves to the selected or plain look (animated when shown).
  void seciliAyarla(bool secili);
  // The margin around the circle on each side.
  static int pay();
  QSize sizeHint() const override;
  // 0 plain … 1 selected, as painted now.
  qreal gorunum() const { return gorunum_; }

protected:
  void paintEvent(QPaintEvent *) override;
  void nextCheckState() override {}
  bool hitButton(const QPoint &p) const override;

private:
  IzinSecenegi secenek_;
  qreal gorunum_ = 0;
  QVariantAnimation *anim_;
};

class IzinDaireleri final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kAralik = 10;
  IzinDaireleri(QList<IzinSecenegi> secenekler, IzinTuru mevcut, std::function<void(IzinTuru)> degisince,
                QWidget *ust = nullptr);

  // Folders: all, view, none; albums: view, none (labels looked up now).
  static QList<IzinSecenegi> klasorSecenekleri();
  static QList<IzinSecenegi> albumSecenekleri();
  // The legend: each option's icon (15) and label (13.5), 14 apart, wrapping.
  static QWidget *aciklama(const QList<IzinSecenegi> &secenekler, QWidget *ust = nullptr);

  void mevcutAyarla(IzinTuru izin);
  IzinTuru mevcut() const { return mevcut_; }
  QList<IzinDairesi *> daireler() const { return daireler_; }

private:
  IzinTuru mevcut_;
  QList<IzinDairesi *> daireler_;
};

} // namespace kavilo
