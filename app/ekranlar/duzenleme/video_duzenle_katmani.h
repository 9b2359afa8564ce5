#pragma once

// The video editor's overlay over the fitted picture: the drawings, text boxes and
// stickers drawn exactly as the edit job lays them on the frames (one picture of the
// recipe, scaled from the preview area to this widget), the stroke being drawn and a
// frame round the selected box. A press draws on the drawing page, moves a box on the
// text page or a sticker on the emoji page, and plays or pauses on the first page. The
// wheel and a pinch zoom the preview; a drag on the first page, or with the middle
// button on any page, pans it. UI thread.

#include <QImage>
#include <QWidget>

namespace kavilo {

class MedyaVideoGifDuzenleEkrani;

class VideoDuzenleKatmani final : public QWidget {
  Q_OBJECT
public:
  explicit VideoDuzenleKatmani(MedyaVideoGifDuzenleEkrani &ekran, QWidget *ust);

  // A widget point in the preview area's coordinates, and back.
  QPointF onizlemeye(QPointF p) const;
  QPointF widgeta(QPointF p) const;
  // Draws the state again on the next paint.
  void yenile();

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;
  bool event(QEvent *e) override;

private:
  MedyaVideoGifDuzenleEkrani &ekran_;
  QImage onbellek_;
  bool gecersiz_ = true;
  enum class Basis { yok, cizim, tasima, dokunus, kaydirma } basis_ = Basis::yok;
  QPointF basisYeri_; // where the press was, on the screen
};

} // namespace kavilo
