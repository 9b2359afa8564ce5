#include "ekranlar/kurulum/kurulum_ekrani.h"
#include "ekranlar/kurulum/kurulum_ekrani_p.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/kurulum/kurulum_tanitim_resmi.h"
#include "ekranlar/kurulum/sozlesme_metni.h"
#include "indeks/indeksleyici_servisi.h"
#include "indeks/kurtarma_tarama_servisi.h"
#include "indeks/medya_kategorize_servisi.h"
#include "l10n/app_l10n.h"
#include "platform/kullanici_klasorleri.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/sosyal_klasor_tespit_servisi.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_modu_dropdown.h"
#include "tema/tema_rengi_paneli.h"
#include "tema/tema_servisi.h"
#include "veri/sosyal_uygulama_klasoru.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cihazlar/hedef_klasorler_paneli.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/zorunlu_dialog.h"
#include "widgets/emoji_golgesiz_metin.h"
#include "widgets/gezgin/klasor_secici.h"
#include "widgets/kurulum/arkaplan_izni.h"
#include "widgets/kurulum/onboarding_baslik.h"
#include "widgets/kurulum/ulke_kodu_secici.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QSysInfo>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kavilo {

using namespace kurulum_detay;

namespace {

QString _t(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

// Finish step 6: the rows of backups already in the sync folder; its result is not
// looked at.
QCoro::Task<void> _kurtarmaTaramasi(Veritabani &db, QString kok) {
  auto tarama = KurtarmaTaramaServisi::tara(db, std::move(kok));
  co_await tarama;
}

// Finish step 8: the ticked folders sorted into their date trees, one after the other,
// 4 s after the finish and once the indexer's first pass is recorded, so that their
// files are indexed by then (a sort never runs beside a scan's walk either).
QCoro::Task<void> _kategorizeEt(Veritabani &db) {
  co_await bekle(4000);
  if (indeksleyici) {
    auto ilkGecis = indeksleyici->ilkGecisTamam();
    co_await ilkGecis;
  }
  auto okuma = db.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await okuma;
  for (const Klasor &k : klasorler) {
    if (!k.kategorizeEt)
      continue;
    auto siralama = MedyaKategorizeServisi::klasoruKategorizeEt(db, k);
    co_await siralama;
  }
}

void _kaydet(const QString &m) { qInfo().noquote() << QStringLiteral("Kurulum: ") + m; }

bool _koyu() { return SakinYuzey::gecerli().koyu(); }
bool _monokrom() { return TemaServisi::seedNotifier().deger().rgb() == qRgb(0, 0, 0); }

// The ease-in-out curve of the page slide (cubic Bézier 0.42, 0, 0.58, 1).
QEasingCurve _girisCikis() {
  QEasingCurve e(QEasingCurve::BezierSpline);
  e.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return e;
}

// The leading picture of a social-app row: the app's icon in a circle or, without one,
// a circle in the app's colour with a white generic apps mark (3 × 3 dots in 18).
QPixmap _sosyalSimge(const SosyalUygulamaKlasoru &u, const QPixmap &ikon, qreal dpr) {
  constexpr int kBoyut = 28;
  QPixmap p(QSize(kBoyut, kBoyut) * dpr);
  p.setDevicePixelRatio(dpr);
  p.fill(Qt::transparent);
  QPainter r(&p);
  r.setRenderHint(QPainter::Antialiasing);
  r.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath daire;
  daire.addEllipse(QRectF(0, 0, kBoyut, kBoyut));
  r.setClipPath(daire);
  if (!ikon.isNull()) {
    r.drawPixmap(QRect(0, 0, kBoyut, kBoyut), ikon);
    return p;
  }
  r.fillPath(daire, QColor::fromRgb(u.renk));
  r.setPen(Qt::NoPen);
  r.setBrush(Qt::white);
  const qreal bas = (kBoyut - 18) / 2.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.drawRoundedRect(QRectF(bas + 1 + j * 6, bas + 1 + i * 6, 4, 4), 1, 1);
  return p;
}

// Shows or hides `w`. One never shown or hidden yet is left to be shown with its parent:
// showing it before would polish it and lay it out ahead of the rest.
void _gorunurAyarla(QWidget *w, bool gorunur) {
  if (gorunur && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
    return;
  w->setVisible(gorunur);
}

// The text colour on the cards of pages 0 to 15.
QColor _cerceveMetin() { return _koyu() ? QColor(Qt::white) : QColor(0, 0, 0, 222); }

// The card of pages 0 to 15: rounded by 30, the shared soft shadow, white in the light
// theme and a dark grey in the dark one.
class Cerceve final : public QWidget {
public:
  explicit Cerceve(QWidget *ust = nullptr) : QWidget(ust) {
    setObjectName(QStringLiteral("kurulum_cerceve"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(22, 20, 22, 20);
    v->setSpacing(8);
    setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(_cerceveMetin().name(QColor::HexArgb)));
  }
  QVBoxLayout *duzen() const { return static_cast<QVBoxLayout *>(layout()); }

protected:
  // The blurred shadow is drawn once per size and look and kept: a repaint of a control
  // on the card (a hover) only copies it.
  void paintEvent(QPaintEvent *) override {
    const qreal dpr = devicePixelRatioF();
    const Anahtar anahtar{size(), dpr, _koyu(), _monokrom()};
    if (!(anahtar == anahtar_)) {
      anahtar_ = anahtar;
      const QColor dolgu = !_koyu()      ? QColor(Qt::white)
                           : _monokrom() ? QColor(0x2A, 0x2A, 0x2A)
                                         : QColor(0x1E, 0x1E, 0x1E);
      zemin_ = KartZemini(size(), dpr, SakinYuzey::neonGolge(SakinYuzey::gecerli(), 2), dolgu);
    }
    QPainter p(this);
    zemin_.ciz(p);
  }

private:
  struct Anahtar {
    QSize boyut;
    qreal oran = 0;
    bool koyu = false, monokrom = false;
    bool operator==(const Anahtar &) const = default;
  };
  Anahtar anahtar_;
  KartZemini zemin_;
};

// An introduction page: the picture and the card side by side in a wide page, stacked
// in a narrow or tall one.
class TanitimSayfasi final : public QWidget {
public:
  TanitimSayfasi(QWidget *resim, QWidget *kart, QWidget *ust) : QWidget(ust), resim_(resim), kart_(kart) {
    duzen_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    duzen_->setContentsMargins(20, 8, 20, 8);
    duzen_->addWidget(resim_, 1);
    duzen_->addWidget(kart_, 0, Qt::AlignHCenter);
  }

protected:
  void resizeEvent(QResizeEvent *olay) override {
    QWidget::resizeEvent(olay);
    const bool yanYana = width() > 1.05 * height();
    duzen_->setDirection(yanYana ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    duzen_->setSpacing(yanYana ? 24 : 14);
    duzen_->setStretch(0, 1);
    duzen_->setStretch(1, yanYana ? 1 : 0);
    // The card keeps its own height: centred beside the picture, under it below.
    duzen_->setAlignment(kart_, yanYana ? Qt::AlignCenter : Qt::AlignHCenter | Qt::AlignTop);
    kart_->setMaximumWidth(yanYana ? 520 : 560);
    kart_->setMaximumHeight(yanYana ? QWIDGETSIZE_MAX : qRound(0.48 * height()));
  }

private:
  QWidget *resim_;
  QWidget *kart_;
  QBoxLayout *duzen_;
};

// The page view. Its layout puts the current page over the whole view whenever it lays
// out (a resize, a page asking for another size); during a slide `yerlesti` then puts
// every page of the slide back at its place, before anything is painted.
class SayfaYigini final : public QStackedWidget {
public:
  using QStackedWidget::QStackedWidget;
  std::function<void()> yerlesti;

protected:
  bool event(QEvent *olay) override {
    const bool sonuc = QStackedWidget::event(olay);
    if ((olay->type() == QEvent::Resize || olay->type() == QEvent::LayoutRequest) && yerlesti)
      yerlesti();
    return sonuc;
  }
};

} // namespace

namespace kurulum_detay {

QLabel *_metin(const QString &metin, qreal boyut, QWidget *ust, int kalinlik, Qt::Alignment hiza) {
  auto *l = new QLabel(metin, ust);
  l->setWordWrap(true);
  l->setAlignment(hiza);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPixelSize(qRound(boyut));
  f.setWeight(QFont::Weight(kalinlik));
  l->setFont(f);
  return l;
}

QScrollArea *_kaydirma(QWidget *ust) {
  auto *a = new QScrollArea(ust);
  a->setWidgetResizable(true);
  a->setFrameShape(QFrame::NoFrame);
  a->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  a->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#kurulum_icerik { background: transparent; }"));
  a->viewport()->setAutoFillBackground(false);
  return a;
}

QWidget *_icerik() {
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("kurulum_icerik"));
  w->setAttribute(Qt::WA_TranslucentBackground);
  return w;
}

void _icerigiDegistir(QScrollArea *alan, QWidget *ic) {
  if (QWidget *eski = alan->takeWidget()) {
    eski->hide();
    eski->deleteLater();
  }
  alan->setWidget(ic);
}

QPushButton *_dugme(const QString &metin, const char *ad, QWidget *ust) {
  auto *b = new QPushButton(metin, ust);
  b->setObjectName(QString::fromLatin1(ad));
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

namespace {

QImage _kartZeminiCiz(const QSize &boyut, qreal dpr, const QList<KutuGolgesi> &golgeler, const QColor &dolgu) {
  QImage resim(boyut * dpr, QImage::Format_ARGB32_Premultiplied);
  resim.setDevicePixelRatio(dpr);
  resim.fill(Qt::transparent);
  QPainter p(&resim);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF kutu = QRectF(QPointF(0, 0), QSizeF(boyut)).adjusted(4, 2, -4, -6);
  SakinYuzey::kutuGolgesiCiz(p, kutu, 30, golgeler);
  p.setPen(Qt::NoPen);
  p.setBrush(dolgu);
  p.drawRoundedRect(kutu, 30, 30);
  return resim;
}

} // namespace

KartZemini::KartZemini(const QSize &boyut, qreal dpr, const QList<KutuGolgesi> &golgeler, const QColor &dolgu)
    : boyut_(boyut) {
  // How far in from either side a column can still differ from its neighbour: the inset
  // and the rounding, then each shadow's offset, spread and blur, which reaches three
  // deviations of 0.58 of its radius (and a pixel per pass) beyond the shape.
  qreal kenar = 4 + 30;
  for (const KutuGolgesi &g : golgeler)
    kenar = std::max(kenar, 4 + std::abs(g.kayma.x()) + 2 * std::abs(g.yayilma) + 30 + 2 * g.bulaniklik + 6);
  const int k = static_cast<int>(std::ceil(kenar));
  // Narrowed by whole device pixels only: at a fractional ratio the right end of a wider
  // card does not fall on the same pixel grid.
  const int oran = qRound(dpr);
  if (oran >= 1 && std::abs(dpr - oran) < 1e-9 && boyut.width() > 2 * k + 1)
    uc_ = k;
  resim_ = _kartZeminiCiz(uc_ ? QSize(2 * uc_ + 1, boyut.height()) : boyut, dpr, golgeler, dolgu);
}

void KartZemini::ciz(QPainter &p) const {
  if (!uc_) {
    p.drawImage(0, 0, resim_);
    return;
  }
  const qreal oran = resim_.devicePixelRatio();
  const qreal g = boyut_.width(), y = boyut_.height(), u = uc_;
  p.drawImage(QPointF(0, 0), resim_, QRectF(0, 0, u * oran, y * oran));
  p.drawImage(QRectF(u, 0, g - 2 * u, y), resim_, QRectF(u * oran, 0, oran, y * oran));
  p.drawImage(QPointF(g - u, 0), resim_, QRectF((u + 1) * oran, 0, u * oran, y * oran));
}

} // namespace kurulum_detay

const QStringList &KurulumEkrani::tanitimAnahtarlari() {
  static const QStringList l = {"bulut", "ucretsiz", "renkler",  "ana", "kilit",  "yedek", "medya",
                                "aile",  "gonder",   "oynatici", "tv",  "kamera", "kolaj", "pencere"};
  return l;
}

int KurulumEkrani::ilkSayfa(bool kurulumTamam, int sozlesmeSurumu) {
  return !kurulumTamam && sozlesmeSurumu >= sozlesme::kSurum ? kHesapSayfasi : 0;
}

QString KurulumEkrani::esitlemeVarsayilanYolu() { return AyarlarServisi::varsayilanEslesmeKoku(); }

KurulumEkrani::KurulumEkrani(AyarlarServisi &ayarlar, Veritabani &db, std::function<void()> onTamamlandi,
                             KurulumBaglantilari baglantilar, QWidget *ust)
    : QWidget(ust), ayarlar_(ayarlar), db_(db), onTamamlandi_(std::move(onTamamlandi)),
      baglantilar_(std::move(baglantilar)) {
  setObjectName(QStringLiteral("kurulum_ekrani"));
  // Its paint covers all of it, so the window under it does not fill that part first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // 1. The background-permission step, not waited for.
  arkaPlandaBaslat(arkaplanIzniKurulumDialogu(), QStringLiteral("Kurulum"));
  // 2. Where to open.
  sayfa_ = ilkSayfa(ayarlar_.kurulumTamam(), ayarlar_.sozlesmeKabulSurumu());
  sozlesmeOkundu_ = sayfa_ == kHesapSayfasi;
  // 3. The account page's country: the system locale's.
  hesap_.ulke = varsayilanUlke();
  // 4. The device name from the system (a name the user typed is never replaced).
  if (hesap_.cihazAdi.isEmpty()) {
    const QString ad = kurulum_hesap::cihazAdiTemizle(QSysInfo::machineHostName());
    hesap_.cihazAdi = ad.isEmpty() ? QStringLiteral("Linux PC") : ad;
  }
  // 5. The installed social apps with media folders, asked once.
  arkaPlandaBaslat(sosyalUygulamalariYukle(), QStringLiteral("Kurulum"));
  // 6. The sync folder.
  esitlemeKlasoru_ = esitlemeVarsayilanYolu();

  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  baslikBandi_ = new QWidget(this);
  auto *bv = new QVBoxLayout(baslikBandi_);
  bv->setContentsMargins(0, 0, 0, 0);
  baslik_ = new OnboardingBaslik(false, baslikBandi_);
  bv->addWidget(baslik_);
  v->addWidget(baslikBandi_);
  auto *yigin = new SayfaYigini(this);
  yigin->yerlesti = [this] {
    if (geciste())
      seridiYerlestir(gecis_->currentValue().toReal());
  };
  yigin_ = yigin;
  v->addWidget(yigin_, 1);
  altBar_ = new QWidget(this);
  altBar_->setObjectName(QStringLiteral("kurulum_alt_bar"));
  auto *h = new QHBoxLayout(altBar_);
  h->setContentsMargins(20, 8, 20, 16);
  sol_ = _dugme(QString(), "kurulum_sol", altBar_);
  sag_ = _dugme(QString(), "kurulum_sag", altBar_);
  h->addWidget(sol_);
  h->addStretch(1);
  h->addWidget(sag_);
  v->addWidget(altBar_);
  connect(sag_, &QPushButton::clicked, this, [this] { arkaPlandaBaslat(ileri(), QStringLiteral("Kurulum")); });
  connect(sol_, &QPushButton::clicked, this, [this] {
    if (sayfa_ == kSozlesmeSayfasi)
      reddet();
    else
      geri();
  });

  sayfalariKur();
  arkaPlandaBaslat(standartlariYukle(), QStringLiteral("Kurulum"));
  arkaPlandaBaslat(acilistaYukle(), QStringLiteral("Kurulum"));

  // Language and look apply to every page at once.
  auto tazele = [this](const auto &) { temaDegisti(); };
  dilAboneligi_ = AppL10n::dilNotifier().dinle(this, tazele);
  seedAboneligi_ = TemaServisi::seedNotifier().dinle(this, tazele);
  modAboneligi_ = TemaServisi::temaModuNotifier().dinle(this, tazele);

  _kaydet(QStringLiteral("sihirbaz %1. sayfada açıldı.").arg(sayfa_));
}

KurulumEkrani::~KurulumEkrani() = default;

QWidget *KurulumEkrani::sayfaWidget(int i) const { return yigin_->widget(i); }

KurulumTanitimResmi *KurulumEkrani::tanitimResmi(int i) const {
  return i >= 0 && i < kSayfaSayisi ? resimler_[std::size_t(i)].data() : nullptr;
}

bool KurulumEkrani::geciste() const { return gecis_ && gecis_->state() == QAbstractAnimation::Running; }

void KurulumEkrani::temaDegisti() {
  if (std::exchange(tazelemeBekliyor_, true))
    return;
  // After the theme service has applied the new look.
  QTimer::singleShot(0, this, [this] {
    tazelemeBekliyor_ = false;
    sayfalariKur();
    update();
  });
}

QWidget *KurulumEkrani::sayfaYap(int i) {
  if (i == 0)
    return karsilamaSayfa();
  if (i <= tanitimAnahtarlari().size())
    return siteTanitimSayfa(tanitimAnahtarlari().at(i - 1), i);
  if (i == kTesekkurSayfasi)
    return tesekkurSayfa();
  if (i == kSozlesmeSayfasi)
    return sozlesmeSayfa();
  if (i == kKlasorSayfasi) {
    klasorAlani_ = _kaydirma(nullptr);
    QWidget *w = panelSarici(klasorAlani_);
    klasorSayfasiniKur();
    return w;
  }
  if (i == kEsitlemeSayfasi) {
    esitlemeAlani_ = _kaydirma(nullptr);
    QWidget *w = panelSarici(esitlemeAlani_);
    esitlemeSayfasiniKur();
    return w;
  }
  if (i == kHesapSayfasi)
    return hesapSayfa();
  // The app-lock panel is not part of this build.
  return new QWidget;
}

void KurulumEkrani::sayfayiKur(int i) {
  QWidget *eski = yigin_->widget(i);
  QWidget *yeni = sayfaYap(i);
  yeni->setObjectName(QStringLiteral("kurulum_sayfa_%1").arg(i));
  yigin_->insertWidget(i, yeni);
  kurulu_[std::size_t(i)] = true;
  if (eski) {
    yigin_->removeWidget(eski);
    eski->hide();
    eski->deleteLater();
  }
}

void KurulumEkrani::sayfalariKur() {
  // A page is built when it is first shown (the first frame needs only the current
  // one) and again, with the new texts and colours, on each change of language or look.
  // A slide in progress ends first: its pages are about to be replaced.
  gecisiBitir();
  if (yigin_->count() == 0) {
    for (int i = 0; i < kSayfaSayisi; ++i) {
      auto *yer = new QWidget;
      yer->setObjectName(QStringLiteral("kurulum_sayfa_%1").arg(i));
      yigin_->addWidget(yer);
    }
  }
  kurulu_[std::size_t(std::clamp(sayfa_, 0, kSayfaSayisi - 1))] = true;
  for (int i = 0; i < kSayfaSayisi; ++i) {
    if (!kurulu_[std::size_t(i)])
      continue;
    if (i == kKlasorSayfasi)
      klasorAlani_ = nullptr;
    else if (i == kEsitlemeSayfasi)
      esitlemeAlani_ = nullptr;
    else if (i == kSozlesmeSayfasi)
      sozlesmeIpucu_ = nullptr;
    else if (i == kHesapSayfasi)
      hesapAlani_ = nullptr;
    sayfayiKur(i);
  }
  yigin_->setCurrentIndex(std::clamp(sayfa_, 0, kSayfaSayisi - 1));
  basligiKur(0);
  resimleriGuncelle(0);
  altBariKur();
}

void KurulumEkrani::basligiKur(int sureMs) {
  // The band changes at once; within it the header moves to its other form.
  const bool buyuk = sayfa_ == 0 || sayfa_ == kTesekkurSayfasi;
  baslikBandi_->setFixedHeight(buyuk ? 150 : 56);
  baslik_->kompaktAyarla(!buyuk, sureMs);
}

void KurulumEkrani::resimleriGuncelle(int sureMs) {
  for (int i = 1; i <= tanitimAnahtarlari().size(); ++i)
    if (KurulumTanitimResmi *r = resimler_[std::size_t(i)])
      r->gecerliAyarla(i == sayfa_, sureMs);
}

int KurulumEkrani::sure(int ms) const {
  if (!ilkKareCizildi_ || animasyonOlcegi <= 0)
    return 0;
  return std::max(1, qRound(ms * animasyonOlcegi));
}

void KurulumEkrani::altBariKur() {
  const bool panel = sayfa_ >= kSozlesmeSayfasi;
  QString sol, sag;
  bool sagEtkin = true;
  if (sayfa_ >= 1 && sayfa_ <= kTesekkurSayfasi)
    sol = _t("kurulum_geri");
  else if (sayfa_ == kSozlesmeSayfasi)
    sol = _t("kurulum_sozlesme_reddet");
  if (sayfa_ == kTesekkurSayfasi)
    sag = _t("kurulum_kuruluma_gec");
  else if (sayfa_ == kSozlesmeSayfasi) {
    sag = _t("kurulum_sozlesme_kabul");
    sagEtkin = sozlesmeOkundu_;
  } else if (sayfa_ == kEsitlemeSayfasi) {
    sag = _t("kurulum_bitir");
    sagEtkin = !ilerliyor_;
  } else
    sag = _t("kurulum_ileri");
  sol_->setText(sol);
  sag_->setText(sag);
  sag_->setEnabled(sagEtkin);
  const Tema &tema = SakinYuzey::gecerli();
  // The right button is a pill: Qt draws a rounded box with square corners once the
  // radius is over half its height, so the box is kept at least twice the radius high.
  if (!panel) {
    sag_->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #DD000000; border-radius: 18px;"
                                       " padding: 8px 22px; min-height: 20px; font-weight: 600; }"
                                       " QPushButton:disabled { background: rgba(255,255,255,120); }"));
    sol_->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none;"
                                       " padding: 8px 14px; font-weight: 600; }"));
  } else {
    sag_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 18px;"
                                       " padding: 8px 22px; min-height: 20px; font-weight: 600; }"
                                       " QPushButton:disabled { background: %3; color: %4; }")
                            .arg(tema.renkler.primary.name(), tema.renkler.onPrimary.name(),
                                 tema.renkler.onSurface.name().replace(u'#', QStringLiteral("#1F")),
                                 tema.renkler.onSurface.name().replace(u'#', QStringLiteral("#61"))));
    sol_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                       " padding: 8px 14px; font-weight: 600; }")
                            .arg(sayfa_ == kSozlesmeSayfasi ? tema.renkler.error.name() : tema.renkler.primary.name()));
  }
  // Shown or hidden once styled: showing a widget polishes it, and a style sheet set
  // after that polishes it again.
  _gorunurAyarla(altBar_, sayfa_ != kHesapSayfasi);
  _gorunurAyarla(sol_, !sol.isEmpty());
}

void KurulumEkrani::bayraklariKoy() {
  if (!dilSecici_)
    return;
  const QList<AppDil> &diller = AppDil::diller();
  for (int i = 0; i < dilSecici_->count() && i < diller.size(); ++i)
    dilSecici_->setItemText(i, diller.at(i).bayrak + QStringLiteral("  ") + diller.at(i).yerelAd);
}

void KurulumEkrani::paintEvent(QPaintEvent *) {
  if (!std::exchange(ilkKareCizildi_, true))
    QTimer::singleShot(0, this, &KurulumEkrani::bayraklariKoy);
  QPainter p(this);
  if (_koyu() && _monokrom()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  QLinearGradient g = SakinYuzey::gradyan(SakinYuzey::gecerli());
  g.setCoordinateMode(QGradient::ObjectBoundingMode);
  // Nothing is under this paint: a see-through colour of the theme goes over the
  // window's own background.
  const QGradientStops duraklar = g.stops();
  if (std::any_of(duraklar.begin(), duraklar.end(), [](const QGradientStop &d) { return d.second.alpha() < 255; }))
    p.fillRect(rect(), palette().window());
  p.fillRect(rect(), QBrush(g));
}

// ---- Navigation ----

void KurulumEkrani::gec(int i) {
  KAVILO_ASSERT(i >= 0 && i < kSayfaSayisi, return );
  const int onceki = sayfa_;
  QWidget *eski = yigin_->currentWidget();
  // The page index, the header and the bottom bar change at once; the pages slide.
  sayfa_ = i;
  if (!kurulu_[std::size_t(i)])
    sayfayiKur(i);
  yigin_->setCurrentIndex(i);
  basligiKur(sure(OnboardingBaslik::kGecisMs));
  resimleriGuncelle(sure(KurulumTanitimResmi::kSureMs));
  altBariKur();
  if (i == onceki)
    return;
  const int ms = sure(kGecisMs);
  if (ms > 0 && eski && eski != yigin_->currentWidget())
    gecisiBaslat(eski, i > onceki ? 1 : -1, ms);
  else
    gecisiBitir();
}

void KurulumEkrani::gecisiBaslat(QWidget *eski, int yon, int sureMs) {
  QWidget *yeni = yigin_->currentWidget();
  const bool suruyor = geciste();
  const qreal simdi = suruyor ? gecis_->currentValue().toReal() : 0;
  // Where every page of the slide is now; pages replaced meanwhile drop out.
  for (SeritParcasi &p : serit_)
    p.bas += simdi * seritKayma_;
  serit_.removeIf([this](const SeritParcasi &p) { return !p.sayfa || yigin_->indexOf(p.sayfa) < 0; });
  if (!suruyor || serit_.isEmpty()) {
    for (const SeritParcasi &p : serit_)
      if (p.sayfa && p.sayfa != yeni)
        p.sayfa->hide();
    serit_ = {SeritParcasi{eski, 0}};
  } else if (gecis_->currentTime() == 0 && serit_.size() > 1 && serit_.last().sayfa == eski) {
    // The slide towards `eski` has not shown a frame yet (pages passed over in one
    // step): it goes straight to the new page instead.
    eski->hide();
    serit_.removeLast();
  }
  qreal hedef = 0;
  const auto bulunan =
      std::find_if(serit_.begin(), serit_.end(), [yeni](const SeritParcasi &p) { return p.sayfa == yeni; });
  if (bulunan != serit_.end()) {
    hedef = bulunan->bas;
  } else {
    // Next to the slide's last page on the side it comes from.
    qreal uc = serit_.first().bas;
    for (const SeritParcasi &p : serit_)
      uc = yon > 0 ? std::max(uc, p.bas) : std::min(uc, p.bas);
    hedef = uc + yon;
    serit_.append(SeritParcasi{yeni, hedef});
  }
  seritKayma_ = -hedef;
  if (std::abs(seritKayma_) < 1e-6) {
    gecisiBitir();
    return;
  }
  if (!gecis_) {
    gecis_ = new QVariantAnimation(this);
    gecis_->setStartValue(0.0);
    gecis_->setEndValue(1.0);
    gecis_->setEasingCurve(_girisCikis());
    connect(gecis_, &QVariantAnimation::valueChanged, this, [this](const QVariant &d) { seridiYerlestir(d.toReal()); });
    connect(gecis_, &QVariantAnimation::finished, this, [this] { gecisiBitir(); });
  }
  gecis_->stop();
  gecis_->setDuration(sureMs);
  seridiYerlestir(0);
  gecis_->start();
}

void KurulumEkrani::seridiYerlestir(qreal ilerleme) {
  const QRect alan = yigin_->rect();
  QWidget *gecerli = yigin_->currentWidget();
  for (const SeritParcasi &p : serit_) {
    if (!p.sayfa)
      continue;
    const qreal x = p.bas + ilerleme * seritKayma_;
    p.sayfa->setGeometry(alan.translated(qRound(x * alan.width()), 0));
    // Pages out of view are not painted.
    p.sayfa->setVisible(p.sayfa == gecerli || std::abs(x) < 1);
  }
}

void KurulumEkrani::gecisiBitir() {
  if (gecis_)
    gecis_->stop();
  QWidget *gecerli = yigin_->currentWidget();
  for (const SeritParcasi &p : serit_)
    if (p.sayfa && p.sayfa != gecerli)
      p.sayfa->hide();
  serit_.clear();
  seritKayma_ = 0;
  if (gecerli)
    gecerli->setGeometry(yigin_->rect());
}

void KurulumEkrani::geri() {
  if (sayfa_ > 0 && sayfa_ <= kTesekkurSayfasi)
    gec(sayfa_ - 1);
}

void KurulumEkrani::uyar(const QString &metin) { KisaBildirim::goster(this, metin); }

QCoro::Task<void> KurulumEkrani::ileri() {
  // One forward step at a time: a second press while one waits does nothing.
  if (ilerliyor_)
    co_return;
  QPointer<KurulumEkrani> ben(this);
  ilerliyor_ = true;
  altBariKur();
  co_await ileriAdimi();
  if (!ben)
    co_return;
  ilerliyor_ = false;
  altBariKur();
}

QCoro::Task<void> KurulumEkrani::ileriAdimi() {
  QPointer<KurulumEkrani> ben(this);
  if (sayfa_ <= kTesekkurSayfasi) {
    gec(sayfa_ + 1);
  } else if (sayfa_ == kSozlesmeSayfasi) {
    if (!sozlesmeOkundu_)
      co_return;
    AyarlarServisi &a = ayarlar_;
    const bool kaydedildi = co_await a.sozlesmeKabulEt();
    if (!ben)
      co_return;
    if (!kaydedildi) {
      _kaydet(QStringLiteral("sözleşme kabulü kaydedilemedi."));
      uyar(_t("kurulum_kayit_hatasi"));
      co_return;
    }
    gec(kHesapSayfasi);
  } else if (sayfa_ == kHesapSayfasi) {
    co_await hesapIleri();
  } else if (sayfa_ == kKilitSayfasi) {
    co_await hesaptanSonra();
  } else if (sayfa_ == kKlasorSayfasi) {
    if (!erisimVerildi_)
      co_await izinDialoguGosterVeIste();
    else if (klasorler_.secilenler().isEmpty())
      uyar(_t("kurulum_klasor_uyari"));
    else
      gec(kEsitlemeSayfasi);
  } else if (sayfa_ == kEsitlemeSayfasi) {
    if (!esitlemeKlasoru_ || esitlemeKlasoru_->trimmed().isEmpty())
      uyar(_t("kurulum_esitleme_klasoru_uyari"));
    else
      co_await bitir();
  }
}

QCoro::Task<void> KurulumEkrani::hesaptanSonra() {
  QPointer<KurulumEkrani> ben(this);
  // Page 18's app-lock panel comes with later work: leaving 17 runs its forward step.
  birKezYaz(QStringLiteral("Kurulum/kilit"), QStringLiteral("Kurulum: uygulama kilidi paneli yok → sayfa 18 atlandı."));
  if (sayfa_ != kKilitSayfasi)
    gec(kKilitSayfasi);
  if (!erisimVerildi_) {
    co_await izinDialoguGosterVeIste();
    if (!ben)
      co_return;
  }
  co_await arkaplanIzniKurulumDialogu();
  if (!ben)
    co_return;
  gec(kKlasorSayfasi);
}

void KurulumEkrani::reddet() {
  // Nothing is stored; the window goes and the process ends.
  _kaydet(QStringLiteral("sözleşme reddedildi → uygulama kapanıyor."));
  if (QWidget *p = window())
    p->hide();
  QTimer::singleShot(kReddetBeklemeMs, QCoreApplication::instance(), [] {
    if (surecBitir)
      surecBitir(0);
    else
      QCoreApplication::exit(0);
  });
}

// ---- Finish ----

QCoro::Task<void> KurulumEkrani::bitir() {
  QPointer<KurulumEkrani> ben(this);
  AyarlarServisi &a = ayarlar_;
  Veritabani &db = db_;
  const QString esitleme = *esitlemeKlasoru_;
  std::vector<KlasorlerCompanion> satirlar = klasorler_.satirlar();
  QString hata;
  try {
    // 1. The sync folder with its missing parents, first: a failure writes nothing.
    std::error_code ec;
    const std::filesystem::path yol(esitleme.toStdString());
    std::filesystem::create_directories(yol, ec);
    if (!ec && !std::filesystem::is_directory(yol, ec) && !ec)
      ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
      throw std::runtime_error(
          QStringLiteral("%1: %2").arg(esitleme, QString::fromLocal8Bit(ec.message())).toStdString());
    // 2. Every folder row in one transaction; an existing path is updated.
    co_await db.klasorler().klasorlerEkle(std::move(satirlar));
    // 3. The pairing root, 4. the background-permission step, 5. setup is complete. A
    // step that asks nothing leaves both keys to the same save of the preferences file,
    // which holds both or, failing, neither (kurulum_tamam then leaves the in-memory
    // view too, so that nothing reads setup as done).
    const bool tamamdi = a.kurulumTamam();
    QCoro::Task<bool> kokYazimi = a.eslesmeKlasoruAyarla(esitleme);
    co_await arkaplanIzniKurulumDialogu();
    QCoro::Task<bool> tamamYazimi = a.kurulumTamamlandiIsaretle();
    const bool kok = co_await kokYazimi;
    const bool tamam = co_await tamamYazimi;
    if (!kok || !tamam) {
      if (!tamamdi) {
        QCoro::Task<bool> geriAl = a.depo().sil(QStringLiteral("kurulum_tamam"));
        co_await geriAl;
      }
      throw std::runtime_error(kok ? "kurulum_tamam yazılamadı" : "eslesme_klasoru yazılamadı");
    }
  } catch (const std::exception &e) {
    hata = QString::fromUtf8(e.what());
  } catch (...) {
    hata = QStringLiteral("bilinmeyen hata");
  }
  if (!hata.isEmpty()) {
    qWarning().noquote() << QStringLiteral("Kurulum bitirilemedi: ") + hata;
    if (ben)
      ben->uyar(_t("kurulum_bitirilemedi") + QStringLiteral(": ") + hata);
    co_return;
  }
  // 6. The recovery scan of the sync folder: backups already there get their rows.
  arkaPlandaBaslat(_kurtarmaTaramasi(db, esitleme), QStringLiteral("Kurulum"));
  _kaydet(QStringLiteral("kurulum tamamlandı (%1 klasör).").arg(ben ? ben->klasorler_.secilenler().size() : 0));
  const bool siniflandir = ben && !ben->klasorler_.kategorizeEdilecekler().isEmpty();
  // 7. Hand over to the root view, once.
  if (ben && !std::exchange(ben->tamamlandi_, true) && ben->onTamamlandi_) {
    ben->onTamamlandi_();
    // 8. The ticked folders into their date trees, in the background.
    if (siniflandir)
      arkaPlandaBaslat(_kategorizeEt(db), QStringLiteral("Kurulum"));
  }
}

// ---- Pages 0 to 16 ----

QWidget *KurulumEkrani::karsilamaSayfa() {
  // Built in place (in the page view, the content in its scroll area before the cards go
  // in), so that each widget is styled once: a finished page moved under a new parent is
  // styled again as a whole, which cost more than building it.
  auto *alan = _kaydirma(yigin_);
  QWidget *ic = _icerik();
  auto *v = new QVBoxLayout(ic);
  v->setContentsMargins(20, 8, 20, 8);
  v->setSpacing(14);
  alan->setWidget(ic);

  // A row of the first card: its label, then the control, made in the row itself (a
  // control moved into a row from elsewhere is styled again).
  auto satir = [](const QString &etiket, QWidget *ust) {
    auto *w = new QWidget(ust);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    QLabel *l = _metin(etiket, 13, w, 600, Qt::AlignLeft | Qt::AlignVCenter);
    l->setFixedWidth(96);
    l->setStyleSheet(QStringLiteral("color: %1;")
                         .arg(_koyu() ? QStringLiteral("rgba(255,255,255,178)") : QStringLiteral("rgba(0,0,0,138)")));
    h->addWidget(l);
    return std::pair{w, h};
  };
  auto *k1 = new Cerceve(ic);
  const auto [dilSatiri, dilDuzeni] = satir(_t("kurulum_dil"), k1);
  auto *dil = new QComboBox(dilSatiri);
  dil->setObjectName(QStringLiteral("kurulum_dil_secici"));
  // The flags join the names once the first frame is out: the first emoji a process
  // shapes makes the font fall-back look through every installed font, which would
  // hold the first frame back by about a tenth of a second.
  for (const AppDil &d : AppDil::diller())
    dil->addItem(ilkKareCizildi_ ? d.bayrak + QStringLiteral("  ") + d.yerelAd : d.yerelAd, d.kod);
  // Its width comes from the row, not from its items: measuring every language's name
  // in its own script before the first frame looked for a font of each script.
  dil->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  dil->setMinimumContentsLength(16);
  dilSecici_ = dil;
  dil->setCurrentIndex(std::max(0, dil->findData(AppL10n::mevcutDil().kod)));
  connect(dil, &QComboBox::activated, this, [dil](int i) {
    if (const auto d = AppDil::fromKod(dil->itemData(i).toString()))
      arkaPlandaBaslat(AppL10n::dilDegistir(*d), QStringLiteral("Kurulum"));
  });
  dilDuzeni->addWidget(dil, 1);
  k1->duzen()->addWidget(dilSatiri);
  auto *cizgi = new QFrame(k1);
  cizgi->setFrameShape(QFrame::HLine);
  cizgi->setStyleSheet(QStringLiteral("color: %1;").arg(_koyu() ? "#33FFFFFF" : "#1F000000"));
  k1->duzen()->addWidget(cizgi);
  const auto [modSatiri, modDuzeni] = satir(_t("kurulum_tema_modu"), k1);
  modDuzeni->addWidget(new TemaModuDropdown(modSatiri), 1);
  k1->duzen()->addWidget(modSatiri);
  v->addWidget(k1);

  auto *k2 = new Cerceve(ic);
  k2->duzen()->addWidget(new TemaRengiPaneli(_t("kurulum_tema_rengi"), k2));
  v->addWidget(k2);

  auto *k3 = new Cerceve(ic);
  k3->duzen()->addWidget(_metin(_t("kurulum_tanitim_giris"), 17, k3, 400, Qt::AlignHCenter));
  v->addWidget(k3);

  QString imza = _t("hakkinda_gelistirici") + QStringLiteral(": venorlabs");
  const QString adres = kurulumIletisimAdresi();
  if (!adres.isEmpty())
    imza += u'\n' + adres;
  QLabel *gelistirici = _metin(imza, 13, ic, 400, Qt::AlignHCenter);
  gelistirici->setObjectName(QStringLiteral("kurulum_gelistirici"));
  gelistirici->setStyleSheet(QStringLiteral("color: white;"));
  v->addWidget(gelistirici);
  v->addStretch(1);
  return alan;
}

QWidget *KurulumEkrani::siteTanitimSayfa(const QString &anahtar, int indeks) {
  // The picture in the language's folder ("tr" for Turkish, "en" for any other). A
  // missing one leaves its space empty, which still fades and slides with its page.
  auto *resim = new KurulumTanitimResmi(false);
  resimler_[std::size_t(indeks)] = resim;
  const QString dil = AppL10n::mevcutDil().kod == QLatin1String("tr") ? QStringLiteral("tr") : QStringLiteral("en");
  resim->resimAyarla(QPixmap(QStringLiteral(":/assets/tanitim/%1/%2.webp").arg(dil, anahtar)));
  if (!resim->resimVar())
    birKezYaz(QStringLiteral("Kurulum/tanitim_resimleri"),
              QStringLiteral("Kurulum: tanıtım resimleri yok → yerleri boş kalıyor."));
  auto *kart = new Cerceve;
  auto *et = _metin(AppL10n::t(QStringLiteral("tanitim_") + anahtar + QStringLiteral("_et")).toUpper(), 12, kart, 900);
  QFont f = et->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
  et->setFont(f);
  et->setStyleSheet(QStringLiteral("color: %1;").arg(SakinYuzey::gecerli().renkler.primary.name()));
  kart->duzen()->addWidget(et);
  kart->duzen()->addWidget(
      _metin(AppL10n::t(QStringLiteral("tanitim_") + anahtar + QStringLiteral("_h")), 21, kart, 900));
  QLabel *p = _metin(AppL10n::t(QStringLiteral("tanitim_") + anahtar + QStringLiteral("_p")), 15, kart);
  p->setStyleSheet(QStringLiteral("color: %1;").arg([] {
    QColor c = _cerceveMetin();
    c.setAlphaF(c.alphaF() * 0.85);
    return c.name(QColor::HexArgb);
  }()));
  kart->duzen()->addWidget(p);
  if (anahtar == QLatin1String("gonder")) {
    QLabel *ek = _metin(_t("tanitim_gonder_ek"), 12.5, kart);
    ek->setObjectName(QStringLiteral("tanitim_gonder_ek"));
    QColor c = _cerceveMetin();
    c.setAlphaF(c.alphaF() * 0.65);
    ek->setStyleSheet(QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb)));
    kart->duzen()->addWidget(ek);
  }
  return new TanitimSayfasi(resim, kart, nullptr);
}

QWidget *KurulumEkrani::tesekkurSayfa() {
  auto *w = new QWidget;
  auto *v = new QVBoxLayout(w);
  v->setContentsMargins(20, 8, 20, 8);
  auto *kart = new Cerceve(w);
  kart->setMaximumWidth(620);
  kart->duzen()->addWidget(_metin(_t("kurulum_tesekkur"), 18, kart, 400, Qt::AlignHCenter));
  v->addStretch(1);
  v->addWidget(kart, 0, Qt::AlignHCenter);
  v->addStretch(1);
  return w;
}

QWidget *KurulumEkrani::panelSarici(QWidget *icerik) {
  auto *dis = new QWidget;
  auto *v = new QVBoxLayout(dis);
  v->setContentsMargins(14, 6, 14, 6);
  auto *panel = new QWidget(dis);
  panel->setObjectName(QStringLiteral("kurulum_panel"));
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QStringLiteral("QWidget#kurulum_panel { background: %1; border-radius: 20px; }")
                           .arg(SakinYuzey::gecerli().renkler.surface.name()));
  auto *pv = new QVBoxLayout(panel);
  pv->setContentsMargins(16, 14, 16, 14);
  icerik->setParent(panel);
  pv->addWidget(icerik);
  v->addWidget(panel);
  return dis;
}

QWidget *KurulumEkrani::sozlesmeSayfa() {
  const QString metin = sozlesmeMetniYukle();
  auto *alan = _kaydirma(nullptr);
  alan->setObjectName(QStringLiteral("kurulum_sozlesme_alani"));
  QWidget *ic = _icerik();
  auto *v = new QVBoxLayout(ic);
  v->setContentsMargins(4, 4, 4, 4);
  v->setSpacing(10);
  v->addWidget(_metin(_t("kurulum_sozlesme_baslik"), 16, ic, 700));
  v->addWidget(new SozlesmeMetni(metin, 13, ic));
  sozlesmeIpucu_ = new QLabel(ic);
  sozlesmeIpucu_->setObjectName(QStringLiteral("kurulum_sozlesme_ipucu"));
  sozlesmeIpucu_->setText(QStringLiteral("↓  ") + _t("kurulum_sozlesme_sona_kaydir"));
  sozlesmeIpucu_->setStyleSheet(
      QStringLiteral("font-size: 12px; color: %1;").arg(SakinYuzey::gecerli().renkler.onSurfaceVariant.name()));
  sozlesmeIpucu_->setVisible(!sozlesmeOkundu_);
  v->addWidget(sozlesmeIpucu_);
  v->addStretch(1);
  alan->setWidget(ic);
  if (!sozlesmeOkundu_) {
    auto *izleyici = new SozlesmeOkumaIzleyici(alan, metin != sozlesme::kYuklenemedi);
    connect(izleyici, &SozlesmeOkumaIzleyici::okunduSinyali, this, [this] {
      if (sozlesmeOkundu_)
        return;
      sozlesmeOkundu_ = true;
      if (sozlesmeIpucu_)
        sozlesmeIpucu_->hide();
      altBariKur();
    });
  }
  return panelSarici(alan);
}

// ---- Folder page ----

QCoro::Task<void> KurulumEkrani::standartlariYukle() {
  QPointer<KurulumEkrani> ben(this);
  QList<KullaniciKlasoru> bilinen;
  try {
    bilinen = co_await KullaniciKlasorleri::hesapla();
  } catch (const std::exception &e) {
    qWarning().noquote() << QStringLiteral("Kurulum: kullanıcı klasörleri okunamadı: ") + QString::fromUtf8(e.what());
  }
  if (!ben)
    co_return;
  standartlar_ = kurulumStandartKlasorleri(DosyaTurleri::standartKlasorler(), bilinen);
  standartlarHazir_ = true;
  klasorSayfasiniKur();
}

QCoro::Task<void> KurulumEkrani::izinDialoguGosterVeIste() {
  if (izinAcik_)
    co_return;
  QPointer<KurulumEkrani> ben(this);
  izinAcik_ = true;
  auto *d = new ZorunluDialog(this);
  d->setObjectName(QStringLiteral("kurulum_izin_dialogu"));
  d->setWindowTitle(_t("kurulum_izin_baslik"));
  auto *v = new QVBoxLayout(d);
  v->setContentsMargins(24, 20, 24, 16);
  auto *simge = new QLabel(d);
  simge->setPixmap(style()->standardIcon(QStyle::SP_DirLinkIcon).pixmap(36, 36));
  simge->setAlignment(Qt::AlignHCenter);
  v->addWidget(simge);
  v->addWidget(_metin(_t("kurulum_izin_baslik"), 18, d, 700, Qt::AlignHCenter));
  v->addWidget(_metin(_t("kurulum_izin_aciklama"), 14, d));
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *hayir = _dugme(_t("kurulum_geri"), "kurulum_izin_hayir", d);
  hayir->setFlat(true);
  auto *evet = _dugme(_t("kurulum_izin_kabul"), "kurulum_izin_evet", d);
  evet->setDefault(true);
  h->addWidget(hayir);
  h->addWidget(evet);
  v->addLayout(h);
  connect(hayir, &QPushButton::clicked, d, [d] { d->done(QDialog::Rejected); });
  connect(evet, &QPushButton::clicked, d, [d] { d->done(QDialog::Accepted); });
  d->setMinimumWidth(380);
  QPointer<ZorunluDialog> dp(d);
  const int cevap = co_await d->sor();
  if (dp)
    dp->deleteLater();
  if (!ben)
    co_return;
  izinAcik_ = false;
  if (cevap == QDialog::Accepted) {
    erisimVerildi_ = true;
    klasorSayfasiniKur();
  }
}

void KurulumEkrani::klasorSecEkrani() {
  const std::optional<QString> yol = klasorSec(this, QDir::homePath());
  if (yol && klasorler_.ekle(QDir::cleanPath(*yol)))
    klasorSayfasiniKur();
}

void KurulumEkrani::klasorSayfasiniKur() {
  if (!klasorAlani_)
    return;
  const int kaydirma = klasorAlani_->verticalScrollBar() ? klasorAlani_->verticalScrollBar()->value() : 0;
  QWidget *ic = _icerik();
  auto *v = new QVBoxLayout(ic);
  v->setContentsMargins(4, 4, 4, 4);
  v->setSpacing(8);
  v->addWidget(_metin(_t("kurulum_klasor_aciklama"), 13, ic));
  const Tema &tema = SakinYuzey::gecerli();
  if (!erisimVerildi_) {
    auto *kart = new QWidget(ic);
    kart->setObjectName(QStringLiteral("kurulum_izin_karti"));
    kart->setAttribute(Qt::WA_StyledBackground);
    kart->setStyleSheet(QStringLiteral("QWidget#kurulum_izin_karti { background: %1; border-radius: 14px; }"
                                       " QLabel { color: %2; }")
                            .arg(tema.renkler.secondaryContainer.name(), tema.renkler.onSecondaryContainer.name()));
    auto *h = new QHBoxLayout(kart);
    h->setContentsMargins(14, 10, 10, 10);
    auto *kilit = new QLabel(QStringLiteral("🔒"), kart);
    h->addWidget(kilit);
    h->addWidget(_metin(_t("kurulum_izin_gerekli"), 13, kart, 600), 1);
    auto *kabul = _dugme(_t("kurulum_izin_kabul"), "kurulum_izin_kabul", kart);
    connect(kabul, &QPushButton::clicked, this,
            [this] { arkaPlandaBaslat(izinDialoguGosterVeIste(), QStringLiteral("Kurulum")); });
    h->addWidget(kabul);
    v->addWidget(kart);
  }
  v->addWidget(_metin(_t("kurulum_standart_klasorler"), 13, ic, 700));
  for (int i = 0; i < standartlar_.size(); ++i) {
    const StandartKlasor s = standartlar_.at(i);
    auto *satir = new QWidget(ic);
    auto *h = new QHBoxLayout(satir);
    h->setContentsMargins(0, 0, 0, 0);
    auto *metinler = new QVBoxLayout;
    metinler->setSpacing(0);
    metinler->addWidget(new EmojiGolgesizMetin(s.baslik, std::nullopt, 1, Qt::ElideRight, std::nullopt, satir));
    QLabel *yol = _metin(QDir::toNativeSeparators(s.yol), 11, satir);
    metinler->addWidget(yol);
    h->addLayout(metinler, 1);
    auto *tik = new QCheckBox(satir);
    tik->setObjectName(QStringLiteral("kurulum_standart_%1").arg(i));
    tik->setChecked(klasorler_.seciliMi(s.yol));
    connect(tik, &QCheckBox::toggled, this, [this, yol = s.yol](bool secili) {
      if (secili)
        klasorler_.ekle(yol);
      else
        klasorler_.cikarYol(yol);
      QTimer::singleShot(0, this, [this] { klasorSayfasiniKur(); });
    });
    h->addWidget(tik);
    v->addWidget(satir);
  }
  auto *tarayici = _dugme(QStringLiteral("📂  ") + _t("kurulum_klasor_tarayici_sec"), "kurulum_klasor_tarayici_sec", ic);
  tarayici->setEnabled(erisimVerildi_);
  connect(tarayici, &QPushButton::clicked, this, [this] { klasorSecEkrani(); });
  v->addWidget(tarayici, 0, Qt::AlignLeft);
  if (erisimVerildi_) {
    // The installed social apps: a thin bar while asked, then one row per app (this
    // platform answers none, so heading and text only).
    v->addWidget(_metin(_t("kurulum_sosyal_baslik"), 13, ic, 700));
    v->addWidget(_metin(_t("kurulum_sosyal_aciklama"), 11, ic));
    if (!sosyalUygulamalar_) {
      auto *bar = new QProgressBar(ic);
      bar->setObjectName(QStringLiteral("kurulum_sosyal_bekleniyor"));
      bar->setRange(0, 0);
      bar->setTextVisible(false);
      bar->setFixedHeight(3);
      v->addWidget(bar);
    } else {
      for (const SosyalUygulamaKlasoru &u : *sosyalUygulamalar_) {
        auto *satir = new QWidget(ic);
        satir->setObjectName(QStringLiteral("kurulum_sosyal_satir"));
        auto *h = new QHBoxLayout(satir);
        h->setContentsMargins(0, 0, 0, 0);
        auto *simge = new QLabel(satir);
        simge->setPixmap(_sosyalSimge(u, sosyalSimgeleri_.value(u.anahtar), devicePixelRatioF()));
        h->addWidget(simge);
        h->addWidget(_metin(u.ad, 13, satir), 1);
        auto *tik = new QCheckBox(satir);
        tik->setObjectName(QStringLiteral("kurulum_sosyal_") + u.anahtar);
        tik->setChecked(klasorler_.sosyalSeciliMi(u.anahtar));
        connect(tik, &QCheckBox::toggled, this, [this, u](bool secili) {
          arkaPlandaBaslat(sosyalKlasoruDegistir(u, secili), QStringLiteral("Kurulum"));
        });
        h->addWidget(tik);
        v->addWidget(satir);
      }
    }
  }
  if (!klasorler_.secilenler().isEmpty()) {
    v->addWidget(_metin(_t("kurulum_secilen_klasorler"), 13, ic, 700));
    const QStringList secilenler = klasorler_.secilenler();
    for (qsizetype i = 0; i < secilenler.size(); ++i) {
      auto *satir = new QWidget(ic);
      satir->setObjectName(QStringLiteral("kurulum_secilen_satir"));
      auto *h = new QHBoxLayout(satir);
      h->setContentsMargins(0, 0, 0, 0);
      QString baslik = QDir::toNativeSeparators(secilenler.at(i));
      if (const auto anahtar = klasorler_.sosyalAnahtari(secilenler.at(i)))
        if (const SosyalUygulamaKlasoru *u = sosyalUygulamaBul(*anahtar))
          baslik = u->ad;
      h->addWidget(_metin(baslik, 12, satir), 1);
      if (klasorler_.kategorizeAcik() && !klasorler_.sosyalAnahtari(secilenler.at(i))) {
        auto *tik = new QCheckBox(satir);
        tik->setObjectName(QStringLiteral("kurulum_kategorize_tik"));
        tik->setToolTip(QStringLiteral("Kategorize et"));
        tik->setChecked(klasorler_.kategorizeMi(secilenler.at(i)));
        connect(tik, &QCheckBox::toggled, this,
                [this, yol = secilenler.at(i)](bool secili) { klasorler_.kategorizeIsaretle(yol, secili); });
        h->addWidget(tik);
      }
      auto *kaldir = new QToolButton(satir);
      kaldir->setObjectName(QStringLiteral("kurulum_klasor_kaldir"));
      kaldir->setText(QStringLiteral("✕"));
      kaldir->setToolTip(_t("kurulum_klasor_kaldir"));
      connect(kaldir, &QToolButton::clicked, this, [this, i] {
        klasorler_.cikar(i);
        QTimer::singleShot(0, this, [this] { klasorSayfasiniKur(); });
      });
      h->addWidget(kaldir);
      v->addWidget(satir);
    }
    v->addWidget(kategorizeKarti(ic));
  }
  v->addStretch(1);
  _icerigiDegistir(klasorAlani_, ic);
  klasorAlani_->verticalScrollBar()->setValue(kaydirma);
}

// The categorising card of the chosen folders. Its texts are fixed and shown as they
// stand in every language.
QWidget *KurulumEkrani::kategorizeKarti(QWidget *ust) {
  const Tema &tema = SakinYuzey::gecerli();
  auto *kart = new QWidget(ust);
  kart->setObjectName(QStringLiteral("kurulum_kategorize_karti"));
  kart->setAttribute(Qt::WA_StyledBackground);
  kart->setStyleSheet(QStringLiteral("QWidget#kurulum_kategorize_karti { background: %1; border-radius: 14px; }")
                          .arg(tema.renkler.surfaceContainerHigh.name()));
  auto *v = new QVBoxLayout(kart);
  v->setContentsMargins(14, 10, 14, 10);
  v->setSpacing(6);
  auto *anahtar = new QCheckBox(QStringLiteral("Medyalarınızı klasör içinde kategorize edelim mi?"), kart);
  anahtar->setObjectName(QStringLiteral("kurulum_kategorize_anahtari"));
  anahtar->setChecked(klasorler_.kategorizeAcik());
  connect(anahtar, &QCheckBox::toggled, this, [this](bool acik) {
    klasorler_.kategorizeAyarla(acik);
    QTimer::singleShot(0, this, [this] { klasorSayfasiniKur(); });
  });
  v->addWidget(anahtar);
  if (klasorler_.kategorizeAcik()) {
    const QString aciklama =
        QStringLiteral("İşaretlenen klasörlerdeki fotoğraf/videolar, çekim tarihine göre klasörün içinde\n"
                       "  <yıl>/<ay: 09-Eylül>/<gün: 07-Pazartesi>/\n"
                       "ağacına fiziksel olarak taşınır ve öyle indekslenir. Ana klasör değişmez, VERİLER KAYBOLMAZ — "
                       "yalnızca bu cihazda tarihe göre sınıflandırılır. Boşalan eski klasörler \"(Old)\" altına "
                       "taşınır. Tek yönlüdür (geri alınmaz). İsterseniz sonrasında uygulama içinden her güne ayrı "
                       "adlar verebilirsiniz.");
    QLabel *metin = _metin(aciklama, 11, kart);
    metin->setObjectName(QStringLiteral("kurulum_kategorize_aciklama"));
    metin->setTextFormat(Qt::PlainText);
    v->addWidget(metin);
    auto *yeni = new QCheckBox(QStringLiteral("Yeni eklenen öğeleri otomatik sınıflandır"), kart);
    yeni->setObjectName(QStringLiteral("kurulum_kategorize_yeni"));
    yeni->setChecked(klasorler_.yeniOtomatik());
    connect(yeni, &QCheckBox::toggled, this, [this](bool acik) { klasorler_.yeniOtomatikAyarla(acik); });
    v->addWidget(yeni);
    QLabel *alt = _metin(QStringLiteral("Uygulama her açıldığında yeni öğeler ilgili klasöre taşınır"), 11, kart);
    alt->setContentsMargins(24, 0, 0, 0);
    v->addWidget(alt);
  }
  return kart;
}

QCoro::Task<void> KurulumEkrani::sosyalUygulamalariYukle() {
  QPointer<KurulumEkrani> ben(this);
  const QList<SosyalUygulamaKlasoru> liste = co_await SosyalKlasorTespitServisi::kuruluOlanlar();
  if (!ben)
    co_return;
  for (const SosyalUygulamaKlasoru &u : liste) {
    const std::optional<QByteArray> bayt = co_await SosyalKlasorTespitServisi::ikonYukle(u);
    if (!ben)
      co_return;
    QPixmap ikon;
    if (bayt && ikon.loadFromData(*bayt))
      sosyalSimgeleri_.insert(u.anahtar, ikon);
  }
  sosyalUygulamalar_ = liste;
  klasorSayfasiniKur();
}

QCoro::Task<void> KurulumEkrani::sosyalKlasoruDegistir(SosyalUygulamaKlasoru uygulama, bool secili) {
  QPointer<KurulumEkrani> ben(this);
  if (secili) {
    const std::optional<QString> yol = co_await SosyalKlasorTespitServisi::klasoruBul(uygulama);
    if (!ben)
      co_return;
    if (!yol || yol->isEmpty())
      uyar(uygulama.ad + QStringLiteral(" klasörü otomatik bulunamadı. Ayarlar'dan elle ekleyebilirsiniz."));
    else
      klasorler_.sosyalEkle(uygulama.anahtar, QDir::cleanPath(*yol));
  } else {
    klasorler_.sosyalCikar(uygulama.anahtar);
  }
  // The page again, with the tick as the folders are (also when nothing was found).
  QTimer::singleShot(0, this, [this] { klasorSayfasiniKur(); });
}

// ---- Sync-folder page ----

QCoro::Task<void> KurulumEkrani::acilistaYukle() {
  if (!baglantilar_.acilistaAcikMi)
    co_return;
  QPointer<KurulumEkrani> ben(this);
  auto gorev = baglantilar_.acilistaAcikMi();
  const bool acik = co_await std::move(gorev);
  if (!ben)
    co_return;
  acilistaBaslat_ = acik;
  esitlemeSayfasiniKur();
}

void KurulumEkrani::esitlemeKlasoruSecEkrani() {
  const std::optional<QString> yol = klasorSec(this, QDir::homePath());
  if (!yol || yol->isEmpty())
    return;
  esitlemeKlasoru_ = QDir::cleanPath(*yol);
  esitlemeSayfasiniKur();
}

void KurulumEkrani::esitlemeSayfasiniKur() {
  if (!esitlemeAlani_)
    return;
  const Tema &tema = SakinYuzey::gecerli();
  QWidget *ic = _icerik();
  auto *v = new QVBoxLayout(ic);
  v->setContentsMargins(4, 4, 4, 4);
  v->setSpacing(10);
  v->addWidget(_metin(_t("kurulum_esitleme_klasoru_aciklama"), 13, ic));
  if (esitlemeKlasoru_ && !esitlemeKlasoru_->isEmpty()) {
    auto *kutu = new QWidget(ic);
    kutu->setObjectName(QStringLiteral("kurulum_esitleme_kutusu"));
    kutu->setAttribute(Qt::WA_StyledBackground);
    QColor dolgu = tema.renkler.surface;
    dolgu.setAlphaF(0.5);
    kutu->setStyleSheet(QStringLiteral("QWidget#kurulum_esitleme_kutusu { border: 1px solid %1; border-radius: 16px;"
                                       " background: %2; }")
                            .arg(tema.renkler.outlineVariant.name(), dolgu.name(QColor::HexArgb)));
    auto *h = new QHBoxLayout(kutu);
    h->setContentsMargins(12, 10, 12, 10);
    auto *tik = new QLabel(QStringLiteral("✔"), kutu);
    tik->setStyleSheet(QStringLiteral("color: #2E7D32; font-size: 18px;"));
    h->addWidget(tik);
    auto *mv = new QVBoxLayout;
    mv->addWidget(_metin(_t("kurulum_esitleme_klasoru_secilen"), 13.5, kutu, 600));
    QLabel *yol = _metin(QDir::toNativeSeparators(*esitlemeKlasoru_), 12.5, kutu);
    yol->setObjectName(QStringLiteral("kurulum_esitleme_yolu"));
    mv->addWidget(yol);
    h->addLayout(mv, 1);
    v->addWidget(kutu);
  }
  auto *sec = _dugme(QStringLiteral("📂  ") + _t("kurulum_esitleme_klasoru_sec"), "kurulum_esitleme_klasoru_sec", ic);
  sec->setFlat(true);
  connect(sec, &QPushButton::clicked, this, [this] { esitlemeKlasoruSecEkrani(); });
  v->addWidget(sec, 0, Qt::AlignLeft);
  v->addWidget(new HedefKlasorlerPaneli(ayarlar_, db_, ic));
  auto *acilis = new QCheckBox(_t("ayar_acilista_baslat"), ic);
  acilis->setObjectName(QStringLiteral("ayar_acilista_baslat"));
  acilis->setChecked(acilistaBaslat_);
  acilis->setEnabled(bool(baglantilar_.acilistaAyarla));
  connect(acilis, &QCheckBox::toggled, this, [this](bool acik) {
    acilistaBaslat_ = acik;
    if (baglantilar_.acilistaAyarla)
      arkaPlandaBaslat(baglantilar_.acilistaAyarla(acik), QStringLiteral("AcilistaBaslat"));
  });
  v->addWidget(acilis);
  QLabel *alt = _metin(_t("ayar_acilista_baslat_alt"), 12, ic);
  alt->setContentsMargins(24, 0, 0, 0);
  v->addWidget(alt);
  v->addStretch(1);
  _icerigiDegistir(esitlemeAlani_, ic);
}

} // namespace kavilo
