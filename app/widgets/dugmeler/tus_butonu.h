#pragma once

// A key-cap button: a glossy, shaded cap in a base colour with a content widget on it.

#include "widgets/dalgali_dugme.h"

#include "widgets/cizim_yardimcilari.h"

#include <QColor>
#include <QMargins>

#include <functional>
#include <optional>

namespace kavilo {

// `renk` with its HSL lightness moved by `fark`, kept within 0 to 1 (hue, saturation
// and alpha unchanged).
QColor tusTon(const QColor &renk, qreal fark);

struct TusButonuAyari {
  QColor taban;                    // base colour (used only while enabled)
  std::function<void()> dokunma;   // tap action; empty: the button is disabled
  bool dairesel = false;           // circle, else a rounded rectangle
  std::optional<qreal> boyut;      // width and height of the cap; absent: the content's size
  QMargins icBosluk{12, 8, 12, 8}; // around the content when not circular
  qreal koseYaricapi = 12;         // corners when not circular
  bool vurgulu = false;            // highlighted: thick white border and a coloured glow
};

// Taps emit clicked() and then run `dokunma`. Without a tap action the cap is blue-grey
// 600 whatever the base colour, and the whole button is drawn at opacity 0.55.
// The widget reserves room around the cap for its shadows; `kapAlani()` is the cap.
class TusButonu : public widgets::DalgaliDugme {
  Q_OBJECT
public:
  static inline const QColor kapaliRenk{0x54, 0x6E, 0x7A}; // blue-grey 600

  TusButonu(TusButonuAyari ayar, QWidget *icerik, QWidget *ust = nullptr);

  bool etkin() const { return static_cast<bool>(ayar_.dokunma); }
  // The colour the cap is drawn from.
  QColor tabanRengi() const { return etkin() ? ayar_.taban : kapaliRenk; }
  // The opacity of the whole button: 1 when enabled, 0.55 when disabled.
  qreal opaklik() const { return etkin() ? 1.0 : 0.55; }
  QRectF kapAlani() const;
  QWidget *icerik() const { return icerik_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  QPainterPath dokunmaSekli() const override;

private:
  QPainterPath sekil() const;
  QList<widgets::Golge> golgeler() const;
  int golgePayi() const;
  QSizeF kapBoyutu() const;

  TusButonuAyari ayar_;
  QWidget *icerik_;
};

} // namespace kavilo
