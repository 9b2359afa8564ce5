/*
 * Shows a card with the running transfers and recent events, and decides when it comes and goes. A
 * change in one of the followed sources calls yenidenKur, which queues degerlendir; that gathers
 * the live rows, lets kuralUygula update acik_ and bitti_, starts or drops the two repeating
 * timers, and then places and shows or hides the card. Painting and the mouse handlers work from
 * the fields left by that pass. Closing the card clears the flags and runs the same pass again.
 */
#include "kabuk/aktarim_paneli.h"

#include "cekirdek/denetim.h"
#include "indeks/indeksleyici_servisi.h"
#include "kabuk/gezgin.h"
#include "l10n/app_l10n.h"
#include "servisler/kamera_servisi.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "servisler/senkron/indirme_ilerleme_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>

namespace kavilo {

namespace {
constexpr int kBaslikYuksekligi = 40;
constexpr int kSatirYuksekligi = 26;
} // namespace

Gozlenebilir<QList<AktarimOlayi>> &AktarimPaneli::olaylar() { return aktarim::olaylar(); }

Gozlenebilir<std::optional<AktarimIslemi>> &AktarimPaneli::islem() { return aktarim::islem(); }

void AktarimPaneli::olay(const QString &metin, bool hata, bool medya) { aktarim::olay(metin, hata, medya); }

AktarimPaneli::AktarimPaneli(QWidget *ust) : QWidget(ust) {
  setObjectName(QStringLiteral("aktarim_paneli"));
  kapatZamanlayici_ = saat().zamanlayiciYap();
  olayTemizleZamanlayici_ = saat().zamanlayiciYap();
  saydamlik_ = new QGraphicsOpacityEffect(this);
  saydamlik_->setOpacity(0);
  setGraphicsEffect(saydamlik_);
  solma_ = new QPropertyAnimation(saydamlik_, "opacity", this);
  solma_->setDuration(200);
  kayma_ = new QPropertyAnimation(this, "pos", this);
  kayma_->setDuration(220);
  kayma_->setEasingCurve(QEasingCurve::OutCubic);
  // finished comes after a fade in as well, so the flag decides whether the widget is really
  // hidden.
  connect(solma_, &QAbstractAnimation::finished, this, [this] {
    if (!gorunur_)
      hide();
  });
  hide();
  olayAboneligi_ = olaylar().dinle(this, [this](const auto &) { yenidenKur(); });
  islemAboneligi_ = islem().dinle(this, [this](const auto &) { yenidenKur(); });
  using I = IndirmeIlerlemeServisi;
  tamBoyutAboneligi_ = I::tamBoyutDurum().dinle(this, [this](const auto &) { yenidenKur(); });
  yedeklemeAboneligi_ = I::yedeklemeDurum().dinle(this, [this](const auto &) { yenidenKur(); });
  hazirlikAboneligi_ = I::hazirlikDurum().dinle(this, [this](const auto &) { yenidenKur(); });
  thumbnailAboneligi_ = I::thumbnailDurum().dinle(this, [this](const auto &) { yenidenKur(); });
  kameraAboneligi_ = KameraServisi::acikSayaci().dinle(this, [this](const auto &) { yenidenKur(); });
  // The global indexer is read at each call, so one that is created later is still noticed. This
  // has to be set before kuyrukAyarla, which already evaluates the panel.
  ilkGecis_ = [] { return indeksleyici && indeksleyici->ilkGecisYapildi(); };
  // Last in the constructor, because it runs degerlendir, which uses the timers and animations
  // made above.
  kuyrukAyarla(AktarimKuyrugu::ornek);
}

void AktarimPaneli::ilkGecisKaynagiAyarla(std::function<bool()> kaynak) {
  ilkGecis_ = std::move(kaynak);
  degerlendir();
}

AktarimPaneli::~AktarimPaneli() = default;

// A bare pointer is kept and read in each evaluation, so the queue must live as long as the panel
// follows it.
void AktarimPaneli::kuyrukAyarla(AktarimKuyrugu &kuyruk) {
  kuyruk_ = &kuyruk;
  kuyrukAboneligi_ = kuyruk.isler().dinle(this, [this](const auto &) { yenidenKur(); });
  degerlendir();
}

// The rebuild follows on the next turn of the event loop, once per burst of changes.
void AktarimPaneli::yenidenKur() {
  // Queued with the panel as context: the evaluation does not run inside the notification of the
  // source, and Qt drops the call if the panel is destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { degerlendir(); }, Qt::QueuedConnection);
}

// The program's sources, with the queue and the indexer's first pass this panel follows.
aktarim_satirlari::CanliGirdi AktarimPaneli::girdi() const {
  aktarim_satirlari::CanliGirdi g = aktarim_satirlari::canliGirdisi();
  g.isler = kuyruk_ ? kuyruk_->isler().deger().liste : QList<AktarimIsiPtr>();
  g.ilkGecisYapildi = ilkGecis_ && ilkGecis_();
  return g;
}

// True when preparation is the one kind of work present and no event is of another sort. With
// neither work nor events it is false, which gives the transfer title and icon.
bool AktarimPaneli::medyaMi(const QSet<QString> &turler) const {
  for (const auto &t : turler)
    if (t != QLatin1String("hazirlik"))
      return false;
  const auto &o = olaylar().deger();
  for (const auto &e : o)
    if (!e.medya)
      return false;
  return turler.contains(QStringLiteral("hazirlik")) || !o.isEmpty();
}

// Compares the sources with those of the last call. From {} to {indir} opens the card; {indir}
// again changes nothing, so a card the user closed stays closed; from {indir} to {} shows the
// completion for 5 s. A growing bulk total or event count opens it as well.
void AktarimPaneli::kuralUygula(const QSet<QString> &turler, int olaySayisi, int topluDosya) {
  const QSet<QString> yeni = turler - oncekiTurler_;
  const int oncekiToplam = std::exchange(oncekiToplam_, topluDosya);
  const bool olayArtti = std::exchange(oncekiOlaySayisi_, olaySayisi) < olaySayisi;
  if (!yeni.isEmpty() || topluDosya > oncekiToplam || olayArtti) {
    acik_ = true;
    bitti_ = false;
    kapatZamanlayici_->durdur();
  } else if (turler.isEmpty() && !oncekiTurler_.isEmpty()) {
    // This also brings back a card that was put away while the work was running.
    acik_ = true;
    bitti_ = true;
    kapatZamanlayici_->durdur();
    QPointer<AktarimPaneli> ben(this);
    kapatZamanlayici_->baslat(5000, false, [ben] {
      if (ben)
        ben->paneliKapat();
    });
  }
  oncekiTurler_ = turler;
  if (olayArtti) {
    // The restart makes the list empty 5 s after the latest event, not after the first.
    olayTemizleZamanlayici_->durdur();
    olayTemizleZamanlayici_->baslat(5000, false, [] { olaylar().ayarla({}); });
  }
}

void AktarimPaneli::degerlendir() {
  const aktarim_satirlari::CanliGirdi g = girdi();
  const aktarim_satirlari::Canli c = aktarim_satirlari::canli(g, true);
  // Must come before the rows and the visibility below, which depend on the acik_ and bitti_ it
  // sets.
  kuralUygula(c.turler, c.olaySayisi, c.toplu ? int(c.toplu->toplam) : 0);
  satirlar_ = c.satirlar;
  bool kosanCubuk = false;
  // A row with a bar and a negative oran is the kind that has to be redrawn to move.
  for (const AktarimSatiri &a : satirlar_)
    kosanCubuk = kosanCubuk || (a.ilerleme && a.oran < 0);
  const bool kuyrukSatiri =
      !g.isler.isEmpty() && (c.turler.contains(QStringLiteral("indir")) || c.turler.contains(QStringLiteral("gonder")));
  // A running bar moves while it is shown; a job's work raises its counts without the
  // queue publishing, so its rows are read again twice a second while they show.
  if (kosanCubuk && !animasyon_) {
    animasyon_ = saat().zamanlayiciYap();
    animasyon_->baslat(50, true, [this] { update(); });
  } else if (!kosanCubuk) {
    animasyon_.reset();
  }
  if (kuyrukSatiri && !tazele_) {
    tazele_ = saat().zamanlayiciYap();
    // Goes through the queued call, so the reset below does not destroy this timer inside its own
    // callback.
    tazele_->baslat(500, true, [this] { yenidenKur(); });
  } else if (!kuyrukSatiri) {
    tazele_.reset();
  }
  // While events are left, their rows are shown and the completion row waits.
  if (bitti_ && c.turler.isEmpty() && g.olaylar.isEmpty()) {
    AktarimSatiri tamam;
    tamam.simge = AktarimSatirSimgesi::onay;
    tamam.metin = AppL10n::t(QStringLiteral("aktarim_tamamlandi"));
    satirlar_ << tamam;
  }
  medya_ = medyaMi(c.turler);
  // The height follows the number of rows, so the remembered area is laid out again, before the
  // slide below reads the new size.
  yerlestir(alan_);
  // hidden while a camera screen is open
  gorunurlukAyarla(acik_ && !satirlar_.isEmpty() && KameraServisi::acikSayaci().deger() < 1);
  update();
}

QString AktarimPaneli::baslik() const {
  return AppL10n::t(medya_ ? QStringLiteral("hazirlik_baslik") : QStringLiteral("aktarim_baslik"));
}

QStringList AktarimPaneli::satirMetinleri() const {
  QStringList l;
  for (const AktarimSatiri &s : satirlar_)
    l << s.metin;
  return l;
}

void AktarimPaneli::yerlestir(const QRect &alan) {
  alan_ = alan;
  if (alan.isEmpty())
    return;
  // In an area 1000 wide the card is 520 wide and starts 240 from the left; in one of 400 it is
  // 376 wide with 12 free on both sides.
  const int w = std::min(kEnGenis, alan.width() - 24);
  // Two rows give 40 + 52 + 10 = 102. paintEvent steps down by the same constants.
  const int h = kBaslikYuksekligi + static_cast<int>(satirlar_.size()) * kSatirYuksekligi + 10;
  const QRect hedef(alan.left() + (alan.width() - w) / 2, alan.top() + 8, w, h);
  resize(hedef.size());
  // During a slide the animation owns the position. Otherwise a hidden card waits 0.6 of its
  // height above its place, 61 pixels for a height of 102.
  if (kayma_->state() != QAbstractAnimation::Running)
    move(gorunur_ ? hedef.topLeft() : hedef.topLeft() - QPoint(0, int(h * 0.6)));
  // In card coordinates. Both the hit test and the drawn cross use it, so they move together.
  kapatAlani_ = QRect(w - 36, 6, 28, 28);
}

void AktarimPaneli::gorunurlukAyarla(bool gorunur) {
  if (gorunur == gorunur_)
    return;
  gorunur_ = gorunur;
  // Clicks pass through to the page while the card is still fading out.
  setAttribute(Qt::WA_TransparentForMouseEvents, !gorunur);
  const QPoint yer(alan_.left() + (alan_.width() - width()) / 2, alan_.top() + 8);
  solma_->stop();
  // Starting from the present opacity avoids a jump when a fade is turned round halfway.
  solma_->setStartValue(saydamlik_->opacity());
  solma_->setEndValue(gorunur ? 1.0 : 0.0);
  if (gorunur) {
    show();
    raise();
    kayma_->stop();
    // The slide belongs to appearing; going away is a fade alone, and its end hides the widget.
    kayma_->setStartValue(yer - QPoint(0, int(height() * 0.6)));
    kayma_->setEndValue(yer);
    kayma_->start();
  }
  solma_->start();
}

// With unchanged sources the rule finds nothing new in this evaluation, so the card stays away.
// Clearing bitti_ also drops the completion row.
void AktarimPaneli::paneliKapat() {
  acik_ = false;
  bitti_ = false;
  degerlendir();
}

void AktarimPaneli::paneliAc() {
  acik_ = false;
  degerlendir();
  // The access-history screen belongs to the devices screens, which this build does not
  // have yet: the tap only puts the card away.
  if (Gezgin::ornek())
    birKezYaz(QStringLiteral("AktarimPaneli: erişim geçmişi ekranı yok, açılmadı."));
}

void AktarimPaneli::mousePressEvent(QMouseEvent *olay) {
  basmaNoktasi_ = olay->position().toPoint();
  basmaMs_ = saat().simdiMs();
  olay->accept();
}

void AktarimPaneli::mouseReleaseEvent(QMouseEvent *olay) {
  const QPoint son = olay->position().toPoint();
  // At least 1 ms, so that a press and release in the same millisecond does not divide by zero.
  const qint64 ms = std::max<qint64>(1, saat().simdiMs() - basmaMs_);
  // Pixels per second, negative upwards: 30 pixels up in 100 ms is −300 and closes the card.
  const double hiz = (son.y() - basmaNoktasi_.y()) * 1000.0 / double(ms);
  // The close button comes first, since a click on it would also pass as a tap. A slow or sideways
  // drag of 8 pixels or more matches no branch and does nothing.
  if (kapatAlani_.contains(basmaNoktasi_) && kapatAlani_.contains(son))
    paneliKapat();
  else if (hiz < -150 && std::abs(son.y() - basmaNoktasi_.y()) > 8)
    paneliKapat();
  else if ((son - basmaNoktasi_).manhattanLength() < 8)
    paneliAc();
}

void AktarimPaneli::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Tema &t = widgets::tema();
  const SadeTema s = SadeTema::al(t);
  // One pixel inwards, so that the edge line is not clipped by the widget's border.
  const QRectF kart = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(s.kenarRengi, 1));
  p.setBrush(s.yuzey);
  p.drawRoundedRect(kart, 16, 16);
  const QColor on = t.renkler.onSurface;
  const QColor ikincil = widgets::yuzeyUstuIkincil(t);
  simgeCiz(p, medya_ ? Simge::galeri : Simge::oklar, QRectF(14, 12, 16, 16), t.renkler.primary);
  QFont f = font();
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(on);
  p.drawText(QRectF(38, 6, width() - 160, 28), Qt::AlignVCenter | Qt::AlignLeft, baslik());
  f.setBold(false);
  f.setPixelSize(11);
  p.setFont(f);
  p.setPen(ikincil);
  const QString gecmis = AppL10n::t(QStringLiteral("aktarim_gecmis"));
  p.drawText(QRectF(width() - 150, 6, 96, 28), Qt::AlignVCenter | Qt::AlignRight, gecmis);
  simgeCiz(p, Simge::sagOk, QRectF(width() - 52, 15, 10, 10), ikincil);
  simgeCiz(p, Simge::kapat, QRectF(kapatAlani_).adjusted(8, 8, -8, -8), ikincil);
  f.setPixelSize(12);
  p.setFont(f);
  // Position in a 1200 ms cycle, from 0 to just under 1: a clock at 1500 ms gives 0.25. It comes
  // from the clock, so late repaints do not slow the bar.
  const double faz = double(saat().simdiMs() % 1200) / 1200.0;
  int y = kBaslikYuksekligi;
  for (const AktarimSatiri &sat : satirlar_) {
    aktarim_satirlari::satirCiz(p, QRectF(16, y + 1, width() - 34, kSatirYuksekligi - 2), sat, t, faz);
    y += kSatirYuksekligi;
  }
}

} // namespace kavilo
