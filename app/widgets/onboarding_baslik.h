#pragma once

// The brand header of the first-run setup: the application's icon, "KAVILO" and the
// build label "beta 417" in one row, large and centred or compact in the top-left
// corner. The icon comes from the shell through `simgeKaynagiAyarla` (the shell's
// drawing lies above this layer); without one its place stays empty. UI thread only.

#include <QWidget>

#include <functional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;
class QSpacerItem;

namespace kavilo {

class OnboardingBaslik final : public QWidget {
  Q_OBJECT
public:
  static inline const QString kSurumEtiketi = QStringLiteral("beta 417");
  // The icon at a size in logical pixels and a device-pixel ratio.
  using SimgeKaynagi = std::function<QPixmap(int boyut, qreal dpr)>;
  static void simgeKaynagiAyarla(SimgeKaynagi kaynak);

  explicit OnboardingBaslik(bool kompakt, QWidget *ust = nullptr);

  bool kompakt() const { return kompakt_; }
  void kompaktAyarla(bool kompakt);
  int simgeBoyutu() const { return kompakt_ ? 34 : 96; }

private:
  void duzenle();

  bool kompakt_;
  QHBoxLayout *satir_;
  QVBoxLayout *dis_;
  QSpacerItem *bosluk1_;
  QSpacerItem *bosluk2_;
  QLabel *simge_;
  QLabel *ad_;
  QLabel *surum_;
};

} // namespace kavilo
