#pragma once

// The seed swatches: the twelve palette colours for a given colour, calling an action on
// a click. UI thread only.

#include "tema/tema_renk_paleti.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace kavilo {

// The twelve swatches in a wrapping row, 10 apart; the option nearest to the current
// colour is marked.
class TemaRenkSecici : public QWidget {
  Q_OBJECT
public:
  using Eylem = std::function<void(int indeks, const TemaRenkSecenegi &secenek)>;

  static constexpr int kKare = 40;
  static constexpr int kAralik = 10;

  TemaRenkSecici(const QColor &mevcut, Eylem secildi, QWidget *ebeveyn = nullptr);

  void mevcutAyarla(const QColor &renk);
  const QColor &mevcut() const { return mevcut_; }
  int seciliIndeks() const;

  // Where swatch `indeks` stands at the current width.
  QRect kareAlani(int indeks) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int genislik) const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  bool event(QEvent *e) override;

private:
  int sutunSayisi(int genislik) const;
  int kareAt(const QPoint &p) const;

  QColor mevcut_;
  Eylem secildi_;
};

} // namespace kavilo
