/*
 * Lets the user choose a collage layout from a two-column grid of live template tiles and hands
 * the choice back through a coroutine. A change of count, orientation or framing goes through
 * `yenidenKur`, which throws the tiles away, builds new ones and places them with `yerlestir`. A
 * tap on a tile reaches `sec`, which writes the shared result before it closes the screen;
 * `kolajSemaSec` holds its own reference to that result, waits until the screen is destroyed and
 * then reads it. A screen left without a tap leaves the result empty. `kolajAyariSec` sits in
 * front and decides from the photo count whether the grid is needed at all.
 */
#include "ekranlar/kolaj/kolaj_sema_ekrani.h"

#include "cekirdek/denetim.h"
#include "ekranlar/ekran_cubugu.h"
#include "ekranlar/ekran_kancalari.h"
#include "l10n/app_l10n.h"
#include "turev/kolaj/kolaj_semalari.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/onay_dialogu.h"
#include "widgets/tema_renkleri.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace kavilo {

namespace {

constexpr int kAralik = 12;
// Width over height of an A-series sheet lying down (√2) and standing up (1/√2); `yerlestir`
// divides a tile's width by one of them to get its height.
constexpr double kYatayOran = 1.4142135623730951;
constexpr double kDikeyOran = 0.7071067811865475;
constexpr double kKoseYaricapi = 12;

// One tile of the picker: a template's preview or the free-layout card.
class SemaKarosu final : public QAbstractButton {
public:
  // An empty `sema` makes this the free-layout card, which has no template name and so takes
  // "serbest" as its object name. `cerceveli` matters to the template preview alone; the card's
  // drawing ignores it.
  SemaKarosu(std::optional<KolajSema> sema, bool cerceveli, bool isaretli, QWidget *ust)
      : QAbstractButton(ust), sema_(std::move(sema)), cerceveli_(cerceveli), isaretli_(isaretli) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(sema_ ? sema_->ad : QStringLiteral("serbest"));
    setAccessibleName(sema_ ? sema_->ad : AppL10n::t(QStringLiteral("kolaj_kendin_olustur")));
  }
  bool isaretli() const { return isaretli_; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tema &t = widgets::tema();
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPainterPath yol;
    yol.addRoundedRect(r, kKoseYaricapi, kKoseYaricapi);
    // The clip and the shift of the origin apply to the tile's content only; the restore below
    // drops both, so the border is drawn unclipped and in widget coordinates.
    p.save();
    p.setClipPath(yol);
    if (sema_) {
      p.translate(r.topLeft());
      kolajOnizlemeCiz(p, r.size(), *sema_, cerceveli_, t.renkler.primary);
    } else {
      serbestKartCiz(p, r, t);
    }
    p.restore();
    // The mark's pen is 3 px wide and centred on its path, so the rectangle is drawn in by 1.5 px
    // to keep the whole stroke inside the tile's outline.
    if (isaretli_) {
      p.setPen(QPen(t.renkler.primary, 3));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), kKoseYaricapi, kKoseYaricapi);
    } else {
      p.setPen(QPen(widgets::yedekliRenk(t.renkler.outlineVariant, QColor(0, 0, 0, 40)), 1));
      p.drawPath(yol);
    }
  }

private:
  static void serbestKartCiz(QPainter &p, const QRectF &r, const Tema &t) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    const QColor a = t.renkler.primary.isValid() ? t.renkler.primary : QColor(0x66, 0x7E, 0xEA);
    g.setColorAt(0, a);
    g.setColorAt(1, widgets::yedekliRenk(t.renkler.tertiary, QColor(0x76, 0x4B, 0xA2)));
    p.fillRect(r, g);
    p.setPen(Qt::white);
    // The text sizes follow the card's width: 178 px gives about 19.8, so the symbol is 25 px, the
    // title 19 px and the line below 10 px. Below 108 px the base stays at 12.
    const double boy = std::max(12.0, r.width() / 9);
    QFont ikon = p.font();
    ikon.setPixelSize(int(boy * 1.3));
    p.setFont(ikon);
    const QRectF ust(r.left(), r.center().y() - boy * 3, r.width(), boy * 1.8);
    p.drawText(ust, Qt::AlignCenter, QStringLiteral("✨"));
    QFont el = p.font();
    el.setFamilies({QStringLiteral("Pacifico")});
    el.setPixelSize(int(boy));
    p.setFont(el);
    const QRectF orta(r.left() + 6, r.center().y() - boy, r.width() - 12, boy * 1.8);
    p.drawText(orta, Qt::AlignCenter | Qt::TextWordWrap, AppL10n::t(QStringLiteral("kolaj_kendin_olustur")));
    QFont alt = QFont();
    alt.setPixelSize(std::max(10, int(boy * 0.55)));
    p.setFont(alt);
    const QRectF alttaki(r.left() + 6, r.center().y() + boy * 0.9, r.width() - 12, boy * 2);
    p.drawText(alttaki, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               AppL10n::t(QStringLiteral("kolaj_kendin_alt")));
  }

  std::optional<KolajSema> sema_;
  bool cerceveli_;
  bool isaretli_;
};

// The translation key doubles as the object name, so the button can be found whatever the
// language. The colours are built inside the function given to `temaliStil`, not captured, so that
// each run reads the current theme.
QPushButton *bolum(const QString &anahtar, QWidget *ust) {
  auto *d = new QPushButton(AppL10n::t(anahtar), ust);
  d->setObjectName(anahtar);
  d->setCheckable(true);
  d->setCursor(Qt::PointingHandCursor);
  temaliStil(d, [] {
    const RenkSemasi &r = widgets::tema().renkler;
    return QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;padding:6px 14px;}"
                          "QPushButton:checked{background:%3;color:%4;border-color:%3;}")
        .arg(r.onSurface.name(), widgets::yedekliRenk(r.outline, Qt::gray).name(), r.primary.name(),
             r.onPrimary.name());
  });
  return d;
}

} // namespace

KolajSemaEkrani::KolajSemaEkrani(std::optional<KolajAyar> onceki, std::optional<int> sabitAdet, QWidget *ust)
    : QWidget(ust), onceki_(std::move(onceki)), sabitAdet_(sabitAdet) {
  setObjectName(QStringLiteral("KolajSemaEkrani"));
  // A fixed count wins over the previous choice, and that wins over the default of 3.
  adet_ = sabitAdet_ ? *sabitAdet_ : onceki_ ? onceki_->adet : 3;
  yatay_ = onceki_ ? onceki_->yatay : false;
  cerceveli_ = onceki_ ? onceki_->cerceveli : true;
  auto *dikey = new QVBoxLayout(this);
  dikey->setContentsMargins(0, 0, 0, 0);
  dikey->setSpacing(0);
  dikey->addWidget(ekranCubuguYap(
      AppL10n::t(QStringLiteral("kolaj_sema_baslik")), CubukDugmesi::geri, [this] { ekraniKapat(this); }, this));

  auto *kontroller = new QWidget(this);
  auto *satir = new QHBoxLayout(kontroller);
  satir->setContentsMargins(kAralik, 4, kAralik, 8);
  satir->setSpacing(16);
  auto *adetEtiketi = new QLabel(QStringLiteral("🖼 ") + AppL10n::t(QStringLiteral("kolaj_oge_sayisi")), kontroller);
  satir->addWidget(adetEtiketi);
  adetSecici_ = new QComboBox(kontroller);
  adetSecici_->setObjectName(QStringLiteral("kolaj_oge_sayisi"));
  adetSecici_->setAccessibleName(AppL10n::t(QStringLiteral("kolaj_oge_sayisi")));
  for (int n = 2; n <= 9; ++n)
    adetSecici_->addItem(QString::number(n), n);
  // The entries run from 2 to 9, so a count of n sits at index n - 2; a count outside the range
  // shows the nearest entry.
  adetSecici_->setCurrentIndex(std::clamp(adet_, 2, 9) - 2);
  adetSecici_->setEnabled(!sabitAdet_);
  // `activated` is sent for a user's pick and not for `setCurrentIndex`, so the index set in
  // `adetSec` does not call it again.
  connect(adetSecici_, &QComboBox::activated, this, [this](int i) { adetSec(adetSecici_->itemData(i).toInt()); });
  satir->addWidget(adetSecici_);
  // Builds one either-or pair and stores the two buttons in the members passed by reference. The
  // button group is exclusive by default, so checking one button releases the other.
  const auto cift = [&](QPushButton *&a, const QString &aa, QPushButton *&b, const QString &bb) {
    auto *grup = new QButtonGroup(kontroller);
    a = bolum(aa, kontroller);
    b = bolum(bb, kontroller);
    grup->addButton(a);
    grup->addButton(b);
    auto *ikili = new QHBoxLayout;
    ikili->setSpacing(0);
    ikili->addWidget(a);
    ikili->addWidget(b);
    satir->addLayout(ikili);
  };
  cift(dikey_, QStringLiteral("kolaj_dikey"), yatayDugme_, QStringLiteral("kolaj_yatay"));
  cift(cerceveliDugme_, QStringLiteral("kolaj_cerceveli"), cercevesiz_, QStringLiteral("kolaj_cercevesiz"));
  // Connected to `clicked` rather than `toggled`: `yenidenKur` calls `setChecked` on these
  // buttons, which would otherwise start another rebuild from inside the first.
  connect(dikey_, &QPushButton::clicked, this, [this] { yataySec(false); });
  connect(yatayDugme_, &QPushButton::clicked, this, [this] { yataySec(true); });
  connect(cerceveliDugme_, &QPushButton::clicked, this, [this] { cerceveliSec(true); });
  connect(cercevesiz_, &QPushButton::clicked, this, [this] { cerceveliSec(false); });
  satir->addStretch(1);
  dikey->addWidget(kontroller);

  kaydirma_ = new QScrollArea(this);
  kaydirma_->setFrameShape(QFrame::NoFrame);
  kaydirma_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area takes ownership of the grid but is not told to resize it, so `yerlestir` has
  // to set the grid's size itself or nothing would scroll.
  izgara_ = new QWidget;
  kaydirma_->setWidget(izgara_);
  kaydirma_->viewport()->installEventFilter(this);
  dikey->addWidget(kaydirma_, 1);
  // Needs the four buttons, the scroll area and the grid created above, since it uses them all.
  yenidenKur();
}

void KolajSemaEkrani::adetSec(int adet) {
  // With a fixed count the photos are already picked, so a call from code is ignored just as the
  // disabled box ignores the user.
  if (sabitAdet_)
    return;
  adet_ = std::clamp(adet, 2, 9);
  adetSecici_->setCurrentIndex(adet_ - 2);
  yenidenKur();
}

void KolajSemaEkrani::yataySec(bool yatay) {
  yatay_ = yatay;
  yenidenKur();
}

void KolajSemaEkrani::cerceveliSec(bool cerceveli) {
  cerceveli_ = cerceveli;
  yenidenKur();
}

QList<QWidget *> KolajSemaEkrani::karolar() const { return karolar_; }

bool KolajSemaEkrani::isaretli(const QWidget *karo) const {
  // The tile class has no `Q_OBJECT`, so `qobject_cast` cannot be used on it. A null pointer or a
  // foreign widget gives false.
  const auto *k = dynamic_cast<const SemaKarosu *>(karo);
  return k && k->isaretli();
}

void KolajSemaEkrani::sec(const KolajAyar &ayar) {
  *sonuc_ = ayar;
  // Closing comes after the result is written, because the waiting coroutine reads it once the
  // screen is gone.
  ekraniKapat(this);
}

void KolajSemaEkrani::yenidenKur() {
  // In an exclusive group the checked button cannot be unchecked directly; setting the other one
  // to checked is what releases it. Setting both therefore gives the right state whichever was on
  // before.
  dikey_->setChecked(!yatay_);
  yatayDugme_->setChecked(yatay_);
  cerceveliDugme_->setChecked(cerceveli_);
  cercevesiz_->setChecked(!cerceveli_);
  // The old tiles are deleted at once, not later, so this must not run from a tile's own signal.
  // Its callers here are the constructor and the controls above the grid.
  qDeleteAll(karolar_);
  karolar_.clear();
  auto *serbestKart = new SemaKarosu(std::nullopt, false, onceki_ && onceki_->serbest(), izgara_);
  connect(serbestKart, &QAbstractButton::clicked, this, [this] { sec(KolajAyar::serbestAyar(yatay_)); });
  karolar_ << serbestKart;
  for (const KolajSema &s : kolajSemalari(adet_, yatay_)) {
    // The mark compares template name and orientation with the previous choice. `onceki_` is not
    // changed by the controls, so the mark goes away when the orientation is switched and returns
    // when it is switched back; the frame setting plays no part.
    const bool isaret = onceki_ && onceki_->sema.ad == s.ad && onceki_->yatay == yatay_;
    auto *k = new SemaKarosu(s, cerceveli_, isaret, izgara_);
    // The template is captured by value because the loop variable is gone by the time of the tap.
    // The other settings are read at the tap; they still match the tile, as every change to them
    // rebuilds the grid.
    connect(k, &QAbstractButton::clicked, this, [this, s] { sec(KolajAyar{adet_, yatay_, cerceveli_, s}); });
    karolar_ << k;
  }
  // Children added to a parent that is already visible stay hidden until shown, which is the case
  // on each rebuild after the first.
  for (QWidget *k : karolar_)
    k->show();
  yerlestir();
}

void KolajSemaEkrani::yerlestir() {
  // Two equal columns with a gap left, between and right. A viewport of 400 gives tiles (400 - 36)
  // / 2 = 182 wide, and 257 high upright or 129 lying. The lower bound of 120 keeps the tile width
  // positive while the viewport has no real size yet.
  const int w = std::max(120, kaydirma_->viewport()->width());
  const int karoG = (w - 3 * kAralik) / 2;
  const int karoY = int(std::lround(karoG / (yatay_ ? kYatayOran : kDikeyOran)));
  for (int i = 0; i < karolar_.size(); ++i)
    karolar_[i]->setGeometry(kAralik + (i % 2) * (karoG + kAralik), kAralik + (i / 2) * (karoY + kAralik), karoG,
                             karoY);
  // Rounds up, so an odd last tile gets its own row: 5 tiles make 3 rows, and with tiles 257 high
  // the grid is 12 + 3 × 269 = 819 high.
  const int satirSayisi = int((karolar_.size() + 1) / 2);
  izgara_->resize(w, kAralik + satirSayisi * (karoY + kAralik));
}

void KolajSemaEkrani::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  yerlestir();
}

bool KolajSemaEkrani::eventFilter(QObject *nesne, QEvent *olay) {
  // The tiles follow the viewport's width, which is settled after the screen's resize.
  if (nesne == kaydirma_->viewport() && olay->type() == QEvent::Resize)
    yerlestir();
  // The event is only watched and is passed on, so the viewport still handles its own resize.
  return QWidget::eventFilter(nesne, olay);
}

QCoro::Task<std::optional<KolajAyar>> kolajSemaSec(QWidget *baglam, std::optional<KolajAyar> onceki,
                                                   std::optional<int> sabitAdet) {
  Q_UNUSED(baglam);
  auto &it = ekranKancalari().it;
  // With no navigation hook set, the caller gets the same empty answer as when the user leaves the
  // picker, and no screen is created.
  if (!it) {
    birKezYaz(QStringLiteral("Kolaj: gezgin yok → düzen seçici açılmadı"));
    co_return std::nullopt;
  }
  auto *ekran = new KolajSemaEkrani(std::move(onceki), sabitAdet);
  // Taken while the screen exists; this shared reference keeps the result alive after the screen
  // is destroyed.
  const auto sonuc = ekran->sonuc();
  // The wait is set up before the screen is handed over, while the pointer is certainly valid, so
  // a screen that closes quickly is not missed.
  QCoro::Task<void> kapanis = yokOluncaBekle(ekran);
  it(ekran);
  co_await std::move(kapanis);
  co_return *sonuc;
}

QCoro::Task<std::optional<KolajAyar>> kolajAyariSec(QWidget *baglam, int adet) {
  // The checks run from the outside in: below 1 and above 15 end with a hint, 1 skips the picker,
  // 2 to 9 open it with the count fixed, and what is left, 10 to 15, gets the question. The hints
  // need `baglam`; without it the answer is just empty.
  if (adet < 1) {
    if (baglam)
      KisaBildirim::goster(baglam, AppL10n::t(QStringLiteral("kolaj_en_az_bir")));
    co_return std::nullopt;
  }
  if (adet > 15) {
    if (baglam)
      KisaBildirim::goster(
          baglam, AppL10n::t(QStringLiteral("kolaj_en_cok_serbest"), {{QStringLiteral("n"), QStringLiteral("15")}}));
    co_return std::nullopt;
  }
  if (adet == 1)
    co_return KolajAyar::serbestAyar(false);
  if (adet <= 9)
    co_return co_await kolajSemaSec(baglam, std::nullopt, adet);
  const QString metin =
      AppL10n::t(QStringLiteral("kolaj_cok_resim_metin"), {{QStringLiteral("n"), QStringLiteral("9")},
                                                           {QStringLiteral("secili"), QString::number(adet)},
                                                           {QStringLiteral("max"), QStringLiteral("15")}});
  // The templates end at 9 photos, so the question offers the free layout as the one way on;
  // declining gives an empty answer.
  const bool evet =
      co_await onayDialogu(baglam, AppL10n::t(QStringLiteral("kolaj_cok_resim_baslik")), metin,
                           AppL10n::t(QStringLiteral("vazgec")), AppL10n::t(QStringLiteral("kolaj_kendin_olustur")));
  if (!evet)
    co_return std::nullopt;
  co_return KolajAyar::serbestAyar(false);
}

} // namespace kavilo
