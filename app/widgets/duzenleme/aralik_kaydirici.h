#pragma once

// A slider with two thumbs over 0 … `enFazla` (milliseconds of a video): the start and
// the end of a range. The thumbs never pass each other: the end stays at least `enAzAra`
// after the start (less only when the whole range is shorter). A press takes the nearer
// thumb and a drag moves it; Left/Right move the last thumb used by a tenth of a second.
// UI thread.

#include <QWidget>

#include <utility>

namespace kavilo {

class AralikKaydirici final : public QWidget {
  Q_OBJECT
public:
  explicit AralikKaydirici(QWidget *ust = nullptr);

  // The range 0 … enFazla (at least 1) and the least distance between the thumbs.
  void araligiAyarla(qint64 enFazla, qint64 enAzAra = 1000);
  // Places both thumbs (held to the rules); emits nothing.
  void degerleriAyarla(qint64 baslangic, qint64 bitis);
  qint64 baslangic() const { return baslangic_; }
  qint64 bitis() const { return bitis_; }
  qint64 enFazla() const { return enFazla_; }

  // The values after moving one thumb to `deger`: within 0 … enFazla, the moved one
  // stopped `ara` (or the whole range, when shorter) before the other.
  static std::pair<qint64, qint64> sinirla(qint64 baslangic, qint64 bitis, qint64 enFazla, qint64 ara,
                                           bool baslangicTasindi);

  // The thumb's centre on the widget, and the value of a widget x.
  QPointF tutamakMerkezi(bool baslangicTutamagi) const;
  qint64 degerNoktada(double x) const;

  QSize sizeHint() const override { return {240, 32}; }
  QSize minimumSizeHint() const override { return {80, 32}; }

Q_SIGNALS:
  // A thumb moved by the user.
  void degisti(qint64 baslangic, qint64 bitis);

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

private:
  double xDegeri(qint64 deger) const;
  void tasi(bool baslangicTutamagi, qint64 deger);

  qint64 enFazla_ = 1, ara_ = 1000, baslangic_ = 0, bitis_ = 1;
  bool surukleniyor_ = false, baslangicSecili_ = true;
};

} // namespace kavilo
