#pragma once

// A balloon's button on the timeline: a real button in the list's viewport (focus, Tab,
// Enter and Space, an accessible push button named by its action), painted by itself
// from pictures kept per look, so that a scroll that brings it into sight copies a
// picture instead of going through style sheets. The download and decline buttons are
// round, in the status green and red; the others wear the theme's button colours
// (the palette's highlight) without its padding, which a balloon has no room for.
// UI thread only.

#include "ekranlar/iletisim/iletisim_balonlari.h"

#include <QPushButton>

namespace kavilo {

class IletisimBalonDugmesi final : public QPushButton {
  Q_OBJECT
public:
  explicit IletisimBalonDugmesi(QWidget *ust = nullptr);

  // The row (its key) and the action the button stands for now.
  const QString &satir() const { return satir_; }
  void setSatir(const QString &anahtar) { satir_ = anahtar; }
  BalonDugmesi tur() const { return tur_; }
  // The action; its look changes with it (round or not), repainted when it does.
  void setTur(BalonDugmesi tur);
  // Whether this kind is drawn round (download, decline).
  static bool yuvarlak(BalonDugmesi tur) { return tur == BalonDugmesi::indir || tur == BalonDugmesi::reddet; }

  // The picture of a look (for tests: two buttons of one look share one picture).
  QPixmap resim() const;

protected:
  void paintEvent(QPaintEvent *olay) override;
  void keyPressEvent(QKeyEvent *olay) override;
  bool event(QEvent *olay) override;

private:
  QString satir_;
  BalonDugmesi tur_ = BalonDugmesi::tekrarGonder;
};

} // namespace kavilo
