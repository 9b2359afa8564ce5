#pragma once

// The position row of the casting remotes (the TV menu's and the viewer's): the position
// text, a slider over the total in milliseconds and the total text, following the
// casting controller's `konum` and `sure`. Dragging sets `konum` to the dragged value (so
// other views of it follow the finger) while the row shows that value and ignores the TV's
// position events; letting go seeks there once.
// A position tick repaints this row only and lays out nothing above it unless the row's
// size hint changed (a new text width): the three children sit in an inner widget with the
// layout, and the row passes its relayout on to the parent only when that widget's hints
// moved. UI thread only.

#include "cekirdek/akis.h"

#include <QWidget>

#include <chrono>

class QLabel;
class QSlider;

namespace kavilo {

// h:mm:ss from an hour on, else m:ss (0:07, 5:09, 1:05:09); whole seconds, negative as 0.
QString sureMetni(std::chrono::milliseconds d);
// The slider's range and value for a position and a total: the total in milliseconds
// clamped to int (at least 1), the position clamped into it; disabled while the total is
// not above zero (then maximum 1, value 0).
struct KaydiriciDurumu {
  int enCok = 1;
  int deger = 0;
  bool etkin = false;
  friend bool operator==(const KaydiriciDurumu &, const KaydiriciDurumu &) = default;
};
KaydiriciDurumu kaydiriciDurumu(std::chrono::milliseconds konum, std::chrono::milliseconds sure);

class YayinKonumSatiri final : public QWidget {
  Q_OBJECT
public:
  // `beyaz`: white texts, for the viewer's dark overlay.
  explicit YayinKonumSatiri(bool beyaz, QWidget *ust = nullptr);

  QSlider *kaydirici() const { return kaydirici_; }
  QLabel *konumYazisi() const { return konum_; }
  QLabel *sureYazisi() const { return sure_; }
  bool surukleniyor() const { return surukleniyor_; }
  // Shows the controller's position and total (not while dragging).
  void tazele();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  bool event(QEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

private:
  void suruklemeBitti();

  QWidget *ic_ = nullptr;
  // The hints the parent's layout was last given.
  mutable QSize ipucu_, enAzIpucu_;
  QLabel *konum_ = nullptr;
  QSlider *kaydirici_ = nullptr;
  QLabel *sure_ = nullptr;
  bool surukleniyor_ = false;
  Abonelik konumAboneligi_;
  Abonelik sureAboneligi_;
};

} // namespace kavilo
