#pragma once

// A round button with a diagonal gradient of its base colour, a coloured glow and a
// white icon.

#include <QAbstractButton>
#include <QColor>
#include <QIcon>

#include <functional>

namespace kavilo {

namespace widgets {
class Dalga;
struct Golge;
} // namespace widgets

// Taps emit clicked() and then run `dokunma`. The tooltip text shows on hover. The
// widget reserves room around the circle for its shadows; `daireAlani()` is the circle.
class GradyanDaireButon : public QAbstractButton {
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
  bool hitButton(const QPoint &nokta) const override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  QList<widgets::Golge> golgeler() const;
  int golgePayi() const;

  QIcon ikon_;
  QColor taban_;
  std::function<void()> dokunma_;
  qreal cap_;
  widgets::Dalga *dalga_;
};

} // namespace kavilo
