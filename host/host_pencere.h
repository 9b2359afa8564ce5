#pragma once

// The main window that runs the application inside it (the role of the Windows build's
// HostWindow): on creation it makes the area the application draws in, fills the
// client area with it and starts the application's entry point there with the program's
// arguments; the window is shown only once the application has put its root view in,
// and the callbacks waiting for the first frame run after that frame has been drawn.
//
// Qt's modules are linked into the program, so there are no plug-ins to register here.
// The media-key channel "kavilo/medya_tuslari" lives with this window: the media-keys
// service gets it when the window is built and loses it when the window goes.

#include "medya_tuslari_kanali.h"
#include "ust_duzey_pencere.h"

#include "baslangic/uygulama_yuzeyi.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class HostPencere final : public UstDuzeyPencere, public kavilo::UygulamaYuzeyi {
public:
  // What the application is started with: the entry point's arguments.
  struct Proje {
    QStringList argumanlar;
  };

  explicit HostPencere(Proje proje);
  ~HostPencere() override;

  // kavilo::UygulamaYuzeyi
  QWidget *pencere() override { return this; }
  QWidget *kokEbeveyni() override { return gorunum_; }
  void kokGorunumuKoy(QWidget *kok) override;
  void ilkKaredenSonra(std::function<void()> f) override;

protected:
  bool olusturuldu() override;
  void paintEvent(QPaintEvent *olay) override;

private:
  void ilkKareCizildi();

  Proje proje_;
  QWidget *gorunum_ = nullptr; // the application's drawing area
  bool kokVar_ = false;
  bool ilkKare_ = false;
  std::vector<std::function<void()>> ilkKareBekleyenler_;
  std::unique_ptr<MedyaTuslariKanaliMpris> medyaTuslariKanali_;
};
