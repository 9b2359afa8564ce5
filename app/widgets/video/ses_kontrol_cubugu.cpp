/*
 * Shows and controls the process-wide audio player, as a horizontal bar or as a narrow column.
 * Play, repeat, shuffle, volume and seeking go straight to SesOynaticiServisi, while previous,
 * next and stop are only emitted as signals for the owner to act on. What the controls show comes
 * back through the service's observable values: each change calls a refresh that reads the service
 * again, so clicks need not update the buttons themselves. While the progress line is dragged, it
 * keeps its own value and ignores the reported position.
 */
#include "widgets/video/ses_kontrol_cubugu.h"

#include "l10n/app_l10n.h"
#include "servisler/medya/ses_oynatici_servisi.h"
#include "widgets/tema_renkleri.h"
#include "widgets/video/ses_seviyesi_popup_butonu.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace kavilo {

namespace {

QColor _birincil() { return widgets::yedekliRenk(widgets::tema().renkler.primary, QColor(0x67, 0x50, 0xA4)); }
QColor _birincilUstu() { return widgets::yedekliRenk(widgets::tema().renkler.onPrimary, Qt::white); }

enum class Ikon {
  onceki,
  oynat,
  duraklat,
  sonraki,
  durdur,
  tekrar,
  tekrarTek,
  karistir
};

// The icons on a 24-unit grid, filled (the shuffle arrows are stroked).
void _ikonCiz(QPainter &p, Ikon ikon, const QRectF &alan, const QColor &renk) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(alan.topLeft());
  // Everything after this is in grid units, stroke widths included: in a 28 px icon the factor is
  // 28/24, so grid point 12 lands at 14.
  p.scale(alan.width() / 24.0, alan.height() / 24.0);
  p.setPen(Qt::NoPen);
  p.setBrush(renk);
  auto cokgen = [&](std::initializer_list<QPointF> n) { p.drawPolygon(QPolygonF(QList<QPointF>(n))); };
  switch (ikon) {
  case Ikon::onceki:
    p.drawRect(QRectF(6, 6, 2, 12));
    cokgen({{18, 6}, {9.5, 12}, {18, 18}});
    break;
  case Ikon::sonraki:
    cokgen({{6, 6}, {14.5, 12}, {6, 18}});
    p.drawRect(QRectF(16, 6, 2, 12));
    break;
  case Ikon::oynat:
    cokgen({{8, 5}, {19, 12}, {8, 19}});
    break;
  case Ikon::duraklat:
    p.drawRect(QRectF(6, 5, 4, 14));
    p.drawRect(QRectF(14, 5, 4, 14));
    break;
  case Ikon::durdur:
    p.drawRect(QRectF(6, 6, 12, 12));
    break;
  case Ikon::tekrar:
  // Both repeat icons share the two arrows; the single-track one adds a figure 1 in the empty
  // middle.
  case Ikon::tekrarTek:
    cokgen({{7, 7}, {17, 7}, {17, 10}, {21, 6}, {17, 2}, {17, 5}, {5, 5}, {5, 11}, {7, 11}});
    cokgen({{17, 17}, {7, 17}, {7, 14}, {3, 18}, {7, 22}, {7, 19}, {19, 19}, {19, 13}, {17, 13}});
    if (ikon == Ikon::tekrarTek)
      cokgen({{13, 15}, {13, 9}, {12, 9}, {10, 10}, {10, 11}, {11.5, 11}, {11.5, 15}});
    break;
  case Ikon::karistir: {
    // From here the icon is drawn with a pen, so the fill is switched off to keep the arrow
    // corners from becoming solid triangles.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(renk, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawLine(QPointF(4.5, 5.5), QPointF(9.5, 10.5));
    p.drawLine(QPointF(4.5, 18.5), QPointF(18.5, 5.5));
    p.drawPolyline(QPolygonF({QPointF(14.5, 5), QPointF(19, 5), QPointF(19, 9.5)}));
    p.drawLine(QPointF(13.5, 14), QPointF(18.5, 19));
    p.drawPolyline(QPolygonF({QPointF(19, 14.5), QPointF(19, 19), QPointF(14.5, 19)}));
    break;
  }
  }
  p.restore();
}

} // namespace

// Formats milliseconds as mm:ss, or hh:mm:ss from one hour on. Part seconds are cut off: 65999
// gives 01:05, and 3725000 gives 01:02:05. Negative input counts as zero.
QString sur(qint64 ms) {
  const qint64 s = std::max<qint64>(0, ms) / 1000;
  const qint64 saat = s / 3600, dakika = (s % 3600) / 60, saniye = s % 60;
  auto iki = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  if (saat > 0)
    return iki(saat) + u':' + iki(dakika) + u':' + iki(saniye);
  return iki(dakika) + u':' + iki(saniye);
}

// ---- The progress line ----

// A slider from 0 to `azami` at `deger`, with the buffered part as a thin line behind
// it. Track 2 px, thumb radius 5, overlay radius 10 while pressed; every change while
// dragging is reported.
class SesKontrolCubugu::Ilerleme : public QWidget {
public:
  // kenar is the free space left and right of the track. Both values used by the bar, 10 and 24,
  // leave room for the radius 10 overlay at either end.
  Ilerleme(qreal kenar, std::function<void(qint64)> arandi, QWidget *ust)
      : QWidget(ust), kenar_(kenar), arandi_(std::move(arandi)) {
    setObjectName(QStringLiteral("sesIlerleme"));
    setMinimumHeight(24);
    setCursor(Qt::PointingHandCursor);
  }

  void ayarla(qint64 azami, qint64 deger, qint64 tampon) {
    // At least 1, because painting divides by it.
    azami_ = std::max<qint64>(1, azami);
    // During a drag the thumb belongs to the pointer; a position reported by the player would pull
    // it back.
    if (!basili_)
      deger_ = std::clamp<qint64>(deger, 0, azami_);
    tampon_ = std::clamp<qint64>(tampon, 0, azami_);
    update();
  }
  void renkAyarla(QColor on) {
    on_ = on;
    update();
  }
  qint64 deger() const { return deger_; }
  qint64 azami() const { return azami_; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal y = height() / 2.0;
    // The margins may exceed a very narrow widget, so the track length is held to at least 1. tasi
    // uses the same formula, which keeps the drawn thumb under the pointer.
    const qreal sol = kenar_, genislik = std::max<qreal>(1, width() - 2 * kenar_);
    // The buffered part, behind and below the track.
    p.fillRect(QRectF(sol, y + 3, genislik * qreal(tampon_) / qreal(azami_), 2), widgets::opakligiyla(on_, 0.45));
    // With a width of 248 and margins of 24 the track is 200 long, so 30000 of 120000 ms puts the
    // thumb at 24 + 50 = 74.
    const qreal x = sol + genislik * qreal(deger_) / qreal(azami_);
    p.fillRect(QRectF(sol, y - 1, genislik, 2), widgets::opakligiyla(on_, 0.18));
    p.fillRect(QRectF(sol, y - 1, x - sol, 2), _birincil());
    p.setPen(Qt::NoPen);
    if (basili_) {
      p.setBrush(widgets::opakligiyla(_birincil(), 0.12));
      p.drawEllipse(QPointF(x, y), 10, 10);
    }
    p.setBrush(_birincil());
    p.drawEllipse(QPointF(x, y), 5, 5);
  }
  void mousePressEvent(QMouseEvent *olay) override {
    if (olay->button() != Qt::LeftButton)
      return;
    basili_ = true;
    // A press already seeks: the thumb jumps to the pointer without waiting for a move.
    tasi(olay->position().x());
  }
  void mouseMoveEvent(QMouseEvent *olay) override {
    if (basili_)
      tasi(olay->position().x());
  }
  void mouseReleaseEvent(QMouseEvent *olay) override {
    if (olay->button() != Qt::LeftButton || !basili_)
      return;
    tasi(olay->position().x());
    // Cleared only after the last seek, so a position reported during that seek does not move the
    // thumb. From here on ayarla follows the player again.
    basili_ = false;
    update();
  }

private:
  // Turns a pointer position into a time and reports it. With margins of 24 and a track of 200, x
  // = 74 is a quarter of the way, which is 30000 of 120000 ms; positions beyond the ends count as
  // 0 or azami_.
  void tasi(qreal x) {
    const qreal genislik = std::max<qreal>(1, width() - 2 * kenar_);
    const qreal oran = std::clamp((x - kenar_) / genislik, 0.0, 1.0);
    const qint64 yeni = std::llround(oran * qreal(azami_));
    // Repaints before the equality check, since a press on the current value still has to show the
    // overlay.
    update();
    // Pointer moves that stay within the same millisecond cause no further seek.
    if (yeni == deger_)
      return;
    deger_ = yeni;
    if (arandi_)
      arandi_(yeni);
  }

  qreal kenar_;
  std::function<void(qint64)> arandi_;
  // azami_ stays at 1 or more, also before the first ayarla, so the line can be painted at any
  // time.
  qint64 azami_ = 1, deger_ = 0, tampon_ = 0;
  bool basili_ = false;
  QColor on_ = Qt::white;
};

// ---- The buttons ----

// A compact icon button; `dolu` draws the icon inside a filled circle of the primary
// colour with a 4 px margin (play or pause).
class SesKontrolCubugu::Dugme : public QAbstractButton {
public:
  Dugme(const char *ad, Ikon ikon, int ikonBoyu, bool dolu, QWidget *ust)
      : QAbstractButton(ust), ikon_(ikon), ikonBoyu_(ikonBoyu), dolu_(dolu) {
    setObjectName(QString::fromLatin1(ad));
    // Clicks leave the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // The filled play button has 4 px around its icon and the others 6, so 32 + 8 and 28 + 12 both
    // give 40: play, previous and next are equally large.
    const int b = dolu ? ikonBoyu + 8 : ikonBoyu + 12;
    setFixedSize(b, b);
  }
  void ayarla(Ikon ikon, QColor renk) {
    ikon_ = ikon;
    renk_ = renk;
    update();
  }
  Ikon ikon() const { return ikon_; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QColor renk = renk_;
    if (dolu_) {
      p.setPen(Qt::NoPen);
      p.setBrush(_birincil());
      p.drawEllipse(r);
      // The filled button ignores the colour given to ayarla, since its icon has to stand out from
      // the primary disc.
      renk = _birincilUstu();
    } else if (underMouse() || isDown()) {
      p.setPen(Qt::NoPen);
      // The disc is twice as strong while pressed as while only hovered.
      p.setBrush(widgets::opakligiyla(renk_, isDown() ? 0.16 : 0.08));
      p.drawEllipse(r);
    }
    const qreal k = ikonBoyu_;
    _ikonCiz(p, ikon_, QRectF(r.center().x() - k / 2, r.center().y() - k / 2, k, k), renk);
  }
  // Hovering changes what paintEvent draws, so entering and leaving each need a repaint.
  void enterEvent(QEnterEvent *) override { update(); }
  void leaveEvent(QEvent *) override { update(); }

private:
  Ikon ikon_;
  int ikonBoyu_;
  bool dolu_;
  QColor renk_ = Qt::white;
};

// ---- The bar ----

SesKontrolCubugu::SesKontrolCubugu(QColor arkaPlanRengi, QColor onPlanRengi, bool dikey, QWidget *ust)
    : QWidget(ust), dikey_(dikey), arka_(arkaPlanRengi), on_(onPlanRengi) {
  setObjectName(dikey ? QStringLiteral("sesKontrolSutunu") : QStringLiteral("sesKontrolCubugu"));
  SesOynaticiServisi &s = SesOynaticiServisi::ornek();

  // In the narrow column the line keeps a usable length.
  ilerleme_ = new Ilerleme(
      dikey ? 10 : 24, [](qint64 ms) { SesOynaticiServisi::ornek().ara(ms); }, this);
  ses_ = new SesSeviyesiPopupButonu(
      s.ses().deger(), [](double v) { SesOynaticiServisi::ornek().sesAyarla(v); }, on_, 40,
      dikey ? PopupYonu::saga : PopupYonu::yukari, this);
  ses_->setObjectName(QStringLiteral("sesSeviyesi"));
  ses_->setToolTip(AppL10n::t(QStringLiteral("ses_seviyesi")));
  onceki_ = new Dugme("sesOnceki", Ikon::onceki, 28, false, this);
  oynat_ = new Dugme("sesOynat", Ikon::oynat, 32, true, this);
  sonraki_ = new Dugme("sesSonraki", Ikon::sonraki, 28, false, this);
  durdur_ = new Dugme("sesDurdur", Ikon::durdur, 24, false, this);
  tekrar_ = new Dugme("sesTekrar", Ikon::tekrar, 20, false, this);
  karistir_ = new Dugme("sesKaristir", Ikon::karistir, 20, false, this);
  onceki_->setToolTip(AppL10n::t(QStringLiteral("ses_onceki")));
  sonraki_->setToolTip(AppL10n::t(QStringLiteral("ses_sonraki")));
  durdur_->setToolTip(AppL10n::t(QStringLiteral("ses_durdur")));
  tekrar_->setToolTip(AppL10n::t(QStringLiteral("ses_tekrar")));
  karistir_->setToolTip(AppL10n::t(QStringLiteral("ses_karistir")));
  // These three leave the player alone and only tell the owner, who must react to the signals. The
  // three connections after them act on the service directly.
  connect(onceki_, &QAbstractButton::clicked, this, &SesKontrolCubugu::oncekiIstendi);
  connect(sonraki_, &QAbstractButton::clicked, this, &SesKontrolCubugu::sonrakiIstendi);
  connect(durdur_, &QAbstractButton::clicked, this, &SesKontrolCubugu::durdurIstendi);
  connect(oynat_, &QAbstractButton::clicked, this, [] { SesOynaticiServisi::ornek().oynatDuraklat(); });
  connect(tekrar_, &QAbstractButton::clicked, this, [] { SesOynaticiServisi::ornek().tekrarModuDegistir(); });
  connect(karistir_, &QAbstractButton::clicked, this, [] { SesOynaticiServisi::ornek().karistirDegistir(); });

  if (dikey) {
    // One column, its children spaced evenly.
    auto *d = new QVBoxLayout(this);
    d->setContentsMargins(0, 4, 0, 4);
    d->setSpacing(0);
    // Ilerleme paints a horizontal line in either layout; the height only gives it space, with the
    // line in the middle.
    ilerleme_->setFixedHeight(70);
    d->addWidget(ilerleme_);
    for (QWidget *w : std::initializer_list<QWidget *>{ses_, onceki_, oynat_, sonraki_, durdur_, tekrar_, karistir_}) {
      // One stretch before each of the seven widgets and one after the last make eight equal gaps.
      d->addStretch(1);
      d->addWidget(w, 0, Qt::AlignHCenter);
    }
    d->addStretch(1);
  } else {
    setFixedHeight(kYatayYukseklik);
    auto *d = new QVBoxLayout(this);
    d->setContentsMargins(12, 4, 12, 4);
    d->setSpacing(0);
    auto *satir1 = new QHBoxLayout;
    satir1->setSpacing(0);
    // The labels exist only in the horizontal bar. In the column they remain null, which the
    // methods below check for.
    konumYazisi_ = new QLabel(this);
    sureYazisi_ = new QLabel(this);
    for (QLabel *l : {konumYazisi_, sureYazisi_}) {
      QFont f = l->font();
      f.setPixelSize(11);
      l->setFont(f);
      l->setTextFormat(Qt::PlainText);
    }
    konumYazisi_->setObjectName(QStringLiteral("sesKonum"));
    sureYazisi_->setObjectName(QStringLiteral("sesSure"));
    satir1->addWidget(konumYazisi_);
    satir1->addWidget(ilerleme_, 1);
    satir1->addWidget(sureYazisi_);
    d->addLayout(satir1);
    auto *satir2 = new QHBoxLayout;
    satir2->setSpacing(4);
    satir2->addWidget(ses_);
    // This stretch and the one after the loop centre the four playback buttons in the space
    // between volume and the mode buttons, not in the bar as a whole.
    satir2->addStretch(1);
    for (QWidget *w : std::initializer_list<QWidget *>{onceki_, oynat_, sonraki_, durdur_})
      satir2->addWidget(w, 0, Qt::AlignVCenter);
    satir2->addStretch(1);
    satir2->addWidget(tekrar_, 0, Qt::AlignVCenter);
    satir2->addWidget(karistir_, 0, Qt::AlignVCenter);
    d->addLayout(satir2);
  }

  // The generic parameter lets one callback serve values of different types. The value itself is
  // ignored, because the refresh reads all it needs from the service.
  auto ilerlemeye = [this](const auto &) { ilerlemeyiGuncelle(); };
  auto dugmelere = [this](const auto &) { dugmeleriGuncelle(); };
  abonelikler_.push_back(s.konum().dinle(this, ilerlemeye));
  abonelikler_.push_back(s.sure().dinle(this, ilerlemeye));
  abonelikler_.push_back(s.tampon().dinle(this, ilerlemeye));
  abonelikler_.push_back(s.oynuyor().dinle(this, dugmelere));
  abonelikler_.push_back(s.tekrarModu().dinle(this, dugmelere));
  abonelikler_.push_back(s.karisik().dinle(this, dugmelere));
  // Keeps the volume button in step when the volume is changed elsewhere.
  abonelikler_.push_back(s.ses().dinle(this, [this](const double &v) { ses_->degerAyarla(v); }));
  // Comes last because it touches the line and all the buttons; it also gives them their first
  // values, without waiting for a change in the service.
  renkAyarla(arka_, on_);
}

void SesKontrolCubugu::renkAyarla(QColor arkaPlanRengi, QColor onPlanRengi) {
  arka_ = arkaPlanRengi;
  on_ = onPlanRengi;
  ilerleme_->renkAyarla(on_);
  for (QLabel *l : {konumYazisi_, sureYazisi_})
    if (l) {
      // Only the text colour changes, in a copy of the label's own palette, so its other colours
      // stay.
      QPalette p = l->palette();
      p.setColor(QPalette::WindowText, widgets::opakligiyla(on_, 0.8));
      l->setPalette(p);
    }
  ilerlemeyiGuncelle();
  // Each button holds a copy of its colour, so a new foreground reaches the buttons only through
  // this refresh.
  dugmeleriGuncelle();
  update();
}

void SesKontrolCubugu::ilerlemeyiGuncelle() {
  const SesOynaticiServisi &s = SesOynaticiServisi::ornek();
  // No duration yet counts as zero: the line runs from 0 to 1 ms.
  const qint64 d = std::max<qint64>(1, s.sure().deger().value_or(0));
  // A position past the end is held to the duration: 125000 of 120000 shows as 120000. With no
  // duration the limit is 1 ms, and both labels read 00:00.
  const qint64 konum = std::clamp<qint64>(s.konum().deger(), 0, d);
  // The buffered amount goes in as it is; Ilerleme holds it to the line's range.
  ilerleme_->ayarla(d, konum, s.tampon().deger());
  // Both labels are made together, so checking one covers the other.
  if (konumYazisi_) {
    konumYazisi_->setText(sur(konum));
    sureYazisi_->setText(sur(d));
  }
}

void SesKontrolCubugu::dugmeleriGuncelle() {
  const SesOynaticiServisi &s = SesOynaticiServisi::ornek();
  const QColor soluk = widgets::opakligiyla(on_, 0.85);
  onceki_->ayarla(Ikon::onceki, soluk);
  sonraki_->ayarla(Ikon::sonraki, soluk);
  durdur_->ayarla(Ikon::durdur, soluk);
  const bool calar = s.oynuyor().deger();
  // The icon shows what a click will do, not the current state: pause while playing, play
  // otherwise. The tooltip below follows the same choice.
  oynat_->ayarla(calar ? Ikon::duraklat : Ikon::oynat, _birincilUstu());
  oynat_->setToolTip(AppL10n::t(calar ? QStringLiteral("ses_duraklat") : QStringLiteral("ses_oynat")));
  const TekrarModu m = s.tekrarModu().deger();
  // Icon and colour are chosen apart: off is the plain loop in the faint foreground, tek is the
  // loop with the 1 in the primary colour, and any other mode is the plain loop in the primary
  // colour.
  tekrar_->ayarla(m == TekrarModu::tek ? Ikon::tekrarTek : Ikon::tekrar, m == TekrarModu::kapali ? soluk : _birincil());
  karistir_->ayarla(Ikon::karistir, s.karisik().deger() ? _birincil() : soluk);
}

QWidget *SesKontrolCubugu::ilerleme() const { return ilerleme_; }
// During a drag this is the value under the pointer, which may differ from the player's position.
qint64 SesKontrolCubugu::ilerlemeDegeri() const { return ilerleme_->deger(); }
qint64 SesKontrolCubugu::ilerlemeAzami() const { return ilerleme_->azami(); }
QString SesKontrolCubugu::konumMetni() const { return konumYazisi_ ? konumYazisi_->text() : QString(); }
QString SesKontrolCubugu::sureMetni() const { return sureYazisi_ ? sureYazisi_->text() : QString(); }

void SesKontrolCubugu::paintEvent(QPaintEvent *) {
  // The column paints no background or top line of its own.
  if (dikey_)
    return;
  // The bar: the background nearly opaque, a faint line along its top.
  QPainter p(this);
  p.fillRect(rect(), widgets::opakligiyla(arka_, 0.94));
  p.fillRect(QRectF(0, 0, width(), 1), widgets::opakligiyla(on_, 0.12));
}

} // namespace kavilo
