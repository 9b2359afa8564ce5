#pragma once

// The plain top-level window of the program (the role of the Windows build's
// Win32Window): made at a size in logical pixels, kept at least 960 × 600, hidden until
// asked, with one child that fills its client area.
//
// Qt scales logical pixels by the monitor's device-pixel ratio and follows the monitor
// when the window moves, so no DPI arithmetic lives here. The title bar follows the
// desktop's light or dark theme where the platform draws it for us; on X11 and Wayland
// the window manager draws it and follows the desktop theme itself, so there is nothing
// for the program to set.

#include <QPoint>
#include <QSize>
#include <QWidget>

class UstDuzeyPencere : public QWidget {
public:
  static constexpr QSize kEnKucukBoyut{960, 600};

  UstDuzeyPencere();
  ~UstDuzeyPencere() override;

  // Makes the window (not shown) at `konum` with client size `boyut`, logical pixels;
  // answers what olusturuldu() answers.
  bool olustur(const QString &baslik, QPoint konum, QSize boyut);
  // Shows the window in its normal state.
  void goster();
  // Makes `cocuk` fill the client area and gives it the focus.
  void icerikKoy(QWidget *cocuk);
  // When set, closing the window ends the event loop with exit code 0.
  void kapaninceCik(bool evet) { kapaninceCik_ = evet; }

protected:
  // Runs once the window exists; false fails olustur().
  virtual bool olusturuldu() { return true; }
  void closeEvent(QCloseEvent *olay) override;

private:
  QWidget *icerik_ = nullptr;
  bool kapaninceCik_ = false;
};
