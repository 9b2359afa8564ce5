/*
 * Builds the bottom sheet that steers playback on a TV: status header, remote panel, quality
 * cards, two switches and a card per stream. The fixed widgets are made once in kur; afterwards
 * tazele shows, hides and relabels them from the state of YayinServisi. Stream cards are instead
 * torn down and rebuilt by akislariKur, which later changes reach through akislariPlanla, so that
 * several in one turn cost one rebuild. Presses start service tasks in the background, and those
 * that leave the menu close it first through kapatVe. tvMenusuAc opens the sheet and flags it as
 * open meanwhile.
 */
#include "ekranlar/yayin/tv_menusu.h"

#include "cekirdek/gorev.h"
#include "ekranlar/yayin/tv_menusu_kurallari.h"
#include "ekranlar/yayin/yayin_cihaz_secici.h"
#include "l10n/app_l10n.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/medya/sayfa_yayin_servisi.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/tv_menusu_kaynagi.h"
#include "widgets/cihazlar/sigdirilan_etiket.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"
#include "widgets/tema_renkleri.h"
#include "widgets/yayin/yayin_dugmeleri.h"
#include "widgets/yayin/yayin_konum_satiri.h"
#include "widgets/yayin/yayin_kumandasi.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavilo {

using namespace std::chrono_literals;

namespace {

const QString kMenuBileseni = QStringLiteral("TvMenusu");

QString _mt(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

// A button's slot cannot wait for a coroutine, so the task is started in the background under this
// component's name.
void _menuCalistir(QCoro::Task<void> gorev) { arkaPlandaBaslat(std::move(gorev), kMenuBileseni); }

// The Ignored width policy keeps a long text from widening the sheet, and PlainText shows titles
// and addresses literally even when they look like markup. Callers that need several lines or a
// natural width set that afterwards. A `boyut` of 0 keeps the default font size.
QLabel *_tekSatir(QWidget *ust, const QString &ad, bool kalin = false, qreal boyut = 0) {
  auto *l = new QLabel(ust);
  l->setObjectName(ad);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(false);
  l->setMinimumWidth(0);
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QFont f = l->font();
  f.setBold(kalin);
  if (boyut > 0)
    f.setPointSizeF(boyut);
  l->setFont(f);
  return l;
}

// `anahtar` is both the text key and the checkbox's object name, by which tazele finds the box
// again. The initial state is set before toggled is connected, so building the row does not call
// `degisti`.
QWidget *_anahtarSatiri(QWidget *ust, const QString &anahtar, const QString &altAnahtar, bool acik,
                        std::function<void(bool)> degisti) {
  auto *w = new QWidget(ust);
  w->setObjectName(anahtar + QStringLiteral("_satiri"));
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(4, 4, 4, 4);
  auto *v = new QVBoxLayout;
  auto *b = _tekSatir(w, QStringLiteral("baslik"), true);
  b->setText(AppL10n::t(anahtar));
  b->setWordWrap(true);
  auto *a = _tekSatir(w, QStringLiteral("alt"), false, 9);
  a->setText(AppL10n::t(altAnahtar));
  a->setWordWrap(true);
  v->addWidget(b);
  v->addWidget(a);
  h->addLayout(v, 1);
  auto *k = new QCheckBox(w);
  k->setObjectName(anahtar);
  k->setAccessibleName(b->text());
  k->setChecked(acik);
  QObject::connect(k, &QCheckBox::toggled, w, std::move(degisti));
  h->addWidget(k);
  return w;
}

} // namespace

// The first match wins: no TV gives an empty text, which makes tazele hide the line; then come the
// hold state, loading, the title of an open video and last the TV's name. A video with an empty
// title falls through to the name.
QString tvMenusuDurumSatiri() {
  const auto &s = YayinServisi::ornek();
  if (!s.cihaz())
    return {};
  const QString ad = s.cihazAdi();
  if (s.beklemede())
    return _mt("yayin_beklemede");
  if (s.durum() == YayinDurumu::yukleniyor)
    return _mt("yayin_gonderiliyor");
  if (s.videoAcik() && !s.baslik().isEmpty())
    return s.baslik();
  return AppL10n::t(QStringLiteral("yayin_tvde"), {{QStringLiteral("ad"), ad}});
}

// Whether there is a stream section is decided once, from the slot registered at this moment, and
// holds for the menu's life. kur has to run before the subscriptions and tazele, which use its
// widgets. The first akislariKur is called directly, so the cards exist when the sheet appears and
// not a turn later.
TvMenusu::TvMenusu(std::function<void()> kapat, QWidget *ust) : QWidget(ust), kapat_(std::move(kapat)) {
  setObjectName(QStringLiteral("tv_menusu"));
  akisKayitli_ = TvMenusuKaynagi::yuvalar().akislar != nullptr;
  kur();
  auto &s = YayinServisi::ornek();
  connect(&s, &YayinServisi::degisti, this, &TvMenusu::tazele);
  abonelikler_.push_back(s.ilerleme.dinle(this, [this](const std::optional<int> &) { tazele(); }));
  abonelikler_.push_back(
      s.devamKonumu.dinle(this, [this](const std::optional<std::chrono::milliseconds> &) { tazele(); }));
  abonelikler_.push_back(SayfaYayinServisi::aktif.dinle(this, [this](const bool &) { tazele(); }));
  abonelikler_.push_back(TvMenusuKaynagi::bilgi().dinle(this, [this](const AkisBilgiHaritasi &) { akislariPlanla(); }));
  if (akisKayitli_)
    abonelikler_.push_back(
        TvMenusuKaynagi::yuvalar().akislar->dinle(this, [this](const QStringList &) { akislariPlanla(); }));
  tazele();
  akislariKur();
}

TvMenusu::~TvMenusu() = default;

// Closes through the given callback, or else through the sheet that carries the menu, and runs
// `sonra` after that. The menu may be on its way out by then: past the closing, this function
// touches only its own parameter, and what callers pass in must not capture `this`.
void TvMenusu::kapatVe(std::function<void()> sonra) {
  if (kapat_)
    kapat_();
  else if (AltSayfaKabi *a = AltSayfaKabi::tasiyan(this))
    a->kapat(true);
  if (sonra)
    sonra();
}

// The order of the addWidget calls is the order on the sheet. Parts that depend on a connected TV
// are built regardless and hidden by tazele; the stream section and the appended one are made only
// when their slots are set.
void TvMenusu::kur() {
  yerlesim_ = new QVBoxLayout(this);
  yerlesim_->setContentsMargins(16, 4, 16, 16);
  yerlesim_->setSpacing(10);

  // Header.
  auto *bas = new QHBoxLayout;
  daire_ = new QLabel(this);
  daire_->setObjectName(QStringLiteral("yayin_daire"));
  daire_->setFixedSize(48, 48);
  daire_->setAlignment(Qt::AlignCenter);
  temaliSimge(daire_, Simge::yayin, 24, temaRengi(&RenkSemasi::primary));
  temaliStil(daire_, [] {
    return QStringLiteral("background:%1;border-radius:24px;").arg(widgets::yuksekYuzey(widgets::tema()).name());
  });
  // Takes the place of the circle once a TV is connected: both are 48 wide and tazele shows
  // exactly one of them.
  guc_ = yayinDugmesi(this, QStringLiteral("yayin_baglantiyi_kes"), YayinIkonu::guc, Qt::white, 48);
  guc_->setStyleSheet(QStringLiteral("QToolButton{border-radius:24px;border:none;background:#D32F2F;}"));
  connect(guc_, &QToolButton::clicked, this,
          [this] { kapatVe([] { _menuCalistir(YayinServisi::ornek().durdur()); }); });
  bas->addWidget(daire_);
  bas->addWidget(guc_);
  auto *metinler = new QVBoxLayout;
  baslik_ = new SigdirilanEtiket(this);
  baslik_->setObjectName(QStringLiteral("tv_menusu_baslik"));
  QFont f = baslik_->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  baslik_->setFont(f);
  durum_ = new SigdirilanEtiket(this);
  durum_->setObjectName(QStringLiteral("tv_menusu_durum"));
  metinler->addWidget(baslik_);
  metinler->addWidget(durum_);
  bas->addLayout(metinler, 1);
  yerlesim_->addLayout(bas);

  // No TV: choose one.
  tvSec_ = new QPushButton(_mt("yayin_tv"), this);
  temaliSimge(tvSec_, Simge::yayin, 22, temaRengi(&RenkSemasi::onPrimary));
  tvSec_->setObjectName(QStringLiteral("yayin_tv"));
  tvSec_->setMinimumHeight(52);
  temaliStil(tvSec_, [] {
    const auto &r = widgets::tema().renkler;
    return QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:14px;font-weight:bold;}")
        .arg(r.primary.name(), r.onPrimary.name());
  });
  connect(tvSec_, &QPushButton::clicked, this, [this] {
    // Taken before the menu closes, because the chooser opens afterwards and needs a widget to
    // open over. If that window goes away in the meantime the QPointer turns null and no chooser
    // opens. Without a parent, window() would be the menu itself, so nothing is kept.
    QPointer<QWidget> baglam = parentWidget() ? window() : nullptr;
    kapatVe([baglam] {
      if (baglam)
        _menuCalistir(yayinCihaziSec(baglam));
    });
  });
  yerlesim_->addWidget(tvSec_);

  kumanda_ = kumandaKur(this);
  yerlesim_->addWidget(kumanda_);
  kalite_ = kaliteKur(this);
  yerlesim_->addWidget(kalite_);
  auto &s = YayinServisi::ornek();
  // Both switches are built here, but tazele shows one at a time: this one when akis() holds, the
  // next one otherwise, and neither without a TV.
  sarmaAnahtari_ = _anahtarSatiri(this, QStringLiteral("yayin_tv_sarma"), QStringLiteral("yayin_tv_sarma_alt"),
                                  s.tvSarma(), [](bool a) { _menuCalistir(YayinServisi::ornek().tvSarmaAyarla(a)); });
  otomatikAnahtari_ = _anahtarSatiri(this, QStringLiteral("yayin_otomatik_sonraki"),
                                     QStringLiteral("yayin_otomatik_sonraki_alt"), s.otomatikSonraki(),
                                     [](bool a) { _menuCalistir(YayinServisi::ornek().otomatikSonrakiAyarla(a)); });
  yerlesim_->addWidget(sarmaAnahtari_);
  yerlesim_->addWidget(otomatikAnahtari_);

  if (akisKayitli_) {
    akisBolumu_ = new QWidget(this);
    akisBolumu_->setObjectName(QStringLiteral("akis_bolumu"));
    akisYerlesim_ = new QVBoxLayout(akisBolumu_);
    akisYerlesim_->setContentsMargins(0, 0, 0, 0);
    yerlesim_->addWidget(akisBolumu_);
  }
  // Lets whoever registered the slot append a section of its own under a hint text. The factory
  // may return null, and then only the hint stays. A section that brings an object name keeps it.
  if (const auto &kurucu = TvMenusuKaynagi::yuvalar().bolum) {
    auto *ipucu = _tekSatir(this, QStringLiteral("akis_sayfa_aciklama"), false, 12.5 * 0.75);
    ipucu->setText(_mt("akis_sayfa_aciklama"));
    ipucu->setWordWrap(true);
    yerlesim_->addWidget(ipucu);
    if (QWidget *ek = kurucu(this)) {
      ek->setObjectName(ek->objectName().isEmpty() ? QStringLiteral("ek_bolum") : ek->objectName());
      yerlesim_->addWidget(ek);
    }
  }
  yerlesim_->addStretch(1);
}

// Builds the remote panel; what is visible in it is settled by tazele. With a video open these are
// the position row, the seek and play buttons and the written hold button, without one the round
// `dur_` in their place. The two volume buttons and the volume text stay in both cases.
QWidget *TvMenusu::kumandaKur(QWidget *ust) {
  auto &s = YayinServisi::ornek();
  auto *p = new QWidget(ust);
  p->setObjectName(QStringLiteral("tv_menusu_kumanda"));
  p->setAttribute(Qt::WA_StyledBackground);
  temaliStil(p, [] {
    return QStringLiteral("#tv_menusu_kumanda{background:%1;border-radius:18px;}")
        .arg(widgets::yuksekYuzey(widgets::tema()).name());
  });
  auto *v = new QVBoxLayout(p);
  v->setContentsMargins(12, 12, 12, 12);
  konum_ = new YayinKonumSatiri(false, p);
  // Opaque in the panel's colour: a position tick repaints the row alone, not the sheet.
  QPalette pr = konum_->palette();
  pr.setColor(QPalette::Window, widgets::yuksekYuzey(widgets::tema()));
  konum_->setPalette(pr);
  konum_->setAutoFillBackground(true);
  v->addWidget(konum_);
  devam_ = new QPushButton(p);
  temaliIkon(
      devam_, [](const QColor &c) { return yayinIkonu(YayinIkonu::gecmis, c, 20); }, temaRengi(&RenkSemasi::onSurface));
  devam_->setObjectName(QStringLiteral("yayin_devam_et"));
  // The position is read at the press and not when the button was made. It may have gone by then,
  // in which case nothing happens.
  connect(devam_, &QPushButton::clicked, this, [] {
    auto &y = YayinServisi::ornek();
    if (const auto d = y.devamKonumu.deger())
      _menuCalistir(y.konumaGit(*d));
  });
  v->addWidget(devam_, 0, Qt::AlignHCenter);
  auto *satir = new QHBoxLayout;
  auto *azalt =
      yayinDugmesi(p, QStringLiteral("yayin_ses_azalt"), YayinIkonu::sesAzalt, temaRengi(&RenkSemasi::onSurface), 54);
  geri_ = yayinDugmesi(p, QStringLiteral("yayin_geri_sar"), YayinIkonu::geri, temaRengi(&RenkSemasi::onSurface), 54);
  oynat_ =
      yayinDugmesi(p, QStringLiteral("yayin_duraklat"), YayinIkonu::duraklat, temaRengi(&RenkSemasi::onPrimary), 70);
  // The radius is half the 70 this button is made with, which gives a circle; the loop below gives
  // the buttons of 54 a radius of 27 for the same reason and skips this one to keep its primary
  // colour.
  temaliStil(oynat_, [] {
    const auto &r = widgets::tema().renkler;
    return QStringLiteral("QToolButton{border-radius:35px;border:none;background:%1;}").arg(r.primary.name());
  });
  ileri_ = yayinDugmesi(p, QStringLiteral("yayin_ileri_sar"), YayinIkonu::ileri, temaRengi(&RenkSemasi::onSurface), 54);
  dur_ = yayinDugmesi(p, QStringLiteral("yayin_beklet"), YayinIkonu::durdur, temaRengi(&RenkSemasi::onSurface), 54);
  auto *artir =
      yayinDugmesi(p, QStringLiteral("yayin_ses_artir"), YayinIkonu::sesArtir, temaRengi(&RenkSemasi::onSurface), 54);
  for (QToolButton *d : {azalt, geri_, oynat_, ileri_, dur_, artir}) {
    if (d != oynat_)
      temaliStil(d, [] {
        return QStringLiteral("QToolButton{border-radius:27px;border:none;background:%1;}")
            .arg(widgets::enYuksekYuzey(widgets::tema()).name());
      });
    satir->addStretch();
    satir->addWidget(d);
  }
  satir->addStretch();
  v->addLayout(satir);
  // `s` is itself a reference, so capturing it by reference binds to the service and not to a
  // local that ends with this function. A press asks for a step of 0.05 in volume or 10 seconds in
  // position.
  connect(azalt, &QToolButton::clicked, this, [&s] { _menuCalistir(s.sesDegistir(-0.05)); });
  connect(artir, &QToolButton::clicked, this, [&s] { _menuCalistir(s.sesDegistir(0.05)); });
  connect(geri_, &QToolButton::clicked, this, [&s] { _menuCalistir(s.sar(-10s)); });
  connect(ileri_, &QToolButton::clicked, this, [&s] { _menuCalistir(s.sar(10s)); });
  connect(oynat_, &QToolButton::clicked, this, [&s] { _menuCalistir(s.oynatDuraklat()); });
  connect(dur_, &QToolButton::clicked, this, [&s] { _menuCalistir(s.beklet()); });
  auto *alt = new QHBoxLayout;
  ses_ = _tekSatir(p, QStringLiteral("yayin_ses"));
  ses_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  bekletYazili_ = new QPushButton(_mt("yayin_beklet"), p);
  temaliIkon(
      bekletYazili_, [](const QColor &c) { return yayinIkonu(YayinIkonu::durdur, c, 18); },
      temaRengi(&RenkSemasi::primary));
  bekletYazili_->setObjectName(QStringLiteral("yayin_beklet_yazili"));
  bekletYazili_->setFlat(true);
  temaliStil(bekletYazili_, [] {
    const auto &r = widgets::tema().renkler;
    return QStringLiteral("QPushButton{background:transparent;border:none;color:%1;padding:4px 8px;}"
                          "QPushButton:disabled{color:palette(mid);}")
        .arg(r.primary.name());
  });
  connect(bekletYazili_, &QPushButton::clicked, this, [&s] { _menuCalistir(s.beklet()); });
  alt->addWidget(ses_);
  alt->addStretch();
  alt->addWidget(bekletYazili_);
  v->addLayout(alt);
  return p;
}

QWidget *TvMenusu::kaliteKur(QWidget *ust) {
  auto *p = new QWidget(ust);
  p->setObjectName(QStringLiteral("tv_menusu_kalite"));
  auto *v = new QVBoxLayout(p);
  v->setContentsMargins(0, 0, 0, 0);
  auto *etiket = _tekSatir(p, QStringLiteral("yayin_kalite"), true);
  etiket->setText(_mt("yayin_kalite"));
  v->addWidget(etiket);
  // Each entry pairs the value handed to akisKalitesiAyarla with its two text keys. tazele
  // compares the same value with akisKalite() to find the chosen card, so both sides must use the
  // same numbers.
  const struct {
    int deger;
    const char *baslik;
    const char *aciklama;
  } kartlar[] = {{480, "yayin_kalite_480", "yayin_kalite_480_ac"},
                 {720, "yayin_kalite_720", "yayin_kalite_720_ac"},
                 {0, "yayin_kalite_yuk", "yayin_kalite_yuk_ac"}};
  for (const auto &k : kartlar) {
    auto *d = new QPushButton(p);
    d->setObjectName(QString::fromLatin1(k.baslik));
    d->setCheckable(true);
    d->setMinimumHeight(56);
    // The two texts are kept as properties because tazele composes the label anew each time: a
    // tick if chosen, the title, and the description on a second line.
    d->setProperty("baslik", _mt(k.baslik));
    d->setProperty("aciklama", _mt(k.aciklama));
    temaliStil(d, [] {
      const auto &rk = widgets::tema().renkler;
      return QStringLiteral("QPushButton{text-align:left;padding:6px 12px;border-radius:14px;"
                            "border:1px solid palette(mid);background:transparent;color:%2;}"
                            "QPushButton:checked{border:2px solid %1;background:%3;color:%4;}")
          .arg(rk.primary.name(), rk.onSurface.name(),
               rk.primaryContainer.isValid() ? rk.primaryContainer.name() : rk.surface.name(),
               rk.onPrimaryContainer.isValid() ? rk.onPrimaryContainer.name() : rk.onSurface.name());
    });
    const int deger = k.deger;
    // A press flips the checkable card by itself, so pressing the chosen one would leave it
    // unmarked; tazele sets the marks from the service again.
    connect(d, &QPushButton::clicked, this, [this, deger] {
      _menuCalistir(YayinServisi::ornek().akisKalitesiAyarla(deger));
      tazele();
    });
    kaliteKartlari_.emplace_back(deger, d);
    v->addWidget(d);
  }
  return p;
}

// Reads the state from the service on each call and keeps none of it, so the order in which the
// subscriptions fire does not matter. It must not change the service itself, since its changes
// lead back here.
void TvMenusu::tazele() {
  const auto &s = YayinServisi::ornek();
  const bool tv = s.cihaz() != nullptr;
  const bool video = s.videoAcik();
  daire_->setVisible(!tv);
  guc_->setVisible(tv);
  // The cast holds because kur makes both labels as SigdirilanEtiket; another label type there
  // would break it.
  static_cast<SigdirilanEtiket *>(baslik_)->metinAyarla(tv ? s.cihazAdi() : _mt("yayin_tv"));
  const QString d = tvMenusuDurumSatiri();
  static_cast<SigdirilanEtiket *>(durum_)->metinAyarla(d);
  durum_->setVisible(!d.isEmpty());
  tvSec_->setVisible(!tv);
  kumanda_->setVisible(tv);
  kalite_->setVisible(tv);
  sarmaAnahtari_->setVisible(tv && s.akis());
  otomatikAnahtari_->setVisible(tv && !s.akis());
  if (auto *k = sarmaAnahtari_->findChild<QCheckBox *>(QStringLiteral("yayin_tv_sarma"))) {
    // toggled is wired to the service, so without the blocker the value just read from it would be
    // sent straight back as if the user had chosen it.
    const QSignalBlocker b(k);
    k->setChecked(s.tvSarma());
  }
  if (auto *k = otomatikAnahtari_->findChild<QCheckBox *>(QStringLiteral("yayin_otomatik_sonraki"))) {
    const QSignalBlocker b(k);
    k->setChecked(s.otomatikSonraki());
  }
  // What follows sits in the remote panel and the quality section, both hidden without a TV, so it
  // can stay as it is until one is connected.
  if (!tv)
    return;
  konum_->setVisible(video);
  const auto devam = s.devamKonumu.deger();
  devam_->setVisible(video && devam.has_value());
  if (devam)
    devam_->setText(AppL10n::t(QStringLiteral("yayin_devam_et"), {{QStringLiteral("t"), sureMetni(*devam)}}));
  geri_->setVisible(video);
  oynat_->setVisible(video);
  ileri_->setVisible(video);
  oynatDuraklatAyarla(oynat_, s.duraklatildi(), temaRengi(&RenkSemasi::onPrimary));
  // One of the two hold buttons is visible at a time: the round one without a video, the written
  // one with it. Both are disabled while already on hold.
  dur_->setVisible(!video);
  dur_->setEnabled(!s.beklemede());
  ses_->setText(sesMetni(s.ses()));
  bekletYazili_->setVisible(video);
  bekletYazili_->setEnabled(!s.beklemede());
  // The three values differ, so at most one card is marked: 720 ticks the second card, and a value
  // outside the table leaves all of them plain.
  for (auto &[deger, kart] : kaliteKartlari_) {
    const bool secili = deger == s.akisKalite();
    kart->setChecked(secili);
    kart->setText((secili ? QStringLiteral("✓  ") : QString()) + kart->property("baslik").toString() +
                  QStringLiteral("\n") + kart->property("aciklama").toString());
  }
}

// Gathers a burst of changes into one rebuild: if three arrive in the same turn, the first sets
// the flag and starts the timer, the other two find it set and return. The menu is the timer's
// context, so destroying it cancels the pending rebuild.
void TvMenusu::akislariPlanla() {
  if (std::exchange(akisPlanli_, true))
    return;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the rebuild, so a change that arrives during it plans another one and is not
    // lost.
    akisPlanli_ = false;
    akislariKur();
  });
}

// Makes the cards anew instead of comparing the old and new addresses. Without the section that
// kur creates for a registered slot there is nothing to fill.
void TvMenusu::akislariKur() {
  if (!akisBolumu_)
    return;
  // Read again at each rebuild, because the slot may have been emptied since the menu was built;
  // the section then shows a count of 0 and the text for no streams.
  const auto *kaynak = TvMenusuKaynagi::yuvalar().akislar;
  const QStringList akislar = kaynak ? kaynak->deger() : QStringList();
  // The old cards go on the loop's next turn: a tap may be running in one of them.
  while (QLayoutItem *o = akisYerlesim_->takeAt(0)) {
    // takeAt hands over the layout item but not its widget, so the two are released separately.
    // The widget is hidden at once and loses its name, so that a lookup of a card by name finds
    // the new one while the old one waits for deletion.
    if (QWidget *w = o->widget()) {
      w->hide();
      w->setObjectName(QString());
      w->deleteLater();
    }
    delete o;
  }
  const auto &r = widgets::tema().renkler;
  auto *bas = _tekSatir(akisBolumu_, QStringLiteral("akis_basligi"), true);
  bas->setText(_mt("baglanti_akislar") + QStringLiteral(" (") + QString::number(akislar.size()) + QStringLiteral(")"));
  akisYerlesim_->addWidget(bas);
  if (akislar.isEmpty()) {
    auto *yok = _tekSatir(akisBolumu_, QStringLiteral("baglanti_akis_yok"));
    yok->setText(_mt("baglanti_akis_yok"));
    yok->setAlignment(Qt::AlignCenter);
    akisYerlesim_->addWidget(yok);
  }
  const AkisBilgiHaritasi &bilgi = TvMenusuKaynagi::bilgi().deger();
  const bool tv = YayinServisi::ornek().cihaz() != nullptr;
  int n = 0;
  for (const QString &url : akislar) {
    ++n;
    auto *kart = new QWidget(akisBolumu_);
    kart->setObjectName(QStringLiteral("akis_karti_%1").arg(n));
    kart->setProperty("adres", url);
    kart->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card, so the background does not spread to its labels and buttons;
    // for the second card it starts with #akis_karti_2. `n` is captured by value because the loop
    // goes on counting.
    temaliStil(kart, [n] {
      return QStringLiteral("#akis_karti_%1{background:%2;border-radius:16px;}")
          .arg(n)
          .arg(widgets::yuksekYuzey(widgets::tema()).name());
    });
    auto *v = new QVBoxLayout(kart);
    v->setContentsMargins(12, 10, 12, 10);
    const QString tur = BaglantiServisi::turBul(url);
    auto *ust = new QHBoxLayout;
    auto *simge = new QLabel(kart);
    simge->setObjectName(QStringLiteral("akis_simgesi"));
    // Only audio and live streams have an icon of their own; whatever else turSimgesi returns gets
    // the gallery one.
    const tv_menusu::AkisSimgesi ts = tv_menusu::turSimgesi(tur);
    simge->setProperty("tur", int(ts));
    temaliSimge(simge,
                ts == tv_menusu::AkisSimgesi::ses     ? Simge::muzik
                : ts == tv_menusu::AkisSimgesi::canli ? Simge::wifi
                                                      : Simge::galeri,
                22, temaRengi(&RenkSemasi::primary));
    ust->addWidget(simge, 0, Qt::AlignTop);
    auto *metinler = new QVBoxLayout;
    auto *no = _tekSatir(kart, QStringLiteral("akis_numarali"), true);
    no->setText(AppL10n::t(QStringLiteral("akis_numarali"), {{QStringLiteral("n"), QString::number(n)}}));
    auto *host = new SigdirilanEtiket(kart);
    host->setObjectName(QStringLiteral("akis_hostu"));
    host->metinAyarla(tv_menusu::akisHostu(url) + QStringLiteral(" · ") +
                      AppL10n::t(tv_menusu::turYazisiAnahtari(tur)));
    const auto it = bilgi.find(url);
    // Null while nothing is known about this address: the chooser is then left out, and
    // akisAyrintisi gets the null. It points into the source's map, so it is used only while the
    // card is built; the click handlers keep copies of address and height instead.
    const AkisBilgi *b = it == bilgi.end() ? nullptr : &it->second;
    auto *ayrinti = new QLabel(kart);
    ayrinti->setObjectName(QStringLiteral("akis_ayrintisi"));
    ayrinti->setTextFormat(Qt::PlainText);
    ayrinti->setWordWrap(true);
    ayrinti->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QString ayr = tv_menusu::akisAyrintisi(url, b);
    // Keeps the whole text, since the label itself gets a version elided at 2 * 420 = 840 pixels.
    ayrinti->setProperty("tam", ayr);
    // At most two lines.
    ayrinti->setText(ayrinti->fontMetrics().elidedText(ayr, Qt::ElideRight, 2 * 420));
    ayrinti->setVisible(!ayr.isEmpty());
    metinler->addWidget(no);
    metinler->addWidget(host);
    metinler->addWidget(ayrinti);
    ust->addLayout(metinler, 1);
    v->addLayout(ust);
    if (b && tv_menusu::kaliteSeciciVar(*b)) {
      auto *secici = new QWidget(kart);
      secici->setObjectName(QStringLiteral("akis_kalite_secici"));
      auto *sh = new QHBoxLayout(secici);
      sh->setContentsMargins(0, 0, 0, 0);
      auto *e = _tekSatir(secici, QStringLiteral("akis_kalite_etiket"));
      e->setText(_mt("akis_kalite_etiket") + QStringLiteral(":"));
      e->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
      sh->addWidget(e);
      // A chip carries the height it selects and is checked when that equals seciliYukseklik. The
      // first chip carries 0; for a height of 720 the chip is named akis_kalite_720 and reads
      // 720p.
      auto cip = [&](const QString &ad, const QString &metin, int h) {
        auto *c = new QPushButton(metin, secici);
        c->setObjectName(ad);
        c->setCheckable(true);
        c->setChecked(b->seciliYukseklik == h);
        temaliStil(c, [] {
          const auto &r = widgets::tema().renkler;
          return QStringLiteral("QPushButton{border-radius:12px;padding:2px 10px;border:1px solid palette(mid);"
                                "background:transparent;color:%3;}"
                                "QPushButton:checked{background:%1;color:%2;border:1px solid %1;}")
              .arg(r.primary.name(), r.onPrimary.name(), r.onSurface.name());
        });
        // The chips form no exclusive group, so a press leaves the former choice checked as well;
        // the rebuild makes them anew from the stream's information. Planning it lets this click
        // finish before its own card is dismissed.
        connect(c, &QPushButton::clicked, this, [this, url, h] {
          TvMenusuKaynagi::kaliteSec(url, h);
          akislariPlanla();
        });
        sh->addWidget(c);
      };
      cip(QStringLiteral("akis_kalite_oto"), _mt("akis_kalite_oto"), 0);
      for (int h : tv_menusu::kaliteYukseklikleri(*b))
        cip(QStringLiteral("akis_kalite_%1").arg(h), QStringLiteral("%1p").arg(h), h);
      sh->addStretch();
      v->addWidget(secici);
    }
    auto *dugmeler = new QHBoxLayout;
    // The callbacks are named by pointers to members of the slots and not copied as values, so one
    // loop can wire all three buttons and the current callback is looked up at the press.
    const struct {
      const char *anahtar;
      QIcon ikon;
      TvMenusuKaynagi::AkisEylemi TvMenusuKaynagi::Yuvalar::*yuva;
    } eylemler[] = {
        {"baglanti_tvde_yayinla", simgeIkonu(tv ? Simge::yayinBagli : Simge::yayin, 22, r.primary),
         &TvMenusuKaynagi::Yuvalar::tvdeYayinla},
        {"baglanti_cihazda_oynat", yayinIkonu(YayinIkonu::oynat, r.primary, 22), &TvMenusuKaynagi::Yuvalar::oynat},
        {"ekle", simgeIkonu(Simge::arti, 22, r.primary), &TvMenusuKaynagi::Yuvalar::ekle},
    };
    for (const auto &e : eylemler) {
      auto *d = new QToolButton(kart);
      d->setObjectName(QString::fromLatin1(e.anahtar));
      d->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
      d->setIcon(e.ikon);
      d->setIconSize(QSize(22, 22));
      d->setText(_mt(e.anahtar));
      d->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      // Copied out of `e`, which refers into a local array that is gone when the press comes.
      const auto yuva = e.yuva;
      connect(d, &QToolButton::clicked, this, [this, url, yuva] {
        // The callback is read after the menu closed: the registering screen owns it.
        kapatVe([url, yuva] {
          // A local copy, so the call goes through even if the callback changes the slots. With an
          // empty slot the press just closes the menu.
          const TvMenusuKaynagi::AkisEylemi f = TvMenusuKaynagi::yuvalar().*yuva;
          if (f)
            f(url);
        });
      });
      dugmeler->addWidget(d);
    }
    v->addLayout(dugmeler);
    akisYerlesim_->addWidget(kart);
  }
}

QCoro::Task<void> tvMenusuAc(QWidget *baglam) {
  // Holds `acik` at true for as long as the coroutine's frame exists. Being a destructor, the
  // reset also happens on the early return and when the coroutine is destroyed while it waits.
  struct AcikBekcisi {
    AcikBekcisi() { TvMenusuKaynagi::acik().ayarla(true); }
    ~AcikBekcisi() { TvMenusuKaynagi::acik().ayarla(false); }
  } bekci;
  if (!baglam) {
    qDebug().noquote() << kMenuBileseni + QStringLiteral(": bağlam yok → menü açılmadı.");
    co_return;
  }
  // The menu gets an empty callback, so kapatVe closes it through the sheet that carries it.
  // Whatever the sheet returns is dropped, because the menu's presses have already started their
  // own tasks.
  QCoro::Task<bool> acilis =
      altSayfadaGoster(baglam, new TvMenusu({}), AltSayfaSecenekleri::kaydirilan(AltSayfaBoyu::uzun));
  co_await std::move(acilis);
}

} // namespace kavilo
