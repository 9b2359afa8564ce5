#pragma once

// A round button with a diagonal gradient of its base colour, a coloured glow and a
// white icon.

#include "widgets/dalgali_dugme.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QTimer>

#include <functional>

namespace kavilo {

namespace widgets {
struct Golge;
} // namespace widgets

// Taps emit clicked() and then run `dokunma`. The tooltip text (also the accessible
// name) shows on hover, and on a long press, whose release then is no tap. The widget
// reserves room around the circle for its shadows (or the room `payAyarla` gives);
// `daireAlani()` is the circle. The icon is QAbstractButton's (setIcon changes it).
//
// The face (shadows, gradient, icon) is drawn once per icon, colour, size and scale and
// shared between buttons: a paint is one pixmap, and the ripple while it runs.
class GradyanDaireButon : public widgets::DalgaliDugme {
  Q_OBJECT
public:
  GradyanDaireButon(QIcon ikon, QColor taban, std::function<void()> dokunma, QString ipucu, qreal cap = 44,
                    QWidget *ust = nullptr);

  QRectF daireAlani() const;
  qreal cap() const { return cap_; }
  // Side of the icon: 0.48 of the diameter.
  qreal ikonBoyutu() const { return 0.48 * cap_; }
  QColor taban() const { return taban_; }
  void tabanAyarla(const QColor &taban);
  // Room of `yatay` px at the sides of the circle and `dikey` px above and below it in
  // place of the shadows' reach, for buttons set that far apart in a row or column; the
  // shadows are cut at the widget's edge.
  void payAyarla(int yatay, int dikey);

  static constexpr int kUzunBasmaMs = 500;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  QPainterPath dokunmaSekli() const override;

private:
  QList<widgets::Golge> golgeler() const;
  int golgePayi() const;
  const QPixmap &yuz();
  void uzunBasildi();

  QColor taban_;
  std::function<void()> dokunma_;
  qreal cap_;
  int yatayPay_ = -1, dikeyPay_ = -1; // -1: the shadows' reach
  QTimer uzunBasma_;
  bool uzunBasildi_ = false; // this press showed the label: it taps nothing
  // What the face in `yuz_` was drawn for.
  struct YuzAnahtari {
    qint64 ikon = -1;
    QRgb taban = 0;
    QSize boyut;
    qreal dpr = 0;
    bool operator==(const YuzAnahtari &) const = default;
  };
  YuzAnahtari yuzAnahtari_;
  QPixmap yuz_;
};

} // namespace kavilo
