/*
 * Stacks a title, the swatches and a painted sample strip, and ties them to the theme service's
 * seed. A click on a swatch does not touch the strip: it asks the service for the new seed, and
 * the seed's observer then moves the mark and recolours the strip. A seed changed elsewhere takes
 * the same path. The strip stores just the seed and works out its colours and text while painting,
 * so a repaint is enough after a theme or language change.
 */
#include "tema/tema_rengi_paneli.h"

#include "l10n/app_l10n.h"
#include "tema/renk_islemleri.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_renk_secici.h"
#include "tema/tema_servisi.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavilo {

namespace {

// The preview strip: a sample button, a heart and a progress bar in the seed's colour.
class OnizlemeSeridi : public QWidget {
public:
  explicit OnizlemeSeridi(QWidget *ebeveyn) : QWidget(ebeveyn) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(60);
    // The button's text is looked up while painting and the pill is measured from it, so a new
    // language needs a repaint and no new layout.
    dilAboneligi_ = AppL10n::dilNotifier().dinle(this, [this](const AppDil &) { update(); });
  }
  void renkAyarla(const QColor &seed) {
    seed_ = seed;
    update();
  }
  QSize sizeHint() const override { return {320, 60}; }

protected:
  // Painting reads the current theme, which a palette or style change may have replaced, so the
  // old picture is stale then. The base class still gets the event.
  bool event(QEvent *e) override {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
      update();
    return QWidget::event(e);
  }

  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool koyu = SakinYuzey::gecerli().koyu();
    const QRectF kutu = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(koyu ? 0xFF17171B : 0xFFF1F1F3));
    p.drawRoundedRect(kutu, 14, 14);

    // The light theme's primary colour of this seed is the seed itself.
    const QColor birincil = SakinYuzey::acik(seed_).renkler.primary;
    const QColor yazi = SakinYuzey::kontrastYazi(seed_);
    const qreal ic = 12;

    // Sample button: check circle of 16 and the text, on a pill of radius 10.
    QFont f = SakinYuzey::gecerli().metinler.labelLarge.font();
    f.setWeight(QFont::DemiBold);
    const QFontMetricsF fm(f);
    const QString metin = AppL10n::t(QStringLiteral("tema_buton"));
    // Left padding 12, circle 16, gap 6, the text, right padding 14: a text 60 wide gives a pill
    // of 108. The circle and text offsets below must keep to the same numbers.
    const qreal dugmeG = 12 + 16 + 6 + fm.horizontalAdvance(metin) + 14;
    const qreal dugmeY = 36;
    const QRectF dugme(ic, (height() - dugmeY) / 2, dugmeG, dugmeY);
    p.setBrush(birincil);
    p.drawRoundedRect(dugme, 10, 10);
    const QRectF daire(dugme.left() + 12, dugme.center().y() - 8, 16, 16);
    p.setBrush(yazi);
    p.drawEllipse(daire);
    QPainterPath onay;
    // Offsets inside the 16 wide circle. The stroke has the pill's own colour, so the mark looks
    // cut out of the circle.
    onay.moveTo(daire.left() + 4.2, daire.top() + 8.4);
    onay.lineTo(daire.left() + 7.0, daire.top() + 11.0);
    onay.lineTo(daire.left() + 12.0, daire.top() + 5.4);
    p.setPen(QPen(birincil, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(onay);
    p.setPen(yazi);
    p.setFont(f);
    // The box runs to the pill's edge, so it is the text's width plus the 14 of right padding,
    // which leaves slack against rounding.
    p.drawText(QRectF(daire.right() + 6, dugme.top(), dugme.right() - daire.right() - 6, dugme.height()),
               Qt::AlignVCenter | Qt::AlignLeft, metin);

    // Heart of 22.
    const QRectF kalp(dugme.right() + 12, height() / 2.0 - 11, 22, 22);
    QPainterPath yol;
    const qreal x = kalp.left(), y = kalp.top(), g = kalp.width();
    // The points are fractions of the side. The outline runs from the bottom tip up the left half
    // to the notch at 0.25, then down the right half. The right half mirrors the left (0.27 and
    // 0.73, -0.02 and 1.02), so change both together.
    yol.moveTo(x + g * 0.5, y + g * 0.88);
    yol.cubicTo(x + g * 0.05, y + g * 0.55, x - g * 0.02, y + g * 0.18, x + g * 0.27, y + g * 0.12);
    yol.cubicTo(x + g * 0.40, y + g * 0.10, x + g * 0.47, y + g * 0.18, x + g * 0.5, y + g * 0.25);
    yol.cubicTo(x + g * 0.53, y + g * 0.18, x + g * 0.60, y + g * 0.10, x + g * 0.73, y + g * 0.12);
    yol.cubicTo(x + g * 1.02, y + g * 0.18, x + g * 0.95, y + g * 0.55, x + g * 0.5, y + g * 0.88);
    p.setPen(Qt::NoPen);
    p.setBrush(birincil);
    p.drawPath(yol);

    // Progress bar at 0.6 over the same colour at 0.2, taking the rest of the row.
    const qreal solda = kalp.right() + 12, sagda = width() - ic;
    // A long button text or a narrow strip can leave no room; the bar is then left out instead of
    // getting a negative width.
    if (sagda > solda) {
      const QRectF cubuk(solda, height() / 2.0 - 2, sagda - solda, 4);
      p.setBrush(renk::opaklikla(birincil, 0.2));
      p.drawRoundedRect(cubuk, 2, 2);
      p.setBrush(birincil);
      p.drawRoundedRect(QRectF(cubuk.left(), cubuk.top(), cubuk.width() * 0.6, cubuk.height()), 2, 2);
    }
  }

private:
  QColor seed_;
  Abonelik dilAboneligi_;
};

} // namespace

TemaRengiPaneli::TemaRengiPaneli(const QString &baslik, QWidget *ebeveyn) : QWidget(ebeveyn) {
  auto *duzen = new QVBoxLayout(this);
  duzen->setContentsMargins(0, 0, 0, 0);
  duzen->setSpacing(12);

  auto *etiket = new QLabel(baslik, this);
  QFont f = SakinYuzey::gecerli().metinler.titleMedium.font();
  f.setPointSizeF(16 * 0.75);
  f.setWeight(QFont::Bold);
  etiket->setFont(f);
  duzen->addWidget(etiket);

  const QColor seed = TemaServisi::seedNotifier().deger();
  // The index is not needed, because the service takes the colour itself. The save runs on in the
  // background, so the click returns without waiting for the store.
  secici_ = new TemaRenkSecici(
      seed,
      [](int, const TemaRenkSecenegi &secenek) { TemaServisi::kaydiBekleme(TemaServisi::renkDegistir(secenek.renk)); },
      this);
  duzen->addWidget(secici_);

  auto *seridi = new OnizlemeSeridi(this);
  seridi->renkAyarla(seed);
  onizleme_ = seridi;
  duzen->addWidget(seridi);
  duzen->addStretch(1);

  // Neither call below reports back to the service, so following the seed cannot start a loop. The
  // strip is a child of this panel, which is also the subscription's context.
  seedAboneligi_ = TemaServisi::seedNotifier().dinle(this, [this, seridi](const QColor &yeni) {
    secici_->mevcutAyarla(yeni);
    seridi->renkAyarla(yeni);
  });
}

} // namespace kavilo
