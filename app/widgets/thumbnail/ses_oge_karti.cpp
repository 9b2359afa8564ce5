/*
 * Paints an audio item as a tile or a strip row and turns mouse input on it into callbacks.
 * Painting is stateless: the item, the card's state and the decoded cover come in as arguments.
 * The offline button's place comes from one function that both the painting and the mouse handling
 * ask, so the picture and the clickable area match. The widget asks the image loader for the cover
 * while painting and repaints when the loader reports that path.
 */
#include "widgets/thumbnail/ses_oge_karti.h"

#include "cekirdek/saat.h"
#include "tema/sakin_yuzey.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/oge_cizim_araclari.h"
#include "widgets/tema_renkleri.h"
#include "widgets/thumbnail/oge_renkli_yer_tutucu.h"
#include "widgets/thumbnail/yerel_thumbnail.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavilo {

QString sesAdi(const QString &dosyaAdi) {
  const QString uzanti = uzantisi(dosyaAdi);
  // The extra 1 removes the dot: "sarki.mp3" has 9 characters, less 3 and 1 leaves the first 5,
  // "sarki". A name without an extension stays whole.
  return uzanti.isEmpty() ? dosyaAdi : dosyaAdi.left(dosyaAdi.size() - uzanti.size() - 1);
}

QString sesUzantiEtiketi(const QString &dosyaAdi) {
  const QString uzanti = uzantisi(dosyaAdi).toUpper();
  return uzanti.isEmpty() ? QStringLiteral("?") : uzanti;
}

namespace {

// The check mark is drawn only when selected; otherwise a translucent dark disc shows that the
// item can be chosen.
void secimIsaretiCiz(QPainter &p, const QRectF &alan, bool secili) {
  const QColor birincil = SakinYuzey::gecerli().renkler.primary;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(secili ? birincil : QColor(0, 0, 0, 110));
  p.drawEllipse(alan);
  p.restore();
  if (secili)
    ikonCiz(p, OgeIkonu::Onay, alan, Qt::white);
}

// A pill-shaped tag: white bold small text on `renk`, cut with an ellipsis.
qreal bilgiEtiketiCiz(QPainter &p, const QPointF &solUst, qreal enGenis, const QString &metin, const QColor &renk) {
  QFont f = SakinYuzey::gecerli().metinler.labelSmall.font();
  f.setPixelSize(11);
  f.setWeight(QFont::Bold);
  const QFontMetricsF olcu(f);
  // The 12 px are the padding of both sides together: at a maximum of 144 the text may take 132,
  // and a text of 50 gives a tag of 62. The floor of 8 keeps the text limit positive on very
  // narrow tiles.
  const QStringList s = satirlaraSigdir(metin, f, std::max<qreal>(8, enGenis - 12), 1);
  const QString yazi = s.value(0);
  const QRectF kutu(solUst, QSizeF(std::min(enGenis, olcu.horizontalAdvance(yazi) + 12), olcu.height() + 4));
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QColor zemin = renk;
  zemin.setAlphaF(0.9);
  p.setBrush(zemin);
  p.drawRoundedRect(kutu, kutu.height() / 2, kutu.height() / 2);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(kutu, Qt::AlignCenter, yazi);
  p.restore();
  return kutu.height();
}

void kapakVeyaYerTutucu(QPainter &p, const QRectF &alan, const Oge &oge, const QPixmap *kapak, qreal ikon,
                        qreal yaricap) {
  p.save();
  QPainterPath k;
  k.addRoundedRect(alan, yaricap, yaricap);
  // The cover is drawn as a rectangle, so the clip gives it its round corners. Intersecting keeps
  // a clip the caller has set, such as that of a scrolled grid, and restore() brings it back.
  p.setClipPath(k, Qt::IntersectClip);
  if (kapak && !kapak->isNull())
    kaplayarakCiz(p, alan, *kapak);
  else
    ogeRenkliYerTutucuCiz(p, alan, oge.uuid, oge.dosyaAdi, OgeIkonu::MuzikNotasi, ikon, yaricap);
  p.restore();
}

} // namespace

// Exists only in a strip row of an item with a device id. The button is 32 px square and ends 8 px
// before the right edge: in a row 320 wide it spans 280 to 312. It depends only on the right edge
// and the vertical centre of `alan`.
QRectF sesSeritCevrimdisiDugmesi(const QRectF &alan, const Oge &oge, const SesKartiDurumu &durum) {
  if (!durum.serit || oge.cihazId.isEmpty())
    return {};
  return QRectF(alan.right() - 40, alan.center().y() - 16, 32, 32);
}

void sesOgeKartiCiz(QPainter &p, const QRectF &alan, const Oge &oge, const SesKartiDurumu &durum,
                    const QPixmap *kapak) {
  const bool kapakVar = kapak && !kapak->isNull();
  if (!durum.serit) {
    kapakVeyaYerTutucu(p, alan, oge, kapak, 32, 10);
    p.save();
    QPainterPath k;
    k.addRoundedRect(alan, 10, 10);
    p.setClipPath(k, Qt::IntersectClip);
    // The shade grows from clear at the top to its darkest at the bottom, behind the tags. It
    // needs a clip of its own because the cover's clip ended with the helper's restore().
    QLinearGradient golge(alan.topLeft(), alan.bottomLeft());
    golge.setColorAt(0.0, QColor(0, 0, 0, 0));
    golge.setColorAt(0.45, QColor(0, 0, 0, 40));
    golge.setColorAt(1.0, QColor(0, 0, 0, 170));
    p.fillRect(alan, golge);
    p.restore();
    const qreal enGenis = alan.width() - 16;
    const QFontMetricsF olcu([] {
      QFont f = SakinYuzey::gecerli().metinler.labelSmall.font();
      f.setPixelSize(11);
      f.setWeight(QFont::Bold);
      return f;
    }());
    // Must match the font and the padding in bilgiEtiketiCiz(), since the tags are placed from the
    // bottom up before they are drawn. With a height of 17 in a tile of 160, the lower tag starts
    // at 135 and the upper one at 114.
    const qreal h = olcu.height() + 4;
    const QPointF ikinci(alan.left() + 8, alan.bottom() - 8 - h);
    const QPointF birinci(alan.left() + 8, ikinci.y() - 4 - h);
    bilgiEtiketiCiz(p, birinci, enGenis, sesAdi(oge.dosyaAdi), QColor(0xFF, 0xC1, 0x07));
    bilgiEtiketiCiz(p, ikinci, enGenis, sesUzantiEtiketi(oge.dosyaAdi), QColor(0x00, 0xBC, 0xD4));
    // The placeholder already carries the note icon, so the small mark is needed only over a real
    // cover.
    if (kapakVar)
      ikonCiz(p, OgeIkonu::MuzikNotasi, QRectF(alan.right() - 24, alan.top() + 8, 16, 16), Qt::white);
    if (durum.secimModu)
      secimIsaretiCiz(p, QRectF(alan.left() + 8, alan.top() + 8, 22, 22), durum.secili);
    return;
  }
  // Strip row.
  const Tema &t = SakinYuzey::gecerli();
  // The row is always 64 px high and centred, even when the area is taller.
  const QRectF satir(alan.left(), alan.center().y() - 32, alan.width(), 64);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QColor yikama = ogeRenginiHesapla(oge.uuid);
  yikama.setAlpha(45);
  p.setBrush(yikama);
  p.setPen(QPen(QColor(255, 255, 255, 40), 1));
  // Half a pixel inwards keeps the 1 px outline inside the row.
  p.drawRoundedRect(satir.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.restore();
  // x moves from left to right past each part: 12 px of margin, 30 for the selection mark with its
  // gap, 52 for the cover with its gap. The text therefore starts at 64, or at 94 in selection
  // mode.
  qreal x = satir.left() + 12;
  if (durum.secimModu) {
    secimIsaretiCiz(p, QRectF(x, satir.center().y() - 11, 22, 22), durum.secili);
    x += 30;
  }
  kapakVeyaYerTutucu(p, QRectF(x, satir.center().y() - 20, 40, 40), oge, kapak, 18, 8);
  x += 52;
  // The row passed here and the whole widget rectangle used for clicks share right edge and
  // centre, so both give the same button.
  const QRectF dugme = sesSeritCevrimdisiDugmesi(satir, oge, durum);
  // The text ends 8 px before the button, or 12 px before the edge without one: in a row 320 wide
  // at 272 or 308.
  const qreal sag = dugme.isEmpty() ? satir.right() - 12 : dugme.left() - 8;
  QFont ad = t.metinler.bodyMedium.font();
  ad.setWeight(QFont::DemiBold);
  QFont alt = t.metinler.labelSmall.font();
  const QFontMetricsF adOlcu(ad), altOlcu(alt);
  const qreal toplam = adOlcu.height() + altOlcu.height();
  const QRectF adAlani(x, satir.center().y() - toplam / 2, std::max<qreal>(0, sag - x), adOlcu.height());
  const QRectF altAlani(x, adAlani.bottom(), adAlani.width(), altOlcu.height());
  p.save();
  p.setFont(ad);
  p.setPen(t.renkler.onSurface);
  p.drawText(adAlani, Qt::AlignLeft | Qt::AlignVCenter,
             satirlaraSigdir(sesAdi(oge.dosyaAdi), ad, adAlani.width(), 1).value(0));
  p.setFont(alt);
  p.setPen(widgets::yuzeyUstuIkincil(t));
  p.drawText(altAlani, Qt::AlignLeft | Qt::AlignVCenter, sesUzantiEtiketi(oge.dosyaAdi));
  p.restore();
  if (!dugme.isEmpty()) {
    const QRectF ic = dugme.adjusted(6, 6, -6, -6);
    // A running download takes precedence over the saved mark.
    if (durum.indiriliyor) {
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(widgets::yuzeyUstuIkincil(t), 2, Qt::SolidLine, Qt::RoundCap));
      // Qt counts in sixteenths of a degree: the arc starts at twelve o'clock and runs 250 degrees
      // clockwise, the negative direction.
      p.drawArc(ic, 90 * 16, -250 * 16);
      p.restore();
    } else if (oge.cevrimdisiKayitli) {
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x2E, 0x7D, 0x32));
      p.drawEllipse(ic);
      p.restore();
      ikonCiz(p, OgeIkonu::CevrimdisiIndir, ic.adjusted(2, 2, -2, -2), Qt::white);
    } else {
      ikonCiz(p, OgeIkonu::CevrimdisiIndir, ic, widgets::yuzeyUstuIkincil(t));
    }
  }
}

SesOgeKarti::SesOgeKarti(Oge oge, std::function<void()> dokunma, std::function<void()> uzunBasma, SesKartiDurumu durum,
                         std::function<void(const Oge &)> cevrimdisi, QWidget *ust)
    : QWidget(ust), oge_(std::move(oge)), dokunma_(std::move(dokunma)), uzunBasma_(std::move(uzunBasma)), durum_(durum),
      cevrimdisi_(std::move(cevrimdisi)) {
  // The loader is shared and reports every path, so others are filtered out here. Passing `this`
  // as context ends the connection with the card.
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, [this](const QString &yol) {
    if (yol == oge_.thumbnailYolu)
      update();
  });
}

QSize SesOgeKarti::sizeHint() const { return durum_.serit ? QSize(320, 64) : QSize(160, 160); }

void SesOgeKarti::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const int genislik = durum_.serit ? 120 : 240;
  QPixmap kapak;
  auto &y = GoruntuYukleyici::ornek();
  // A cover is requested only when the loader has no entry for this path and width; the signal
  // connected in the constructor then brings the repaint that finds it. Both calls must use the
  // same width.
  if (!oge_.thumbnailYolu.isEmpty() && y.durum(oge_.thumbnailYolu, genislik, &kapak) == GoruntuYukleyici::Durum::Yok)
    y.iste(oge_.thumbnailYolu, genislik);
  sesOgeKartiCiz(p, rect(), oge_, durum_, kapak.isNull() ? nullptr : &kapak);
}

// A right click acts at once as a long press. For the left button only the time is noted; any
// other button sets -1, so that no release counts as a tap.
void SesOgeKarti::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::RightButton) {
    if (uzunBasma_)
      uzunBasma_();
    return;
  }
  basmaZamani_ = e->button() == Qt::LeftButton ? saat().simdiMs() : -1;
}

void SesOgeKarti::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton || basmaZamani_ < 0 || !rect().contains(e->position().toPoint()))
    return;
  // Whether it was a tap or a long press is decided on release: 499 ms is a tap, 500 ms a long
  // press.
  const bool uzun = saat().simdiMs() - basmaZamani_ >= 500;
  basmaZamani_ = -1;
  const QRectF dugme = sesSeritCevrimdisiDugmesi(rect(), oge_, durum_);
  // The button takes the click whatever its length, even without a callback, so it never opens or
  // selects the item. While a download runs, the click counts as one on the card.
  if (!dugme.isEmpty() && dugme.contains(e->position()) && !durum_.indiriliyor) {
    if (cevrimdisi_)
      cevrimdisi_(oge_);
    return;
  }
  // The chosen callback is tested first because calling an empty std::function throws.
  if (uzun ? static_cast<bool>(uzunBasma_) : static_cast<bool>(dokunma_))
    (uzun ? uzunBasma_ : dokunma_)();
}

} // namespace kavilo
