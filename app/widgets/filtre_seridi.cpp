/*
 * Shows a scrolling row of named thumbnails and reports the index of the one clicked. ayarla does
 * the costly work: it shrinks the picture once, applies each filter's paint to the small copy and
 * creates the entries anew. Painting an entry then only draws its finished thumbnail. seciliAyarla
 * moves the highlight without touching the thumbnails, and a click only emits secildi, leaving the
 * highlight to the receiver.
 */
#include "widgets/filtre_seridi.h"

#include "widgets/tema_renkleri.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>

namespace kavilo {

// Fills the area completely and centres the picture, cutting what sticks out: 200 by 100 in a 64
// square takes the larger ratio, 0.64, and becomes 128 by 64 with 32 cut on each side. An empty
// picture draws nothing.
void OnizlemeBoyaci::paint(QPainter &p, const QRectF &alan) const {
  if (gorsel.isNull() || gorsel.width() <= 0 || gorsel.height() <= 0)
    return;
  const QImage goster = boya && !boya->bos() ? gorsel_boya::uygula(gorsel, *boya) : gorsel;
  const double iw = goster.width(), ih = goster.height();
  const double s = std::max(alan.width() / iw, alan.height() / ih);
  p.save();
  // Intersecting keeps the caller's clip in force, so the rounded corners set by an entry survive.
  p.setClipRect(alan, Qt::IntersectClip);
  p.translate(alan.center());
  p.scale(s, s);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QPointF(-iw / 2, -ih / 2), goster);
  p.restore();
}

namespace {

class FiltreGirdisi final : public QWidget {
public:
  FiltreGirdisi(FiltreSeridi *serit, int i, QWidget *ust) : QWidget(ust), serit_(serit), i_(i) {
    setFixedSize(72, 96);
    setCursor(Qt::PointingHandCursor);
  }
  QImage onizleme;
  QString ad;
  bool secili = false;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const RenkSemasi &r = widgets::tema().renkler;
    const QRectF kare(4, 4, 64, 64);
    QPainterPath yol;
    yol.addRoundedRect(kare, 10, 10);
    p.save();
    p.setClipPath(yol);
    if (onizleme.isNull())
      p.fillRect(kare, r.surfaceContainerHighest);
    else
      OnizlemeBoyaci{onizleme, std::nullopt}.paint(p, kare);
    p.restore();
    if (secili) {
      p.setPen(QPen(r.primary, 2.5));
      p.setBrush(Qt::NoBrush);
      p.drawPath(yol);
    }
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(secili ? QFont::ExtraBold : QFont::Medium);
    p.setFont(f);
    p.setPen(r.onSurface);
    const QRectF yazi(0, 72, width(), 20);
    p.drawText(yazi, Qt::AlignHCenter | Qt::AlignVCenter, QFontMetrics(f).elidedText(ad, Qt::ElideRight, width() - 2));
  }
  // Acts on release and only inside the entry, so dragging off before letting go cancels the
  // click. The signal emitted is the strip's own.
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
      emit serit_->secildi(i_);
  }

private:
  FiltreSeridi *serit_;
  int i_;
};

} // namespace

FiltreSeridi::FiltreSeridi(QWidget *ust) : QWidget(ust) {
  setObjectName(QStringLiteral("filtreSeridi"));
  setFixedHeight(104);
  auto *d = new QHBoxLayout(this);
  d->setContentsMargins(0, 0, 0, 0);
  kaydirma_ = new QScrollArea(this);
  kaydirma_->setFrameShape(QFrame::NoFrame);
  kaydirma_->setWidgetResizable(true);
  kaydirma_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kaydirma_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  icerik_ = new QWidget(kaydirma_);
  sira_ = new QHBoxLayout(icerik_);
  sira_->setContentsMargins(8, 2, 8, 2);
  sira_->setSpacing(4);
  // Entries are inserted before this stretch, which takes the spare width and keeps them together
  // at the start of the row.
  sira_->addStretch(1);
  kaydirma_->setWidget(icerik_);
  d->addWidget(kaydirma_);
}

// A picture over 140 in either direction is scaled so that its short side becomes 140: 1400 by 700
// turns into 280 by 140. An empty `boyaUret` gives plain thumbnails.
void FiltreSeridi::ayarla(const QImage &gorsel, const QStringList &adlar, BoyaUretici boyaUret, int secili) {
  adlar_ = adlar;
  onizlemeler_.clear();
  // a small copy once, then every entry's paint over it
  const QImage kucuk = gorsel.isNull()
                           ? QImage()
                           : (gorsel.width() > 140 || gorsel.height() > 140
                                  ? gorsel.scaled(140, 140, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                  : gorsel);
  for (int i = 0; i < adlar.size(); ++i) {
    if (kucuk.isNull()) {
      // A null image keeps this list as long as the names, so one index fits both; the entry then
      // paints a plain tile.
      onizlemeler_.append(QImage());
      continue;
    }
    const std::optional<GorselBoya> b = boyaUret ? boyaUret(i) : std::nullopt;
    onizlemeler_.append(b && !b->bos() ? gorsel_boya::uygula(kucuk, *b) : kucuk);
  }
  // Deleting a widget also takes it out of its layout, so the new entries can be inserted from
  // index 0 with the stretch still last.
  qDeleteAll(girdiler_);
  girdiler_.clear();
  for (int i = 0; i < adlar.size(); ++i) {
    auto *g = new FiltreGirdisi(this, i, icerik_);
    g->setObjectName(QStringLiteral("filtre_%1").arg(i));
    g->ad = adlar[i];
    g->setAccessibleName(adlar[i]);
    g->onizleme = onizlemeler_[i];
    sira_->insertWidget(i, g);
    girdiler_.append(g);
  }
  seciliAyarla(secili);
}

// An index outside the row, such as -1, clears the highlight. The cast holds because ayarla puts
// nothing but FiltreGirdisi objects in the list.
void FiltreSeridi::seciliAyarla(int secili) {
  secili_ = secili;
  for (int i = 0; i < girdiler_.size(); ++i) {
    auto *g = static_cast<FiltreGirdisi *>(girdiler_[i]);
    g->secili = i == secili;
    g->update();
  }
}

// Returns null for an index outside the row. The pointer is good until the next ayarla, which
// deletes the entries.
QWidget *FiltreSeridi::girdi(int i) const { return i >= 0 && i < girdiler_.size() ? girdiler_[i] : nullptr; }

} // namespace kavilo
