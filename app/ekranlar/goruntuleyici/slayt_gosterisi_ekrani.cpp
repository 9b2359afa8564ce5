/*
 * Shows one item at a time, with sayfayiYukle as the single way to a new page. The keys, the photo
 * timer and the end of a video call sonrakine or oncekine, which move indeks_ and start a load.
 * Each load takes a new number from yukleme_, clears the previous page and, after each wait, goes
 * on only if its number is still the newest and the screen is open. Photos end by zamanlayici_,
 * videos by the subscription to the engine's `bitti`. kapat stops playback at once, while an
 * engine that became current is released by the next load or the destructor.
 */
#include "ekranlar/goruntuleyici/slayt_gosterisi_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/ekran_kancalari.h"
#include "servisler/medya/video_motoru.h"
#include "veritabani/oge_sorgulari.h"
#include "widgets/ilerleme_halkasi.h"
#include "widgets/video/video_gorunumu.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace kavilo {

namespace {

// Held in a function-local static, built on first use, so one factory serves the screens of the
// whole process.
SlaytGosterisiEkrani::MotorFabrikasi &fabrika() {
  static SlaytGosterisiEkrani::MotorFabrikasi f;
  return f;
}

// Decodes `yol` to fit inside `alan` (device pixels); a null image when it cannot.
QImage sigdirarakOku(const QString &yol, QSize alan) {
  // setAutoTransform turns the picture by its stored orientation when it is read. The scaled size
  // is set before the read and only ever shrinks: a 4000x3000 photo for a 1920x1080 area is read
  // at 1440x1080, an 800x600 one as it is.
  QImageReader r(yol);
  r.setAutoTransform(true);
  const QSize boyut = r.size();
  if (boyut.isValid() && alan.isValid() && (boyut.width() > alan.width() || boyut.height() > alan.height()))
    r.setScaledSize(boyut.scaled(alan, Qt::KeepAspectRatio));
  return r.read();
}

// The bottom button's picture in 54 % white: a play triangle while paused, two bars
// otherwise.
QIcon oynatmaIkonu(bool duraklatildi) {
  QPixmap pm(80, 80);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 138));
  if (duraklatildi)
    p.drawPolygon(QPolygonF{QPointF(24, 14), QPointF(66, 40), QPointF(24, 66)});
  else {
    p.drawRoundedRect(QRectF(20, 14, 14, 52), 3, 3);
    p.drawRoundedRect(QRectF(46, 14, 14, 52), 3, 3);
  }
  return QIcon(pm);
}

} // namespace

void SlaytGosterisiEkrani::motorFabrikasiAyarla(MotorFabrikasi f) { fabrika() = std::move(f); }

// A `saniye` of zero or less becomes 5, so the photo timer never gets an empty interval. The first
// page load starts here, once the widgets it touches exist.
SlaytGosterisiEkrani::SlaytGosterisiEkrani(std::vector<Oge> ogeler, int saniye, QWidget *ust)
    : QWidget(ust), ogeler_(std::move(ogeler)), saniye_(saniye > 0 ? saniye : 5) {
  setObjectName(QStringLiteral("slaytGosterisi"));
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(false);
  halka_ = new IlerlemeHalkasi(40, 3, QColor(255, 255, 255, 138), this);
  halka_->hide();
  konum_ = new QLabel(this);
  konum_->setObjectName(QStringLiteral("konum"));
  QFont f = konum_->font();
  f.setPointSize(13);
  konum_->setFont(f);
  konum_->setStyleSheet(QStringLiteral("color:rgba(255,255,255,179);background:transparent;"));
  auto dugme = [this](const char *ad, const QString &metin, int boyut) {
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(ad));
    b->setText(metin);
    b->setAutoRaise(true);
    // The buttons take no focus, so the keys keep going to this screen and Space reaches
    // keyPressEvent instead of pressing a button.
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QToolButton{color:rgba(255,255,255,%1);font-size:%2px;border:none;"
                                    "background:transparent;}")
                         .arg(ad[0] == 'k' ? 255 : 138)
                         .arg(boyut));
    return b;
  };
  kapatDugmesi_ = dugme("kapat", QStringLiteral("✕"), 32);
  connect(kapatDugmesi_, &QToolButton::clicked, this, &SlaytGosterisiEkrani::kapat);
  duraklatDugmesi_ = dugme("duraklat", QString(), 40);
  duraklatDugmesi_->setIconSize(QSize(40, 40));
  duraklatDugmesi_->setIcon(oynatmaIkonu(false));
  connect(duraklatDugmesi_, &QToolButton::clicked, this, &SlaytGosterisiEkrani::duraklatDegistir);
  konum_->setText(konumMetni());
  if (auto &tam = ekranKancalari().tamEkranDegistir)
    arkaPlandaBaslat(tam(true), QStringLiteral("SlaytGosterisi"));
  setFocus();
  if (ogeler_.empty()) {
    // Nothing to show: the screen closes on the next turn.
    QMetaObject::invokeMethod(this, &SlaytGosterisiEkrani::kapat, Qt::QueuedConnection);
    // No load is started, because sayfayiYukle reads ogeler_[indeks_], which an empty list does
    // not have. The queued kapat also gives the creator time to connect to kapatildi.
    return;
  }
  arkaPlandaBaslat(sayfayiYukle(), QStringLiteral("SlaytGosterisi"));
}

SlaytGosterisiEkrani::~SlaytGosterisiEkrani() {
  // Out of date from here on: the timer and the subscription go first, so neither can call into a
  // screen that is being taken down.
  ++yukleme_;
  zamanlayici_.reset();
  bitisAboneligi_.birak();
  if (motor_) {
    // The chain releases it; the object itself may go with the screen.
    VideoMotoru *m = motor_.release();
    // Cut from any parent, so that `sahip` below is the only one to delete the engine.
    m->setParent(nullptr);
    arkaPlandaBaslat(
        [](VideoMotoru *m) -> QCoro::Task<void> {
          // The engine comes in as a parameter, not a capture: parameters are kept in the
          // coroutine's frame, while the lambda object is gone after this statement, before
          // dispose has ended.
          std::unique_ptr<VideoMotoru> sahip(m);
          co_await sahip->dispose();
        }(m),
        QStringLiteral("SlaytGosterisi"));
  }
  if (auto &tam = ekranKancalari().tamEkranDegistir)
    arkaPlandaBaslat(tam(false), QStringLiteral("SlaytGosterisi"));
}

QString SlaytGosterisiEkrani::konumMetni() const {
  return QString::number(indeks_ + 1) + QStringLiteral(" / ") + QString::number(ogeler_.size());
}

QCoro::Task<void> SlaytGosterisiEkrani::videoTemizle() {
  bitisAboneligi_.birak();
  // The view goes before its engine is released.
  delete gorunum_.data();
  // Moved into the coroutine's frame before the wait. Another load or the destructor that runs
  // meanwhile finds motor_ empty and cannot release the same engine twice, and nothing after the
  // wait touches the screen.
  std::unique_ptr<VideoMotoru> eski = std::move(motor_);
  if (eski)
    co_await eski->dispose();
}

QCoro::Task<void> SlaytGosterisiEkrani::sayfayiYukle() {
  // The number of this load. If Right is pressed twice quickly, the first load holds 2 and the
  // second makes yukleme_ 3, so the first one stops at its next check.
  const quint64 bu = ++yukleme_;
  // Tested before any member is read after a wait, as the screen may have been deleted by then.
  QPointer<SlaytGosterisiEkrani> ben(this);
  zamanlayici_.reset();
  resim_ = QImage();
  konum_->setText(konumMetni());
  update();
  // The old page's engine is released before the new page starts, so a video never plays on under
  // the next item.
  auto temizlik = videoTemizle();
  co_await temizlik;
  if (!ben || ben->kapandi_ || ben->yukleme_ != bu)
    co_return;
  const Oge oge = ogeler_[static_cast<size_t>(indeks_)];
  const QString yol = OgeSorgulari::yerelDosyaYolu(oge).value_or(QString());
  halka_->setVisible(oge.tur == QLatin1String("video"));
  if (oge.tur == QLatin1String("video")) {
    std::unique_ptr<VideoMotoru> motor = fabrika() ? fabrika()() : std::make_unique<MpvMotor>();
    // The view goes up before the file opens: on the GL road the engine waits for the
    // view's render context.
    QPointer<QWidget> gorunum;
    if (auto *mpv = qobject_cast<MpvMotor *>(motor.get()))
      gorunum = videoGorunumuYap(*mpv, this);
    if (gorunum) {
      // Placed by hand, since gorunum_ is set only after the file has opened and yerlestir does
      // not know this view yet. It is lowered to stay under the text and the buttons.
      gorunum->setGeometry(rect());
      gorunum->lower();
      gorunum->show();
    }
    yerlestir();
    // Until the open ends the engine belongs to this coroutine alone, and motor_ stays null.
    VideoMotoru *ham = motor.get();
    auto ac = ham->ac(yol, !duraklatildi_);
    const QString hata = co_await ac;
    if (!ben || ben->kapandi_ || ben->yukleme_ != bu) {
      // Superseded or closed meanwhile: this engine never becomes current.
      delete gorunum.data();
      co_await motor->dispose();
      co_return;
    }
    halka_->hide();
    if (!hata.isEmpty())
      qWarning().noquote() << QStringLiteral("SlaytGosterisi: video açılamadı: ") + hata;
    motor_ = std::move(motor);
    gorunum_ = gorunum;
    bitisAboneligi_ = motor_->bitti.dinle(this, [this](const bool &sonda) {
      // On the next turn: the step releases this very subscription.
      if (sonda && !duraklatildi_)
        QMetaObject::invokeMethod(
            this,
            [this] {
              // Asked again because a turn has passed: the user may have paused or stepped, and
              // motor_ may be null or another engine that has not reached its end.
              if (motor_ && motor_->bitti.deger() && !duraklatildi_)
                sonrakine();
            },
            Qt::QueuedConnection);
    });
    emit sayfaYuklendi(indeks_);
    co_return;
  }
  // Started before the decode, so decoding time counts toward the photo's seconds. A page reached
  // while paused gets no timer until duraklatDegistir starts one.
  if (!duraklatildi_)
    zamanlayiciBaslat();
  // In device pixels: a 1000x600 window at a ratio of 2 asks for up to 2000x1200.
  const QSize alan = size() * devicePixelRatioF();
  // The worker gets copies of the path and the size and touches nothing of the widget, which may
  // go while it decodes.
  auto cozum = QtConcurrent::run([yol, alan] { return sigdirarakOku(yol, alan); });
  QImage r = co_await cozum;
  if (!ben || ben->kapandi_ || ben->yukleme_ != bu)
    co_return;
  // Carries the screen's ratio, so paintEvent gets the picture's size in the widget's units. A
  // photo that could not be read stays null: the page is black, still reported as loaded, and the
  // timer moves on.
  r.setDevicePixelRatio(devicePixelRatioF());
  resim_ = std::move(r);
  update();
  emit sayfaYuklendi(indeks_);
}

void SlaytGosterisiEkrani::zamanlayiciBaslat() {
  // Replaces any earlier timer, so at most one is waiting to step. The seconds are widened to
  // qint64 before they become milliseconds.
  zamanlayici_ = saat().zamanlayiciYap();
  zamanlayici_->baslat(qint64(saniye_) * 1000, false, [this] { sonrakine(); });
}

void SlaytGosterisiEkrani::sonrakine() {
  if (kapandi_)
    return;
  // With 12 items, index 11 gives 12 >= 12 and closes the screen instead of stepping.
  if (indeks_ + 1 >= static_cast<int>(ogeler_.size())) {
    kapat();
    return;
  }
  ++indeks_;
  arkaPlandaBaslat(sayfayiYukle(), QStringLiteral("SlaytGosterisi"));
}

void SlaytGosterisiEkrani::oncekine() {
  if (kapandi_ || indeks_ <= 0)
    return;
  --indeks_;
  arkaPlandaBaslat(sayfayiYukle(), QStringLiteral("SlaytGosterisi"));
}

void SlaytGosterisiEkrani::duraklatDegistir() {
  if (kapandi_ || ogeler_.empty())
    return;
  duraklatildi_ = !duraklatildi_;
  duraklatDugmesi_->setIcon(oynatmaIkonu(duraklatildi_));
  if (ogeler_[static_cast<size_t>(indeks_)].tur == QLatin1String("video")) {
    // While a video is still opening motor_ is null, and only the flag and the icon change.
    if (motor_)
      duraklatildi_ ? motor_->duraklat() : motor_->oynat();
    return;
  }
  if (duraklatildi_)
    zamanlayici_.reset();
  else
    zamanlayiciBaslat(); // the time shown before the pause does not count
}

void SlaytGosterisiEkrani::kapat() {
  if (kapandi_)
    return;
  // Set before anything else, so a second call, even one from a kapatildi listener, returns at
  // once.
  kapandi_ = true;
  ++yukleme_;
  zamanlayici_.reset();
  bitisAboneligi_.birak();
  if (motor_)
    motor_->duraklat();
  emit kapatildi();
  // The hook gets the first say in taking the screen away; without a hook, or when it returns
  // false, the screen hides itself.
  if (!(ekranKancalari().kapat && ekranKancalari().kapat(this)))
    hide();
}

void SlaytGosterisiEkrani::keyPressEvent(QKeyEvent *olay) {
  switch (olay->key()) {
  case Qt::Key_Escape:
    kapat();
    break;
  case Qt::Key_Space:
    duraklatDegistir();
    break;
  case Qt::Key_Right:
    sonrakine();
    break;
  case Qt::Key_Left:
    oncekine();
    break;
  default:
    QWidget::keyPressEvent(olay);
    return;
  }
  olay->accept();
}

void SlaytGosterisiEkrani::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (resim_.isNull())
    return;
  // Fits the picture whole and centred, enlarging small ones too: 1440x1080 in a 1920x1080 window
  // leaves 240 black units on each side.
  const QSizeF boyut = resim_.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatio);
  const QRectF hedef(QPointF((width() - boyut.width()) / 2, (height() - boyut.height()) / 2), boyut);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(hedef, resim_);
}

void SlaytGosterisiEkrani::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  yerlestir();
}

void SlaytGosterisiEkrani::yerlestir() {
  if (gorunum_)
    gorunum_->setGeometry(rect());
  halka_->move((width() - halka_->width()) / 2, (height() - halka_->height()) / 2);
  konum_->adjustSize();
  konum_->move(16, 16);
  kapatDugmesi_->adjustSize();
  kapatDugmesi_->move(width() - 16 - kapatDugmesi_->width(), 16);
  duraklatDugmesi_->adjustSize();
  duraklatDugmesi_->move((width() - duraklatDugmesi_->width()) / 2, height() - 24 - duraklatDugmesi_->height());
  // Raised last, so the position text and both buttons stay above the video view.
  konum_->raise();
  kapatDugmesi_->raise();
  duraklatDugmesi_->raise();
}

} // namespace kavilo
