/*
 * Paints a tappable card for one device. The device record is copied at construction and not
 * replaced afterwards; three sources refresh the rest: the connection listener, the database
 * summary and the shared image loader. Their handlers only store values and request a repaint, and
 * all layout happens in `paintEvent`. A tap only reports to the owner, who changes the selection
 * through `seciliAyarla`.
 */
#include "widgets/cihazlar/cihaz_kapagi.h"

#include "l10n/app_l10n.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/cihazlar/cihaz_baglanti_ikonu.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/cizim_yardimcilari.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/oge_cizim_araclari.h"
#include "widgets/tema_renkleri.h"
#include "widgets/thumbnail/thumbnail_yigini.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavilo {

namespace {

// Sizes are in pixels because the card's layout counts in pixels too.
QFont yazi(int boyut, bool kalin) {
  QFont f = widgets::tema().metinler.bodyMedium.font();
  f.setPixelSize(boyut);
  f.setBold(kalin);
  return f;
}

// A broken pairing wins over the platform. Case is ignored, so "Windows" gives the computer, and
// an empty or unknown platform falls through to the phone.
Simge cihazSimgesi(const Cihaz &c) {
  if (c.eslesmeKoptu)
    return Simge::baglantiYok;
  const QString p = c.platform.toLower();
  if (p == u"pc" || p == u"windows")
    return Simge::bilgisayar;
  if (p == u"tablet")
    return Simge::tablet;
  return Simge::telefon;
}

// Repeats the state-to-icon choice of `CihazBaglantiIkonu::paintEvent`; a new state needs its icon
// in both places.
Simge durumSimgesi(CihazBaglantiDurumu d) {
  switch (d) {
  case CihazBaglantiDurumu::lan:
    return Simge::wifi;
  case CihazBaglantiDurumu::internet:
    return Simge::hucresel;
  case CihazBaglantiDurumu::uyuyor:
    return Simge::ay;
  case CihazBaglantiDurumu::yok:
    break;
  }
  return Simge::engel;
}

// Stays the same whatever diameter the card leaves for the avatar.
constexpr int kAvatarGenisligi = 160;

} // namespace

CihazKapagi::CihazKapagi(Cihaz cihaz, Veritabani *vt, std::function<void()> dokununca, bool secili, QWidget *ust)
    : QWidget(ust), cihaz_(std::move(cihaz)), dokununca_(std::move(dokununca)), secili_(secili) {
  setObjectName(QStringLiteral("cihaz_") + cihaz_.cihazId);
  setCursor(Qt::PointingHandCursor);
  canli_ = new CihazBaglantiCanli(this, [this] { tazele(); });
  durum_ = CihazBaglantiIkonu::durum(cihaz_);
  setAccessibleDescription(CihazBaglantiIkonu::ipucu(durum_));
  // Without a database there is no subscription, and count and size stay 0.
  if (vt)
    ozet_ = vt->ozetler().cihazOzetiIzle(cihaz_.cihazId).dinle(this, [this](const OzetSorgulari::KartOzeti &o) {
      sayi_ = o.sayi;
      boyut_ = o.boyut;
      update();
    });
  // The loader is shared and reports other pictures too, so the path decides whether this card
  // repaints. A card painted before its photo was ready showed initials, which this repaint
  // replaces.
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, [this](const QString &yol) {
    if (yol == cihaz_.profilFotoYolu)
      update();
  });
}

void CihazKapagi::tazele() {
  durum_ = CihazBaglantiIkonu::durum(cihaz_);
  setAccessibleDescription(CihazBaglantiIkonu::ipucu(durum_));
  update();
}

// Does not call the tap callback, so an owner may call it from inside that callback without a
// loop.
void CihazKapagi::seciliAyarla(bool secili) {
  if (secili_ == secili)
    return;
  secili_ = secili;
  update();
}

QColor CihazKapagi::durumRengi(const Cihaz &c, CihazBaglantiDurumu d) {
  // Red overrides the state, since a device with a broken pairing may still be seen on the
  // network.
  return c.eslesmeKoptu ? QColor(Qt::red) : baglantiDurumuRengi(d);
}

QString CihazKapagi::gorunenAd(const Cihaz &c) {
  return c.kullaniciAdi.isEmpty() ? c.ad : QStringLiteral("@") + c.kullaniciAdi;
}

void CihazKapagi::mouseReleaseEvent(QMouseEvent *e) {
  // Releasing outside the card cancels the tap.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && dokununca_)
    dokununca_();
  QWidget::mouseReleaseEvent(e);
}

// `y` runs down from the top while the bottom line hangs from the lower edge. The avatar comes
// after both because it takes the height left between them, and the overlays come last so that
// they lie on top.
void CihazKapagi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF kutu = QRectF(rect()).adjusted(1, 1, -1, -1);
  const QColor renk = durumRengi(cihaz_, durum_);
  QLinearGradient g(kutu.topLeft(), kutu.bottomLeft());
  g.setColorAt(0, renk.lighter(125));
  g.setColorAt(1, renk.darker(135));
  // Half of the 2 px selection pen falls outside the path; the insets of the rectangle keep it
  // within the widget.
  p.setPen(secili_ ? QPen(Qt::white, 2) : Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(kutu.adjusted(1, 1, -1, -1), 16, 16);

  const QRectF ic = kutu.adjusted(10, 10, -10, -10);
  qreal y = ic.top();
  // 1. The device icon.
  const qreal ikon = 26;
  simgeCiz(p, cihazSimgesi(cihaz_), QRectF(ic.center().x() - ikon / 2, y, ikon, ikon), Qt::white);
  y += ikon + 4;
  // 2., 3. The name, and the device name under "@user".
  const QFont adYazisi = yazi(13, true);
  const qreal adH = QFontMetricsF(adYazisi).height();
  p.setFont(adYazisi);
  p.setPen(Qt::white);
  // `value(0)` gives an empty string when fitting returns no line, where plain indexing would be
  // out of range.
  p.drawText(QRectF(ic.left(), y, ic.width(), adH), Qt::AlignCenter,
             satirlaraSigdir(gorunenAd(cihaz_), adYazisi, ic.width(), 1).value(0));
  y += adH;
  if (!cihaz_.kullaniciAdi.isEmpty()) {
    const QFont k = yazi(10, false);
    const qreal h = QFontMetricsF(k).height();
    p.setFont(k);
    p.setPen(QColor(255, 255, 255, 180));
    p.drawText(QRectF(ic.left(), y, ic.width(), h), Qt::AlignCenter,
               satirlaraSigdir(cihaz_.ad, k, ic.width(), 1).value(0));
    y += h;
  }
  // 5. The bottom line.
  const QFont alt = yazi(10, false);
  const qreal altSatir = QFontMetricsF(alt).height();
  // The message about a broken pairing may wrap, so two rows are reserved; the avatar area shrinks
  // by the same amount.
  const qreal altH = cihaz_.eslesmeKoptu ? 2 * altSatir : altSatir;
  const QRectF altAlan(ic.left(), ic.bottom() - altH, ic.width(), altH);
  p.setFont(alt);
  p.setPen(Qt::white);
  if (cihaz_.eslesmeKoptu) {
    const QStringList satirlar =
        satirlaraSigdir(AppL10n::t(QStringLiteral("cihaz_eslesme_kaldirildi_tekrar")), alt, ic.width(), 2);
    // A message that fits on one line stays in the upper of the two reserved rows.
    for (int i = 0; i < satirlar.size(); ++i)
      p.drawText(QRectF(ic.left(), altAlan.top() + i * altSatir, ic.width(), altSatir), Qt::AlignCenter, satirlar[i]);
  } else {
    const QString sayi = QString::number(sayi_);
    const QString boyut = boyutFormatla(boyut_);
    const QFontMetricsF fm(alt);
    const qreal s = altSatir;
    // The total width is added up first so that the group can be centred. With a row height of 12,
    // a count 7 wide and a size text 30 wide it is 12 + 3 + 7 + 8 + 12 + 3 + 30 = 75, so drawing
    // starts 37.5 left of the centre. The steps of `x` below must use the same gaps.
    qreal w = s + 3 + fm.horizontalAdvance(sayi);
    if (!boyut.isEmpty())
      w += 8 + s + 3 + fm.horizontalAdvance(boyut);
    qreal x = altAlan.center().x() - w / 2;
    simgeCiz(p, Simge::izgara, QRectF(x, altAlan.top(), s, s), Qt::white);
    x += s + 3;
    // The extra pixel of width keeps rounding from clipping the last digit.
    p.drawText(QRectF(x, altAlan.top(), fm.horizontalAdvance(sayi) + 1, s), Qt::AlignLeft | Qt::AlignVCenter, sayi);
    x += fm.horizontalAdvance(sayi) + 8;
    if (!boyut.isEmpty()) {
      simgeCiz(p, Simge::depolama, QRectF(x, altAlan.top(), s, s), Qt::white);
      x += s + 3;
      p.drawText(QRectF(x, altAlan.top(), fm.horizontalAdvance(boyut) + 1, s), Qt::AlignLeft | Qt::AlignVCenter, boyut);
    }
  }
  // 4. The avatar or the broken-link sign, centred in what is left.
  const QRectF orta(ic.left(), y + 4, ic.width(), std::max<qreal>(0, altAlan.top() - y - 8));
  // The area keeps 4 px of air above and below: with `y` at 80 and the bottom line at 140 it runs
  // from 84 to 136, so the circle is at most 52 across. On a very low card the height is clamped
  // to 0 and the picture is left out.
  const qreal cap = std::min(orta.width(), orta.height());
  if (cap > 4) {
    const QRectF daire(orta.center().x() - cap / 2, orta.center().y() - cap / 2, cap, cap);
    if (cihaz_.eslesmeKoptu) {
      simgeCiz(p, Simge::baglantiYok, daire.adjusted(cap * 0.15, cap * 0.15, -cap * 0.15, -cap * 0.15), Qt::white);
    } else {
      bool bozuk = false;
      // An empty path skips the drawing call; when that or the drawing itself yields no photo, the
      // initials take its place.
      const bool foto = !cihaz_.profilFotoYolu.isEmpty() &&
                        kayitliResimCiz(p, daire, cihaz_.profilFotoYolu, kAvatarGenisligi, cap / 2, &bozuk);
      if (!foto) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawEllipse(daire);
        // Initials scale with the circle but never go below 8 px: a diameter of 60 gives 21.6,
        // rounded to 22.
        QFont bas = yazi(std::max(8, qRound(cap * 0.36)), true);
        p.setFont(bas);
        p.setPen(Qt::white);
        p.drawText(daire, Qt::AlignCenter,
                   detail::basHarfleri(cihaz_.kullaniciAdi.isEmpty() ? cihaz_.ad : cihaz_.kullaniciAdi));
      }
    }
  }
  // 6. Overlays: the state icon and the selection circle.
  if (!cihaz_.eslesmeKoptu)
    simgeCiz(p, durumSimgesi(durum_), QRectF(ic.right() - 18, ic.top(), 18, 18), Qt::white);
  // The circle is drawn on unselected cards as well, as a dim ring. When selected it turns white,
  // so the tick takes a dark shade of the card's own colour to stand out.
  const QRectF secim(ic.left(), ic.top(), 20, 20);
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(secili_ ? QColor(Qt::white) : QColor(0, 0, 0, 90));
  p.drawEllipse(secim);
  if (secili_)
    simgeCiz(p, Simge::onay, secim.adjusted(4, 4, -4, -4), renk.darker(130));
}

} // namespace kavilo
