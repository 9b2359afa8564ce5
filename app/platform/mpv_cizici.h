#pragma once

// libmpv's render API over one MpvOynatici: the picture is drawn into our own widgets,
// never into a window of libmpv's, so that whatever the page puts over it stays there.
//
// Two roads, chosen once per process by videoCizimYolu():
// - GL (MpvGlCizici): a render context made while the widget's GL context is current;
//   libmpv's update callback only asks for a repaint, and frames are drawn in the
//   widget's paint. The context is freed with that GL context current, before the
//   player's core is destroyed.
// - Software (MpvYazilimCizici): MPV_RENDER_API_TYPE_SW into rows of a 64-byte multiple
//   in the layout of QImage::Format_RGB32 (what the raster paint engine draws and scales
//   without a conversion), at the size it is given in device pixels, on a thread of its
//   own; each new frame is handed over as a QImage. The blocks come from a small ring
//   and are drawn into again once nobody holds them.
//
// Both must be closed (kapat) before the player is: libmpv's render context needs its
// core alive. UI thread, unless a member says otherwise.

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct mpv_render_context;

namespace kavilo {

class MpvOynatici;

enum class VideoCizimYolu {
  gl,
  yazilim
};

// The road for this process: KAVILO_VIDEO_CIZIM=gl or =yazilim forces one; otherwise GL
// when a context can be made current on an offscreen surface, else software. Decided
// at the first call (which must be on the UI thread) and logged once.
VideoCizimYolu videoCizimYolu();

class MpvGlCizici {
public:
  MpvGlCizici() = default;
  ~MpvGlCizici();
  MpvGlCizici(const MpvGlCizici &) = delete;
  MpvGlCizici &operator=(const MpvGlCizici &) = delete;

  // With the widget's GL context current. `guncelle` is called on libmpv's thread when a
  // new frame is wanted: it may only post a repaint.
  bool olustur(MpvOynatici &oynatici, std::function<void()> guncelle, QString *hata);
  bool olusturuldu() const { return ctx_ != nullptr; }
  // Draws the current frame into framebuffer `fbo` of `fizikselBoyut`; GL context current.
  void ciz(int fbo, QSize fizikselBoyut);
  // Frees the context; GL context current. Safe to call more than once.
  void kapat();

private:
  mpv_render_context *ctx_ = nullptr;
  std::function<void()> guncelle_;
};

class MpvYazilimCizici : public QObject {
  Q_OBJECT
public:
  // libmpv's name for the byte order of QImage::Format_RGB32 (0xffRRGGBB in native order).
  static constexpr const char *kMpvBicimi = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "bgr0" : "0rgb";
  static constexpr QImage::Format kQtBicimi = QImage::Format_RGB32;

  explicit MpvYazilimCizici(QObject *ust = nullptr);
  ~MpvYazilimCizici() override;

  bool olustur(MpvOynatici &oynatici, QString *hata);
  bool olusturuldu() const { return ctx_ != nullptr; }
  // The size frames are drawn at, in device pixels; a change draws the frame again.
  void boyutAyarla(QSize fiziksel);
  // The last frame drawn (null before the first). Its block is not drawn into again while
  // a copy of it lives.
  QImage sonKare() const;
  // Frames drawn so far.
  quint64 kareSayisi() const;
  // Stops the thread and frees the context. Safe to call more than once.
  void kapat();

signals:
  // A new frame is in sonKare(); queued from the render thread.
  void kareHazir();

private:
  struct Kare {
    QImage resim;
    void *blok = nullptr;
  };
  static constexpr std::size_t kHalkaBoyu = 3;

  void dongu();
  // A block of size `b` nobody else holds, for the next frame (render thread).
  Kare *bosKare(QSize b);

  mpv_render_context *ctx_ = nullptr;
  std::thread is_;
  mutable std::mutex kilit_;
  std::condition_variable uyandir_;
  bool istek_ = false, dur_ = false, boyutDegisti_ = false;
  QSize boyut_;
  QImage kare_;
  quint64 kareSayisi_ = 0;
  std::vector<Kare> halka_; // the render thread's, and kapat()'s once it has stopped
};

} // namespace kavilo
