#pragma once

// The recording button: a 44 px circle floating over the application's content that
// shows whether the operation log records. A short press toggles recording, a long press
// (500 ms) or a right click opens the diagnostics menu, a drag moves it; its place is
// stored at the end of a drag ("tani_kayit_fab_x", "tani_kayit_fab_y", logical pixels
// from the top-left of its area) and clamped into the area. It watches the application's
// mouse events through an event filter (only while shown), so a press is seen whichever
// widget takes it. UI thread only.

#include "cekirdek/akis.h"
#include "widgets/tani/tani_menusu.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QWidget>

#include <memory>
#include <optional>

namespace kavilo {

class Zamanlayici;

class TaniKayitFab final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kBoyut = 44;
  static constexpr int kKenar = 8;
  static constexpr qint64 kUzunBasmaMs = 500;
  static constexpr qreal kKaymaEsigi = 10;
  static constexpr double kVarsayilanX = 12, kVarsayilanY = 140;

  explicit TaniKayitFab(QWidget *ust);
  ~TaniKayitFab() override;

  // The rectangle of the parent it floats over (the content area).
  void alanAyarla(const QRect &alan);
  QPointF konum() const { return konum_; }
  bool yuklendi() const { return yuklendi_; }
  // `v` clamped to [kenar, max(kenar, uzunluk − 44 − kenar)]; a value that is not a
  // finite number gives `varsayilan` first.
  static double sinirla(double v, double uzunluk, double varsayilan);

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;
  void paintEvent(QPaintEvent *olay) override;
  void showEvent(QShowEvent *olay) override;
  void hideEvent(QHideEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void mouseReleaseEvent(QMouseEvent *olay) override;

private:
  void yukle();
  void yerlestir();
  bool icinde(const QPointF &global) const;
  void birak();

  QRect alan_;
  QPointF konum_{kVarsayilanX, kVarsayilanY};
  bool yuklendi_ = false;
  bool dinliyor_ = false;
  // The press being tracked.
  bool izleniyor_ = false;
  QPointF basmaGlobal_, sonGlobal_;
  qint64 basmaMs_ = 0;
  bool kaydi_ = false, ateslendi_ = false;
  std::unique_ptr<Zamanlayici> uzunBasma_;
  Abonelik kayitAboneligi_;
  FareOlayiSuzgeci suzgec_;
};

} // namespace kavilo
