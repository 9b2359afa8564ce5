#pragma once

// A round volume button that opens a small slider next to itself: above it with a
// vertical slider (`yukari`) or to its right with a horizontal one (`saga`). The pop-up
// lies in the window's top-level overlay; a tap outside closes it (and still reaches
// what lies beneath), a second tap on the button too. Each slider move calls `degisti`;
// the owner keeps `deger` up to date. UI thread only.

#include <QPointer>
#include <QWidget>

#include <functional>

class QSlider;

namespace kavilo {

enum class PopupYonu {
  yukari,
  saga
};

class SesSeviyesiPopupButonu : public QWidget {
  Q_OBJECT
public:
  SesSeviyesiPopupButonu(double deger, std::function<void(double)> degisti, QColor ikonRengi, qreal dugmeBoyu = 40,
                         PopupYonu yon = PopupYonu::yukari, QWidget *ust = nullptr);
  ~SesSeviyesiPopupButonu() override;

  void degerAyarla(double deger);
  double deger() const { return deger_; }
  bool acik() const { return acilir_ != nullptr; }
  // The pop-up's panel while it is open.
  QWidget *panel() const;
  QSlider *kaydirici() const { return kaydirici_; }

protected:
  void paintEvent(QPaintEvent *olay) override;
  void mouseReleaseEvent(QMouseEvent *olay) override;
  bool eventFilter(QObject *nesne, QEvent *olay) override;
  void hideEvent(QHideEvent *olay) override;

private:
  void acKapa();
  void kapat();
  void yerlestir();

  double deger_;
  std::function<void(double)> degisti_;
  QColor ikonRengi_;
  PopupYonu yon_;
  QPointer<QWidget> acilir_; // the transparent layer over the window
  QWidget *panel_ = nullptr;
  QSlider *kaydirici_ = nullptr;
};

} // namespace kavilo
