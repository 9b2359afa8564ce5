// The photo editor's canvas while the user works on it.
//
// 1. Repainting the canvas with a 1 000-point pen stroke in progress (width 20, round
//    joins) over a 1920 × 1080 picture, as the screen paints it (the picture's preview,
//    then the editor's painter), p99 of 300 frames against the 16.7 ms of a 60 Hz frame;
//    beside it, in the same run, a bare QPainter drawing the same picture and stroking the
//    same path with the same pen (the reference, aim ≤ 1.3×).
// 2. One keystroke in a box of about 2 000 characters being typed into: the typing
//    field's layout, the box grown to its text and a 900 × 700 canvas of it repainted, p99
//    of 300 keystrokes against the frame (aim ≤ 1×).

#include "ekranlar/duzenleme/resim_duzenle_tuval.h"
#include "turev/duzenleme/resim_duzenle_oturumu.h"
#include "widgets/duzenleme/metin_kutu_ogesi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

double yuzdelik(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

QPointF nokta(int i) { return {100 + 1700.0 * i / 999.0, 540 + 380 * std::sin(i / 37.0) * std::cos(i / 211.0)}; }

void bekle(const std::function<bool()> &kosul) {
  QElapsedTimer t;
  t.start();
  while (!kosul() && t.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication uygulama(argc, argv);
  QTemporaryDir d;
  qputenv("XDG_CACHE_HOME", (d.path() + "/onbellek").toUtf8());
  const QSize boyut(1920, 1080);
  QImage resim(boyut, QImage::Format_RGB32);
  {
    QPainter p(&resim);
    QLinearGradient g(0, 0, 1920, 1080);
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(1, QColor(220, 160, 90));
    p.fillRect(resim.rect(), g);
  }
  const QString yol = d.filePath("tuval.png");
  resim.save(yol);

  // 1. the canvas with a stroke in progress
  ResimDuzenleOturumu o({yol, {}, false});
  o.ac();
  bekle([&] { return !o.resim().isNull(); });
  o.aracDegistir(AracTip::kalem);
  o.cizimKalinligiAyarla(20);
  o.cizimBaslat(nokta(0));
  for (int i = 1; i < 1000; ++i)
    o.cizimGuncelle(nokta(i));
  QImage hedef(boyut, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&hedef);
    ResimTuvalOgesi::ciz(p, o, QSizeF(boyut), 1.0, boyut); // asks for the preview
  }
  bool hazir = false;
  QObject::connect(&o, &ResimDuzenleOturumu::onizlemeHazir, [&] { hazir = true; });
  bekle([&] { return hazir; });
  constexpr int kKare = 300;
  std::vector<double> bizim, yalin;
  QPainterPath yolu(nokta(0));
  for (int i = 1; i < 1000; ++i)
    yolu.lineTo(nokta(i));
  QPen kalem(QColor::fromRgba(0xFFF44336), 20, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  for (int k = 0; k < kKare; ++k) {
    QElapsedTimer t;
    t.start();
    {
      QPainter p(&hedef);
      p.setRenderHint(QPainter::Antialiasing);
      ResimTuvalOgesi::ciz(p, o, QSizeF(boyut), 1.0, boyut);
    }
    bizim.push_back(double(t.nsecsElapsed()) / 1e6);
    t.restart();
    {
      QPainter p(&hedef);
      p.setRenderHint(QPainter::Antialiasing);
      p.drawImage(QPointF(0, 0), resim);
      p.strokePath(yolu, kalem);
    }
    yalin.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  const double b99 = yuzdelik(bizim, 0.99), y99 = yuzdelik(yalin, 0.99);
  std::printf("duzenle_tuvali: 1920×1080, 1 000 noktalı kalem (20, yuvarlak) kare p99 %.2f ms, kare 16.7 ms, oran "
              "%.2f× (hedef ≤ 1×); yalın QPainter p99 %.2f ms, oran %.2f× (hedef ≤ 1.3×)\n",
              b99, b99 / 16.7, y99, b99 / y99);

  // 2. typing into a box of 2 000 characters
  QGraphicsScene sahne;
  DraggedTextBox kutu = DraggedTextBox::yeni(QRectF(20, 20, 600, 88));
  kutu.fontFamily = QStringLiteral("Liberation Serif");
  kutu.fontSize = 24;
  kutu.metinRengi = 0xFF000000;
  auto *oge = new MetinKutuOgesi(kutu);
  sahne.addItem(oge);
  MetinKutuOgesi::Durum durum;
  durum.secili = durum.duzenleniyor = durum.tasinabilir = true;
  oge->ayarla(kutu, durum);
  QObject::connect(oge, &MetinKutuOgesi::degisti, [&](const DraggedTextBox &k) { kutu = k; });
  oge->metinAlani()->textCursor().insertText(QStringLiteral("kelime ").repeated(264));
  std::vector<double> tuslar;
  // what a canvas of 900 × 700 shows of the box
  QImage alan(900, 700, QImage::Format_ARGB32_Premultiplied);
  for (int k = 0; k < kKare; ++k) {
    QElapsedTimer t;
    t.start();
    oge->metinAlani()->textCursor().insertText(k % 7 == 6 ? QStringLiteral(" ") : QStringLiteral("a"));
    QPainter p(&alan);
    sahne.render(&p, QRectF(0, 0, 900, 700), QRectF(0, 0, 900, 700));
    tuslar.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  const double t99 = yuzdelik(tuslar, 0.99);
  std::printf("duzenle_tuvali: 2 000 karakterlik kutuda tuş başına yerleşim ve çizim p99 %.2f ms (%lld karakter), "
              "kare 16.7 ms, oran %.2f× (hedef ≤ 1×)\n",
              t99, static_cast<long long>(kutu.content.size()), t99 / 16.7);
  return 0;
}
