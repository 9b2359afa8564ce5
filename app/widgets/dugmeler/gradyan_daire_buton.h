#pragma once

// A round button with a diagonal gradient of its base colour, a coloured glow and a
// white icon.

#include "widgets/dalgali_dugme.h"

#include <QColor>
#include <QIcon>

#include <functional>

namespace kavilo {

namespace widgets {
struct Golge;
} // namespace widgets

// Taps emit clicked() and then run `dokunma`. The tooltip text shows on hover. The
// widget reserves room around the circle for its shadows; `daireAlani()` is the circle.
class GradyanDaireButon : public widgets::DalgaliDugme {
  Q_OBJECT
public:
  GradyanDaireButon(QIcon ikon, QColor taban, std::function<void()> dokunma, QString ipucu, qreal cap = 44,
                    QWidget *ust = nullptr);

  QRectF daireAlani() const;
  qreal cap() const { return cap_; }
  // Side of the icon: 0.48 of the diameter.
  qreal ikonBoyutu() const { return 0.48 * cap_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *) override;
  QPainterPath dokunmaSekli() const override;

private:
  QList<widgets::Golge> golgeler() const;
  int golgePayi() const;

  QIcon ikon_;
  QColor taban_;
  std::function<void()> dokunma_;
  qreal cap_;
};

} // namespace kavilo
