// The viewer's speed, beside references measured in the same run.
//
// 1. Tap to first painted picture over a list of 100 000 items, for a 24 MP JPEG, a 12 MP
//    PNG and an animated GIF: from making the viewer (what a tile tap does) to the page's
//    first paint with the picture, against QImageReader decoding the same file at the
//    same size (upright, scaled as the page asks: a still at the width its decode asks
//    for, a GIF, decoded at its own size, at the size its frames are painted). Best of 5
//    each (of 30 for the GIF, whose few milliseconds a busy machine blurs more); aim at
//    most 1.3×. Beside it, the time to the end of that frame (the bars and the strip
//    are painted above the page after it).
// 2. Right to a neighbour that is already decoded: whether its picture is there in the
//    slide's first frame, and each frame's paint of the whole viewer during the 250 ms
//    slide (p50, p95) against the 16.7 ms frame budget.
// 3. The strip's paint per frame while scrubbing 100 000 items (40 px, most of a slot, per
//    frame, so every frame draws fresh slots), p50 and p95 against 16.7 ms.
//
// An argument ("jpg", "png", "gif") runs only the first measurement of that file, for
// profiling one case.

#include "olay_dongusu.h"

#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "veritabani/veritabani.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/goruntuleyici/serit_gezgini.h"
#include "widgets/goruntuleyici/yakinlastirilabilir_resim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>

using namespace kavilo;

namespace {

constexpr int kOgeSayisi = 100000;
constexpr double kKareButcesi = 1000.0 / 60.0;
constexpr int kTur = 5;
constexpr int kGifTur = 30;

QImage foto(int w, int h, quint32 tohum) {
  QImage r(w, h, QImage::Format_RGB32);
  QRandomGenerator g(tohum);
  for (int y = 0; y < h; ++y) {
    auto *s = reinterpret_cast<QRgb *>(r.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int n = int(g.generate() & 15);
      s[x] = qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, ((x + y) / 29 + n) & 255);
    }
  }
  return r;
}

// An animated GIF of solid frames (uncompressed codes, a clear code every two pixels).
QByteArray gif(int w, int h, int kareler) {
  QByteArray g("GIF89a");
  auto u16 = [&](int v) {
    g.append(char(v & 0xff));
    g.append(char((v >> 8) & 0xff));
  };
  u16(w);
  u16(h);
  g.append("\xF1\x00\x00", 3);
  g.append("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
  g.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (int k = 0; k < kareler; ++k) {
    g.append("\x21\xF9\x04\x04\x0a\x00\x00\x00", 8);
    g.append(char(0x2C));
    u16(0);
    u16(0);
    u16(w);
    u16(h);
    g.append(char(0));
    g.append(char(2));
    QByteArray v;
    quint32 t = 0;
    int bit = 0;
    auto kod = [&](int c) {
      t |= quint32(c) << bit;
      bit += 3;
      while (bit >= 8) {
        v.append(char(t & 0xff));
        t >>= 8;
        bit -= 8;
      }
    };
    for (int i = 0; i < w * h; i += 2) {
      kod(4);
      kod(k % 4);
      kod(k % 4);
    }
    kod(5);
    if (bit)
      v.append(char(t & 0xff));
    for (int i = 0; i < v.size(); i += 255) {
      const QByteArray b = v.mid(i, 255);
      g.append(char(b.size()));
      g.append(b);
    }
    g.append(char(0));
  }
  g.append(char(0x3B));
  return g;
}

std::shared_ptr<std::vector<Oge>> liste(const QString &klasor, const QString &ad, int konum) {
  auto l = std::make_shared<std::vector<Oge>>();
  l->reserve(kOgeSayisi);
  for (int i = 0; i < kOgeSayisi; ++i) {
    Oge o;
    o.uuid = QStringLiteral("u%1").arg(i);
    o.klasorYolu = klasor;
    o.dosyaAdi = i == konum || i == konum + 1 ? ad : QStringLiteral("IMG_%1.jpg").arg(i);
    o.goreliYol = o.dosyaAdi;
    o.tur = QStringLiteral("resim");
    o.tarih = QDateTime(QDate(2024, 1, 1).addDays(-(i / 40)), QTime(12, 0));
    l->push_back(std::move(o));
  }
  return l;
}

double yuzdelik(std::vector<double> v, double p) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size() - 1) + 0.5))];
}

// Viewer: from construction to the first painted picture of the start page, and to the
// end of that frame (the bars and the strip above the page are painted after it).
double dokunmadanBoyamaya(Veritabani &vt, const std::shared_ptr<std::vector<Oge>> &l, int konum, QSize *boyut,
                          double *kareSonu) {
  QElapsedTimer t;
  t.start();
  MedyaGoruntuleyiciEkrani v(vt, l, konum);
  v.resize(1280, 800);
  QEventLoop dongu;
  double ms = -1;
  QObject::connect(&v, &MedyaGoruntuleyiciEkrani::sayfaHazir, &dongu, [&] {
    ms = t.nsecsElapsed() / 1e6;
    QMetaObject::invokeMethod(
        &dongu,
        [&] {
          *kareSonu = t.nsecsElapsed() / 1e6;
          dongu.quit();
        },
        Qt::QueuedConnection);
  });
  v.show();
  dongu.exec();
  // The size of the picture the page holds for its contained view: a still's decode
  // (made at the width the page asks for), a GIF's frame as it is painted (the frame is
  // decoded at its own size and scaled to the page).
  if (auto *r = v.resimGorunumu(konum))
    *boyut = r->hareketli() ? (r->resimAlani().size() * r->devicePixelRatioF()).toSize() : r->resimBoyutu();
  return ms;
}

double referans(const QString &yol, QSize boyut) {
  QElapsedTimer t;
  t.start();
  QImageReader r(yol);
  r.setAutoTransform(true);
  if (r.size() != boyut)
    r.setScaledSize(boyut);
  const QImage i = r.read();
  const double ms = t.nsecsElapsed() / 1e6;
  if (i.isNull())
    std::fprintf(stderr, "referans okunamadı: %s\n", qPrintable(yol));
  return ms;
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication app(argc, argv);
  const QString yalniz = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  Veritabani vt(ev.path() + QStringLiteral("/bench.sqlite"));
  const QString klasor = ev.path();

  std::printf("Görüntüleyici: dokunmadan ilk boyanan resme (100 000 öğelik liste), en iyisi %d tur (GIF %d)\n", kTur,
              kGifTur);
  {
    if (yalniz.isEmpty() || yalniz == QLatin1String("jpg"))
      foto(6000, 4000, 1).save(klasor + "/f24.jpg", "JPG", 90);
    if (yalniz.isEmpty() || yalniz == QLatin1String("png"))
      foto(4000, 3000, 2).save(klasor + "/f12.png", "PNG");
    QFile g(klasor + "/anim.gif");
    g.open(QIODevice::WriteOnly);
    g.write(gif(480, 360, 8));
  }
  struct Durum {
    const char *ad;
    const char *dosya;
    bool gifMi;
  };
  for (const Durum &d : {Durum{"24 MP JPEG", "f24.jpg", false}, Durum{"12 MP PNG", "f12.png", false},
                         Durum{"GIF 480×360", "anim.gif", true}}) {
    if (!yalniz.isEmpty() && !QString::fromLatin1(d.dosya).endsWith(yalniz))
      continue;
    // The decodes the last case's viewers left on the workers (their neighbours) end
    // first, so that they do not run beside this case.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    const auto l = liste(klasor, QString::fromLatin1(d.dosya), 50000);
    double enIyi = 1e18, refEnIyi = 1e18, kareEnIyi = 1e18;
    QSize boyut;
    for (int i = 0; i < (d.gifMi ? kGifTur : kTur); ++i) {
      double kare = 1e18;
      enIyi = std::min(enIyi, dokunmadanBoyamaya(vt, l, 50000, &boyut, &kare));
      kareEnIyi = std::min(kareEnIyi, kare);
      refEnIyi = std::min(refEnIyi, referans(klasor + u'/' + QString::fromLatin1(d.dosya), boyut));
    }
    std::printf("  %-12s %dx%d: görüntüleyici %.1f ms, QImageReader %.1f ms, oran %.2f× (kare sonuna %.1f ms, "
                "%.2f×)\n",
                d.ad, boyut.width(), boyut.height(), enIyi, refEnIyi, enIyi / refEnIyi, kareEnIyi,
                kareEnIyi / refEnIyi);
  }

  if (!yalniz.isEmpty())
    return 0;

  // 2. Right to a decoded neighbour.
  {
    const auto l = liste(klasor, QStringLiteral("f24.jpg"), 50000);
    MedyaGoruntuleyiciEkrani v(vt, l, 50000);
    v.resize(1280, 800);
    v.show();
    bench::bekleKadar([&] {
      auto *r = v.resimGorunumu(50001);
      return r && r->resimVar();
    });
    bool ilkKarede = false;
    bool boyandi = false;
    QObject::connect(v.resimGorunumu(50001), &YakinlastirilabilirResim::boyandi, &v, [&] { boyandi = true; });
    QKeyEvent sag(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&v, &sag);
    std::vector<double> kareler;
    QElapsedTimer t;
    const qreal bas = v.gezici()->konum();
    while (v.gezici()->hareketli() || kareler.empty()) {
      QEventLoop d;
      QTimer::singleShot(1, &d, &QEventLoop::quit);
      d.exec();
      if (v.gezici()->konum() == bas)
        continue; // the slide has not moved yet
      t.start();
      v.repaint();
      kareler.push_back(t.nsecsElapsed() / 1e6);
      if (kareler.size() == 1)
        ilkKarede = boyandi;
    }
    std::printf("Sağ ok, hazır komşuya: ilk karede resim %s; %zu kare, p50 %.2f ms, p95 %.2f ms (bütçe %.1f ms)\n",
                ilkKarede ? "var" : "YOK", kareler.size(), yuzdelik(kareler, 0.5), yuzdelik(kareler, 0.95),
                kKareButcesi);
  }

  // 3. The strip scrubbing 100 000 items.
  {
    const auto l = liste(klasor, QStringLiteral("IMG.jpg"), 0);
    SeritGezgini s(
        kOgeSayisi, [&](int i) -> const Oge & { return (*l)[std::size_t(i)]; },
        [](const Oge &) { return std::nullopt; }, 0);
    s.resize(1280, SeritGezgini::kYukseklik);
    s.animasyonsuzAyarla(true);
    s.show();
    QApplication::processEvents();
    std::vector<double> kareler;
    QPointF p(640, 40);
    QMouseEvent bas(QEvent::MouseButtonPress, p, s.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&s, &bas);
    QElapsedTimer t;
    for (int k = 1; k <= 300; ++k) { // 40 px a frame: about 200 slots in all
      const QPointF q(640 - k * 40.0, 40);
      QMouseEvent m(QEvent::MouseMove, q, s.mapToGlobal(q), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      t.start();
      QApplication::sendEvent(&s, &m);
      s.repaint();
      kareler.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("Şerit, 100 000 öğe kaydırılırken kare başına: p50 %.2f ms, p95 %.2f ms (bütçe %.1f ms), ortadaki %d\n",
                yuzdelik(kareler, 0.5), yuzdelik(kareler, 0.95), kKareButcesi, s.ortadaki());
  }
  return 0;
}
