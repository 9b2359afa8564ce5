#pragma once

// The custom title bar of the frameless main window, and the window's full-screen state
// for the whole application.
//
// `pencereTamEkran()` tells whether the main window is in full screen; any screen may
// listen. `pencereTamEkranDegistir(deger)` sets it (or toggles it without a value); it
// and the maximise/restore toggle run strictly one after another through one queue,
// each step asking the window's state first and then acting, so two quick F11 presses
// see each other's result. Entering full screen from a maximised window restores it
// first and maximises it again on leaving. Failures end a step silently.
//
// The bar is 34 logical pixels high (nothing while in full screen): the icon, the name,
// the drag area (drag moves the window, double click maximises or restores) and four
// buttons (full screen, minimise, maximise/restore, close). While it exists it takes F11
// (toggle) and Escape (leave full screen; passed on in windowed mode) for the whole
// application. UI thread only.

#include "cekirdek/akis.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;

namespace kavilo {

Gozlenebilir<bool> &pencereTamEkran();

// The window the queued operations act on: the window of the newest title bar, or the
// one set here (tests, screens shown without a bar).
void tamEkranPenceresiAyarla(QWidget *pencere);
QWidget *tamEkranPenceresi();

QCoro::Task<void> pencereTamEkranDegistir(std::optional<bool> deger = std::nullopt);
// The maximise/restore toggle (nothing in full screen), queued.
QCoro::Task<void> pencereBuyutKucult();

// The edges of a window of `boyut` that a press at `konum` (window coordinates) lies
// within `pay` logical pixels of.
Qt::Edges pencereKenari(QPoint konum, QSize boyut, int pay = 5);

namespace detail {
// Runs `islem` after every earlier queued operation has finished; an error of `islem`
// is swallowed.
QCoro::Task<void> pencereSirasi(std::function<QCoro::Task<void>()> islem);
} // namespace detail

class BaslikCubugu final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kYukseklik = 34;

  explicit BaslikCubugu(QWidget *ust = nullptr);
  ~BaslikCubugu() override;

  bool tamEkranGosteriyor() const { return tamEkran_; }
  QSize sizeHint() const override;

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;
  void paintEvent(QPaintEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void mouseDoubleClickEvent(QMouseEvent *olay) override;
  void showEvent(QShowEvent *olay) override;

private:
  void tamEkranGoster(bool tam);
  void pencereyeBaglan();

  bool tamEkran_ = false;
  QPointer<QWidget> izlenen_;
  Abonelik abonelik_;
  QLabel *ad_ = nullptr;
};

} // namespace kavilo
