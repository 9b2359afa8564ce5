/*
 * Ties a scroll bar, a thumb and a list of dates together through one fraction, kesir_. Scrolling
 * sets it in kaydirmaDinle and dragging in surukleGuncelle, which also writes the bar; while
 * surukleniyor_ is set the first path stands aside, so the drag alone moves the thumb. yerlestir
 * then hides the widget or fits it to the thumb's row, and painting and hit-testing both shift
 * baskiAlani into the widget's own coordinates. A drag runs surukleBasladi, surukleGuncelle and
 * surukleBitti in that order, and the last may leave the bubbles up until gizle_ fires.
 */
#include "widgets/galeri/hizli_tarih_kaydirici.h"

#include "cekirdek/saat.h"
#include "l10n/tarih_bicim.h"
#include "tema/sakin_yuzey.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kavilo {

namespace hizli_tarih {

int indeks(double kesir, int n) {
  if (n <= 0)
    return -1;
  // Rounding a NaN or an infinity to an integer has no defined result, so both count as the start
  // of the list.
  if (!std::isfinite(kesir))
    kesir = 0;
  // With n = 5 a fraction of 0.4 gives 1.6 and item 2; a fraction of 1.3 gives 5, which the clamp
  // brings back to 4.
  const long i = std::lround(kesir * (n - 1));
  return static_cast<int>(std::clamp<long>(i, 0, n - 1));
}

// For a height of 800, a top gap of 10 and no others: 800 − 10 − 16 − 46 − 6.44 = 721.56. The
// floor of 1 matters to suruklemeKesri, which divides by this length.
double izUzunlugu(double yukseklik, double ustBosluk, double altBosluk, double altGuvenli) {
  return std::max(1.0, yukseklik - ustBosluk - (altGuvenli + 16 + altBosluk) - kBaskiCapi - kBuyumePayi);
}

bool gorunur(double enCokKaydirma, int tarihSayisi, bool tarihVar) {
  return enCokKaydirma > kEnAzKaydirma && tarihSayisi > kEnAzTarih && tarihVar;
}

// Works in pixels along the track: from 0.5 on a track of 400, a drag of 40 gives 240 and so 0.6.
// iz must be above 0.
double suruklemeKesri(double kesir, double iz, double delta) {
  const double ust = std::clamp(kesir * iz + delta, 0.0, iz);
  return std::clamp(ust / iz, 0.0, 1.0);
}

double kaydirmaKesri(double konum, double enCok) {
  // Written as a negation so that a NaN range also gives 0.
  if (!(enCok > 0))
    return 0;
  return std::clamp(konum / enCok, 0.0, 1.0);
}

} // namespace hizli_tarih

namespace {
constexpr int kSatirYuksekligi = 60;
constexpr int kBaloncukArasi = 8;
constexpr int kEtiketEnGenis = 240;

QFont baloncukYazisi(bool buyuk) {
  QFont f = SakinYuzey::gecerli().metinler.labelLarge.font();
  if (buyuk) {
    f.setPixelSize(18);
    f.setWeight(QFont::Bold);
  } else {
    f.setWeight(QFont::DemiBold);
  }
  return f;
}

QString tamTarih(const QDate &d) {
  return QString::number(d.day()) + u' ' + TarihBicim::ayAdi(d) + u' ' + QString::number(d.year());
}
} // namespace

// A child of the area itself and not of its viewport, so scrolling the content does not carry the
// thumb along.
HizliTarihKaydirici::HizliTarihKaydirici(QAbstractScrollArea *alan) : QWidget(alan), alan_(alan) {
  setAttribute(Qt::WA_NoSystemBackground);
  setCursor(Qt::PointingHandCursor);
  gizle_ = saat().zamanlayiciYap();
  olcek_ = new QVariantAnimation(this);
  olcek_->setDuration(150);
  olcek_->setEasingCurve(QEasingCurve::OutCubic);
  connect(olcek_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    olcekDegeri_ = v.toDouble();
    update();
  });
  alan->installEventFilter(this);
  connect(alan->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { kaydirmaDinle(); });
  // A new range changes the fraction even when the value stays. yerlestir is called as well,
  // because kaydirmaDinle skips it for small changes while the range also decides whether the
  // thumb shows.
  connect(alan->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
    kaydirmaDinle();
    yerlestir();
  });
  // Stays hidden until yerlestir finds enough dates and scroll range.
  hide();
}

HizliTarihKaydirici::~HizliTarihKaydirici() {
  if (gizle_)
    gizle_->durdur();
}

void HizliTarihKaydirici::verileriAyarla(QVector<QDateTime> tarihler, QStringList etiketler) {
  tarihler_ = std::move(tarihler);
  etiketler_ = std::move(etiketler);
  kaydirmaDinle();
  yerlestir();
}

void HizliTarihKaydirici::bosluklariAyarla(double ust, double alt) {
  ust_ = ust;
  alt_ = alt;
  yerlestir();
}

std::optional<QDateTime> HizliTarihKaydirici::tarih() const {
  const int i = indeks();
  if (i < 0)
    return std::nullopt;
  return tarihler_[i];
}

// The label list may be shorter than the dates, and a label of nothing but spaces counts as none.
std::optional<QString> HizliTarihKaydirici::etiket() const {
  const int i = indeks();
  if (i < 0 || i >= etiketler_.size())
    return std::nullopt;
  const QString e = etiketler_[i].trimmed();
  if (e.isEmpty())
    return std::nullopt;
  return e;
}

bool HizliTarihKaydirici::baskiGorunur() const {
  if (!alan_)
    return false;
  return hizli_tarih::gorunur(alan_->verticalScrollBar()->maximum(), static_cast<int>(tarihler_.size()),
                              tarih().has_value());
}

double HizliTarihKaydirici::iz() const {
  if (!alan_)
    return 1;
  return hizli_tarih::izUzunlugu(alan_->viewport()->height(), ust_, alt_);
}

QRectF HizliTarihKaydirici::baskiAlani() const {
  if (!alan_)
    return {};
  const double ust = ust_ + kesir_ * iz();
  // QRect::right() is one less than the true edge, hence the + 1. A viewport 400 wide at x = 0
  // puts the thumb at 400 − 4 − 46 = 350.
  const double x = alan_->viewport()->geometry().right() + 1 - 4 - hizli_tarih::kBaskiCapi;
  return QRectF(x, ust, hizli_tarih::kBaskiCapi, hizli_tarih::kBaskiCapi);
}

void HizliTarihKaydirici::kaydirmaDinle() {
  if (surukleniyor_ || !alan_)
    return;
  const auto *cubuk = alan_->verticalScrollBar();
  // Without a scroll range the last fraction is kept.
  if (cubuk->maximum() <= 0)
    return;
  const double yeni = hizli_tarih::kaydirmaKesri(cubuk->value(), cubuk->maximum());
  // Measured against the last accepted fraction, so slow scrolling adds up until it passes the
  // threshold. Over a range of 10000, a change of 20 or less is held back.
  if (std::abs(yeni - kesir_) > hizli_tarih::kHareketEsigi) {
    kesir_ = yeni;
    yerlestir();
  }
}

QSize HizliTarihKaydirici::satirBoyutu() const {
  // 46 × 1.28 is 58 after truncation, plus 4. The bubble widths added below must match the
  // paddings in paintEvent, or the bubbles would be cut off; the label reserves its full 240 even
  // when it is narrower.
  int w = static_cast<int>(hizli_tarih::kBaskiCapi * 1.28) + 4;
  if (etiketGoster_) {
    if (const auto t = tarih()) {
      QFontMetrics fm(baloncukYazisi(false));
      w += fm.horizontalAdvance(tamTarih(t->date())) + 24 + kBaloncukArasi;
    }
    if (etiket())
      w += kEtiketEnGenis + kBaloncukArasi;
  }
  return {w, kSatirYuksekligi};
}

void HizliTarihKaydirici::yerlestir() {
  if (!alan_)
    return;
  if (!baskiGorunur()) {
    hide();
    return;
  }
  const QRectF b = baskiAlani();
  const QSize s = satirBoyutu();
  // The enlarged thumb reaches 46 × 0.14 = 6.44 px past its resting edge, and 7 leaves room for
  // that. Vertically its radius of 29.44 fits in half the row, 30.
  const int sag = static_cast<int>(std::round(b.right())) + 7;
  const int ust = static_cast<int>(std::round(b.center().y())) - s.height() / 2;
  setGeometry(sag - s.width(), ust, s.width(), s.height());
  show();
  raise();
  update();
}

// The timer is stopped first, or the timeout of an earlier drag could take the bubbles away during
// this one. The growth starts from the current scale, so a press during the shrinking does not
// make the thumb jump.
void HizliTarihKaydirici::surukleBasladi() {
  gizle_->durdur();
  surukleniyor_ = true;
  etiketGoster_ = true;
  olcek_->stop();
  olcek_->setStartValue(olcekDegeri_);
  olcek_->setEndValue(1.28);
  olcek_->start();
  yerlestir();
}

void HizliTarihKaydirici::surukleGuncelle(double dikeyDelta) {
  kesir_ = hizli_tarih::suruklemeKesri(kesir_, iz(), dikeyDelta);
  yerlestir();
  if (alan_) {
    auto *cubuk = alan_->verticalScrollBar();
    // Setting the value calls kaydirmaDinle through the signal; it returns at once because
    // surukleniyor_ is set.
    cubuk->setValue(static_cast<int>(std::lround(kesir_ * cubuk->maximum())));
  }
}

void HizliTarihKaydirici::surukleBitti() {
  gizle_->durdur();
  // Cleared at once, even when the bubbles stay, so that scrolling moves the thumb again during
  // the wait.
  surukleniyor_ = false;
  // etiketGoster_ is cleared before yerlestir, which then narrows the widget to the thumb alone.
  auto kucult = [this] {
    etiketGoster_ = false;
    olcek_->stop();
    olcek_->setStartValue(olcekDegeri_);
    olcek_->setEndValue(1.0);
    olcek_->start();
    yerlestir();
  };
  if (!etiket()) {
    kucult();
    return;
  }
  // kucult holds a bare this, so the callback may run it only after the guarded pointer shows that
  // the widget still exists.
  QPointer<HizliTarihKaydirici> ben(this);
  gizle_->baslat(hizli_tarih::kEtiketSuresiMs, false, [ben, kucult] {
    if (ben)
      kucult();
  });
}

void HizliTarihKaydirici::mousePressEvent(QMouseEvent *e) {
  // The target is 6 px larger than the thumb on each side. The widget also covers the bubbles, and
  // a press there is ignored and so offered to the parent.
  const QRectF b = baskiAlani().translated(-pos()).adjusted(-6, -6, 6, 6);
  if (e->button() != Qt::LeftButton || !b.contains(e->position())) {
    e->ignore();
    return;
  }
  // Global coordinates, because the widget moves with the drag and a local position would shift
  // along with it.
  sonFareY_ = e->globalPosition().y();
  surukleBasladi();
  e->accept();
}

void HizliTarihKaydirici::mouseMoveEvent(QMouseEvent *e) {
  if (!surukleniyor_) {
    e->ignore();
    return;
  }
  const double y = e->globalPosition().y();
  const double d = y - sonFareY_;
  sonFareY_ = y;
  surukleGuncelle(d);
}

void HizliTarihKaydirici::mouseReleaseEvent(QMouseEvent *e) {
  if (!surukleniyor_) {
    e->ignore();
    return;
  }
  surukleBitti();
}

bool HizliTarihKaydirici::eventFilter(QObject *nesne, QEvent *olay) {
  // The kind first: the area's other events also come while it is being destroyed, when
  // even reading the guarded pointer as the area's type is wrong.
  if ((olay->type() == QEvent::Resize || olay->type() == QEvent::Show) && nesne == alan_)
    yerlestir();
  return QWidget::eventFilter(nesne, olay);
}

void HizliTarihKaydirici::paintEvent(QPaintEvent *) {
  const auto t = tarih();
  if (!t)
    return;
  const auto &renk = SakinYuzey::gecerli().renkler;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF b = baskiAlani().translated(-pos());
  const QDate d = t->date();

  // Bubbles from the thumb leftwards.
  double sag = b.left() - (hizli_tarih::kBaskiCapi * 0.14) - kBaloncukArasi;
  if (etiketGoster_) {
    const QFont f = baloncukYazisi(false);
    const QString metin = tamTarih(d);
    const double w = QFontMetricsF(f).horizontalAdvance(metin) + 24;
    const QRectF kutu(sag - w, b.center().y() - 16, w, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(renk.primary);
    p.drawRoundedRect(kutu, 16, 16);
    p.setPen(renk.onPrimary);
    p.setFont(f);
    p.drawText(kutu, Qt::AlignCenter, metin);
    sag = kutu.left() - kBaloncukArasi;
    if (const auto e = etiket()) {
      const QFont fb = baloncukYazisi(true);
      QFontMetricsF fm(fb);
      // At most two lines, the second cut with an ellipsis.
      const double icGenislik = kEtiketEnGenis - 20;
      QString satir1, satir2;
      QTextLayout dizgi(*e, fb);
      dizgi.beginLayout();
      QTextLine l1 = dizgi.createLine();
      if (l1.isValid()) {
        l1.setLineWidth(icGenislik);
        satir1 = e->mid(l1.textStart(), l1.textLength()).trimmed();
        // The second line gets no width: only its start is used, and the whole rest of the text
        // from there is shortened to fit. A label that fits on one line yields no valid second
        // line.
        QTextLine l2 = dizgi.createLine();
        if (l2.isValid())
          satir2 = fm.elidedText(e->mid(l2.textStart()).trimmed(), Qt::ElideRight, icGenislik);
      }
      dizgi.endLayout();
      // At most 220 + 20 = 240, the width satirBoyutu sets aside.
      const double genis = std::max(fm.horizontalAdvance(satir1), fm.horizontalAdvance(satir2)) + 20;
      const double yuk = (satir2.isEmpty() ? 1 : 2) * fm.height() + 10;
      const QRectF ek(sag - genis, b.center().y() - yuk / 2, genis, yuk);
      p.setPen(Qt::NoPen);
      p.setBrush(renk.primary);
      p.drawRoundedRect(ek, 12, 12);
      p.setPen(renk.onPrimary);
      p.setFont(fb);
      p.drawText(ek, Qt::AlignCenter, satir2.isEmpty() ? satir1 : satir1 + u'\n' + satir2);
    }
  }

  // The thumb.
  p.save();
  // With the origin at the thumb's centre the scale grows it evenly, and disc and text use
  // coordinates around 0.
  p.translate(b.center());
  p.scale(olcekDegeri_, olcekDegeri_);
  const double r = hizli_tarih::kBaskiCapi / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 50));
  p.drawEllipse(QPointF(0, 1.5), r, r);
  p.setBrush(renk.primary);
  p.drawEllipse(QPointF(0, 0), r, r);
  p.setPen(renk.onPrimary);
  QFont gun = baloncukYazisi(false);
  gun.setPixelSize(15);
  gun.setWeight(QFont::Bold);
  p.setFont(gun);
  // With r = 23 the day's box runs from −17 to 2 with the text at its bottom, and the month's
  // starts at 1 with the text at its top, so the two lines meet near the centre.
  p.drawText(QRectF(-r, -r + 6, 2 * r, r - 4), Qt::AlignHCenter | Qt::AlignBottom, QString::number(d.day()));
  QFont ay = gun;
  ay.setPixelSize(10);
  ay.setWeight(QFont::DemiBold);
  p.setFont(ay);
  p.drawText(QRectF(-r, 1, 2 * r, r - 6), Qt::AlignHCenter | Qt::AlignTop, TarihBicim::ayKisa(d));
  p.restore();
}

} // namespace kavilo
