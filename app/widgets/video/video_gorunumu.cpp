#include "widgets/video/video_gorunumu.h"

#include "platform/mpv_cizici.h"
#include "platform/mpv_oynatici.h"
#include "servisler/medya/video_motoru.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

class YazilimVideoGorunumu final : public QWidget {
public:
  YazilimVideoGorunumu(MpvMotor &m, QWidget *ust) : QWidget(ust), cizici_(m.yazilimCizici()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (cizici_)
      connect(cizici_, &MpvYazilimCizici::kareHazir, this, &YazilimVideoGorunumu::kareGeldi);
    ceyrek_ = m.ceyrekDonus.deger();
    kat_ = m.yakinlik.deger();
    donusAboneligi_ = m.ceyrekDonus.dinle(this, [this](int q) {
      ceyrek_ = q;
      update();
    });
    motor_ = &m;
    boyutAboneligi_ = m.genislik.dinle(this, [this](std::optional<int>) { boyutBildir(); });
    yukseklikAboneligi_ = m.yukseklik.dinle(this, [this](std::optional<int>) { boyutBildir(); });
    boyutBildir();
    yakinlikAboneligi_ = m.yakinlik.dinle(this, [this](double k) {
      kat_ = k;
      update();
    });
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QImage kare = cizici_ ? cizici_->sonKare() : QImage();
    if (kare.isNull()) {
      p.fillRect(rect(), Qt::black);
      return;
    }
    // Fitted inside the page (its sides swapped while a quarter turn is applied), turned
    // and zoomed about the centre.
    const QSizeF alan = ceyrek_ % 2 ? QSizeF(height(), width()) : QSizeF(size());
    const QSizeF b = QSizeF(kare.size()).scaled(alan, Qt::KeepAspectRatio);
    QTransform t;
    t.translate(width() / 2.0, height() / 2.0);
    t.rotate(90.0 * ceyrek_);
    t.scale(kat_, kat_);
    const QRectF hedef(QPointF(-b.width() / 2, -b.height() / 2), b);
    // Black only around the picture: a quarter turn keeps its box a box, and the frame
    // is opaque, so what it covers whole is painted once.
    QRegion siyah(rect());
    siyah -= t.mapRect(hedef).toAlignedRect().adjusted(1, 1, -1, -1) & rect();
    for (const QRect &r : siyah)
      p.fillRect(r, Qt::black);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(t);
    p.drawImage(hedef, kare);
    resimAlani_ = t.mapRect(hedef).toAlignedRect() & rect();
    kareBoyutu_ = kare.size();
  }

private:
  // A new frame of the size painted last covers the same place: the black around it
  // stands as it is.
  void kareGeldi() {
    if (!resimAlani_.isEmpty() && cizici_ && cizici_->sonKare().size() == kareBoyutu_)
      update(resimAlani_);
    else
      update();
  }
  // Frames are drawn at the picture's own size, set once it is known: libmpv 0.35's
  // software output asserts when the target size changes after frames were drawn.
  void boyutBildir() {
    if (!cizici_ || !motor_)
      return;
    const std::optional<int> w = motor_->genislik.deger(), h = motor_->yukseklik.deger();
    if (w && h && *w > 0 && *h > 0)
      cizici_->boyutAyarla(QSize(*w, *h));
  }
  QPointer<MpvMotor> motor_;
  Abonelik boyutAboneligi_, yukseklikAboneligi_;
  QPointer<MpvYazilimCizici> cizici_;
  int ceyrek_ = 0;
  double kat_ = 1;
  QRect resimAlani_; // where the last frame was painted
  QSize kareBoyutu_;
  Abonelik donusAboneligi_, yakinlikAboneligi_;
};

class GlVideoGorunumu final : public QOpenGLWidget {
public:
  GlVideoGorunumu(MpvMotor &m, QWidget *ust) : QOpenGLWidget(ust), motor_(&m) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  ~GlVideoGorunumu() override {
    if (cizici_.olusturuldu()) {
      makeCurrent();
      cizici_.kapat();
      doneCurrent();
    }
    if (motor_)
      motor_->glBirakildi();
  }

protected:
  void initializeGL() override {
    if (!motor_ || !motor_->oynatici())
      return;
    QString hata;
    if (!cizici_.olustur(
            *motor_->oynatici(), [this] { QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection); }, &hata)) {
      qWarning().noquote() << u"VideoGorunumu: "_s + hata;
      return;
    }
    // The engine frees the context before its core goes, with this GL context current.
    motor_->glHazir([this] {
      makeCurrent();
      cizici_.kapat();
      doneCurrent();
    });
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
      makeCurrent();
      cizici_.kapat();
      doneCurrent();
    });
  }
  void paintGL() override {
    if (!cizici_.olusturuldu()) {
      QPainter p(this);
      p.fillRect(rect(), Qt::black);
      return;
    }
    cizici_.ciz(int(defaultFramebufferObject()), (QSizeF(size()) * devicePixelRatioF()).toSize());
  }

private:
  QPointer<MpvMotor> motor_;
  MpvGlCizici cizici_;
};

} // namespace

QWidget *videoGorunumuYap(MpvMotor &motor, QWidget *ust) {
  if (videoCizimYolu() == VideoCizimYolu::gl)
    return new GlVideoGorunumu(motor, ust);
  return new YazilimVideoGorunumu(motor, ust);
}

} // namespace kavilo
