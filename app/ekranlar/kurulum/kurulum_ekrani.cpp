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
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/kurulum/arkaplan_izni.h"
#include "widgets/kurulum/onboarding_baslik.h"
#include "widgets/kurulum/ulke_kodu_secici.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSysInfo>
#include <QTimer>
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

// Shows or hides `w`. One never shown or hidden yet is left to be shown with its parent:
// showing it before would polish it and lay it out ahead of the rest.
void _gorunurAyarla(QWidget *w, bool gorunur) {
  if (gorunur && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
    return;
  w->setVisible(gorunur);
}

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
  if (i == kKilitSayfasi)
    return kilitSayfa();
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
  // The right button is a pill: Qt draws a rounded box with square corners once the
  // radius is over half its height, so the box is kept at least twice the radius high.
  // Both branches go through temaliStil: it keeps the last builder it was given.
  if (!panel) {
    temaliStil(sag_, [] {
      return QStringLiteral("QPushButton { background: white; color: #DD000000; border-radius: 18px;"
                            " padding: 8px 22px; min-height: 20px; font-weight: 600; }"
                            " QPushButton:disabled { background: rgba(255,255,255,120); }");
    });
    temaliStil(sol_, [] {
      return QStringLiteral("QPushButton { color: white; background: transparent; border: none;"
                            " padding: 8px 14px; font-weight: 600; }");
    });
  } else {
    temaliStil(sag_, [] {
      const Tema &tema = SakinYuzey::gecerli();
      return QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 18px;"
                            " padding: 8px 22px; min-height: 20px; font-weight: 600; }"
                            " QPushButton:disabled { background: %3; color: %4; }")
          .arg(tema.renkler.primary.name(), tema.renkler.onPrimary.name(),
               tema.renkler.onSurface.name().replace(u'#', QStringLiteral("#1F")),
               tema.renkler.onSurface.name().replace(u'#', QStringLiteral("#61")));
    });
    temaliStil(sol_, [hata = sayfa_ == kSozlesmeSayfasi] {
      const Tema &tema = SakinYuzey::gecerli();
      return QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                            " padding: 8px 14px; font-weight: 600; }")
          .arg(hata ? tema.renkler.error.name() : tema.renkler.primary.name());
    });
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

} // namespace kavilo
