// The collage paper while a photo is dragged, and the emoji sheet's first paint.
//
// 1. The 3 × 3 template with nine 1400 px previews on a 900 × 1273 paper: each drag step
//    moves the selected cell's photo (the gesture update) and repaints the paper widget
//    (the collage through its layers and masks, from its screen-sized copies of the
//    previews, and the selection marks), p99 of 300 steps, against the 16.7 ms of a
//    60 Hz frame (aim ≤ 1×) and against the same photos drawn side by side by a plain
//    `drawImage` into their cells without layers or masks (aim ≤ 2×).
// 2. The 84 emoji drawn once at 28 px in the colour emoji font, cold (the first paint of
//    the sheet in this process), against the frame (aim ≤ 2×).

#include "ekranlar/kolaj/kolaj_kagidi.h"
#include "kolaj_ortak.h"
#include "turev/kolaj/kolaj_belgesi.h"
#include "turev/kolaj/kolaj_emojileri.h"
#include "turev/kolaj/kolaj_jestleri.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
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

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  // The emoji first, while no glyph is cached.
  {
    QImage tuval(12 * 44, 7 * 44, QImage::Format_ARGB32_Premultiplied);
    tuval.fill(Qt::transparent);
    QFont f;
    f.setPixelSize(28);
    f = kolajEmojiFontu(f);
    QElapsedTimer t;
    t.start();
    QPainter p(&tuval);
    const QStringList &l = kolajEmojileri();
    for (int i = 0; i < l.size(); ++i)
      kolajEmojiCiz(p, QRectF((i % 12) * 44, (i / 12) * 44, 44, 44), l[i], f);
    p.end();
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("kolaj_kagidi: emoji sayfası ilk boyama, 84 glif 28 px: %.2f ms, kare 16.7 ms, oran %.2f× (hedef ≤ 2×)\n",
                ms, ms / 16.7);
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
  return 0;
}
