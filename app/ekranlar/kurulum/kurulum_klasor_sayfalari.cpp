// The setup wizard's folder pages: the folders to show (with the social apps' media
// folders) and the sync folder.

#include "ekranlar/kurulum/kurulum_ekrani.h"
#include "ekranlar/kurulum/kurulum_ekrani_p.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "platform/kullanici_klasorleri.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/sosyal_klasor_tespit_servisi.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veri/sosyal_uygulama_klasoru.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cihazlar/hedef_klasorler_paneli.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/zorunlu_dialog.h"
#include "widgets/emoji_golgesiz_metin.h"
#include "widgets/gezgin/klasor_secici.h"
#include "widgets/kurulum/arkaplan_izni.h"
#include "widgets/kurulum/ulke_kodu_secici.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kavilo {

using namespace kurulum_detay;

namespace {

QString _t(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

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

} // namespace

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
  if (!erisimVerildi_) {
    auto *kart = new QWidget(ic);
    kart->setObjectName(QStringLiteral("kurulum_izin_karti"));
    kart->setAttribute(Qt::WA_StyledBackground);
    temaliStil(kart, [] {
      const Tema &tema = SakinYuzey::gecerli();
      return QStringLiteral("QWidget#kurulum_izin_karti { background: %1; border-radius: 14px; }"
                            " QLabel { color: %2; }")
          .arg(tema.renkler.secondaryContainer.name(), tema.renkler.onSecondaryContainer.name());
    });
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
  auto *kart = new QWidget(ust);
  kart->setObjectName(QStringLiteral("kurulum_kategorize_karti"));
  kart->setAttribute(Qt::WA_StyledBackground);
  temaliStil(kart, [] {
    const Tema &tema = SakinYuzey::gecerli();
    return QStringLiteral("QWidget#kurulum_kategorize_karti { background: %1; border-radius: 14px; }")
        .arg(tema.renkler.surfaceContainerHigh.name());
  });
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
    temaliStil(kutu, [] {
      const Tema &tema = SakinYuzey::gecerli();
      QColor dolgu = tema.renkler.surface;
      dolgu.setAlphaF(0.5);
      return QStringLiteral("QWidget#kurulum_esitleme_kutusu { border: 1px solid %1; border-radius: 16px;"
                            " background: %2; }")
          .arg(tema.renkler.outlineVariant.name(), dolgu.name(QColor::HexArgb));
    });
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
