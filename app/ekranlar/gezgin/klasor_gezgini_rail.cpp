// The file browser's start-page frame (the branded bar and the side rail with its edge
// strip and scrim, all reached through the shell's interface) and picker mode.

#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/kabuk_arayuzu.h"
#include "indeks/dosya_turleri.h"
#include "indeks/tam_yenileme_servisi.h"
#include "l10n/app_l10n.h"
#include "servisler/yedek/baglanti_sorgu_servisi.h"
#include "veritabani/veritabani.h"
#include "widgets/dugmeler/hap_buton.h"
#include "widgets/tema_renkleri.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// The rail's x when fully closed. railYerlestir also uses it as the hidden test: any x above it
// counts as still sliding.
constexpr int kRailKapali = -240;
constexpr int kKenarGenisligi = 16;
constexpr int kUstBarYuksekligi = 56;
constexpr qreal kFirlatmaHizi = 120; // logical pixels per second

void _birKez(const QString &m) { birKezYaz(u"KlasorGezgini: "_s + m); }

// Returns a reference to the one stored pointer, so the getter and the setter share it. It is null
// until a shell registers and is not owned here, hence the null checks at each use.
KabukArayuzu *&_kabukArayuzu() {
  static KabukArayuzu *a = nullptr;
  return a;
}

} // namespace

KabukArayuzu *kabukArayuzu() { return _kabukArayuzu(); }
void kabukArayuzuAyarla(KabukArayuzu *a) { _kabukArayuzu() = a; }

// A layer that turns a press and release into a tap or a horizontal swipe with its speed
// (the mouse's drag stands in for a finger's). The scrim paints itself black at alpha
// 90 times `opaklik`.
class GezginKaydirmaKatmani final : public QWidget {
public:
  GezginKaydirmaKatmani(QWidget *ust, std::function<qreal()> opaklik) : QWidget(ust), opaklik_(std::move(opaklik)) {}
  std::function<void()> dokundu;
  std::function<void(qreal hiz)> kaydirildi;

protected:
  void paintEvent(QPaintEvent *) override {
    // Without an opacity function the layer paints nothing but still takes the mouse, which is how
    // the edge strip works.
    if (!opaklik_)
      return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, qRound(90 * std::clamp<qreal>(opaklik_(), 0, 1))));
  }
  void mousePressEvent(QMouseEvent *olay) override {
    // Accepted for every button, so a press on the layer never falls through to the page below.
    olay->accept();
    if (olay->button() != Qt::LeftButton)
      return;
    bas_ = olay->globalPosition();
    basMs_ = saat().simdiMs();
  }
  void mouseReleaseEvent(QMouseEvent *olay) override {
    olay->accept();
    if (olay->button() != Qt::LeftButton || basMs_ < 0)
      return;
    const QPointF d = olay->globalPosition() - bas_;
    // Taking the time also clears it, so one press gives one gesture. The floor of 1 ms keeps the
    // division defined. A release 30 px to the right after 100 ms gives 30 / 0.1 = 300 px/s.
    const qreal sn = std::max<qint64>(1, saat().simdiMs() - std::exchange(basMs_, -1)) / 1000.0;
    // Under 8 px on both axes is a tap. Beyond that the horizontal part must be the larger: 20 px
    // across and 30 px down is neither tap nor swipe.
    if (std::abs(d.x()) < 8 && std::abs(d.y()) < 8) {
      if (dokundu)
        dokundu();
    } else if (std::abs(d.x()) > std::abs(d.y()) && kaydirildi) {
      kaydirildi(d.x() / sn);
    }
  }

private:
  std::function<qreal()> opaklik_;
  QPointF bas_;
  // -1 while no left press is pending; a release then does nothing.
  qint64 basMs_ = -1;
};

namespace {
// Hands the application's events to the screen while its rail is open.
class RailSuzgeci final : public QObject {
public:
  RailSuzgeci(QObject *ust, std::function<bool(QObject *, QEvent *)> f) : QObject(ust), f_(std::move(f)) {}
  bool eventFilter(QObject *nesne, QEvent *olay) override { return f_(nesne, olay); }

private:
  std::function<bool(QObject *, QEvent *)> f_;
};
} // namespace

QWidget *KlasorGezginiEkrani::kenarSeridi() const { return kenar_; }
QWidget *KlasorGezginiEkrani::railPerdesi() const { return perde_; }

// Derived afresh on each call, not stored. After one of these conditions changes, ustCubukSec
// brings the bars, the edge strip and an open rail into line with it.
bool KlasorGezginiEkrani::baslangicSayfasi() const {
  return !p_.secici && !p_.gomulu && !p_.dosyaListesi && yigin_.isEmpty() && !aramaAcik_ && !secimModu_;
}

// Builds the bar, the edge strip, the scrim and both animations, but not the rail, which railKur
// makes on first opening. It has to run before railAyarla, which uses the scrim and the animations
// unchecked.
void KlasorGezginiEkrani::ustBarKur() {
  ustBar_ = new QWidget(this);
  ustBar_->setObjectName(u"gezgin_ust_bar"_s);
  ustBar_->setFixedHeight(kUstBarYuksekligi);
  auto *izgara = new QGridLayout(ustBar_);
  izgara->setContentsMargins(0, 0, 8, 0);
  // The two outer columns stretch equally, which keeps the middle one centred while neither side
  // needs more than its share.
  izgara->setColumnStretch(0, 1);
  izgara->setColumnStretch(2, 1);
  KabukArayuzu *k = kabukArayuzu();
  if (k) {
    profil_ = k->profilDugmesiYap(ustBar_, [this] { railAyarla(!railAcik_); });
    profil_->setObjectName(u"gezgin_profil"_s);
    k->profilDugmesiAyarla(profil_, false, k->railGenisligi(this), 240);
    izgara->addWidget(profil_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The click asks for the shell again instead of keeping `k`, so a shell replaced or cleared
    // later is respected.
    QWidget *logo = k->logoYap(ustBar_, [] {
      if (KabukArayuzu *a = kabukArayuzu())
        a->sekmeyeGit(2);
    });
    logo->setObjectName(u"gezgin_logo"_s);
    izgara->addWidget(logo, 0, 1, Qt::AlignCenter);
  } else {
    auto *ad = new QLabel(u"KAVILO"_s, ustBar_);
    ad->setObjectName(u"gezgin_logo"_s);
    QFont f = ad->font();
    f.setPixelSize(17);
    f.setWeight(QFont::ExtraBold);
    ad->setFont(f);
    izgara->addWidget(ad, 0, 1, Qt::AlignCenter);
  }
  auto *sag = new QWidget(ustBar_);
  auto *h = new QHBoxLayout(sag);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  auto *ara = new HapButon(
      Simge::ara, AppL10n::t(u"ara"_s), [this] { aramaAc(); }, sag);
  ara->setObjectName(u"gezgin_ust_ara"_s);
  h->addWidget(ara);
  if (k) {
    auto *tema = new HapButon(Simge::parlaklik, AppL10n::t(u"tema_modu"_s), k->temaMenusuYap(this), sag);
    tema->setObjectName(u"gezgin_tema"_s);
    h->addWidget(tema);
  }
  izgara->addWidget(sag, 0, 2, Qt::AlignRight | Qt::AlignVCenter);

  // The rail's layers lie over the page, outside its layout.
  kenar_ = new GezginKaydirmaKatmani(this, {});
  kenar_->setObjectName(u"gezgin_kenar_seridi"_s);
  // Only a rightward swipe opens the rail. No tap handler is set, so a plain click on the strip
  // does nothing.
  kenar_->kaydirildi = [this](qreal hiz) {
    if (hiz > kFirlatmaHizi)
      railAyarla(true);
  };
  perde_ = new GezginKaydirmaKatmani(this, [this] { return perdeOpak_; });
  perde_->setObjectName(u"gezgin_rail_perdesi"_s);
  perde_->dokundu = [this] { railAyarla(false); };
  perde_->kaydirildi = [this](qreal hiz) {
    if (hiz < -kFirlatmaHizi)
      railAyarla(false);
  };
  perde_->hide();
  railAnimasyonu_ = new QVariantAnimation(this);
  railAnimasyonu_->setDuration(240);
  railAnimasyonu_->setEasingCurve(QEasingCurve::OutCubic);
  // Each tick stores the new position and lays everything out again. The last tick of a closing
  // slide lands on kRailKapali, and that is what finally hides the rail and the scrim.
  connect(railAnimasyonu_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    railX_ = v.toReal();
    railYerlestir();
  });
  perdeAnimasyonu_ = new QVariantAnimation(this);
  perdeAnimasyonu_->setDuration(220);
  connect(perdeAnimasyonu_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    perdeOpak_ = v.toReal();
    perde_->update();
    railYerlestir();
  });
}

// Runs at the first opening and keeps the rail afterwards. Without a shell rail_ stays null, which
// railAyarla takes as a refusal to open.
void KlasorGezginiEkrani::railKur() {
  if (rail_)
    return;
  KabukArayuzu *k = kabukArayuzu();
  if (!k) {
    _birKez(u"kabuk arayüzü yok → yan menü açılmadı"_s);
    return;
  }
  // The actions are handed over to the shell, so they hold the screen weakly and do nothing once
  // it is gone.
  QPointer<KlasorGezginiEkrani> ben(this);
  // Every action but the refresh closes the rail first.
  auto kapatip = [ben](std::function<void(KabukArayuzu &)> f) {
    return [ben, f = std::move(f)] {
      if (!ben)
        return;
      ben->railAyarla(false);
      if (KabukArayuzu *a = kabukArayuzu())
        f(*a);
    };
  };
  KabukArayuzu::RailEylemleri e;
  e.sekmeSecildi = [ben](int sekme) {
    if (!ben)
      return;
    ben->railAyarla(false);
    if (KabukArayuzu *a = kabukArayuzu())
      a->sekmeyeGit(sekme);
  };
  e.dosyalariAc = [ben] {
    if (ben)
      ben->railAyarla(false); // the user is here already
  };
  e.albumleriAc = kapatip([](KabukArayuzu &a) { a.ekranAc(u"albumler"_s); });
  e.baglantilariAc = kapatip([](KabukArayuzu &a) { a.ekranAc(u"baglantilar"_s); });
  e.erisimGecmisiAc = kapatip([](KabukArayuzu &a) { a.ekranAc(u"erisim_gecmisi"_s); });
  e.eslestirBaslat = kapatip([](KabukArayuzu &a) { a.sekmeyeGit(1); });
  e.baglantiYenile = [ben] {
    if (ben)
      arkaPlandaBaslat(BaglantiSorguServisi::tumunuSorgula(ben->db_, true), u"BaglantiSorgu"_s);
  };
  rail_ = k->railYap(this, 0, std::move(e));
  rail_->setObjectName(u"gezgin_rail"_s);
  rail_->hide();
}

// All opening and closing goes through here. Opening is refused away from the start page, but
// closing is not, because ustCubukSec closes the rail after the page has already stopped being the
// start page. The rail is built before railAcik_ changes, so a failed build leaves the state
// closed.
void KlasorGezginiEkrani::railAyarla(bool acik) {
  if (acik && !baslangicSayfasi())
    return;
  if (acik)
    railKur();
  if (acik && !rail_)
    return;
  if (acik == railAcik_)
    return;
  railAcik_ = acik;
  // While open, a leftward fling on the rail (wherever on it the press went down) closes it.
  if (!railSuzgeci_)
    railSuzgeci_ = new RailSuzgeci(this, [this](QObject *n, QEvent *o) { return railKaydirmasi(n, o); });
  if (acik)
    qApp->installEventFilter(railSuzgeci_);
  else
    qApp->removeEventFilter(railSuzgeci_);
  // Forgets a half-finished press, so that a release after the next opening is not measured
  // against it.
  railBasiMs_ = -1;
  // The scrim stays visible while it fades out; letting the mouse through makes the page usable at
  // once.
  perde_->setAttribute(Qt::WA_TransparentForMouseEvents, !acik);
  if (rail_)
    rail_->setAttribute(Qt::WA_TransparentForMouseEvents, !acik);
  if (KabukArayuzu *k = kabukArayuzu(); k && profil_)
    k->profilDugmesiAyarla(profil_, acik, k->railGenisligi(this), int(width() * 0.44));
  const qreal hedefX = acik ? 0 : kRailKapali;
  const qreal hedefOpak = acik ? 1 : 0;
  railAnimasyonu_->stop();
  perdeAnimasyonu_->stop();
  // The slide starts from the current position, so a reversal midway does not jump: closing at
  // -100 runs from -100 to -240. A hidden screen goes straight to the end state.
  if (isVisible()) {
    railAnimasyonu_->setStartValue(railX_);
    railAnimasyonu_->setEndValue(hedefX);
    railAnimasyonu_->start();
    perdeAnimasyonu_->setStartValue(perdeOpak_);
    perdeAnimasyonu_->setEndValue(hedefOpak);
    perdeAnimasyonu_->start();
  } else {
    railX_ = hedefX;
    perdeOpak_ = hedefOpak;
  }
  railYerlestir();
  yerleriYazIste();
}

// Places the layers purely from railAcik_, railX_ and perdeOpak_, so it can be called at any time.
// A null kenar_ means that ustBarKur has not run yet.
void KlasorGezginiEkrani::railYerlestir() {
  if (!kenar_)
    return;
  const int w = width(), h = height();
  // The strip begins below the top bar, leaving the bar's left end to its own buttons.
  kenar_->setGeometry(0, kUstBarYuksekligi, kKenarGenisligi, std::max(0, h - kUstBarYuksekligi));
  kenar_->setVisible(baslangicSayfasi() && !railAcik_ && kabukArayuzu());
  // The position and opacity tests keep the layers shown until both closing animations have ended.
  const bool gorunur = railAcik_ || railX_ > kRailKapali || perdeOpak_ > 0;
  perde_->setGeometry(0, 0, w, h);
  perde_->setVisible(gorunur);
  if (rail_) {
    const int railW = qRound(kabukArayuzu() ? kabukArayuzu()->railGenisligi(this) : 240);
    rail_->setGeometry(qRound(railX_), 0, railW, h);
    rail_->setVisible(gorunur);
  }
  // The order sets the stacking: the strip lowest, then the scrim, and the rail on top.
  kenar_->raise();
  perde_->raise();
  if (rail_)
    rail_->raise();
}

// Watches presses and releases on the rail and its descendants. Presses always pass, so the rail's
// controls keep working; only the release of a closing fling is swallowed, so the control under it
// does not get it.
bool KlasorGezginiEkrani::railKaydirmasi(QObject *nesne, QEvent *olay) {
  if (!railAcik_ || !rail_ || (olay->type() != QEvent::MouseButtonPress && olay->type() != QEvent::MouseButtonRelease))
    return false;
  auto *w = qobject_cast<QWidget *>(nesne);
  if (!w || (w != rail_ && !rail_->isAncestorOf(w)))
    return false;
  auto *f = static_cast<QMouseEvent *>(olay);
  if (olay->type() == QEvent::MouseButtonPress) {
    // Global coordinates, since the press and the release may reach different widgets and the rail
    // itself may be sliding.
    railBasi_ = f->globalPosition();
    railBasiMs_ = saat().simdiMs();
    return false;
  }
  // Qt offers an ignored release to the parent widget next, which brings it here again; the time
  // cleared by the first pass lets it through.
  if (railBasiMs_ < 0)
    return false;
  const qreal dx = f->globalPosition().x() - railBasi_.x();
  const qreal sn = std::max<qint64>(1, saat().simdiMs() - std::exchange(railBasiMs_, -1)) / 1000.0;
  // 30 px to the left in 200 ms is -150 px/s and closes; in 300 ms it is -100 and does not. The 10
  // px minimum keeps the jitter of a quick click from counting as a fling.
  if (std::abs(dx) > 10 && dx / sn < -kFirlatmaHizi) {
    railAyarla(false);
    return true;
  }
  return false;
}

// Shows at most one of the two bars; in selection mode or with the search open, neither.
void KlasorGezginiEkrani::ustCubukSec() {
  const bool baslangic = baslangicSayfasi();
  ustBar_->setVisible(baslangic);
  cubuk_->setVisible(!baslangic && !secimModu_ && !aramaAcik_);
  if (!baslangic && railAcik_)
    railAyarla(false);
  railYerlestir();
}

// ---- Picker mode ----

QRect KlasorGezginiEkrani::seciciDugmeAlani(const QRect &hucre, bool izgara) {
  // Over the top-left corner of the card, or of the row's thumbnail.
  if (izgara)
    return {hucre.left() + 6 + 4, hucre.top() + 6 + 4, 24, 24};
  // Centres a 46 px box in the row and starts 6 px above it: a row 70 px high gives 12 - 6 = 6 px
  // from its top.
  return {hucre.left() + 6, hucre.top() + (hucre.height() - 46) / 2 - 6, 24, 24};
}

// Toggles a file in two lists that must stay in step: the keys in seciliDosyalar_ and the items in
// seciciOgeleri_. Removal finds the item by its uuid, so an item made for a file without an index
// row must carry the file's key as its uuid, or it would remain in the result.
void KlasorGezginiEkrani::seciciSecimiDegistir(const gezgin::DosyaGirdi &d) {
  const QString anahtar = gezgin::dosyaAnahtari(d);
  if (seciliDosyalar_.removeOne(anahtar)) {
    std::erase_if(seciciOgeleri_, [&](const Oge &o) { return o.uuid == anahtar; });
  } else {
    seciliDosyalar_ << anahtar;
    seciciOgeleri_.push_back(d.oge ? *d.oge : sentetikOge(d.yol, d.tur.isEmpty() ? u"dokuman"_s : d.tur));
  }
  seciciDugmesiniGuncelle();
  gorunum_->viewport()->update();
}

// Rows that are not files are ignored, so folders cannot be picked.
void KlasorGezginiEkrani::seciciDegistir(int satir) {
  if (!p_.secici)
    return;
  if (const gezgin::DosyaGirdi *d = liste_->dosya(satir))
    seciciSecimiDegistir(*d);
}

void KlasorGezginiEkrani::seciciDugmesiniGuncelle() {
  if (!ekleDugme_)
    return;
  const int n = int(seciliDosyalar_.size());
  ekleDugme_->setText(AppL10n::t(u"ekle"_s) + u" ("_s + QString::number(n) + u')');
  ekleDugme_->setEnabled(n > 0);
}

// The result is stored before the close hook runs, so it is already in place when the screen
// closes.
void KlasorGezginiEkrani::seciciBitir() {
  if (!p_.secici)
    return;
  *seciciSonuc_ = seciciOgeleri_;
  if (auto &kapat = ekranKancalari().kapat)
    kapat(this);
  else
    _birKez(u"gezgin yok → seçici kapatılamadı"_s);
}

} // namespace kavilo
