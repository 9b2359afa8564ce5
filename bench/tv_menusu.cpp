// The TV menu's cost against bare Qt doing the same visible work, in the same run:
// 1. the first paint of the TV menu (a TV chosen, a video open, three stream cards with
//    their quality chips) in its sheet, against the same sheet (AltSayfaKabi) carrying a
//    plain column with the same rows (labels, buttons, a slider), both over a 600 × 900
//    window; 15 rounds each, alternating; the time runs from building the content to the
//    end of the sheet panel's first paint (aim: at most 2×);
// 2. one position tick: the controller's `konum` changing while the menu is open, up to
//    the position row's repaint, against a bare QSlider::setValue and QLabel::setText with
//    the same repaint; 2000 ticks each, from when the sheet has slid in (aim: at most 3×).
// Prints the medians (1) and the means per tick (2) and their ratios.

#include "arayuz_ortami.h"
#include "olay_dongusu.h"

#include "ekranlar/yayin/tv_menusu.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/tv_menusu_kaynagi.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"
#include "widgets/yayin/yayin_konum_satiri.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;
using namespace std::chrono_literals;

namespace {

constexpr int kTekrar = 15, kTik = 2000;

struct IlkCizim : QObject {
  QElapsedTimer *saat = nullptr;
  double bitisMs = -1;
  bool goruldu = false;
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint && !goruldu) {
      goruldu = true;
      QTimer::singleShot(0, this, [this] { bitisMs = saat->nsecsElapsed() / 1e6; });
    }
    return false;
  }
};

// The same rows as the menu, without its logic.
QWidget *_duzSutun() {
  auto *w = new QWidget;
  auto *v = new QVBoxLayout(w);
  v->addWidget(new QLabel(QStringLiteral("Salon TV")));
  v->addWidget(new QLabel(QStringLiteral("Tatil.mp4")));
  auto *h = new QHBoxLayout;
  h->addWidget(new QLabel(QStringLiteral("1:05")));
  h->addWidget(new QSlider(Qt::Horizontal), 1);
  h->addWidget(new QLabel(QStringLiteral("1:02:05")));
  v->addLayout(h);
  auto *d = new QHBoxLayout;
  for (int i = 0; i < 5; ++i)
    d->addWidget(new QPushButton(QStringLiteral("·")));
  v->addLayout(d);
  for (int i = 0; i < 3; ++i)
    v->addWidget(new QPushButton(QStringLiteral("Kalite %1\nAçıklama").arg(i)));
  for (int k = 0; k < 3; ++k) {
    v->addWidget(new QLabel(QStringLiteral("Akış %1").arg(k + 1)));
    v->addWidget(new QLabel(QStringLiteral("ornek.com · Video")));
    v->addWidget(new QLabel(QStringLiteral("master.m3u8 · 1920×1080 · 5.2 Mbit/sn")));
    auto *c = new QHBoxLayout;
    for (int i = 0; i < 3; ++i)
      c->addWidget(new QPushButton(QStringLiteral("%1p").arg(1080 - 360 * i)));
    v->addLayout(c);
    auto *b = new QHBoxLayout;
    for (int i = 0; i < 3; ++i)
      b->addWidget(new QPushButton(QStringLiteral("Eylem")));
    v->addLayout(b);
  }
  v->addStretch();
  return w;
}

double _ilkKare(QWidget &pencere, const std::function<QWidget *()> &icerik) {
  QElapsedTimer t;
  t.start();
  auto *sayfa = new AltSayfaKabi(&pencere, icerik(), AltSayfaSecenekleri::kaydirilan(AltSayfaBoyu::uzun));
  IlkCizim c;
  c.saat = &t;
  sayfa->panel()->installEventFilter(&c);
  QElapsedTimer sinir;
  sinir.start();
  while (c.bitisMs < 0 && sinir.elapsed() < bench::kSureSiniriMs)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  const double ms = c.bitisMs;
  sayfa->panel()->removeEventFilter(&c);
  delete sayfa;
  QApplication::processEvents();
  return ms;
}

double _medyan(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Paints of `w` seen.
struct CizimSayaci : QObject {
  int n = 0;
  bool eventFilter(QObject *, QEvent *e) override {
    n += e->type() == QEvent::Paint;
    return false;
  }
};

double _tikOrtalamasi(QWidget *boyanan, const std::function<void(int)> &tik) {
  CizimSayaci s;
  boyanan->installEventFilter(&s);
  QElapsedTimer t;
  t.start();
  for (int i = 1; i <= kTik; ++i) {
    const int once = s.n;
    tik(i);
    while (s.n == once && t.elapsed() < bench::kSureSiniriMs)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  const double ms = t.nsecsElapsed() / 1e6 / kTik;
  boyanan->removeEventFilter(&s);
  return ms;
}

} // namespace

int main(int argc, char **argv) {
  bench::ArayuzOrtami ortam(argc, argv);
  const QTemporaryDir &ev = ortam.ev();
  TercihDeposu depo(ev.path() + QStringLiteral("/tercihler.json"));
  bench::tamamla(AppL10n::baslat(depo));
  YayinServisi::depoAyarla(&depo);
  auto &y = YayinServisi::ornek();
  y.sure.ayarla(3725s);
  y.konum.ayarla(65s);
  y.testIcinDurumAyarla({.cihazAdi = QStringLiteral("Salon TV"),
                         .durum = YayinDurumu::yayinda,
                         .videoAcik = true,
                         .baslik = QStringLiteral("Tatil.mp4")});
  Gozlenebilir<QStringList> akislar({QStringLiteral("https://www.ornek.com/a/master.m3u8"),
                                     QStringLiteral("https://www.ornek.com/b/master.m3u8"),
                                     QStringLiteral("https://www.ornek.com/c/master.m3u8")});
  AkisBilgiHaritasi bilgi;
  for (const QString &a : akislar.deger()) {
    AkisBilgi b;
    b.varyantlar = {{1920, 1080, 5'210'000}, {1280, 720, 2'000'000}, {640, 360, 800'000}};
    bilgi[a] = b;
  }
  TvMenusuKaynagi::bilgi().ayarla(bilgi);
  TvMenusuKaynagi::yuvalariDoldur({&akislar, {}, {}, {}, {}});

  QWidget pencere;
  pencere.resize(600, 900);
  pencere.show();
  std::vector<double> menu, duz;
  for (int i = 0; i < kTekrar; ++i) {
    menu.push_back(_ilkKare(pencere, [] { return new TvMenusu({}); }));
    duz.push_back(_ilkKare(pencere, &_duzSutun));
  }
  const double m = _medyan(menu), d = _medyan(duz);
  std::printf("TV menüsü ilk kare (3 akış kartı): %.2f ms; düz AltSayfaKabi (aynı satırlar): %.2f ms; oran %.2f× "
              "(hedef ≤ 2×)\n",
              m, d, m / d);

  // One position tick with the menu open, against a bare slider and label.
  auto *sayfa = new AltSayfaKabi(&pencere, new TvMenusu({}), AltSayfaSecenekleri::kaydirilan(AltSayfaBoyu::uzun));
  // The sheet's slide in (200 ms, a whole repaint per frame) is over before the ticks.
  QElapsedTimer acilis;
  acilis.start();
  while (sayfa->findChild<QPropertyAnimation *>() && acilis.elapsed() < bench::kSureSiniriMs)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  QApplication::processEvents();
  YayinKonumSatiri *satir = sayfa->findChild<YayinKonumSatiri *>();
  const double tikMenu = _tikOrtalamasi(satir->kaydirici(), [&](int i) { y.konum.ayarla(65s + i * 1s); });
  delete sayfa;
  QWidget yalin;
  auto *h = new QHBoxLayout(&yalin);
  auto *etiket = new QLabel(QStringLiteral("1:05"));
  auto *kaydirici = new QSlider(Qt::Horizontal);
  kaydirici->setRange(0, 3725000);
  h->addWidget(etiket);
  h->addWidget(kaydirici, 1);
  yalin.resize(560, 40);
  yalin.show();
  QApplication::processEvents();
  const double tikDuz = _tikOrtalamasi(kaydirici, [&](int i) {
    kaydirici->setValue(65000 + i * 1000);
    etiket->setText(sureMetni(65s + i * 1s));
  });
  std::printf("konum tıkı (menü açık): %.3f ms; düz QSlider::setValue + etiket: %.3f ms; oran %.2f× (hedef ≤ 3×)\n",
              tikMenu, tikDuz, tikMenu / tikDuz);
  TvMenusuKaynagi::yuvalar() = {};
  y.testIcinSifirla();
  YayinServisi::depoAyarla(nullptr);
  return 0;
}
