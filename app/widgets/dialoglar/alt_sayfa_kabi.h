#pragma once

// The bottom sheet: a panel that slides up from the foot of the window over a darkened
// backdrop, with rounded top corners and a grab bar, carrying one content widget (the
// collage's text page and emoji sheet, the device menus, the casting screens). Escape or a
// click outside the panel dismisses it; so does dragging the handle down, where the sheet
// has one. The content closes it through `kapat(true)` with a result of its own, or
// `kapat(false)`. UI thread only.

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QScrollArea;

namespace kavilo {

// How tall a sheet's panel is, for a window `h` high.
enum class AltSayfaBoyu {
  kisa,   // fits the content, at most two thirds of h
  tamBoy, // fits the content, at most h
  sigan,  // fits the content, at most 0.96 of h
  uzun,   // 0.96 of h whatever the content (never under half of it)
};

struct AltSayfaSecenekleri {
  static constexpr double kUzunOran = 0.96;
  static constexpr double kEnAzOran = 0.5;

  AltSayfaBoyu boy = AltSayfaBoyu::kisa;
  // The content sits edge to edge in a scroll area (it keeps its own margins), and a sheet
  // that fits its content follows the content's height.
  bool kaydirmali = false;
  // A grab bar that only shows (42 × 4); else a 36 × 4 handle that dismisses the sheet
  // when dragged down by a third of the panel.
  bool duranCubuk = false;
  int enGenis = 720;
  // Closes when the widget that opened it goes first.
  bool acanlaKapanir = true;

  // The scrolling sheet of the device menus and the casting screens: 600 wide at most, with
  // the grab bar, staying open when its opener goes.
  static AltSayfaSecenekleri kaydirilan(AltSayfaBoyu boy);
};

class AltSayfaKabi final : public QWidget {
  Q_OBJECT
public:
  // Over `pencere`'s whole area; takes `icerik`.
  AltSayfaKabi(QWidget *pencere, QWidget *icerik, AltSayfaSecenekleri secenekler);
  ~AltSayfaKabi() override;

  QWidget *icerik() const { return icerik_; }
  QWidget *panel() const { return panel_; }
  QWidget *tutamak() const { return tutamak_; }
  // The scroll area around the content, or null.
  QScrollArea *kaydirma() const { return kaydirma_; }
  const AltSayfaSecenekleri &secenekler() const { return secenekler_; }
  // Closes the sheet; `tamam` false: dismissed.
  void kapat(bool tamam);
  // The sheet that carries `w`, or null.
  static AltSayfaKabi *tasiyan(const QWidget *w);
  // The sheet open over `pencere`, or null.
  static AltSayfaKabi *acik(const QWidget *pencere);
  // The panel's height for a window of height `h` and a panel that wants `istenen`.
  static int panelYuksekligi(int h, int istenen, AltSayfaBoyu boy);

signals:
  void kapandi(bool tamam);

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

private:
  void yerlestir(bool kaydir);
  int istenenYukseklik() const;

  AltSayfaSecenekleri secenekler_;
  QWidget *panel_ = nullptr;
  QWidget *tutamak_ = nullptr;
  QScrollArea *kaydirma_ = nullptr;
  QWidget *icerik_ = nullptr;
  bool kapandi_ = false;
  int surukBaslangic_ = -1;
};

// Opens `icerik` in a sheet over `baglam`'s window and waits: true when the content
// closed it with a result, false when it was dismissed, its window went, or (where the
// options say so) `baglam` went. Without a context nothing opens and the task ends at
// once (false).
QCoro::Task<bool> altSayfadaGoster(QWidget *baglam, QWidget *icerik, AltSayfaSecenekleri secenekler);
QCoro::Task<bool> altSayfadaGoster(QWidget *baglam, QWidget *icerik, bool tamBoy = false);

} // namespace kavilo
