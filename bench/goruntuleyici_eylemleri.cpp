// Paging 200 images in the viewer with its full action bar (edit, cast, share, send, save
// here, delete, information: each shown or hidden again for every page) against the same
// viewer whose bar holds the information button alone (the other buttons taken out of the
// bar before the run, so nothing of them is laid out or painted). Each step moves to the
// next page at once and paints the viewer; its cost is the screen thread's CPU time for
// that (the page change, the pages built around it, the bar and one paint), timed apart
// from the decodes, which are awaited between steps. Three rounds of 199 steps each, the
// two viewers in turn. Prints the median and p95 per step and their ratios (full bar /
// information button). Aim ≤ 1.1×.

#include "olay_dongusu.h"

#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "veritabani/veritabani.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/goruntuleyici/yakinlastirilabilir_resim.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QAbstractButton>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kSayfa = 200;
constexpr int kTur = 3;

QImage foto(int w, int h, quint32 tohum) {
  QImage r(w, h, QImage::Format_RGB32);
  QRandomGenerator g(tohum);
  for (int y = 0; y < h; ++y) {
    auto *s = reinterpret_cast<QRgb *>(r.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int n = int(g.generate() & 15);
      s[x] = qRgb((x * 255 / w + n + int(tohum) * 30) & 255, (y * 255 / h + n) & 255, ((x + y) / 29 + n) & 255);
    }
  }
  return r;
}

double yuzdelik(std::vector<double> v, double p) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size() - 1) + 0.5))];
}

// One pass over the 200 pages: per step, the screen thread's CPU milliseconds.
void sayfala(MedyaGoruntuleyiciEkrani &v, std::vector<double> &olcumler) {
  v.gezici()->atla(0);
  for (int i = 1; i < kSayfa; ++i) {
    // The page's and its neighbours' decodes end first, untimed.
    bench::bekleKadar(
        [&] {
          auto *r = v.resimGorunumu(i - 1);
          return r && r->resimVar() && QThreadPool::globalInstance()->activeThreadCount() == 0;
        },
        "bench_goruntuleyici_eylemleri");
    QCoreApplication::processEvents();
    const qint64 bas = bench::DonguNabzi::cpuNs();
    v.gezici()->atla(i);
    v.repaint();
    olcumler.push_back(double(bench::DonguNabzi::cpuNs() - bas) / 1e6);
  }
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication app(argc, argv);
  Veritabani vt(ev.path() + QStringLiteral("/bench.sqlite"));
  const QString klasor = ev.path();

  // 200 different 1600 × 1200 JPEGs (eight pictures, each file its own copy).
  auto liste = std::make_shared<std::vector<Oge>>();
  for (int i = 0; i < 8; ++i)
    foto(1600, 1200, quint32(i + 1)).save(klasor + QStringLiteral("/kaynak%1.jpg").arg(i), "JPG", 88);
  for (int i = 0; i < kSayfa; ++i) {
    Oge o;
    o.uuid = QStringLiteral("u%1").arg(i);
    o.klasorYolu = klasor;
    o.dosyaAdi = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    o.goreliYol = o.dosyaAdi;
    o.tur = QStringLiteral("resim");
    o.tarih = QDateTime(QDate(2024, 1, 1).addDays(-i), QTime(12, 0));
    QFile::copy(klasor + QStringLiteral("/kaynak%1.jpg").arg(i % 8), klasor + u'/' + o.dosyaAdi);
    liste->push_back(std::move(o));
  }

  MedyaGoruntuleyiciEkrani tam(vt, liste, 0);
  MedyaGoruntuleyiciEkrani yalniz(vt, liste, 0);
  // The reference's bar: the information button alone. The others go to a holder that is
  // never shown (the viewer may still set them visible; nothing of them paints).
  QWidget tutucu;
  int alinan = 0;
  for (const char *ad : {"galeri_duzenle", "yayin_tv", "galeri_paylas", "gonder", "galeri_kaydet", "galeri_sil"})
    if (auto *b = yalniz.findChild<QAbstractButton *>(QString::fromLatin1(ad))) {
      b->setParent(&tutucu);
      ++alinan;
    }
  for (MedyaGoruntuleyiciEkrani *v : {&tam, &yalniz}) {
    v->resize(1280, 800);
    v->show();
  }
  bench::bekleKadar([&] {
    auto *a = tam.resimGorunumu(0);
    auto *b = yalniz.resimGorunumu(0);
    return a && b && a->resimVar() && b->resimVar();
  });

  int tamGorunen = 0;
  if (auto *bilgi = tam.findChild<QAbstractButton *>(QStringLiteral("goruntuleyiciBilgi")))
    for (auto *b : bilgi->parentWidget()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
      tamGorunen += b->isVisible();

  std::vector<double> tamOlcum, yalnizOlcum;
  for (int tur = 0; tur < kTur; ++tur) {
    if (tur % 2 == 0) {
      sayfala(tam, tamOlcum);
      sayfala(yalniz, yalnizOlcum);
    } else {
      sayfala(yalniz, yalnizOlcum);
      sayfala(tam, tamOlcum);
    }
  }
  const double t50 = yuzdelik(tamOlcum, 0.5), y50 = yuzdelik(yalnizOlcum, 0.5);
  const double t95 = yuzdelik(tamOlcum, 0.95), y95 = yuzdelik(yalnizOlcum, 0.95);
  std::printf("Görüntüleyici, %d resim sayfalanırken adım başına (UI iş parçacığının CPU süresi, %d tur):\n", kSayfa,
              kTur);
  std::printf("  tam çubuk (%d düğme görünür): p50 %.2f ms, p95 %.2f ms\n", tamGorunen, t50, t95);
  std::printf("  yalnız bilgi düğmesi (%d düğme alındı): p50 %.2f ms, p95 %.2f ms\n", alinan, y50, y95);
  std::printf("  oran p50 %.2f×, p95 %.2f× (hedef ≤ 1.1×)\n", y50 > 0 ? t50 / y50 : 0, y95 > 0 ? t95 / y95 : 0);
  return 0;
}
