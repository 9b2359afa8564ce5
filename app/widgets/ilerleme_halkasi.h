#pragma once

// A spinning progress ring of a given size, stroke and colour; it turns only while it is
// on screen.

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace kavilo {

class IlerlemeHalkasi : public QWidget {
  Q_OBJECT
public:
  IlerlemeHalkasi(int boyut, qreal kalinlik, QColor renk, QWidget *ust = nullptr);
  QSize sizeHint() const override { return {boyut_, boyut_}; }

protected:
  void paintEvent(QPaintEvent *) override;
  void showEvent(QShowEvent *) override { anim_.start(); }
  void hideEvent(QHideEvent *) override { anim_.stop(); }

private:
  int boyut_;
  qreal kalinlik_;
  QColor renk_;
  QVariantAnimation anim_;
};

} // namespace kavilo
