#pragma once

// The gallery's floating button. In menu mode a round button that unfolds a column of
// labelled options above itself, trailing-aligned: a 240 ms run from closed (0) to open
// (1) where the option next to the button starts first and each one above it 0.08 of
// the run later (closing runs the same curve backwards, and a second press midway turns
// it round from where it is); an option at 0 takes no room, otherwise it shows at that
// opacity, shifted down by the rest of 16 px. The main button shows a cross turned an
// eighth while open. Tapping an option closes the list, then runs the option.
// In operation mode one round button for the running operation; switching to it closes
// an open list at once, without animating. Only the buttons take the pointer. UI thread.

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace kavilo {

class SakinFab;

struct GaleriMenuSecenegi {
  QIcon ikon;
  QString etiket; // localised
  std::function<void()> aksiyon;
  QString tanitim; // the guided tour's text for it, localised
};

class GaleriMenuFab final : public QWidget {
  Q_OBJECT
public:
  static constexpr int acilmaMs = 240;
  static constexpr int donusMs = 200;
  static constexpr qreal gecikmeAdimi = 0.08;
  static constexpr qreal kayma = 16;
  static constexpr int satirAraligi = 10;

  // Menu mode.
  explicit GaleriMenuFab(QList<GaleriMenuSecenegi> secenekler, QWidget *ust = nullptr);

  // Switches mode; the widget keeps its place.
  void menuModu(QList<GaleriMenuSecenegi> secenekler);
  void islemModu(QIcon ikon, QString ipucu, std::function<void()> basildiginda);
  bool islemModunda() const { return islemModu_; }

  bool acik() const { return acik_; }
  // The run's value, 0 closed … 1 open.
  qreal deger() const;
  // The animation (null until first opened).
  QVariantAnimation *animasyon() const { return k_; }
  // The progress of option i of n at the run's value v: 0 hidden … 1 in place.
  static qreal secenekIlerlemesi(qreal v, int i, int n);
  qreal secenekIlerlemesi(int i) const { return secenekIlerlemesi(deger(), i, static_cast<int>(secenekler_.size())); }

  void degistir();
  SakinFab *anaButon() const { return ana_; }
  QWidget *secenekSatiri(int i) const { return satirlar_.value(i); }

  QSize sizeHint() const override;

signals:
  void acikDegisti(bool acik);

protected:
  void resizeEvent(QResizeEvent *e) override;
  void showEvent(QShowEvent *e) override;

private:
  void kur();
  void icTanitim();
  void yerlestir();
  // Closed at once, without animating.
  void kapaliyaAl();

  QList<GaleriMenuSecenegi> secenekler_;
  QList<QWidget *> satirlar_;
  SakinFab *ana_ = nullptr;
  bool islemModu_ = false;
  bool acik_ = false;
  bool ilkGosterim_ = false;
  QVariantAnimation *k_ = nullptr;
  QVariantAnimation *donus_ = nullptr;
};

} // namespace kavilo
