#pragma once

// The modal bottom sheet: a panel that slides up from the foot of the window over a
// darkened backdrop, with rounded top corners, a 42 × 4 grab bar and its content in a
// scroll area. Escape or a click on the backdrop closes it; so does the content, through
// `kapat()`. A tall sheet takes 0.96 of the window's height (never under half of it); a
// short one fits its content (at most 0.96). UI thread only.

#include <QWidget>

#include <qcoro/qcorotask.h>

class QScrollArea;

namespace kavilo {

class AltSayfa final : public QWidget {
  Q_OBJECT
public:
  static constexpr double kUzunOran = 0.96;
  static constexpr double kEnAzOran = 0.5;
  static constexpr int kEnGenis = 600;

  // Over `pencere`'s whole area; takes `icerik`.
  AltSayfa(QWidget *pencere, QWidget *icerik, bool uzun);
  ~AltSayfa() override;

  QWidget *icerik() const { return icerik_; }
  QWidget *panel() const { return panel_; }
  QWidget *tutamak() const { return tutamak_; }
  QScrollArea *kaydirma() const { return kaydirma_; }
  void kapat();
  // The sheet that carries `w`, or null.
  static AltSayfa *tasiyan(const QWidget *w);
  // The panel's height for a window of height `h` and content that wants `istenen`.
  static int panelYuksekligi(int h, int istenen, bool uzun);

signals:
  void kapandi();

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

private:
  void yerlestir(bool kaydir);

  QWidget *panel_ = nullptr;
  QWidget *tutamak_ = nullptr;
  QScrollArea *kaydirma_ = nullptr;
  QWidget *icerik_ = nullptr;
  bool uzun_ = false;
  bool kapandi_ = false;
};

// Opens `icerik` in a sheet over `baglam`'s window and waits until it closes (or its
// window goes). Without a context nothing opens and the task ends at once (false).
QCoro::Task<bool> altSayfaAc(QWidget *baglam, QWidget *icerik, bool uzun);

} // namespace kavilo
