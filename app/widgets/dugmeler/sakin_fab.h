#pragma once

// The round floating button of the calm surface and its speed-dial menu.

#include "widgets/dalgali_dugme.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QVariantAnimation;

namespace kavilo {

// A 56 by 56 disc, black with a white icon in a dark theme and white with a black icon
// in a light one, with the calm-surface drop shadow of height 1.6. The tooltip shows on
// hover. Taps emit clicked() and then run the press action.
//
// The widget reserves room around the disc for the shadow: `disk()` is the disc, and
// `golgePayi()` the room on each side.
class SakinFab : public widgets::DalgaliDugme {
  Q_OBJECT
public:
  static constexpr qreal cap = 56;

  SakinFab(QIcon ikon, std::function<void()> basma, QString ipucu, QString gecisEtiketi, QWidget *ust = nullptr);

  // Room beyond the disc on every side, the same in both themes.
  static int golgePayi();
  // The line icons of a menu's main button: three bars, and the cross while open.
  static QIcon menuIkonu();
  static QIcon kapatIkonu();
  QRectF disk() const;
  // Tag that pairs this button with its counterpart on another screen for a shared
  // transition; carried for the screens, not used by the button.
  const QString &gecisEtiketi() const { return gecisEtiketi_; }

  void ikonAyarla(const QIcon &ikon);
  // Turn of the icon in whole turns (0.125 is an eighth).
  void donusAyarla(qreal tur);
  qreal donus() const { return donus_; }
  // Opacity of the whole button, shadow included.
  void opaklikAyarla(qreal opaklik);
  qreal opaklik() const { return opaklik_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *) override;
  QPainterPath dokunmaSekli() const override;
  void changeEvent(QEvent *e) override;

private:
  QIcon ikon_;
  std::function<void()> basma_;
  QString gecisEtiketi_;
  qreal donus_ = 0;
  qreal opaklik_ = 1;
};

// The two runs of a menu around a main button, made on first use: the opening from 0 to 1
// over `ms` (each step calls `adim`), and the main button's eighth turn over 200 ms
// (`buton` names the button at each step: it may have been replaced).
QVariantAnimation *acilmaAnimasyonu(QObject *ust, int ms, std::function<void()> adim);
QVariantAnimation *donusAnimasyonu(QObject *ust, std::function<SakinFab *()> buton);

// One action of the speed-dial menu.
struct SakinFabAksiyon {
  QIcon ikon;
  QString ipucu;
  QString gecisEtiketi;
  std::function<void()> eylem;
};

// The speed-dial menu: a main button at the bottom of a box 56 wide and 56 + 64 × n high
// (n actions). The main button shows a menu icon and the tooltip "Menü" when closed, a
// close icon turned an eighth and "Kapat" when open, and toggles the menu. Opening runs
// a 260 ms animation forward, closing backward; action i rises (i + 1) × 64 × t above
// the bottom at opacity t (t: the animation value through an ease-out curve) and takes
// no taps while t is below 0.5. Choosing an action closes the menu, then runs the action
// and emits aksiyonSecildi(i).
//
// The animations exist while the menu is on screen. Only the buttons (with their shadow
// room) take the pointer; the rest of the box lets taps through to what lies beneath.
class SakinFabMenu : public QWidget {
  Q_OBJECT
public:
  static constexpr int acilmaMs = 260;
  static constexpr int donusMs = 200;
  static constexpr qreal aralik = 64;

  SakinFabMenu(QList<SakinFabAksiyon> aksiyonlar, QString anaGecisEtiketi, QWidget *ust = nullptr);

  bool acik() const { return acik_; }
  // The box the buttons move in (the widget adds shadow room around it).
  QRectF kutu() const;
  // The animation value after the ease-out curve, 0 closed to 1 open.
  qreal ilerleme() const;
  // The 260 ms animation; null while the menu is off screen.
  QVariantAnimation *animasyon() const { return animasyon_; }
  SakinFab *anaButon() const { return ana_; }
  SakinFab *aksiyonButonu(int i) const { return butonlar_.value(i); }

  void degistir();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

signals:
  void acikDegisti(bool acik);
  void aksiyonSecildi(int indeks);

protected:
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  void yerlestir();
  void sec(int i);
  SakinFab *altindakiButon(const QPoint &nokta) const;

  QList<SakinFabAksiyon> aksiyonlar_;
  QList<SakinFab *> butonlar_;
  SakinFab *ana_;
  bool acik_ = false;
  QVariantAnimation *animasyon_ = nullptr;
  QVariantAnimation *donusAnimasyonu_ = nullptr;
  QPointer<SakinFab> basilan_;
};

} // namespace kavilo
