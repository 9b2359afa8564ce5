#include "ekranlar/kamera/kamera_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/kamera/kamera_onizleme.h"
#include "platform/kamera_arayuzu.h"
#include "servisler/kamera_kurtarma.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

QPushButton *kameraMetinDugmesi(const QString &metin, const QString &ad, QWidget *ust) {
  auto *b = new QPushButton(metin, ust);
  b->setObjectName(ad);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(u"QPushButton{color:white;background:rgba(255,255,255,30);border:none;border-radius:14px;"
                   "padding:6px 14px;}QPushButton:checked{background:#FFC107;color:black;}"
                   "QPushButton:disabled{color:rgba(255,255,255,90);}"_s);
  return b;
}

QToolButton *kameraYuvarlakDugme(Simge s, const QString &ad, int boyut, QWidget *ust) {
  auto *b = new QToolButton(ust);
  b->setObjectName(ad);
  b->setFixedSize(boyut, boyut);
  b->setIcon(simgeIkonu(s, boyut / 2, Qt::white));
  b->setIconSize(QSize(boyut / 2, boyut / 2));
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(u"QToolButton{border-radius:%1px;background:rgba(255,255,255,40);border:none;}"_s.arg(boyut / 2));
  return b;
}

} // namespace

KameraEkrani::KameraEkrani(std::unique_ptr<KameraArayuzu> kamera, QWidget *ust)
    : QWidget(ust), kamera_(kamera ? std::move(kamera) : kameraArayuzuYap()) {
  setObjectName(u"kameraEkrani"_s);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(u"#kameraEkrani{background:black;}"_s);
  setFocusPolicy(Qt::StrongFocus);
  KameraServisi::acildi();
  arayuzuKur();
  if (kamera_) {
    connect(kamera_.get(), &KameraArayuzu::kare, this, [this](const QImage &k) { onizleme_->kareKoy(k); });
    connect(kamera_.get(), &KameraArayuzu::kayboldu, this,
            [this] { arkaPlandaBaslat(kameraKayboldu(), u"KameraEkrani"_s); });
    connect(kamera_.get(), &KameraArayuzu::kameralarDegisti, this, [this] {
      if (bekliyor_ && !kapandi_)
        arkaPlandaBaslat(baslat(), u"KameraEkrani"_s);
    });
  }
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, &KameraEkrani::yasamDegisti);
    // quitting saves what is left, waiting for it at most 10 s; the rest stays pending
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
      if (cekimler_.empty() || otomatikKayitYapildi_)
        return;
      auto bitti = std::make_shared<bool>(false);
      QPointer<KameraEkrani> ben(this);
      arkaPlandaBaslat(
          [](QPointer<KameraEkrani> e, std::shared_ptr<bool> b) -> QCoro::Task<void> {
            if (e) {
              QCoro::Task<void> kayit = e->cikistaKaydet();
              co_await std::move(kayit);
            }
            *b = true;
          }(ben, bitti),
          u"KameraEkrani"_s);
      QElapsedTimer gecen;
      gecen.start();
      while (!*bitti && gecen.elapsed() < kCikisBeklemeMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      if (!*bitti)
        qWarning().noquote() << u"KameraEkrani: çıkışta kayıt bitmedi, çekimler bir sonraki açılışta kaydedilir"_s;
    });
  }
  arkaPlandaBaslat(baslat(), u"KameraEkrani"_s);
  guncelle();
}

KameraEkrani::~KameraEkrani() {
  kapandi_ = true;
  kayitSayaci_.reset();
  odakSayaci_.reset();
  pozlamaSayaci_.reset();
  if (kamera_)
    kamera_->disconnect(this);
  // a recording still running is lost with the camera: it could not be stopped in time
  kamera_.reset();
  KameraServisi::kapandi();
}

void KameraEkrani::arayuzuKur() {
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  // top bar
  auto *ust = new QWidget(this);
  auto *uh = new QHBoxLayout(ust);
  uh->setContentsMargins(12, 8, 12, 8);
  auto *kapat = kameraYuvarlakDugme(Simge::kapat, u"kapat"_s, 40, ust);
  kapat->setToolTip(u"Kapat"_s);
  connect(kapat, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(kapatmayiDene(), u"KameraEkrani"_s); });
  uh->addWidget(kapat);
  uh->addStretch(1);
  rozet_ = new QLabel(ust);
  rozet_->setObjectName(u"kayitRozeti"_s);
  rozet_->setStyleSheet(u"QLabel{color:white;background:#E53935;border-radius:10px;padding:3px 10px;}"_s);
  uh->addWidget(rozet_);
  uh->addStretch(1);
  izgaraDugme_ = kameraYuvarlakDugme(Simge::izgara, u"izgara"_s, 40, ust);
  izgaraDugme_->setToolTip(u"Izgara"_s);
  connect(izgaraDugme_, &QToolButton::clicked, this, &KameraEkrani::izgaraDegistir);
  uh->addWidget(izgaraDugme_);
  pozlamaDugme_ = kameraYuvarlakDugme(Simge::parlaklik, u"pozlama"_s, 40, ust);
  pozlamaDugme_->setToolTip(u"Pozlama"_s);
  connect(pozlamaDugme_, &QToolButton::clicked, this, &KameraEkrani::pozlamaDegistir);
  uh->addWidget(pozlamaDugme_);
  degistir_ = kameraYuvarlakDugme(Simge::yenile, u"kameraDegistir"_s, 40, ust);
  degistir_->setToolTip(u"Kamerayı değiştir"_s);
  connect(degistir_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(kameraDegistir(), u"KameraEkrani"_s); });
  uh->addWidget(degistir_);
  v->addWidget(ust);
  // body: the picture, the error view, the waiting view
  yigin_ = new QStackedWidget(this);
  onizleme_ = new KameraOnizleme(yigin_);
  hataEtiketi_ = new QLabel(yigin_);
  hataEtiketi_->setObjectName(u"kameraHata"_s);
  hataEtiketi_->setAlignment(Qt::AlignCenter);
  hataEtiketi_->setWordWrap(true);
  hataEtiketi_->setStyleSheet(u"QLabel{color:white;font-size:16px;}"_s);
  bekleEtiketi_ = new QLabel(u"Kamera bekleniyor…"_s, yigin_);
  bekleEtiketi_->setObjectName(u"kameraBekleniyor"_s);
  bekleEtiketi_->setAlignment(Qt::AlignCenter);
  bekleEtiketi_->setStyleSheet(u"QLabel{color:rgba(255,255,255,180);font-size:16px;}"_s);
  onizleme_->dokunus = [this](QPointF p) { odakla(p); };
  onizleme_->tekerlek = [this](int aci) { zoomAyarla(zoom_ * (aci > 0 ? 1.1 : 1 / 1.1)); };
  onizleme_->sikistirmaBasladi = [this] { zoomBaslat(); };
  onizleme_->sikistirma = [this](double olcek) { zoomGuncelle(olcek); };
  onizleme_->boyutDegisti = [this] { katmanlariYerlestir(); };
  pozlamaPaneli_ = new YatayPozlamaPaneli(onizleme_);
  pozlamaPaneli_->degisti = [this](double t) {
    pozlamaGuncelle(pozlamaEnAz_ + t * (pozlamaEnFazla_ - pozlamaEnAz_));
    pozlamaZamanla();
  };
  pozlamaPaneli_->hide();
  odakHalkasi_ = new QWidget(onizleme_);
  odakHalkasi_->setObjectName(u"odakHalkasi"_s);
  odakHalkasi_->setFixedSize(48, 48);
  odakHalkasi_->setAttribute(Qt::WA_TransparentForMouseEvents);
  odakHalkasi_->setStyleSheet(u"#odakHalkasi{border:2px solid #FFC107;border-radius:24px;background:transparent;}"_s);
  odakHalkasi_->hide();
  zoomEtiketi_ = new QLabel(onizleme_);
  zoomEtiketi_->setObjectName(u"zoomRozeti"_s);
  zoomEtiketi_->setStyleSheet(u"QLabel{color:white;background:rgba(0,0,0,140);border-radius:10px;padding:2px 8px;}"_s);
  zoomEtiketi_->hide();
  yigin_->addWidget(onizleme_);
  yigin_->addWidget(hataEtiketi_);
  yigin_->addWidget(bekleEtiketi_);
  v->addWidget(yigin_, 1);
  // the capture strip
  serit_ = new QWidget(this);
  serit_->setObjectName(u"cekimSeridi"_s);
  serit_->setFixedHeight(60);
  serit_->setStyleSheet(u"#cekimSeridi{background:rgba(0,0,0,160);}"_s);
  seritDuzeni_ = new QHBoxLayout(serit_);
  seritDuzeni_->setContentsMargins(8, 4, 8, 4);
  seritDuzeni_->setSpacing(6);
  seritDuzeni_->addStretch(1);
  v->addWidget(serit_);
  // bottom panel
  auto *alt = new QWidget(this);
  auto *av = new QVBoxLayout(alt);
  av->setContentsMargins(12, 8, 12, 16);
  auto *modlar = new QHBoxLayout;
  modlar->addStretch(1);
  fotoModu_ = kameraMetinDugmesi(u"Fotoğraf"_s, u"fotoModu"_s, alt);
  videoModuDugme_ = kameraMetinDugmesi(u"Video"_s, u"videoModu"_s, alt);
  for (QPushButton *b : {fotoModu_, videoModuDugme_}) {
    b->setCheckable(true);
    modlar->addWidget(b);
  }
  connect(fotoModu_, &QPushButton::clicked, this, [this] { videoModuAyarla(false); });
  connect(videoModuDugme_, &QPushButton::clicked, this, [this] { videoModuAyarla(true); });
  modlar->addStretch(1);
  av->addLayout(modlar);
  auto *satir = new QHBoxLayout;
  paylasDugme_ = kameraMetinDugmesi(u"Paylaş"_s, u"paylas"_s, alt);
  connect(paylasDugme_, &QPushButton::clicked, this,
          [this] { arkaPlandaBaslat(cekimleriPaylas(), u"KameraEkrani"_s); });
  satir->addWidget(paylasDugme_);
  satir->addStretch(1);
  deklansor_ = new QToolButton(alt);
  deklansor_->setObjectName(u"deklansor"_s);
  deklansor_->setFixedSize(72, 72);
  deklansor_->setCursor(Qt::PointingHandCursor);
  connect(deklansor_, &QToolButton::clicked, this,
          [this] { arkaPlandaBaslat(videoModu_ ? videoBaslatDurdur() : fotografCek(), u"KameraEkrani"_s); });
  satir->addWidget(deklansor_);
  satir->addStretch(1);
  kaydetDugme_ = kameraMetinDugmesi(u"Kaydet"_s, u"kaydet"_s, alt);
  connect(kaydetDugme_, &QPushButton::clicked, this, [this] {
    arkaPlandaBaslat(
        [](KameraEkrani *e) -> QCoro::Task<void> {
          QCoro::Task<bool> soru = e->kaydetHedefiSor();
          co_await std::move(soru);
        }(this),
        u"KameraEkrani"_s);
  });
  satir->addWidget(kaydetDugme_);
  flasDugme_ = kameraYuvarlakDugme(Simge::flasKapali, u"flas"_s, 40, alt);
  connect(flasDugme_, &QToolButton::clicked, this, &KameraEkrani::flasDegistir);
  satir->addWidget(flasDugme_);
  av->addLayout(satir);
  v->addWidget(alt);
  // the white screen flash over everything, taking no touches
  beyazKatman_ = new QWidget(this);
  beyazKatman_->setObjectName(u"ekranFlasi"_s);
  beyazKatman_->setAttribute(Qt::WA_TransparentForMouseEvents);
  beyazKatman_->setAttribute(Qt::WA_StyledBackground);
  beyazKatman_->setStyleSheet(u"#ekranFlasi{background:white;}"_s);
  beyazKatman_->hide();
}

void KameraEkrani::guncelle() {
  if (hata_) {
    hataEtiketi_->setText(*hata_);
    yigin_->setCurrentWidget(hataEtiketi_);
  } else if (bekliyor_) {
    yigin_->setCurrentWidget(bekleEtiketi_);
  } else {
    yigin_->setCurrentWidget(onizleme_);
  }
  fotoModu_->setChecked(!videoModu_);
  videoModuDugme_->setChecked(videoModu_);
  fotoModu_->setEnabled(!kayitta_);
  videoModuDugme_->setEnabled(!kayitta_);
  const bool cekebilir = hazir_ && !mesgul_ && !hata_ && !bekliyor_;
  deklansor_->setEnabled(cekebilir || kayitta_);
  const QString renk = videoModu_ ? (kayitta_ ? u"#E53935"_s : u"#F44336"_s) : u"white"_s;
  deklansor_->setStyleSheet(u"QToolButton{border-radius:36px;background:%1;border:4px solid rgba(255,255,255,160);}"
                            "QToolButton:disabled{background:rgba(255,255,255,60);}"_s.arg(renk));
  degistir_->setVisible(kamera_ && kamera_->kameralar().size() >= 2);
  rozet_->setVisible(kayitta_);
  rozet_->setText(kayitRozeti());
  flasDugme_->setVisible(!kayitta_);
  izgaraDugme_->setVisible(!kayitta_);
  pozlamaDugme_->setVisible(!kayitta_ && pozlamaVar());
  pozlamaDugme_->setIcon(simgeIkonu(Simge::parlaklik, 20, pozlamaAcik_ ? Qt::black : Qt::white));
  pozlamaDugme_->setStyleSheet(pozlamaAcik_
                                   ? u"QToolButton{border-radius:20px;background:#FFC107;border:none;}"_s
                                   : u"QToolButton{border-radius:20px;background:rgba(255,255,255,40);border:none;}"_s);
  onizleme_->izgaraAyarla(izgara_);
  pozlamaPaneli_->setVisible(pozlamaPaneliAcik());
  if (pozlamaPaneliAcik())
    pozlamaPaneli_->kesirAyarla((pozlama_ - pozlamaEnAz_) / (pozlamaEnFazla_ - pozlamaEnAz_));
  static const char *const kFlasIpuclari[] = {"Flaş kapalı", "Otomatik flaş", "Flaş açık", "Fener"};
  static constexpr Simge kFlasSimgeleri[] = {Simge::flasKapali, Simge::flasOtomatik, Simge::flasAcik, Simge::fener};
  flasDugme_->setToolTip(QString::fromUtf8(kFlasIpuclari[int(flas_)]));
  flasDugme_->setIcon(simgeIkonu(kFlasSimgeleri[int(flas_)], 20, flas_ == FlasModu::kapali ? Qt::white : Qt::black));
  flasDugme_->setStyleSheet(flas_ == FlasModu::kapali
                                ? u"QToolButton{border-radius:20px;background:rgba(255,255,255,40);border:none;}"_s
                                : u"QToolButton{border-radius:20px;background:#FFC107;border:none;}"_s);
  zoomEtiketi_->setText(zoomRozeti());
  zoomEtiketi_->setVisible(!zoomRozeti().isEmpty());
  katmanlariYerlestir();
  if (beyazKatman_->isVisible())
    beyazKatman_->setGeometry(rect());
  const int n = int(cekimler_.size());
  kaydetDugme_->setText(n ? u"Kaydet (%1)"_s.arg(n) : u"Kaydet"_s);
  kaydetDugme_->setEnabled(n > 0);
  paylasDugme_->setEnabled(n > 0);
  serit_->setVisible(n > 0);
  Q_EMIT durumDegisti();
}

QString KameraEkrani::sureMetni(qint64 ms) {
  const qint64 sn = std::max<qint64>(ms, 0) / 1000;
  return u"%1:%2"_s.arg(sn / 60, 2, 10, QChar(u'0')).arg(sn % 60, 2, 10, QChar(u'0'));
}

QString KameraEkrani::kayitRozeti() const { return kayitta_ ? sureMetni(saat().monotonMs() - kayitBasi_) : QString(); }

void KameraEkrani::uyar(const QString &metin) {
  if (!kapandi_)
    KisaBildirim::goster(this, metin);
}

QCoro::Task<void> KameraEkrani::baslat() {
  if (!kamera_) {
    hata_ = u"Kamera bulunamadı."_s;
    guncelle();
    co_return;
  }
  if (kamera_->kameralar().isEmpty()) {
    hata_ = u"Kamera bulunamadı."_s;
    bekliyor_ = false;
    guncelle();
    co_return;
  }
  hata_.reset();
  bekliyor_ = false;
  QCoro::Task<void> gecis = kamerayaGec(std::min<int>(secili_, int(kamera_->kameralar().size()) - 1), std::nullopt);
  co_await std::move(gecis);
}

QCoro::Task<void> KameraEkrani::kamerayaGec(int sira, std::optional<int> geriDonus) {
  if (gecisSuruyor_ || !kamera_)
    co_return;
  gecisSuruyor_ = true;
  hazir_ = false;
  secili_ = sira;
  guncelle();
  QPointer<KameraEkrani> ben(this);
  QCoro::Task<bool> acma = kamera_->ac(sira);
  const bool acildi = co_await std::move(acma);
  if (!ben)
    co_return;
  if (acildi) {
    zoom_ = std::clamp(std::max(kamera_->enAzZoom(), 1.0), kamera_->enAzZoom(), kamera_->enFazlaZoom());
    kamera_->zoomAyarla(zoom_);
    // the range is read; the offset starts at 0 without telling the camera
    pozlamaEnAz_ = kamera_->enAzPozlama();
    pozlamaEnFazla_ = kamera_->enFazlaPozlama();
    if (!(pozlamaEnFazla_ > pozlamaEnAz_))
      pozlamaEnAz_ = pozlamaEnFazla_ = 0.0;
    pozlama_ = 0.0;
    kamera_->odakla(std::nullopt);
    kamera_->flasAyarla(flas_);
    hazir_ = true;
    gecisSuruyor_ = false;
    qInfo().noquote() << u"KameraEkrani: kamera açıldı: "_s + kamera_->kameralar().value(sira).ad;
    guncelle();
    co_return;
  }
  const QString neden = kamera_->hata();
  gecisSuruyor_ = false;
  if (geriDonus && *geriDonus != sira) {
    uyar(u"Bu kameraya geçilemedi"_s);
    QCoro::Task<void> geri = kamerayaGec(*geriDonus, std::nullopt);
    co_await std::move(geri);
    co_return;
  }
  hata_ = u"Kamera başlatılamadı: "_s + neden;
  guncelle();
}

QCoro::Task<void> KameraEkrani::kameraDegistir() {
  if (!kamera_ || kamera_->kameralar().size() < 2 || kayitta_)
    co_return;
  const int n = int(kamera_->kameralar().size());
  QCoro::Task<void> gecis = kamerayaGec((secili_ + 1) % n, secili_);
  co_await std::move(gecis);
}

void KameraEkrani::videoModuAyarla(bool video) {
  if (kayitta_)
    return;
  videoModu_ = video;
  guncelle();
}

QString KameraEkrani::teslimKlasoru() const {
  const QString k = KameraKurtarma::bekleyenKlasoru();
  if (k.isEmpty())
    return {};
  const QString t = k + u"/teslim"_s;
  return QDir().mkpath(t) ? t : QString();
}

QCoro::Task<void> KameraEkrani::fotografCek() {
  if (!hazir_ || mesgul_ || !kamera_ || videoModu_)
    co_return;
  const QString klasor = teslimKlasoru();
  if (klasor.isEmpty()) {
    uyar(u"Fotoğraf çekilemedi: bekleme klasörü oluşturulamadı"_s);
    co_return;
  }
  if (fotoSuruyor_)
    co_return;
  fotoSuruyor_ = true;
  QPointer<KameraEkrani> ben(this);
  // a front camera lights the screen white first (there is no brightness control here)
  const bool ekranFlasi = onKamera() && flas_ != FlasModu::kapali;
  if (ekranFlasi) {
    beyazKatman_->setGeometry(rect());
    beyazKatman_->show();
    beyazKatman_->raise();
    QCoro::Task<void> bekleme = bekle(kEkranFlasiMs);
    co_await std::move(bekleme);
    if (!ben)
      co_return;
  }
  std::optional<QString> yol;
  if (kamera_) {
    QCoro::Task<std::optional<QString>> cekim = kamera_->fotografCek(klasor);
    yol = co_await std::move(cekim);
  }
  if (!ben)
    co_return;
  if (!yol)
    uyar(u"Çekilemedi: "_s + (kamera_ ? kamera_->hata() : QString()));
  if (ekranFlasi)
    beyazKatman_->hide();
  fotoSuruyor_ = false;
  if (!yol)
    co_return;
  QCoro::Task<std::optional<QString>> ekleme = cekimEkle(*yol, u"resim"_s);
  co_await std::move(ekleme);
}

bool KameraEkrani::onKamera() const {
  if (!kamera_)
    return false;
  const QList<KameraBilgisi> l = kamera_->kameralar();
  return secili_ >= 0 && secili_ < l.size() && l[secili_].yon == KameraYonu::on;
}

bool KameraEkrani::ekranFlasiGorunur() const { return beyazKatman_->isVisible(); }

bool KameraEkrani::odakGorunur() const { return !odakHalkasi_->isHidden(); }

QPoint KameraEkrani::odakYeri() const { return odakHalkasi_->pos() + QPoint(24, 24); }

QString KameraEkrani::zoomRozeti() const {
  if (!kamera_ || zoom_ <= kamera_->enAzZoom() + 0.05)
    return {};
  return QString::number(zoom_, 'f', 1) + u'x';
}

void KameraEkrani::flasDegistir() {
  flas_ = FlasModu((int(flas_) + 1) % 4);
  if (kamera_ && !onKamera())
    kamera_->flasAyarla(flas_);
  guncelle();
}

void KameraEkrani::odakla(QPointF nokta) {
  if (!kamera_ || !hazir_)
    return;
  const QSizeF alan = onizleme_->size();
  if (alan.isEmpty())
    return;
  odakHalkasi_->move(nokta.toPoint() - QPoint(24, 24));
  odakHalkasi_->show();
  odakHalkasi_->raise();
  odakSayaci_ = saat().zamanlayiciYap();
  odakSayaci_->baslat(kOdakHalkasiMs, false, [this] { odakHalkasi_->hide(); });
  kamera_->odakla(
      QPointF(std::clamp(nokta.x() / alan.width(), 0.0, 1.0), std::clamp(nokta.y() / alan.height(), 0.0, 1.0)));
}

void KameraEkrani::zoomAyarla(double zoom) {
  if (!kamera_ || !hazir_ || kamera_->enFazlaZoom() <= kamera_->enAzZoom())
    return;
  const double yeni = std::clamp(zoom, kamera_->enAzZoom(), kamera_->enFazlaZoom());
  if (std::abs(yeni - zoom_) < 0.01)
    return;
  zoom_ = yeni;
  kamera_->zoomAyarla(zoom_);
  guncelle();
}

void KameraEkrani::zoomBaslat() { sikistirmaBasZoom_ = zoom_; }

void KameraEkrani::zoomGuncelle(double olcek) {
  if (!std::isfinite(olcek) || olcek <= 0)
    return;
  zoomAyarla(sikistirmaBasZoom_ * olcek);
}

void KameraEkrani::izgaraDegistir() {
  izgara_ = !izgara_;
  guncelle();
}

bool KameraEkrani::pozlamaPaneliAcik() const { return pozlamaAcik_ && pozlamaVar() && !kayitta_; }

void KameraEkrani::pozlamaDegistir() {
  if (!pozlamaVar())
    return;
  pozlamaAcik_ = !pozlamaAcik_;
  guncelle();
  pozlamaZamanla();
}

void KameraEkrani::pozlamaZamanla() {
  pozlamaSayaci_.reset();
  if (!pozlamaAcik_)
    return;
  pozlamaSayaci_ = saat().zamanlayiciYap();
  pozlamaSayaci_->baslat(kPozlamaPaneliMs, false, [this] {
    pozlamaAcik_ = false;
    if (!kapandi_)
      guncelle();
  });
}

void KameraEkrani::pozlamaGuncelle(double ev) {
  if (!pozlamaVar() || !std::isfinite(ev))
    return;
  pozlama_ = std::clamp(ev, pozlamaEnAz_, pozlamaEnFazla_);
  guncelle();
  if (kamera_)
    kamera_->pozlamaAyarla(pozlama_);
}

void KameraEkrani::katmanlariYerlestir() {
  if (!pozlamaPaneli_ || !zoomEtiketi_)
    return;
  // the exposure bar across the top of the picture, the zoom badge below it
  const int genislik = std::max(0, onizleme_->width() - 24);
  pozlamaPaneli_->setGeometry(12, 8, genislik, pozlamaPaneli_->height());
  zoomEtiketi_->adjustSize();
  const int y = pozlamaPaneli_->isVisible() ? pozlamaPaneli_->geometry().bottom() + 8 : 8;
  zoomEtiketi_->move((onizleme_->width() - zoomEtiketi_->width()) / 2, y);
  if (beyazKatman_ && beyazKatman_->isVisible())
    beyazKatman_->setGeometry(rect());
}

QCoro::Task<void> KameraEkrani::videoBaslatDurdur() {
  if (!kamera_ || (mesgul_ && !kayitta_))
    co_return;
  if (kayitta_) {
    QCoro::Task<void> durdurma = kaydiDurdurVeSahnele();
    co_await std::move(durdurma);
    co_return;
  }
  if (!hazir_)
    co_return;
  const QString klasor = teslimKlasoru();
  if (klasor.isEmpty() || !kamera_->kayitBaslat(klasor)) {
    uyar(u"Video hatası: "_s + (klasor.isEmpty() ? u"bekleme klasörü oluşturulamadı"_s : kamera_->hata()));
    co_return;
  }
  kayitta_ = true;
  kayitBasi_ = saat().monotonMs();
  kayitSayaci_ = saat().zamanlayiciYap();
  kayitSayaci_->baslat(1000, true, [this] { rozet_->setText(kayitRozeti()); });
  guncelle();
}

QCoro::Task<void> KameraEkrani::kaydiDurdurVeSahnele() {
  if (!kayitta_ || !kamera_)
    co_return;
  kayitta_ = false;
  kayitSayaci_.reset();
  guncelle();
  QPointer<KameraEkrani> ben(this);
  QCoro::Task<std::optional<QString>> durdurma = kamera_->kayitDurdur();
  const std::optional<QString> yol = co_await std::move(durdurma);
  if (!ben)
    co_return;
  if (!yol) {
    uyar(u"Video hatası: "_s + kamera_->hata());
    co_return;
  }
  QCoro::Task<std::optional<QString>> ekleme = cekimEkle(*yol, u"video"_s);
  co_await std::move(ekleme);
}

QCoro::Task<void> KameraEkrani::kameraKayboldu() {
  if (kapandi_ || !kamera_)
    co_return;
  hazir_ = false;
  QPointer<KameraEkrani> ben(this);
  QCoro::Task<void> durdurma = kaydiDurdurVeSahnele();
  co_await std::move(durdurma);
  if (!ben)
    co_return;
  kamera_->birak();
  bekliyor_ = true;
  guncelle();
}

void KameraEkrani::yasamDegisti(Qt::ApplicationState durum) {
  // Inactive is a focus loss on a desktop: the camera stays on.
  if (durum == Qt::ApplicationHidden || durum == Qt::ApplicationSuspended) {
    if (!kamera_ || !kamera_->acikMi())
      return;
    yasamlaBirakildi_ = true;
    arkaPlandaBaslat(
        [](QPointer<KameraEkrani> e) -> QCoro::Task<void> {
          QCoro::Task<void> durdurma = e->kaydiDurdurVeSahnele();
          co_await std::move(durdurma);
          if (e && e->kamera_) {
            e->kamera_->birak();
            e->hazir_ = false;
            e->guncelle();
          }
        }(this),
        u"KameraEkrani"_s);
  } else if (durum == Qt::ApplicationActive && yasamlaBirakildi_) {
    yasamlaBirakildi_ = false;
    arkaPlandaBaslat(baslat(), u"KameraEkrani"_s);
  }
}

bool KameraEkrani::geriYakala() {
  arkaPlandaBaslat(kapatmayiDene(), u"KameraEkrani"_s);
  return true;
}

void KameraEkrani::keyPressEvent(QKeyEvent *olay) {
  if (olay->key() == Qt::Key_Escape) {
    geriYakala();
    return;
  }
  if (olay->key() == Qt::Key_Space) {
    deklansor_->click();
    return;
  }
  QWidget::keyPressEvent(olay);
}

QCoro::Task<void> KameraEkrani::kapatmayiDene() {
  if (cikisSuruyor_)
    co_return;
  cikisSuruyor_ = true;
  QPointer<KameraEkrani> ben(this);
  if (kayitta_) {
    QCoro::Task<void> durdurma = kaydiDurdurVeSahnele();
    co_await std::move(durdurma);
    if (!ben)
      co_return;
  }
  QCoro::Task<bool> kontrol = cikisKontrol();
  const bool kapat = co_await std::move(kontrol);
  if (!ben)
    co_return;
  cikisSuruyor_ = false;
  if (!kapat)
    co_return;
  Q_EMIT kapatIstendi();
  if (auto &k = ekranKancalari(); k.kapat)
    k.kapat(this);
}

} // namespace kavilo
