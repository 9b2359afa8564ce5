#pragma once

// Drawing helpers of the shell: line icons, the application icon, the inset painter
// `KraterBoyaci` and the pill button `HapButon`.

#include "tema/sakin_yuzey.h"

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class QToolButton;
class QMenu;

namespace kavilo {

namespace kabuk {

enum class Simge {
  tamEkran, eksi, kare, kapat, yenile, ara, parlaklik, galeri, cihazlar, klasor, album, kure,
  ayarlar, gecmis, yayin, yayinBagli, baglantiEkle, solOk, sagOk, onay, hata, oklar, baglantiYok
};

// Draws `s` inside `alan` with strokes of `renk`.
void simgeCiz(QPainter &p, Simge s, const QRectF &alan, const QColor &renk);
QIcon simgeIkonu(Simge s, int boyut, const QColor &renk);
// The application's icon at `boyut` logical pixels (rounded corners).
QPixmap uygulamaSimgesi(int boyut, qreal dpr = 1.0);

} // namespace kabuk

// The inset look: a top shade strip, a bottom highlight strip and two side strips over
// an optional fill, clipped to a rounded rectangle.
struct KraterBoyaci {
  qreal radius = 0;
  SadeTema tema;
  bool cokuk = false;
  std::optional<QColor> dolgu;

  // Heights and widths of the strips for an area of `boyut`.
  struct Seritler {
    qreal ust, alt, yan;
  };
  Seritler seritler(QSizeF boyut) const;
  void paint(QPainter &p, QSizeF boyut) const;
  // Whether a painter that replaces `eski` has to repaint.
  bool yenidenBoyamali(const KraterBoyaci &eski) const;
};

// The pill button: a 40 × 40 icon button (or a menu button) inside a round inset box.
class HapButon final : public QWidget {
  Q_OBJECT
public:
  HapButon(kabuk::Simge ikon, const QString &ipucu, std::function<void()> basildi, QWidget *ust = nullptr);
  // With a menu: the button opens `menu` instead of running an action.
  HapButon(kabuk::Simge ikon, const QString &ipucu, QMenu *menu, QWidget *ust = nullptr);

  QToolButton *dugme() const { return dugme_; }

protected:
  void paintEvent(QPaintEvent *olay) override;
  bool event(QEvent *olay) override;

private:
  void _ikonTazele();
  QToolButton *dugme_ = nullptr;
  kabuk::Simge ikon_;
};

} // namespace kavilo
