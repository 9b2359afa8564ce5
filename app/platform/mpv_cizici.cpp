#include "platform/mpv_cizici.h"

#include "cekirdek/denetim.h"
#include "platform/mpv_kitapligi.h"
#include "platform/mpv_oynatici.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <mpv/render_gl.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

const MpvIslevleri &_mpv() { return *mpvIslevleri(); }

bool _glVarMi() {
  if (QGuiApplication::instance() == nullptr)
    return false;
  QOffscreenSurface yuzey;
  yuzey.create();
  if (!yuzey.isValid())
    return false;
  QOpenGLContext baglam;
  if (!baglam.create())
    return false;
  if (!baglam.makeCurrent(&yuzey))
    return false;
  baglam.doneCurrent();
  return true;
}

void *_glIslevi(void *, const char *ad) {
  QOpenGLContext *c = QOpenGLContext::currentContext();
  return c != nullptr ? reinterpret_cast<void *>(c->getProcAddress(ad)) : nullptr;
}

} // namespace

VideoCizimYolu videoCizimYolu() {
  static const VideoCizimYolu yol = [] {
    const QByteArray zorla = qgetenv("KAVILO_VIDEO_CIZIM");
    VideoCizimYolu y;
    QString neden;
    if (zorla == "gl") {
      y = VideoCizimYolu::gl;
      neden = u"KAVILO_VIDEO_CIZIM=gl"_s;
    } else if (zorla == "yazilim") {
      y = VideoCizimYolu::yazilim;
      neden = u"KAVILO_VIDEO_CIZIM=yazilim"_s;
    } else {
      y = _glVarMi() ? VideoCizimYolu::gl : VideoCizimYolu::yazilim;
      neden = y == VideoCizimYolu::gl ? u"GL bağlamı kuruldu"_s : u"GL bağlamı yok"_s;
    }
    birKezYaz(u"MpvCizici: video "_s + (y == VideoCizimYolu::gl ? u"GL"_s : u"yazılım"_s) + u" yoluyla çiziliyor ("_s +
              neden + u")"_s);
    return y;
  }();
  return yol;
}

// ---- GL ----

MpvGlCizici::~MpvGlCizici() {
  // The owner frees the context with its GL context current; one left here is a fault.
  KAVILO_ASSERT(ctx_ == nullptr, kapat());
}

bool MpvGlCizici::olustur(MpvOynatici &oynatici, std::function<void()> guncelle, QString *hata) {
  if (ctx_ != nullptr)
    return true;
  if (oynatici.tutamac() == nullptr || mpvIslevleri() == nullptr) {
    *hata = u"oynatıcı yok"_s;
    return false;
  }
  guncelle_ = std::move(guncelle);
  mpv_opengl_init_params gl{&_glIslevi, nullptr};
  mpv_render_param p[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                          {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                          {MPV_RENDER_PARAM_INVALID, nullptr}};
  if (const int r = _mpv().render_context_create(&ctx_, oynatici.tutamac(), p); r < 0) {
    ctx_ = nullptr;
    *hata = u"GL çizim bağlamı kurulamadı: "_s + MpvOynatici::hataMetni(r);
    return false;
  }
  _mpv().render_context_set_update_callback(
      ctx_, [](void *d) { static_cast<MpvGlCizici *>(d)->guncelle_(); }, this);
  return true;
}

void MpvGlCizici::ciz(int fbo, QSize b) {
  if (ctx_ == nullptr || b.isEmpty())
    return;
  mpv_opengl_fbo hedef{fbo, b.width(), b.height(), 0};
  int ters = 1;
  mpv_render_param p[] = {
      {MPV_RENDER_PARAM_OPENGL_FBO, &hedef}, {MPV_RENDER_PARAM_FLIP_Y, &ters}, {MPV_RENDER_PARAM_INVALID, nullptr}};
  _mpv().render_context_render(ctx_, p);
}

void MpvGlCizici::kapat() {
  if (ctx_ == nullptr)
    return;
  _mpv().render_context_free(ctx_);
  ctx_ = nullptr;
}

// ---- Software ----

MpvYazilimCizici::MpvYazilimCizici(QObject *ust) : QObject(ust) {}

MpvYazilimCizici::~MpvYazilimCizici() { kapat(); }

bool MpvYazilimCizici::olustur(MpvOynatici &oynatici, QString *hata) {
  if (ctx_ != nullptr)
    return true;
  if (oynatici.tutamac() == nullptr || mpvIslevleri() == nullptr) {
    *hata = u"oynatıcı yok"_s;
    return false;
  }
  mpv_render_param p[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                          {MPV_RENDER_PARAM_INVALID, nullptr}};
  if (const int r = _mpv().render_context_create(&ctx_, oynatici.tutamac(), p); r < 0) {
    ctx_ = nullptr;
    *hata = u"yazılım çizim bağlamı kurulamadı: "_s + MpvOynatici::hataMetni(r);
    return false;
  }
  _mpv().render_context_set_update_callback(
      ctx_,
      [](void *d) {
        // libmpv's thread: wake the render thread, nothing else.
        auto *c = static_cast<MpvYazilimCizici *>(d);
        {
          std::lock_guard k(c->kilit_);
          c->istek_ = true;
        }
        c->uyandir_.notify_one();
      },
      this);
  is_ = std::thread([this] { dongu(); });
  return true;
}

void MpvYazilimCizici::boyutAyarla(QSize fiziksel) {
  {
    std::lock_guard k(kilit_);
    if (fiziksel == boyut_)
      return;
    boyut_ = fiziksel;
    boyutDegisti_ = true;
    istek_ = true;
  }
  uyandir_.notify_one();
}

QImage MpvYazilimCizici::sonKare() const {
  std::lock_guard k(kilit_);
  return kare_;
}

quint64 MpvYazilimCizici::kareSayisi() const {
  std::lock_guard k(kilit_);
  return kareSayisi_;
}

void MpvYazilimCizici::dongu() {
  // Named beside libmpv's own threads, so that a profile tells the conversion apart.
  pthread_setname_np(pthread_self(), "kavilo/cizim");
  bool kareVar = false;
  for (;;) {
    QSize b;
    bool boyutDegisti = false;
    {
      std::unique_lock k(kilit_);
      uyandir_.wait(k, [this] { return istek_ || dur_; });
      if (dur_)
        return;
      istek_ = false;
      b = boyut_;
      boyutDegisti = std::exchange(boyutDegisti_, false);
    }
    const uint64_t bayraklar = _mpv().render_context_update(ctx_);
    const bool yeniKare = (bayraklar & MPV_RENDER_UPDATE_FRAME) != 0;
    if (yeniKare)
      kareVar = true;
    if (b.isEmpty() || !kareVar || (!yeniKare && !boyutDegisti))
      continue;
    Kare *hedef = bosKare(b);
    if (hedef == nullptr)
      continue;
    int boyut[2] = {b.width(), b.height()};
    std::size_t adimDegeri = std::size_t(hedef->resim.bytesPerLine());
    mpv_render_param p[] = {{MPV_RENDER_PARAM_SW_SIZE, boyut},
                            {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>(kMpvBicimi)},
                            {MPV_RENDER_PARAM_SW_STRIDE, &adimDegeri},
                            {MPV_RENDER_PARAM_SW_POINTER, hedef->blok},
                            {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (_mpv().render_context_render(ctx_, p) < 0)
      continue;
    {
      std::lock_guard k(kilit_);
      kare_ = hedef->resim;
      ++kareSayisi_;
    }
    QMetaObject::invokeMethod(this, &MpvYazilimCizici::kareHazir, Qt::QueuedConnection);
  }
}

MpvYazilimCizici::Kare *MpvYazilimCizici::bosKare(QSize b) {
  // A block of the ring that nobody else holds (the shown frame and any copy handed out
  // keep theirs), so that a frame reuses pages already mapped: a fresh block of a 1080p
  // frame is 8 MB of new pages to fault in and clear, thirty times a second.
  {
    std::lock_guard k(kilit_);
    for (Kare &h : halka_)
      if (h.resim.size() == b && h.resim.isDetached())
        return &h;
  }
  // Rows of a 64-byte multiple in a 64-byte aligned block, as libmpv's SW output
  // prefers; the image frees the block when its last copy goes.
  const std::size_t adim = (std::size_t(b.width()) * 4 + 63) / 64 * 64;
  void *blok = std::aligned_alloc(64, adim * std::size_t(b.height()));
  if (blok == nullptr)
    return nullptr;
  QImage resim(
      static_cast<uchar *>(blok), b.width(), b.height(), qsizetype(adim), kQtBicimi, [](void *v) { std::free(v); },
      blok);
  std::lock_guard k(kilit_);
  // Into the place of a block of another size, else a new place while the ring has
  // room, else the place of one still held elsewhere (never the shown frame's): that
  // block goes with its last copy.
  auto yer = std::find_if(halka_.begin(), halka_.end(), [&](const Kare &h) { return h.resim.size() != b; });
  if (yer == halka_.end() && halka_.size() < kHalkaBoyu)
    yer = halka_.insert(halka_.end(), Kare{});
  if (yer == halka_.end())
    yer = std::find_if(halka_.begin(), halka_.end(),
                       [&](const Kare &h) { return h.resim.constBits() != kare_.constBits(); });
  *yer = Kare{std::move(resim), blok};
  return &*yer;
}

void MpvYazilimCizici::kapat() {
  if (ctx_ == nullptr)
    return;
  {
    std::lock_guard k(kilit_);
    dur_ = true;
  }
  uyandir_.notify_one();
  if (is_.joinable())
    is_.join();
  halka_.clear();
  _mpv().render_context_free(ctx_);
  ctx_ = nullptr;
}

} // namespace kavilo
