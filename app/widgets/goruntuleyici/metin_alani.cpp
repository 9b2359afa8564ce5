#include "widgets/goruntuleyici/metin_alani.h"

#include "cekirdek/gorev.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace kavilo {

namespace {

struct CizimIsi {
  QString metin;
  std::shared_ptr<const std::vector<qsizetype>> bloklar;
  MetinAlani::Anahtar anahtar;
  QFont yazi;
  QTextOption secenek;
  qreal kenar = 0;
  QColor renk;
  int sagSinir = 0;
  QImage tuval; // a picture of the right size to draw into again, when there is one
};

// The blocks from the first one shown down to the bottom of the view, laid out line by
// line as the plain-text document layout does (leading included, the margin on both
// sides, the last block's bottom margin) and drawn from the view's content offset.
QImage _ciz(CizimIsi &is) {
  const MetinAlani::Anahtar &a = is.anahtar;
  QImage r = std::move(is.tuval);
  if (r.size() != a.boyut * a.olcek || r.format() != QImage::Format_ARGB32_Premultiplied)
    r = QImage(a.boyut * a.olcek, QImage::Format_ARGB32_Premultiplied);
  r.setDevicePixelRatio(a.olcek);
  r.fill(Qt::transparent);
  QPainter p(&r);
  p.setPen(is.renk);
  p.setClipRect(QRect(0, 0, is.sagSinir + 1, a.boyut.height()));
  const std::vector<qsizetype> &b = *is.bloklar;
  const qsizetype n = qsizetype(b.size());
  qreal genislik = a.genislik > 0 ? a.genislik : qreal(INT_MAX);
  genislik -= 2 * is.kenar;
  QPointF ofset = a.ofset;
  for (qsizetype i = a.ilkBlok; i >= 0 && i < n; ++i) {
    const qsizetype bas = b[size_t(i)];
    const qsizetype son = i + 1 < n ? b[size_t(i + 1)] - 1 : is.metin.size();
    QTextLayout tl(is.metin.mid(bas, son - bas), is.yazi);
    tl.setTextOption(is.secenek);
    tl.beginLayout();
    qreal y = 0;
    for (;;) {
      QTextLine satir = tl.createLine();
      if (!satir.isValid())
        break;
      satir.setLeadingIncluded(true);
      satir.setLineWidth(genislik);
      satir.setPosition(QPointF(is.kenar, y));
      y += satir.height();
      if (satir.leading() < 0)
        y += std::ceil(satir.leading());
    }
    tl.endLayout();
    tl.draw(&p, ofset);
    qreal yukseklik = tl.boundingRect().bottom();
    if (i + 1 == n)
      yukseklik += is.kenar;
    ofset.ry() += yukseklik;
    if (ofset.y() > a.boyut.height())
      break;
  }
  return r;
}

} // namespace

MetinAlani::MetinAlani(QWidget *ust) : QPlainTextEdit(ust) {}

MetinAlani::~MetinAlani() = default;

void MetinAlani::arkaPlanCizimi(QString metin, std::vector<qsizetype> blokBaslari) {
  metin_ = std::move(metin);
  bloklar_ = std::make_shared<const std::vector<qsizetype>>(std::move(blokBaslari));
  kare_ = {};
  yedek_ = {};
  kareAnahtari_ = {};
  hedef_.reset();
  istenen_.reset();
  viewport()->update();
}

bool MetinAlani::kullanilabilir() const {
  return !metin_.isEmpty() && bloklar_ && qsizetype(bloklar_->size()) == document()->blockCount() &&
         !centerOnScroll() && !textCursor().hasSelection() && extraSelections().isEmpty() &&
         !(document()->defaultTextOption().flags() & QTextOption::AddSpaceForLineAndParagraphSeparators) &&
         qobject_cast<QPlainTextDocumentLayout *>(document()->documentLayout());
}

MetinAlani::Anahtar MetinAlani::simdikiAnahtar() const {
  Anahtar a;
  a.ilkBlok = firstVisibleBlock().blockNumber();
  a.ofset = contentOffset();
  a.boyut = viewport()->size();
  a.olcek = viewport()->devicePixelRatioF();
  a.renk = viewport()->palette().color(viewport()->foregroundRole()).rgba();
  a.yazi = document()->defaultFont().key();
  a.genislik = viewport()->width();
  return a;
}

void MetinAlani::iste(const Anahtar &a) {
  if (!kare_.isNull() && a == kareAnahtari_)
    return;
  hedef_ = a;
  if (calisan_ && *calisan_ == a) {
    istenen_.reset();
    return;
  }
  istenen_ = a;
  basla();
}

void MetinAlani::basla() {
  if (calisan_ || !istenen_)
    return;
  CizimIsi is;
  is.metin = metin_;
  is.bloklar = bloklar_;
  is.anahtar = *istenen_;
  is.yazi = document()->defaultFont();
  is.secenek = document()->defaultTextOption();
  is.kenar = document()->documentMargin();
  is.renk = QColor::fromRgba(is.anahtar.renk);
  // The view keeps its right margin clear of text (as its own paint clips it).
  const qreal enGenis = document()->documentLayout()->documentSize().width();
  is.sagSinir = int(is.anahtar.ofset.x() + std::max(qreal(is.anahtar.boyut.width()), enGenis) - is.kenar);
  calisan_ = std::exchange(istenen_, std::nullopt);
  // The picture replaced last time is drawn into again (no new 8 MB buffer a jump).
  is.tuval = std::move(yedek_);
  yedek_ = {};
  auto gorev = [](QPointer<MetinAlani> ben, std::shared_ptr<CizimIsi> is) -> QCoro::Task<void> {
    auto cizim = isciyeVer([is] { return _ciz(*is); });
    QImage kare = co_await std::move(cizim);
    if (ben)
      ben->bitti(std::move(kare));
  };
  arkaPlandaBaslat(gorev(QPointer<MetinAlani>(this), std::make_shared<CizimIsi>(std::move(is))),
                   QStringLiteral("MetinAlani"));
}

void MetinAlani::bitti(QImage kare) {
  kareAnahtari_ = std::move(*calisan_);
  calisan_.reset();
  yedek_ = std::exchange(kare_, std::move(kare));
  basla();
  viewport()->update();
  emit arkaPlanKaresiGeldi();
}

// QPlainTextEdit measures the distance of a jump from the old top, laying out every line
// on the way up to two screens past it (tens of ms of wrapped long lines, only to scroll
// the pixels that are all drawn anew anyway): a jump of more than a screen goes with the
// viewport's updates held, which skips that, and is drawn on the worker.
void MetinAlani::scrollContentsBy(int dx, int dy) {
  const int satir = std::max(1, fontMetrics().lineSpacing());
  if (std::abs(dy) * satir <= viewport()->height() || !viewport()->updatesEnabled()) {
    QPlainTextEdit::scrollContentsBy(dx, dy);
    return;
  }
  viewport()->setUpdatesEnabled(false);
  QPlainTextEdit::scrollContentsBy(dx, dy);
  viewport()->setUpdatesEnabled(true);
  if (kullanilabilir())
    iste(simdikiAnahtar());
  viewport()->update();
}

void MetinAlani::paintEvent(QPaintEvent *olay) {
  gosterildi_ = false;
  if (hedef_ && kullanilabilir()) {
    const Anahtar a = simdikiAnahtar();
    if (!kare_.isNull() && a == kareAnahtari_) {
      QPainter p(viewport());
      p.drawImage(QPointF(0, 0), kare_);
      gosterildi_ = true;
      return;
    }
    // While the picture of a jump is being drawn, the last one stays (none yet: the
    // background alone, for the moment it takes).
    if (*hedef_ == a) {
      if (!kare_.isNull() && kareAnahtari_.boyut == a.boyut && kareAnahtari_.olcek == a.olcek) {
        QPainter p(viewport());
        p.drawImage(QPointF(0, 0), kare_);
      }
      return;
    }
  }
  // The first picture too is drawn on the worker (a screen of long lines would hold the
  // loop as long as a jump): until it is there the view shows its background.
  if (kare_.isNull() && kullanilabilir()) {
    iste(simdikiAnahtar());
    return;
  }
  QPlainTextEdit::paintEvent(olay);
}

} // namespace kavilo
