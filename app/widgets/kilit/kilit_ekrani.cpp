/*
 * Paints and runs a full-window unlock screen with two ways in, a typed password and the
 * platform's own verification, which both end in the lock service's `kilidiAc`. The constructor
 * builds the widgets and then starts `hazirla`, which decides whether the verification block
 * appears and prompts by itself or the password field takes the focus. The tries are coroutines,
 * so the screen can be destroyed while one waits; each looks at its `QPointer` before it touches a
 * member again. Failed verifications are counted for the life of the screen, and the third ends
 * that way in.
 */
#include "widgets/kilit/kilit_ekrani.h"

#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "tema/sakin_yuzey.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kavilo {

namespace {

// A `punto` of 0 keeps the inherited font size. With the plain text format an account name that
// contains markup is shown as typed.
QLabel *_etiket(const QString &metin, QWidget *ust, qreal punto, int kalinlik, Qt::Alignment hiza = Qt::AlignCenter) {
  auto *l = new QLabel(metin, ust);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(hiza);
  l->setWordWrap(true);
  QFont f = l->font();
  if (punto > 0)
    f.setPointSizeF(punto);
  f.setWeight(static_cast<QFont::Weight>(kalinlik));
  l->setFont(f);
  return l;
}

// The card of the lock screen: the theme's surface, radius 28, with its shadow.
class KilitKarti final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  // The shadow is painted inside the widget, so the visible box is 12 px smaller on each side. The
  // card's margins and maximum width in `KilitEkrani` add the same 12 (380 + 24 leaves 380
  // visible); change them together.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tema &t = widgets::tema();
    const QRectF kutu = QRectF(rect()).adjusted(12, 12, -12, -12);
    for (const auto &g : widgets::golgeler(SakinYuzey::neonGolge(t, 2)))
      widgets::golgeCiz(p, kutu, 28, g);
    QPainterPath yol;
    yol.addRoundedRect(kutu, 28, 28);
    p.fillPath(yol, t.sade && t.sade->yuzey.isValid() ? t.sade->yuzey : t.renkler.surface);
    if (t.sade && t.sade->kenarRengi.isValid()) {
      p.setPen(QPen(t.sade->kenarRengi, 1));
      p.drawPath(yol);
    }
  }
};

} // namespace

KilitSimgesi::KilitSimgesi(int boyut, QWidget *ust) : QWidget(ust) {
  setFixedSize(boyut, boyut);
  setAttribute(Qt::WA_TranslucentBackground);
}

// Every measure is a fraction of the width, so the drawing scales with `boyut`: at 44 the stroke
// is 44 / 12, about 3.7 px, and below 18 the floor of 1.5 takes over.
void KilitSimgesi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor renk = widgets::tema().renkler.primary;
  const qreal b = width();
  const qreal kalem = std::max<qreal>(1.5, b / 12);
  p.setPen(QPen(renk, kalem, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // The shackle, then the body with its keyhole.
  const QRectF kemer(b * 0.3, b * 0.1, b * 0.4, b * 0.5);
  QPainterPath k;
  k.moveTo(kemer.left(), b * 0.46);
  k.lineTo(kemer.left(), kemer.top() + kemer.width() / 2);
  // From the left end (180 degrees) a span of -180 runs clockwise over the top to the right leg.
  // The legs end at 0.46 b, below the body's top edge at 0.44 b, so the body covers their ends.
  k.arcTo(QRectF(kemer.left(), kemer.top(), kemer.width(), kemer.width()), 180, -180);
  k.lineTo(kemer.right(), b * 0.46);
  p.drawPath(k);
  QPainterPath govde;
  govde.addRoundedRect(QRectF(b * 0.18, b * 0.44, b * 0.64, b * 0.46), b * 0.1, b * 0.1);
  p.fillPath(govde, renk);
  p.setPen(Qt::NoPen);
  p.setBrush(widgets::tema().renkler.onPrimary.isValid() ? widgets::tema().renkler.onPrimary : QColor(Qt::white));
  p.drawEllipse(QPointF(b * 0.5, b * 0.64), b * 0.06, b * 0.06);
  p.drawRect(QRectF(b * 0.48, b * 0.66, b * 0.04, b * 0.12));
}

KilitEkrani::KilitEkrani(QString kullaniciAdi, QWidget *ust) : QWidget(ust) {
  setObjectName(QStringLiteral("kilitEkrani"));
  setAccessibleName(AppL10n::t(QStringLiteral("kilit_ac")));
  setAutoFillBackground(false);
  auto *dis = new QVBoxLayout(this);
  dis->setContentsMargins(24, 24, 24, 24);
  auto *kaydirma = new QScrollArea(this);
  kaydirma->setFrameShape(QFrame::NoFrame);
  kaydirma->setWidgetResizable(true);
  kaydirma->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  kaydirma->viewport()->setAutoFillBackground(false);
  dis->addWidget(kaydirma);
  auto *orta = new QWidget;
  orta->setAutoFillBackground(false);
  auto *ortaDuzen = new QVBoxLayout(orta);
  ortaDuzen->addStretch(1);
  kart_ = new KilitKarti(orta);
  kart_->setMaximumWidth(380 + 24);
  kart_->setMinimumWidth(300);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  h->addWidget(kart_, 10);
  h->addStretch(1);
  ortaDuzen->addLayout(h);
  ortaDuzen->addStretch(1);
  kaydirma->setWidget(orta);

  auto *v = new QVBoxLayout(kart_);
  v->setContentsMargins(12 + 24, 12 + 28, 12 + 24, 12 + 24);
  v->setSpacing(10);
  auto *simge = new KilitSimgesi(44, kart_);
  v->addWidget(simge, 0, Qt::AlignHCenter);
  auto *urun = _etiket(QStringLiteral("KAVILO"), kart_, 22, 900);
  QFont uf = urun->font();
  uf.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  urun->setFont(uf);
  v->addWidget(urun);
  if (!kullaniciAdi.isEmpty()) {
    auto *ad = _etiket(QStringLiteral("@") + kullaniciAdi, kart_, 0, QFont::Normal);
    ad->setObjectName(QStringLiteral("kilitKullanici"));
    v->addWidget(ad);
  }

  biyometriBlogu_ = new QWidget(kart_);
  auto *bv = new QVBoxLayout(biyometriBlogu_);
  bv->setContentsMargins(0, 6, 0, 6);
  biyometriDugmesi_ = new QPushButton(biyometriBlogu_);
  biyometriDugmesi_->setObjectName(QStringLiteral("kilitBiyometri"));
  biyometriDugmesi_->setFixedSize(84, 84);
  // A radius of 42 is half of the fixed 84 px, which makes the button a circle. `HexArgb` carries
  // the fill's 0.12 alpha into the style sheet.
  temaliStil(biyometriDugmesi_, [] {
    const QColor ana = widgets::tema().renkler.primary;
    QColor soluk = ana;
    soluk.setAlphaF(0.12);
    return QStringLiteral("QPushButton{border-radius:42px;border:2px solid %1;background:%2;"
                          "font-size:30px;}")
        .arg(ana.name(QColor::HexArgb), soluk.name(QColor::HexArgb));
  });
  bv->addWidget(biyometriDugmesi_, 0, Qt::AlignHCenter);
  biyometriYazisi_ = _etiket(QString(), biyometriBlogu_, 0, QFont::Normal);
  bv->addWidget(biyometriYazisi_);
  bv->addWidget(_etiket(AppL10n::t(QStringLiteral("kilit_ya_da_sifre")), biyometriBlogu_, 0, QFont::Normal));
  // Hidden until `hazirla` has its answer, so no button flashes up where verification is off or
  // unsupported.
  biyometriBlogu_->hide();
  v->addWidget(biyometriBlogu_);

  auto *alanSatiri = new QHBoxLayout;
  alan_ = new QLineEdit(kart_);
  alan_->setObjectName(QStringLiteral("kilitSifre"));
  alan_->setEchoMode(QLineEdit::Password);
  alan_->setPlaceholderText(AppL10n::t(QStringLiteral("kilit_sifre")));
  alan_->setAccessibleName(AppL10n::t(QStringLiteral("kilit_sifre")));
  alan_->setMinimumHeight(40);
  goz_ = new QToolButton(kart_);
  goz_->setObjectName(QStringLiteral("kilitGoz"));
  goz_->setCheckable(true);
  goz_->setText(QStringLiteral("👁"));
  goz_->setAccessibleName(QStringLiteral("👁"));
  goz_->setFocusPolicy(Qt::NoFocus);
  alanSatiri->addWidget(alan_, 1);
  alanSatiri->addWidget(goz_);
  v->addLayout(alanSatiri);
  hata_ = _etiket(QString(), kart_, 0, QFont::Normal, Qt::AlignLeft);
  hata_->setObjectName(QStringLiteral("kilitHata"));
  temaliStil(hata_, [] { return QStringLiteral("QLabel{color:%1;}").arg(widgets::tema().renkler.error.name()); });
  hata_->hide();
  v->addWidget(hata_);
  ac_ = new QPushButton(QStringLiteral("🔓  ") + AppL10n::t(QStringLiteral("kilit_ac")), kart_);
  ac_->setObjectName(QStringLiteral("kilitAc"));
  ac_->setAccessibleName(AppL10n::t(QStringLiteral("kilit_ac")));
  ac_->setMinimumHeight(40);
  ac_->setAutoDefault(false);
  v->addWidget(ac_);

  connect(goz_, &QToolButton::toggled, this, [this](bool acik) {
    alan_->setEchoMode(acik ? QLineEdit::Normal : QLineEdit::Password);
    goz_->setText(acik ? QStringLiteral("🙈") : QStringLiteral("👁"));
  });
  // Shared by Enter and the button. The button is disabled during a check but Enter still arrives,
  // so it is only noted here, and `sifreyleAc` picks it up once its answer is in.
  auto ac = [this] {
    if (deneniyor_)
      yenidenDene_ = true;
    else
      arkaPlandaBaslat(sifreyleAc(), QStringLiteral("KilitEkrani"));
  };
  connect(alan_, &QLineEdit::returnPressed, this, ac);
  connect(ac_, &QPushButton::clicked, this, ac);
  connect(biyometriDugmesi_, &QPushButton::clicked, this,
          [this] { arkaPlandaBaslat(biyometri(), QStringLiteral("KilitEkrani")); });
  setFocusProxy(alan_);
  // Last, because the task runs at once up to its first wait, and to its end when verification is
  // off: the widgets it shows and focuses must exist by then.
  arkaPlandaBaslat(hazirla(), QStringLiteral("KilitEkrani"));
}

KilitEkrani::~KilitEkrani() = default;

bool KilitEkrani::biyometriGorunur() const { return biyometriVar_ && basarisizDeneme_ < 3; }

void KilitEkrani::paintEvent(QPaintEvent *) {
  QPainter p(this);
  QLinearGradient g = SakinYuzey::gradyan(SakinYuzey::gecerli());
  g.setCoordinateMode(QGradient::ObjectBoundingMode);
  p.fillRect(rect(), widgets::tema().renkler.surface.isValid() ? widgets::tema().renkler.surface : palette().window().color());
  p.fillRect(rect(), QBrush(g));
}

void KilitEkrani::showEvent(QShowEvent *olay) {
  QWidget::showEvent(olay);
  if (!biyometriGorunur())
    alan_->setFocus(Qt::OtherFocusReason);
}

void KilitEkrani::biyometriBlogunuTazele() {
  const bool gorunur = biyometriGorunur();
  biyometriBlogu_->setVisible(gorunur);
  biyometriDugmesi_->setText(yuzVar_ ? QStringLiteral("🙂") : QStringLiteral("☝"));
  biyometriYazisi_->setText(AppL10n::t(yuzVar_ ? QStringLiteral("kilit_yuz_dokun") : QStringLiteral("kilit_parmak_dokun")));
  biyometriDugmesi_->setAccessibleName(biyometriYazisi_->text());
}

// Face support is asked only after general support, and neither when `biyometriAcik` is false. The
// answers stay in locals until the screen is known to be alive.
QCoro::Task<void> KilitEkrani::hazirla() {
  QPointer<KilitEkrani> ben(this);
  UygulamaKilidiServisi &k = UygulamaKilidiServisi::ornek();
  bool destek = false;
  if (k.biyometriAcik()) {
    auto g = k.biyometriDestekleniyor();
    destek = co_await g;
  }
  bool yuz = false;
  if (destek) {
    auto g = k.yuzVar();
    yuz = co_await g;
  }
  if (!ben)
    co_return;
  biyometriVar_ = destek;
  yuzVar_ = yuz;
  biyometriBlogunuTazele();
  if (!destek) {
    alan_->setFocus(Qt::OtherFocusReason);
    co_return;
  }
  // With `this` as its context the timer dies with the screen. `biyometri` checks the visibility
  // again when it fires.
  QTimer::singleShot(350, this, [this] { arkaPlandaBaslat(biyometri(), QStringLiteral("KilitEkrani")); });
}

// One password try. The field stays editable meanwhile, so its text is copied first and compared
// afterwards. Example: "ab" is being checked, the user types on to "abc" and presses Enter; when
// "ab" is refused, "abc" stays in the field and is tried next.
QCoro::Task<void> KilitEkrani::sifreyleAc() {
  QPointer<KilitEkrani> ben(this);
  deneniyor_ = true;
  ac_->setEnabled(false);
  const QString yazilan = alan_->text();
  auto g = UygulamaKilidiServisi::ornek().sifreDene(yazilan);
  const AyarlarServisi::SifreDenemesi d = co_await g;
  if (!ben)
    co_return;
  deneniyor_ = false;
  ac_->setEnabled(true);
  if (d.dogruMu()) {
    yenidenDene_ = false;
    // Unlocking can take this screen down, so no member is touched after it.
    UygulamaKilidiServisi::ornek().kilidiAc();
    co_return;
  }
  // What was typed while the check ran is kept, and tried when Enter came meanwhile.
  const bool yeniYazildi = alan_->text() != yazilan;
  // On `mesgul` no message is shown and the field is left as it is. `yeniYazildi` is worked out
  // before this block because `clear` would change the comparison.
  if (d.durum != AyarlarServisi::SifreDenemesi::Durum::mesgul) {
    hata_->setText(AyarlarServisi::sifreRetMetni(d, QStringLiteral("kilit_sifre_hatali")));
    hata_->show();
    if (!yeniYazildi)
      alan_->clear();
    alan_->setFocus(Qt::OtherFocusReason);
  }
  // The exchange stands first so that the flag is cleared in either case. A second Enter on
  // unchanged text starts no new check.
  if (std::exchange(yenidenDene_, false) && yeniYazildi)
    arkaPlandaBaslat(sifreyleAc(), QStringLiteral("KilitEkrani"));
}

// Reached from the timer and from the button. An answer other than yes counts as a failed try,
// whatever its cause.
QCoro::Task<void> KilitEkrani::biyometri() {
  QPointer<KilitEkrani> ben(this);
  if (!biyometriGorunur())
    co_return;
  auto g = UygulamaKilidiServisi::ornek().biyometriIleDogrula(AppL10n::t(QStringLiteral("kilit_sebep")));
  const bool r = co_await g;
  if (!ben)
    co_return;
  if (r) {
    UygulamaKilidiServisi::ornek().kilidiAc();
    co_return;
  }
  ++basarisizDeneme_;
  // Equal, not at least, so the message is set once. The same count makes `biyometriGorunur`
  // false: the refresh below hides the block and the focus moves to the field. After one or two
  // failures the button stays for another go.
  if (basarisizDeneme_ == 3) {
    hata_->setText(AppL10n::t(QStringLiteral("kilit_biyometri_cok")));
    hata_->show();
  }
  biyometriBlogunuTazele();
  if (basarisizDeneme_ >= 3)
    alan_->setFocus(Qt::OtherFocusReason);
}

} // namespace kavilo
