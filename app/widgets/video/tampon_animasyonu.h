#pragma once

// The buffering indicator: four bars rising and falling a fifth of a period apart.

#include <QColor>
#include <QWidget>

#include <array>

class QVariantAnimation;

namespace kavilo {

class TamponAnimasyonu : public QWidget {
  Q_OBJECT
public:
  static constexpr int periyotMs = 900;

  explicit TamponAnimasyonu(QColor cubukRengi = Qt::white, qreal boyut = 28, QWidget *ust = nullptr);

  // Heights of the four bars as fractions of the size at animation value `v` (0 to 1).
  static std::array<qreal, 4> cubukOranlari(qreal v);

  // The repeating animation: running while the indicator is on screen, stopped otherwise.
  QVariantAnimation *animasyon() const { return animasyon_; }
  qreal deger() const;
  qreal boyut() const { return boyut_; }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;

private:
  QColor renk_;
  qreal boyut_;
  QVariantAnimation *animasyon_;
};

} // namespace kavilo
