// The collage paper while a photo is dragged or only the selection or a text layer
// changes, and the emoji sheet's first paint.
//
// 1. The 3 × 3 template with nine 1400 px previews on a 900 × 1273 paper: each drag step
//    moves the selected cell's photo (the gesture update) and repaints the paper widget
//    (the collage through its layers and masks, from its screen-sized copies of the
//    previews, and the selection marks), p99 of 300 steps, against the 16.7 ms of a
//    60 Hz frame (aim ≤ 1×) and against the same photos drawn side by side by a plain
//    `drawImage` into their cells without layers or masks (aim ≤ 2×).
//    Then repaints in which only the selection or a text layer's place changes (the
//    cells' layers and the text's composed from the paper's cache), against drawing the
//    same collage without the cache from copies of the same size.
// 2. The emoji sheet's first paint (84 emoji at 28 px in the colour emoji font) against
//    the frame (aim ≤ 2×): with its emoji drawn ahead on a worker, as the editor does when
//    it opens, and, side by side, cold in a fresh process of this program (what the first
//    paint cost before), each after the process has drawn ordinary text once.

#include "ekranlar/kolaj/kolaj_kagidi.h"
#include "kolaj_ortak.h"
#include "turev/kolaj/kolaj_belgesi.h"
#include "turev/kolaj/kolaj_jestleri.h"
#include "widgets/kolaj/kolaj_emoji_sayfasi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kAdim = 300;
const QSize kKagit(900, 1273);

QImage onizleme(quint32 tohum) {
  QImage r(1400, 1050, QImage::Format_RGB32);
  QRandomGenerator g(tohum);
  for (int y = 0; y < r.height(); ++y) {
    auto *s = reinterpret_cast<QRgb *>(r.scanLine(y));
    for (int x = 0; x < r.width(); ++x) {
      const int n = int(g.generate() & 15);
      s[x] = qRgb((x * 255 / r.width() + n) & 255, (y * 255 / r.height() + n) & 255, int(tohum * 40 + n) & 255);
    }
  }
  return r;
}

// What the program has done before the editor opens: ordinary text drawn once.
void siradanYaziCiz() {
  QLabel l(QStringLiteral("Kolaj düzenle"));
  l.resize(200, 40);
  QImage g(l.size(), QImage::Format_ARGB32_Premultiplied);
  l.render(&g);
}

// The sheet's first paint into an image, in ms.
double sayfaIlkBoyama() {
  KolajEmojiSayfasi sayfa(800);
  sayfa.resize(sayfa.sizeHint());
  QImage g(sayfa.size(), QImage::Format_ARGB32_Premultiplied);
  g.fill(Qt::transparent);
  QElapsedTimer t;
  t.start();
  sayfa.render(&g);
  return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  siradanYaziCiz();
  if (app.arguments().contains(QStringLiteral("--soguk-emoji"))) {
    std::printf("%.3f\n", sayfaIlkBoyama());
    return 0;
  }

  {
    // The cold reference first, in a process of its own.
    QProcess soguk;
    soguk.start(app.applicationFilePath(), {QStringLiteral("--soguk-emoji")});
    soguk.waitForFinished(60000);
    const double sogukMs = QString::fromUtf8(soguk.readAllStandardOutput()).trimmed().toDouble();
    QElapsedTimer t;
    t.start();
    const QColor kalem = QApplication::palette().color(QPalette::WindowText);
    KolajEmojiSayfasi::onceHazirla(1.0, kalem);
    while (!KolajEmojiSayfasi::hazir(1.0, kalem))
      QThread::msleep(1);
    const double hazirlik = t.nsecsElapsed() / 1e6;
    const double ms = sayfaIlkBoyama();
    std::printf("kolaj_kagidi: emoji sayfası ilk boyama, 84 glif 28 px, önceden çizilmiş: %.2f ms, kare 16.7 ms, oran "
                "%.2f× (hedef ≤ 2×); soğuk (ayrı süreç) %.2f ms, oran %.2f×; işçide önceden çizme %.2f ms\n",
                ms, ms / 16.7, sogukMs, sogukMs / 16.7, hazirlik);
  }

  QStringList yollar;
  QHash<int, QImage> gorseller;
  for (int i = 0; i < 9; ++i) {
    yollar << QStringLiteral("/bench/%1.jpg").arg(i);
    gorseller.insert(i, onizleme(quint32(i)));
  }
  KolajBelgesi belge(KolajAyar{9, false, false, bench::kolajIzgara3x3()}, yollar);
  for (int i = 0; i < 9; ++i)
    belge.oranlar[i] = 1400.0 / 1050.0;
  KolajDuzenDurumu durum(belge);
  KolajKagidi kagit(durum, gorseller);
  kagit.resize(kKagit.width() + 2 * KolajKagidi::kKagitPayi, kKagit.height() + 2 * KolajKagidi::kKagitPayi);
  durum.kagit = kagit.kagitAlani().size();
  QImage ekran(kagit.size(), QImage::Format_ARGB32_Premultiplied);
  kagit.render(&ekran); // the first paint makes the screen-sized copies
  QImage tuval(kKagit, QImage::Format_ARGB32_Premultiplied);
  const QPointF bas = durum.hucreResimAlani(4).center();
  durum.olcekBasla(bas, 1);

  std::vector<double> biz, duz;
  for (int i = 0; i < kAdim; ++i) {
    const QPointF nokta = bas + QPointF(std::sin(i * 0.05) * 120, std::cos(i * 0.07) * 90);
    QElapsedTimer t;
    t.start();
    durum.olcekGuncelle(nokta, 1, 0);
    kagit.render(&ekran);
    biz.push_back(t.nsecsElapsed() / 1e6);

    t.restart();
    {
      QPainter p(&tuval);
      p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
      p.fillRect(tuval.rect(), Qt::white);
      for (qsizetype h = 0; h < belge.ayar().sema.hucreler.size(); ++h)
        p.drawImage(KolajBelgesi::hucreKutu(belge.ayar().sema.hucreler[h], QSizeF(kKagit)), gorseller.value(int(h)));
    }
    duz.push_back(t.nsecsElapsed() / 1e6);
  }
  durum.olcekBitti();
  const double p99 = bench::yuzdelik(biz, 0.99), ref = bench::yuzdelik(duz, 0.99);
  std::printf("kolaj_kagidi: 9 hücre, 1400 px önizleme, 900×1273 kağıt, sürükleme adımı p99 %.2f ms, kare 16.7 ms, oran "
              "%.2f× (hedef ≤ 1×); düz drawImage p99 %.2f ms, oran %.2f× (hedef ≤ 2×)\n",
              p99, p99 / 16.7, ref, p99 / ref);

  // Only the selection or a text layer changes: the paper against the same collage drawn
  // without the layer cache, from copies of the size the paper uses.
  YaziKatmani yazi;
  yazi.metin = QStringLiteral("Tatil");
  yazi.olcek = 0.07;
  belge.katmanlar.push_back(yazi);
  kagit.render(&ekran);
  QHash<int, QImage> kopyalar;
  for (int i = 0; i < 9; ++i)
    kopyalar.insert(i, gorseller.value(i).scaledToWidth(384, Qt::SmoothTransformation));
  std::vector<double> secim, onbelleksiz;
  const int hazirlanan = kagit.katmanOnbellegi().hazirlanan();
  const int yaziHazirlanan = kagit.katmanOnbellegi().yaziHazirlanan();
  for (int i = 0; i < kAdim; ++i) {
    QElapsedTimer t;
    t.start();
    if (i % 2)
      durum.sec(KolajSecimTuru::hucre, i % 9);
    else
      belge.katmanlar[0].konum = QPointF(0.3 + 0.4 * std::sin(i * 0.05), 0.5);
    kagit.render(&ekran);
    secim.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    {
      QPainter p(&tuval);
      belge.ciz(p, QSizeF(kKagit), [&](int f) { return kopyalar.value(f); });
    }
    onbelleksiz.push_back(t.nsecsElapsed() / 1e6);
  }
  const double s99 = bench::yuzdelik(secim, 0.99), o99 = bench::yuzdelik(onbelleksiz, 0.99);
  std::printf("kolaj_kagidi: yalnız seçim ya da yazı katmanı değişirken boyama p99 %.2f ms, kare 16.7 ms, oran %.2f×; "
              "katman önbelleği olmadan çizim p99 %.2f ms, oran %.2f× (%d foto, %d yazı katmanı yeniden hazırlandı)\n",
              s99, s99 / 16.7, o99, s99 / o99, kagit.katmanOnbellegi().hazirlanan() - hazirlanan,
              kagit.katmanOnbellegi().yaziHazirlanan() - yaziHazirlanan);
  return 0;
}
