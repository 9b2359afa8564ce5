#pragma once

// The titled card of the calm surface: a title strip, the content and a footer in a
// rounded box with the calm-surface border and drop shadow.

#include "widgets/dalgali_dugme.h"

#include <QIcon>
#include <QString>

#include <functional>

class QVariantAnimation;

namespace kavilo {

namespace widgets {
class Dalga;
class YuvarlakKap;
} // namespace widgets

// Corner radius 20, filled with the theme's high surface-container colour. Top to
// bottom: the title strip (the icon at size 14 and the title on one line, centred, cut
// with an ellipsis, on the highest surface-container colour), the content taking the
// remaining height, and the footer, which takes the theme's small body text style for
// what it does not set itself. The children are clipped to the corners.
//
// Taps on the card (and on children that do not take the pointer) emit clicked() and
// then run the tap action. While the pointer is down the card counts as pressed, and
// its shadow moves to the pressed one over 120 ms with an ease-out curve.
//
// The widget reserves room around the card for the shadow; `kartAlani()` is the card.
class SakinKart : public widgets::DalgaliDugme {
  Q_OBJECT
public:
  static constexpr qreal koseYaricapi = 20;
  static constexpr int gecisMs = 120;

  // `icerik` and `altBilgi` may be null; the card takes ownership.
  SakinKart(QString baslik, QIcon baslikIkonu, QWidget *icerik, QWidget *altBilgi, std::function<void()> dokunma,
            QWidget *ust = nullptr);

  QRectF kartAlani() const;
  bool basili() const { return isDown(); }
  // 0 at rest to 1 pressed: how far the shadow has moved to the pressed one.
  qreal basiliDeger() const;
  QVariantAnimation *basiliAnimasyonu() const { return basiliAnimasyonu_; }
  QWidget *icerik() const { return icerik_; }
  QWidget *altBilgi() const { return altBilgi_; }
  QRect baslikSeridi() const;

  static int golgePayi();

protected:
  void paintEvent(QPaintEvent *) override;
  QPainterPath dokunmaSekli() const override;
  void changeEvent(QEvent *e) override;

private:
  void temaUygula();

  QString baslik_;
  QIcon ikon_;
  QWidget *icerik_;
  QWidget *altBilgi_;
  QWidget *altBilgiKabi_;
  QWidget *serit_;
  widgets::YuvarlakKap *kap_;
  std::function<void()> dokunma_;
  QVariantAnimation *basiliAnimasyonu_;
};

} // namespace kavilo
