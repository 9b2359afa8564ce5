#pragma once

// The brand header of the first-run setup: the application's icon, "KAVILO" and the
// build label "beta 417" in one row, large and centred or compact in the top-left
// corner. The icon comes from the shell through `simgeKaynagiAyarla` (the shell's
// drawing lies above this layer); without one its place stays empty.
//
// A change of form can move over `kGecisMs`: the sizes of the icon and the texts switch
// at once, while the row's placement (centred to the top-left corner, as an alignment
// blended from the centre to the corner) and the spaces (around the row, after the
// icon, under the build label) move with an ease-in-out curve. UI thread only.

#include <QWidget>

#include <functional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;
class QSpacerItem;
class QVariantAnimation;

namespace kavilo {

class OnboardingBaslik final : public QWidget {
  Q_OBJECT
public:
  static inline const QString kSurumEtiketi = QStringLiteral("beta 417");
  static constexpr int kGecisMs = 420;
  // The icon at a size in logical pixels and a device-pixel ratio.
  using SimgeKaynagi = std::function<QPixmap(int boyut, qreal dpr)>;
  static void simgeKaynagiAyarla(SimgeKaynagi kaynak);

  explicit OnboardingBaslik(bool kompakt, QWidget *ust = nullptr);

  bool kompakt() const { return kompakt_; }
  // Switches the form; placement and spaces move over `sureMs` (0: at once). A change
  // while one moves starts from where the row is.
  void kompaktAyarla(bool kompakt, int sureMs = 0);
  int simgeBoyutu() const { return kompakt_ ? 34 : 96; }

  // How far the row is towards the compact form: 0 large, 1 compact.
  qreal kompaktlik() const { return kompaktlik_; }
  // The running change of form (tests drive it by its current time); null before the
  // first animated change.
  QVariantAnimation *animasyon() const { return animasyon_; }

protected:
  void resizeEvent(QResizeEvent *olay) override;
  bool event(QEvent *olay) override;

private:
  void bicimle();
  void yerlestir();

  bool kompakt_;
  qreal kompaktlik_;
  qreal baslangic_ = 0;
  QVariantAnimation *animasyon_ = nullptr;
  QWidget *satirKutusu_;
  QHBoxLayout *satir_;
  QSpacerItem *bosluk1_;
  QSpacerItem *bosluk3_;
  QLabel *simge_;
  QLabel *ad_;
  QLabel *surum_;
};

} // namespace kavilo
