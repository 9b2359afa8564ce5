#pragma once

// The collage's background panel: a three-way choice (solid, gradient, presets) over a
// colour picker for the solid colour, two pickers and a direction button for a gradient,
// or a row of the twelve preset swatches. It never changes the background itself: every
// new one goes out through `degisti`, and the editor hands it back with `mevcutAyarla`.
// UI thread only.

#include "turev/kolaj/kolaj_arka_plan.h"

#include <QWidget>

class QButtonGroup;
class QStackedWidget;
class QToolButton;

namespace kavilo {

class RenkSecici;

class ArkaPlanPaneli final : public QWidget {
  Q_OBJECT
public:
  ArkaPlanPaneli(KolajArkaPlan mevcut, QWidget *ust = nullptr);

  const KolajArkaPlan &mevcut() const { return mevcut_; }
  void mevcutAyarla(const KolajArkaPlan &a);
  // 0 solid, 1 gradient, 2 presets; choosing 0 or 1 reports the background in that form.
  int sekme() const { return sekme_; }
  void sekmeSec(int sekme);
  // The direction button: an eighth of a turn further.
  void yonCevir();
  // A preset swatch's tap.
  void hazirSec(int indeks);

  RenkSecici *duzRenk() const { return duz_; }
  RenkSecici *renk1() const { return renk1_; }
  RenkSecici *renk2() const { return renk2_; }
  QToolButton *yonDugmesi() const { return yon_; }

signals:
  void degisti(const KolajArkaPlan &yeni);

private:
  void yeni(bool gradyan, std::optional<double> aci = {}, std::optional<QColor> r1 = {}, std::optional<QColor> r2 = {});
  void yenile();

  KolajArkaPlan mevcut_;
  int sekme_ = 0;
  QButtonGroup *sekmeler_ = nullptr;
  QStackedWidget *yigin_ = nullptr;
  RenkSecici *duz_ = nullptr;
  RenkSecici *renk1_ = nullptr;
  RenkSecici *renk2_ = nullptr;
  QToolButton *yon_ = nullptr;
};

} // namespace kavilo
