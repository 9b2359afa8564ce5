#pragma once

// The bottom sheet: a panel that slides up from the foot of the window over a darkened
// backdrop, with a drag handle, carrying one content widget (the collage's text page and
// emoji sheet). Escape, a click outside the panel or dragging the handle down dismisses
// it; the content closes it with a result of its own through `kapat(true)`. Beside it
// stays the list-only sheet of the device menus. UI thread only.

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

class AltSayfaKabi final : public QWidget {
  Q_OBJECT
public:
  // Over `pencere`'s whole area; takes `icerik`. `tamBoy`: the panel may take the
  // window's height (else at most two thirds of it).
  AltSayfaKabi(QWidget *pencere, QWidget *icerik, bool tamBoy);
  ~AltSayfaKabi() override;

  QWidget *icerik() const { return icerik_; }
  QWidget *panel() const { return panel_; }
  QWidget *tutamak() const { return tutamak_; }
  // Closes the sheet; `tamam` false: dismissed.
  void kapat(bool tamam);
  // The sheet that carries `w`, or null.
  static AltSayfaKabi *tasiyan(QWidget *w);
  // The sheet open over `pencere`, or null.
  static AltSayfaKabi *acik(const QWidget *pencere);

signals:
  void kapandi(bool tamam);

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

private:
  void yerlestir(bool kaydir);

  QWidget *panel_ = nullptr;
  QWidget *tutamak_ = nullptr;
  QWidget *icerik_ = nullptr;
  bool tamBoy_ = false;
  bool kapandi_ = false;
  int surukBaslangic_ = -1;
};

// Opens `icerik` in a sheet over `baglam`'s window and waits: true when the content
// closed it with a result, false when it was dismissed or its window (or `baglam`) went.
QCoro::Task<bool> altSayfadaGoster(QWidget *baglam, QWidget *icerik, bool tamBoy = false);

} // namespace kavilo
