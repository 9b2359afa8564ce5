#include "widgets/goruntuleyici/yakinlastirilabilir_resim.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QMovie>
#include <QMutex>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTouchEvent>
#include <QWaitCondition>
#include <QWheelEvent>

#include <cmath>

namespace kavilo {

namespace {

// The thread every animation of the process decodes on, and an object living there to
// run work on it. Made on first use; stopped when the application object goes.
QThread *_filmIs = nullptr;
QObject *_filmBaglam = nullptr;

void _filmIsiDurdur() {
  if (!_filmIs)
    return;
  _filmIs->quit();
  _filmIs->wait();
  delete _filmIs;
  _filmIs = nullptr;
  _filmBaglam = nullptr; // deleted with the thread's deferred deletes
}

QObject *_filmBaglami() {
  if (!_filmIs) {
    _filmIs = new QThread;
    _filmIs->setObjectName(QStringLiteral("HareketliResim"));
    _filmBaglam = new QObject;
    _filmBaglam->moveToThread(_filmIs);
    QObject::connect(_filmIs, &QThread::finished, _filmBaglam, &QObject::deleteLater);
    _filmIs->start();
    qAddPostRoutine(_filmIsiDurdur);
  }
  return _filmBaglam;
}

} // namespace

// What a view and its animation's thread share. The QMovie lives on that thread; the
// view's side only posts work there and takes the frames handed back.
struct YakinlastirilabilirResim::Film {
  QMutex kilit;
  QImage kare;           // the latest frame the view has not taken yet
  QString hata;          // why the animation cannot be shown
  bool bekliyor = false; // a hand-over to the view is posted
  bool bitti = false;    // the view let it go: nothing more is handed over
  bool kareVerildi = false;
  QPointer<YakinlastirilabilirResim> gorunum; // read on the UI thread only
  QMovie *film = nullptr;                     // touched on the animation's thread only
  // The view's size and pixel ratio (set by the view), and the newest frame scaled to
  // its contained size there, so the UI thread only copies it.
  QSizeF gorunumBoyutu;
  qreal dpr = 1;
  QImage olcekli;
  QImage son;           // the newest frame, on the animation's thread only
  QWaitCondition geldi; // woken when a frame or the failure is stored

  // On the animation's thread: the newest frame again, scaled for the view's new size.
  static void yenidenOlcekle(const std::shared_ptr<Film> &f) {
    if (!f->son.isNull())
      ver(f, f->son, {});
  }

  // On the animation's thread: hands `yeni` (or the failure) to the view, posting at
  // most one hand-over at a time, so a slow UI thread takes only the newest frame (a
  // paint may take it before the hand-over comes).
  static void ver(const std::shared_ptr<Film> &f, QImage yeni, const QString &neden) {
    QImage kucuk;
    if (!yeni.isNull()) {
      f->son = yeni;
      QSizeF g;
      qreal oran;
      {
        QMutexLocker k(&f->kilit);
        g = f->gorunumBoyutu;
        oran = f->dpr;
      }
      const QSize hedef = iceren(yeni.size(), g, oran);
      if (!hedef.isEmpty() && hedef != yeni.size())
        kucuk = yeni.scaled(hedef, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    {
      QMutexLocker k(&f->kilit);
      if (f->bitti)
        return;
      if (!yeni.isNull()) {
        f->kare = std::move(yeni);
        f->olcekli = std::move(kucuk);
        f->kareVerildi = true;
      } else if (!f->kareVerildi) {
        f->hata = neden;
      } else {
        return; // a later frame failed: the one on screen stays
      }
      f->geldi.wakeAll();
      if (std::exchange(f->bekliyor, true))
        return;
    }
    QMetaObject::invokeMethod(
        qApp,
        [f] {
          QImage kare, kucuk;
          QString hata;
          {
            QMutexLocker k(&f->kilit);
            f->bekliyor = false;
            kare = std::exchange(f->kare, QImage());
            kucuk = std::exchange(f->olcekli, QImage());
            hata = std::exchange(f->hata, QString());
          }
          if (f->gorunum && f->gorunum->film_.get() == f.get())
            f->gorunum->kareGeldi(std::move(kare), std::move(kucuk), hata);
        },
        Qt::QueuedConnection);
  }
};

YakinlastirilabilirResim::YakinlastirilabilirResim(QWidget *ust) : QWidget(ust) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AcceptTouchEvents);
  tekTik_.setSingleShot(true);
  connect(&tekTik_, &QTimer::timeout, this, &YakinlastirilabilirResim::dokunuldu);
}

YakinlastirilabilirResim::~YakinlastirilabilirResim() { filmiBirak(); }

void YakinlastirilabilirResim::filmiBirak() {
  const std::shared_ptr<Film> f = std::exchange(film_, nullptr);
  kare_ = {};
  if (!f)
    return;
  {
    QMutexLocker k(&f->kilit);
    f->bitti = true;
  }
  // After the start posted before it, so the movie exists by then (or was never made).
  if (QObject *b = _filmBaglam)
    QMetaObject::invokeMethod(
        b, [f] { delete std::exchange(f->film, nullptr); }, Qt::QueuedConnection);
}

void YakinlastirilabilirResim::resimAyarla(QImage resim, bool yenidenCozum) {
  filmiBirak();
  resim_ = std::move(resim);
  hata_.clear();
  onbellek_ = {};
  if (!yenidenCozum)
    sifirla();
  onbellekHazirla();
  update();
}

void YakinlastirilabilirResim::hareketliAyarla(const QString &yol, Denetim denetim) {
  filmiBirak();
  resim_ = {};
  onbellek_ = {};
  hata_.clear();
  auto f = std::make_shared<Film>();
  f->gorunum = this;
  film_ = f;
  filmBoyutuBildir();
  sifirla();
  // The file is checked, and its first frame decoded, while this thread goes on
  // building and painting the rest of the screen.
  QMetaObject::invokeMethod(
      _filmBaglami(),
      [f, yol, denetim = std::move(denetim)] {
        {
          QMutexLocker k(&f->kilit);
          if (f->bitti)
            return;
        }
        if (denetim) {
          const QString neden = denetim(yol);
          if (!neden.isEmpty()) {
            Film::ver(f, {}, neden);
            return;
          }
        }
        f->film = new QMovie(yol, QByteArray());
        QMovie *m = f->film;
        m->setCacheMode(QMovie::CacheNone);
        QObject::connect(m, &QMovie::frameChanged, m, [f, m] { Film::ver(f, m->currentImage(), {}); });
        QObject::connect(m, &QMovie::error, m, [f, m] {
          Film::ver(f, {}, m->lastErrorString().isEmpty() ? QStringLiteral("okunamıyor") : m->lastErrorString());
        });
        m->start();
      },
      Qt::QueuedConnection);
  update();
}

void YakinlastirilabilirResim::kareGeldi(QImage kare, QImage olcekli, const QString &hata) {
  if (kare.isNull()) {
    if (kare_.isNull() && !hata.isEmpty())
      emit hareketliHata(hata);
    return;
  }
  kareUygula(std::move(kare), std::move(olcekli));
  update();
}

void YakinlastirilabilirResim::bekleyenKareyiAl() {
  if (!film_)
    return;
  QImage kare, olcekli;
  {
    QMutexLocker k(&film_->kilit);
    // The first paint on screen waits a little for the first frame, which is usually
    // about done by then, rather than painting an empty page and the whole screen again.
    if (kare_.isNull() && !boyandi_ && isVisible()) {
      QDeadlineTimer son(kIlkKareBeklemeMs);
      while (film_->kare.isNull() && film_->hata.isEmpty() && !film_->kareVerildi)
        if (!film_->geldi.wait(&film_->kilit, son))
          break;
    }
    if (film_->kare.isNull())
      return;
    kare = std::exchange(film_->kare, QImage());
    olcekli = std::exchange(film_->olcekli, QImage());
  }
  kareUygula(std::move(kare), std::move(olcekli));
}

void YakinlastirilabilirResim::kareUygula(QImage kare, QImage olcekli) {
  const bool ilk = kare_.isNull() || kare_.size() != kare.size();
  kare_ = std::move(kare);
  onbellek_ = {};
  if (ilk)
    kaydirmaSinirla();
  // Scaled on the animation's thread for the size the view has now: taken as the copy
  // on screen (another size is scaled here when painted).
  const qreal dpr = devicePixelRatioF();
  if (!olcekli.isNull() && olcekli.size() == iceren(kare_.size(), QSizeF(size()), dpr)) {
    onbellek_ = QPixmap::fromImage(std::move(olcekli));
    onbellek_.setDevicePixelRatio(dpr);
    onbellekDpr_ = dpr;
  }
}

void YakinlastirilabilirResim::filmBoyutuBildir() {
  if (!film_)
    return;
  // Not yet laid out on screen: the first frame is not scaled for a size it will not
  // be shown at.
  if (!isVisible())
    return;
  bool yeniden;
  {
    QMutexLocker k(&film_->kilit);
    yeniden = film_->kareVerildi && (film_->gorunumBoyutu != QSizeF(size()) || film_->dpr != devicePixelRatioF());
    film_->gorunumBoyutu = QSizeF(size());
    film_->dpr = devicePixelRatioF();
  }
  // A frame already decoded for another size (the view is laid out after the animation
  // started) is scaled again there, not here.
  if (yeniden && _filmBaglam)
    QMetaObject::invokeMethod(
        _filmBaglam, [f = film_] { Film::yenidenOlcekle(f); }, Qt::QueuedConnection);
}

QSize YakinlastirilabilirResim::iceren(QSize kaynak, QSizeF gorunum, qreal dpr) {
  if (kaynak.isEmpty() || gorunum.isEmpty())
    return {};
  const qreal t = std::min(gorunum.width() / kaynak.width(), gorunum.height() / kaynak.height());
  return (QSizeF(kaynak) * t * dpr).toSize();
}

void YakinlastirilabilirResim::hataAyarla(const QString &metin) {
  filmiBirak();
  resim_ = {};
  onbellek_ = {};
  hata_ = metin;
  sifirla();
  update();
}

void YakinlastirilabilirResim::renkAyarla(QColor arkaPlan, QColor onPlan) {
  arka_ = arkaPlan;
  on_ = onPlan;
  update();
}

QSize YakinlastirilabilirResim::resimBoyutu() const { return kaynak().size(); }

QSizeF YakinlastirilabilirResim::kaynakBoyutu() const { return QSizeF(resimBoyutu()); }

qreal YakinlastirilabilirResim::tabanOlcek() const {
  const QSizeF k = kaynakBoyutu();
  if (k.isEmpty() || width() <= 0 || height() <= 0)
    return 1;
  return std::min(width() / k.width(), height() / k.height());
}

qreal YakinlastirilabilirResim::kaplayanOlcek() const {
  const QSizeF k = kaynakBoyutu();
  if (k.isEmpty() || width() <= 0 || height() <= 0)
    return 1;
  const qreal kapla = std::max(width() / k.width(), height() / k.height());
  return std::max<qreal>(1, kapla / tabanOlcek());
}

QRectF YakinlastirilabilirResim::resimAlani() const {
  const QSizeF k = kaynakBoyutu() * (tabanOlcek() * olcek_);
  const QPointF merkez = QRectF(rect()).center() + kayma_;
  return QRectF(merkez.x() - k.width() / 2, merkez.y() - k.height() / 2, k.width(), k.height());
}

void YakinlastirilabilirResim::sifirla() {
  olcek_ = 1;
  kayma_ = {};
  if (std::exchange(sonYakinlasik_, false))
    emit yakinlastirmaDegisti(false);
}

void YakinlastirilabilirResim::kaydirmaSinirla() {
  const QSizeF k = kaynakBoyutu() * (tabanOlcek() * olcek_);
  const qreal mx = std::max<qreal>(0, (k.width() - width()) / 2);
  const qreal my = std::max<qreal>(0, (k.height() - height()) / 2);
  kayma_.setX(std::clamp(kayma_.x(), -mx, mx));
  kayma_.setY(std::clamp(kayma_.y(), -my, my));
}

void YakinlastirilabilirResim::olcekAyarla(qreal olcek, QPointF nokta) {
  if (!resimVar())
    return;
  const qreal yeni = std::clamp(olcek, qreal(1), enBuyukOlcek());
  const QPointF merkez = QRectF(rect()).center();
  // The picture point under `nokta` stays there.
  const qreal oran = yeni / olcek_;
  kayma_ = nokta - merkez - (nokta - merkez - kayma_) * oran;
  olcek_ = yeni;
  kaydirmaSinirla();
  update();
  const bool yakin = yakinlasik();
  if (yakin != sonYakinlasik_) {
    sonYakinlasik_ = yakin;
    emit yakinlastirmaDegisti(yakin);
  }
}

void YakinlastirilabilirResim::onbellekHazirla() {
  const QImage &k = kaynak();
  if (k.isNull() || width() <= 0 || height() <= 0)
    return;
  const qreal dpr = devicePixelRatioF();
  const QSize hedef = iceren(k.size(), QSizeF(size()), dpr);
  if (!onbellek_.isNull() && onbellek_.size() == hedef && onbellekDpr_ == dpr)
    return;
  if (hedef.isEmpty())
    return;
  // Scaled once (for an animation, once per frame), so that paging and repaints only
  // copy pixels.
  onbellek_ =
      QPixmap::fromImage(hedef == k.size() ? k : k.scaled(hedef, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  onbellek_.setDevicePixelRatio(dpr);
  onbellekDpr_ = dpr;
}

void YakinlastirilabilirResim::paintEvent(QPaintEvent *) {
  // The animation's newest frame, when it came after the last hand-over was posted.
  bekleyenKareyiAl();
  QPainter p(this);
  if (!hata_.isEmpty()) {
    p.fillRect(rect(), arka_);
    QColor c = on_;
    c.setAlphaF(0.7);
    p.setPen(c);
    p.drawText(rect().adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap, hata_);
    return;
  }
  const QImage &resim = kaynak();
  if (resim.isNull()) {
    p.fillRect(rect(), arka_);
    return;
  }
  const QRectF alan = resimAlani();
  if (olcek_ <= 1.001) {
    onbellekHazirla();
    const QRect kopya(QPoint(qRound(alan.left()), qRound(alan.top())),
                      (QSizeF(onbellek_.size()) / onbellek_.devicePixelRatio()).toSize());
    // An opaque picture covers its part; only the rest of the view is filled (with a
    // pixel of overlap, which the picture then covers).
    if (onbellek_.hasAlphaChannel())
      p.fillRect(rect(), arka_);
    else
      for (const QRect &r : QRegion(rect()).subtracted(QRegion(kopya.adjusted(1, 1, -1, -1))))
        p.fillRect(r, arka_);
    p.drawPixmap(kopya.topLeft(), onbellek_);
  } else {
    p.fillRect(rect(), arka_);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only the visible part of the picture is scaled.
    const QRectF gorunen = alan.intersected(rect());
    const qreal k = resim.width() / alan.width();
    const QRectF kaynak((gorunen.left() - alan.left()) * k, (gorunen.top() - alan.top()) * k, gorunen.width() * k,
                        gorunen.height() * k);
    p.drawImage(gorunen, resim, kaynak);
  }
  if (!std::exchange(boyandi_, true))
    emit boyandi();
}

void YakinlastirilabilirResim::showEvent(QShowEvent *olay) {
  QWidget::showEvent(olay);
  filmBoyutuBildir();
}

void YakinlastirilabilirResim::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  filmBoyutuBildir();
  kaydirmaSinirla();
  onbellekHazirla();
}

void YakinlastirilabilirResim::wheelEvent(QWheelEvent *olay) {
  const QPoint d = olay->angleDelta();
  if (!resimVar() || std::abs(d.x()) > std::abs(d.y()) || d.y() == 0) {
    olay->ignore();
    return;
  }
  olcekAyarla(olcek_ * std::pow(1.0015, d.y()), olay->position());
  olay->accept();
}

void YakinlastirilabilirResim::mousePressEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton) {
    olay->ignore();
    return;
  }
  basis_ = olay->position();
  sonNokta_ = olay->position();
  suruklendi_ = false;
}

void YakinlastirilabilirResim::mouseMoveEvent(QMouseEvent *olay) {
  if (!basis_)
    return;
  if ((olay->position() - *basis_).manhattanLength() > QApplication::startDragDistance())
    suruklendi_ = true;
  if (yakinlasik()) {
    kayma_ += olay->position() - sonNokta_;
    kaydirmaSinirla();
    update();
  }
  sonNokta_ = olay->position();
}

void YakinlastirilabilirResim::mouseReleaseEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton || !basis_) {
    olay->ignore();
    return;
  }
  basis_.reset();
  if (!suruklendi_ && !tekTik_.isActive())
    tekTik_.start(QApplication::doubleClickInterval());
}

void YakinlastirilabilirResim::mouseDoubleClickEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton) {
    olay->ignore();
    return;
  }
  tekTik_.stop();
  basis_.reset();
  ciftTik(olay->position());
}

void YakinlastirilabilirResim::ciftTik(QPointF nokta) {
  if (yakinlasik())
    olcekAyarla(1, nokta);
  else
    olcekAyarla(kaplayanOlcek() > 1.001 ? kaplayanOlcek() : 2, nokta);
}

void YakinlastirilabilirResim::dokunmaOlayi(QTouchEvent *olay) {
  QList<QPointF> basili;
  for (const QEventPoint &n : olay->points())
    if (n.state() != QEventPoint::Released)
      basili << n.position();
  if (olay->type() == QEvent::TouchBegin) {
    dokunBas_ = basili.isEmpty() ? QPointF() : basili.front();
    dokunSuruklendi_ = false;
    dokunCoklu_ = false;
    dokunParmak_ = 0;
  }
  if (olay->type() == QEvent::TouchCancel) {
    dokunBas_.reset();
    dokunParmak_ = 0;
    return;
  }
  // A finger more or fewer starts from where the fingers are now, so the picture does
  // not jump.
  const bool ayni = int(basili.size()) == dokunParmak_;
  dokunParmak_ = int(basili.size());
  if (basili.size() >= 2) {
    dokunCoklu_ = true;
    const QPointF merkez = (basili[0] + basili[1]) / 2;
    const qreal aralik = QLineF(basili[0], basili[1]).length();
    if (ayni && resimVar()) {
      // Zoom about the middle of the fingers, then follow it.
      if (dokunAralik_ > 1 && aralik > 1)
        olcekAyarla(olcek_ * aralik / dokunAralik_, dokunMerkez_);
      kayma_ += merkez - dokunMerkez_;
      kaydirmaSinirla();
      update();
    }
    dokunMerkez_ = merkez;
    dokunAralik_ = aralik;
  } else if (basili.size() == 1) {
    const QPointF nokta = basili.front();
    if (dokunBas_ && (nokta - *dokunBas_).manhattanLength() > QApplication::startDragDistance())
      dokunSuruklendi_ = true;
    if (ayni && yakinlasik()) {
      kayma_ += nokta - dokunMerkez_;
      kaydirmaSinirla();
      update();
    }
    dokunMerkez_ = nokta;
  }
  if (olay->type() != QEvent::TouchEnd)
    return;
  const std::optional<QPointF> bas = std::exchange(dokunBas_, std::nullopt);
  if (!bas || dokunSuruklendi_ || dokunCoklu_)
    return;
  // A tap: the first is reported once the double-click interval has passed without a
  // second; a second near it before then is a double tap.
  if (tekTik_.isActive() && (*bas - sonDokunusYeri_).manhattanLength() < 40) {
    tekTik_.stop();
    ciftTik(*bas);
    return;
  }
  sonDokunusYeri_ = *bas;
  tekTik_.start(QApplication::doubleClickInterval());
}

bool YakinlastirilabilirResim::event(QEvent *olay) {
  switch (olay->type()) {
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel:
    dokunmaOlayi(static_cast<QTouchEvent *>(olay));
    olay->accept();
    return true;
  default:
    break;
  }
  if (olay->type() == QEvent::NativeGesture) {
    auto *j = static_cast<QNativeGestureEvent *>(olay);
    if (j->gestureType() == Qt::ZoomNativeGesture) {
      olcekAyarla(olcek_ * (1 + j->value()), mapFromGlobal(j->globalPosition()));
      return true;
    }
  }
  return QWidget::event(olay);
}

} // namespace kavilo
