#pragma once

// The camera launcher of the home page: a 56 px round button with the camera icon and a
// 2.5 px ring (white in the dark theme, black in the light one) over the soft shadow of
// the floating buttons, 16 px from the right and bottom edges of its parent, above the
// cards. Tour target "ana_kamera"; a tap opens the camera screen (KameraServisi::ac).
// UI thread.

#include "widgets/dugmeler/sakin_fab.h"

namespace kavilo {

class KameraBaslatici final : public SakinFab {
  Q_OBJECT
public:
  static constexpr int kKenar = 16;
  static constexpr qreal kHalka = 2.5;

  // Places itself on `ust` and follows its size.
  explicit KameraBaslatici(QWidget *ust);

protected:
  void paintEvent(QPaintEvent *e) override;
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void yerles();
};

} // namespace kavilo
