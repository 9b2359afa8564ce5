#pragma once

// The collage's colour controls: `Skala`, a thin gradient bar with a round white knob
// that reports the pointer's position along it (0…1) on a press or a drag, keeping no
// value of its own; and `RenkSecici`, a swatch beside a caption, a hue scale and a
// lightness scale (the rules are kolajTonluRenk and kolajAcikliRenk). The background
// panel and the text page use both. UI thread only.

#include <QColor>
#include <QList>
#include <QWidget>

class QLabel;

namespace kavilo {

class Skala final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kDugmeCapi = 18;

  Skala(QList<QColor> renkler, double deger, QWidget *ust = nullptr);

  // The caller sets the new position after each report.
  void ayarla(QList<QColor> renkler, double deger);
  double deger() const { return deger_; }
  const QList<QColor> &renkler() const { return renkler_; }
  // The position for a pointer at `x` from the left edge: x / width within 0…1.
  double konumDegeri(double x) const;
  QSize sizeHint() const override { return {160, 26}; }

signals:
  void degisti(double t);

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void mouseMoveEvent(QMouseEvent *olay) override;

private:
  QList<QColor> renkler_;
  double deger_ = 0;
};

class RenkSecici final : public QWidget {
  Q_OBJECT
public:
  RenkSecici(QColor renk, QString etiket, QWidget *ust = nullptr);

  void renkAyarla(const QColor &renk);
  const QColor &renk() const { return renk_; }
  Skala *tonSkalasi() const { return ton_; }
  Skala *aciklikSkalasi() const { return aciklik_; }
  QSize sizeHint() const override;

signals:
  void degisti(const QColor &renk);

protected:
  void paintEvent(QPaintEvent *) override;

private:
  void yenile();

  QColor renk_;
  QLabel *etiket_ = nullptr;
  Skala *ton_ = nullptr;
  Skala *aciklik_ = nullptr;
};

// The 13 stops of the hue scale: hue 0, 30, … 360 at saturation 0.8, lightness 0.5.
QList<QColor> kolajTonDuraklari();

} // namespace kavilo
