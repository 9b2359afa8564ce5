// The setup wizard's pages 0 to 16: the welcome page, the introduction pages, the
// thanks page and the agreement, with the card they are drawn on.

#include "ekranlar/kurulum/kurulum_ekrani.h"
#include "ekranlar/kurulum/kurulum_ekrani_p.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/kurulum/kurulum_tanitim_resmi.h"
#include "ekranlar/kurulum/sozlesme_metni.h"
#include "l10n/app_l10n.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_modu_dropdown.h"
#include "tema/tema_rengi_paneli.h"
#include "tema/tema_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/kilit/kilit_ayar_paneli.h"
#include "widgets/kilit/kilit_ekrani.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kavilo {

using namespace kurulum_detay;

namespace {

QString _t(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

bool _koyu() { return SakinYuzey::gecerli().koyu(); }

bool _monokrom() { return TemaServisi::seedNotifier().deger().rgb() == qRgb(0, 0, 0); }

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
    temaliStil(this, [] {
      return QStringLiteral("QLabel { color: %1; background: transparent; }")
          .arg(_cerceveMetin().name(QColor::HexArgb));
    });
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

// The texts of an introduction card: as tall as they need at the card's width, and
// scrolling once the card is held lower than that (a narrow page keeps its card to 48 %
// of its height), never cut.
class KartMetinleri final : public QScrollArea {
public:
  explicit KartMetinleri(QWidget *ust) : QScrollArea(ust) {
    setObjectName(QStringLiteral("tanitim_kart_metinleri"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#kurulum_icerik { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    QWidget *ic = _icerik();
    duzen_ = new QVBoxLayout(ic);
    duzen_->setContentsMargins(0, 0, 0, 0);
    duzen_->setSpacing(8);
    setWidget(ic);
    QSizePolicy kural(QSizePolicy::Preferred, QSizePolicy::Preferred);
    kural.setHeightForWidth(true);
    setSizePolicy(kural);
  }
  QVBoxLayout *duzen() const { return duzen_; }
  QWidget *ic() const { return widget(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int genislik) const override { return widget()->heightForWidth(genislik); }
  QSize sizeHint() const override {
    const QSize s = widget()->sizeHint();
    return {s.width(), heightForWidth(s.width())};
  }
  QSize minimumSizeHint() const override { return {0, 0}; }

private:
  QVBoxLayout *duzen_;
};

// An introduction page: the picture and the card side by side in a wide page, stacked
// in a narrow or tall one; without a picture the card alone, in the middle of the page
// (an empty picture would leave half of it blank).
class TanitimSayfasi final : public QWidget {
public:
  TanitimSayfasi(KurulumTanitimResmi *resim, QWidget *kart, QWidget *ust)
      : QWidget(ust), resim_(resim), kart_(kart) {
    duzen_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    duzen_->setContentsMargins(20, 8, 20, 8);
    duzen_->addWidget(resim_, 1);
    duzen_->addWidget(kart_, 0, Qt::AlignHCenter);
    if (!resim_->resimVar()) {
      resim_->hide();
      duzen_->setStretch(0, 0);
      duzen_->setAlignment(kart_, Qt::AlignCenter);
      kart_->setMaximumWidth(560);
    }
  }

protected:
  void resizeEvent(QResizeEvent *olay) override {
    QWidget::resizeEvent(olay);
    if (!resim_->resimVar())
      return;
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
  KurulumTanitimResmi *resim_;
  QWidget *kart_;
  QBoxLayout *duzen_;
};

} // namespace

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
    temaliStil(l, [] {
      return QStringLiteral("color: %1;")
          .arg(_koyu() ? QStringLiteral("rgba(255,255,255,178)") : QStringLiteral("rgba(0,0,0,138)"));
    });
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
  temaliStil(cizgi, [] { return QStringLiteral("color: %1;").arg(_koyu() ? "#33FFFFFF" : "#1F000000"); });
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
  // The picture in the language's folder ("tr" for Turkish, "en" for any other; the
  // Turkish one while the "en" folder has none), in the look's brightness ("<key>_koyu"
  // in a dark one, else the light "<key>"). Without one the card stands alone in the
  // middle of its page; the picture's state still follows the page.
  auto *resim = new KurulumTanitimResmi(false);
  resimler_[std::size_t(indeks)] = resim;
  const QString dil = AppL10n::mevcutDil().kod == QLatin1String("tr") ? QStringLiteral("tr") : QStringLiteral("en");
  QStringList adaylar;
  for (const QString &d : {dil, QStringLiteral("tr")}) {
    if (SakinYuzey::gecerli().koyu())
      adaylar << QStringLiteral("%1/%2/%3_koyu.webp").arg(tanitimResimKlasoru, d, anahtar);
    adaylar << QStringLiteral("%1/%2/%3.webp").arg(tanitimResimKlasoru, d, anahtar);
  }
  QPixmap resimDosyasi;
  for (const QString &yol : adaylar)
    if (resimDosyasi.load(yol))
      break;
  resim->resimAyarla(resimDosyasi);
  if (!resim->resimVar())
    birKezYaz(QStringLiteral("Kurulum/tanitim_resimleri"),
              QStringLiteral("Kurulum: tanıtım resimleri yok → kartlar yalnız gösteriliyor."));
  auto *kart = new Cerceve;
  auto *metinler = new KartMetinleri(kart);
  kart->duzen()->addWidget(metinler);
  QWidget *ic = metinler->ic();
  auto *et = _metin(AppL10n::t(QStringLiteral("tanitim_") + anahtar + QStringLiteral("_et")).toUpper(), 12, ic, 900);
  QFont f = et->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
  et->setFont(f);
  temaliStil(et, [] { return QStringLiteral("color: %1;").arg(SakinYuzey::gecerli().renkler.primary.name()); });
  metinler->duzen()->addWidget(et);
  metinler->duzen()->addWidget(
      _metin(AppL10n::t(QStringLiteral("tanitim_") + anahtar + QStringLiteral("_h")), 21, ic, 900));
  QLabel *p = _metin(AppL10n::t(QStringLiteral("tanitim_") + anahtar + QStringLiteral("_p")), 15, ic);
  temaliStil(p, [] {
    QColor c = _cerceveMetin();
    c.setAlphaF(c.alphaF() * 0.85);
    return QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb));
  });
  metinler->duzen()->addWidget(p);
  if (anahtar == QLatin1String("gonder")) {
    QLabel *ek = _metin(_t("tanitim_gonder_ek"), 12.5, ic);
    ek->setObjectName(QStringLiteral("tanitim_gonder_ek"));
    temaliStil(ek, [] {
      QColor c = _cerceveMetin();
      c.setAlphaF(c.alphaF() * 0.65);
      return QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb));
    });
    metinler->duzen()->addWidget(ek);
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
  // Centred by stretches, not by an alignment: an aligned card would be given the
  // height of its text at the page's whole width and be laid out narrower, its last
  // wrapped lines cut.
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  h->addWidget(kart, 100);
  h->addStretch(1);
  v->addStretch(1);
  v->addLayout(h);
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
  temaliStil(panel, [] {
    return QStringLiteral("QWidget#kurulum_panel { background: %1; border-radius: 20px; }")
        .arg(SakinYuzey::gecerli().renkler.surface.name());
  });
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
  temaliStil(sozlesmeIpucu_, [] {
    return QStringLiteral("font-size: 12px; color: %1;").arg(SakinYuzey::gecerli().renkler.onSurfaceVariant.name());
  });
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

QWidget *KurulumEkrani::kilitSayfa() {
  auto *alan = _kaydirma(nullptr);
  alan->setObjectName(QStringLiteral("kurulum_kilit_alani"));
  QWidget *ic = _icerik();
  auto *v = new QVBoxLayout(ic);
  v->setContentsMargins(4, 4, 4, 4);
  v->setSpacing(12);
  auto *baslik = new QHBoxLayout;
  baslik->setSpacing(10);
  baslik->addWidget(new KilitSimgesi(26, ic));
  baslik->addWidget(_metin(_t("kilit_kurulum_baslik"), 17, ic, 800), 1);
  v->addLayout(baslik);
  v->addWidget(_metin(_t("kilit_kurulum_aciklama"), 13, ic));
  // Changes need no password here: the account's password was just stored.
  auto *panel = new KilitAyarPaneli(true, {}, ic);
  v->addWidget(panel);
  v->addStretch(1);
  alan->setWidget(ic);
  return panelSarici(alan);
}

} // namespace kavilo
