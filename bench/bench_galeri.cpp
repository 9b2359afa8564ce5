// The gallery's work per watch delivery and per frame, against the 16.7 ms frame budget.
//
// 1. Regrouping 100 000 items (day groups, group labels, the scroller's dates and labels
//    in grid order) and building the rows and row heights, beside the plain copy of the
//    delivered list that every delivery costs anyway.
// 2. Painting the grid while scrolling fast (a large jump per frame, so that every frame
//    draws fresh rows) with a plain cell drawer, per frame.

#include "ekranlar/galeri/galeri_hucre_cizici.h"
#include "ekranlar/galeri/galeri_izgarasi.h"
#include "ekranlar/galeri_duzeni.h"
#include "l10n/tarih_bicim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <numeric>

using namespace kavilo;

namespace {

constexpr int kOgeSayisi = 100000;
constexpr double kKareButcesi = 1000.0 / 60.0;

std::vector<Oge> ogeler() {
  std::vector<Oge> l;
  l.reserve(kOgeSayisi);
  for (int i = 0; i < kOgeSayisi; ++i) {
    Oge o;
    o.uuid = QStringLiteral("u%1").arg(i);
    o.klasorYolu = i % 3 ? QStringLiteral("/medya/Kamera") : QStringLiteral("/medya/Indirilenler");
    o.dosyaAdi = QStringLiteral("IMG_%1.jpg").arg(i);
    o.goreliYol = o.dosyaAdi;
    o.tur = i % 5 ? QStringLiteral("resim") : QStringLiteral("video");
    o.tarih = QDateTime(QDate(2026, 1, 1).addDays(-(i / 80)), QTime(12, 0).addSecs(-(i % 80) * 60));
    l.push_back(std::move(o));
  }
  return l;
}

class DuzCizici : public GaleriHucreCizici {
public:
  void ciz(QPainter &p, const QRect &r, const Oge &o, const GaleriHucreDurumu &) override {
    p.fillRect(r, o.tur == QLatin1String("video") ? QColor(140, 80, 120) : QColor(80, 125, 90));
    p.setPen(Qt::white);
    p.drawText(r.adjusted(4, 4, -4, -4), Qt::AlignBottom | Qt::AlignLeft, o.dosyaAdi);
  }
  GaleriHucreAlani alan(const QRect &, const QPoint &, const Oge &, const GaleriHucreDurumu &) const override {
    return GaleriHucreAlani::Hucre;
  }
};

template <typename F>
double ortalamaMs(int tekrar, F f) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < tekrar; ++i)
    f();
  return t.nsecsElapsed() / 1e6 / tekrar;
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication uygulama(argc, argv);
  const auto liste = ogeler();
  QHash<QString, QString> etiketler;
  for (int g = 0; g < 1250; g += 7)
    etiketler.insert(QStringLiteral("/medya/Kamera|") + galeri::gunAnahtari(QDate(2026, 1, 1).addDays(-g)),
                     QStringLiteral("Gün %1").arg(g));

  volatile size_t tut = 0;
  const double kopya = ortalamaMs(5, [&] {
    std::vector<Oge> k = liste;
    tut = tut + k.size();
  });
  galeri::Gruplar gruplar;
  const double gruplama = ortalamaMs(5, [&] {
    gruplar = galeri::gunGruplari(liste);
    QStringList grupEtiketleri;
    for (const auto &g : gruplar)
      grupEtiketleri << galeri::grupEtiketi(g, liste, etiketler);
    const QStringList hepsi = galeri::ogeEtiketleri(liste, etiketler);
    QVector<QDateTime> tarihler;
    QStringList sirali;
    tarihler.reserve(kOgeSayisi);
    sirali.reserve(kOgeSayisi);
    for (const auto &g : gruplar)
      for (int i : g.indeksler) {
        tarihler << liste[static_cast<size_t>(i)].tarih;
        sirali << hepsi[i];
      }
    tut = tut + static_cast<size_t>(tarihler.size() + grupEtiketleri.size());
  });
  const double baslik = ortalamaMs(
      5, [&] { galeri::gunGruplariniBasliklandir(gruplar, [](const QDate &d) { return TarihBicim::gunBasligi(d); }); });
  const double satirlar = ortalamaMs(20, [&] {
    const auto s = galeri::satirlariKur(gruplar, 13, false);
    const auto h = galeri::satirYukseklikleri(s, 114.8, 60, std::vector<double>(gruplar.size(), 0.0));
    tut = tut + h.size();
  });
  std::printf("Galeri, %d öğe, bir teslim başına (ms):\n", kOgeSayisi);
  // Every delivery already copies the list once on the UI thread (the watch hands it
  // out by reference and the screen keeps its own): that copy is the reference.
  std::printf("  listenin düz kopyası (kaynak)     %8.2f  kare bütçesine oran %.2f\n", kopya, kopya / kKareButcesi);
  std::printf("  gün grupları + etiketler (işçide) %8.2f  kopyaya oran %.2f\n", gruplama, gruplama / kopya);
  std::printf("  gün başlıkları (arayüzde)         %8.2f  kare bütçesine oran %.3f\n", baslik, baslik / kKareButcesi);
  std::printf("  satırlar + yükseklikler           %8.2f  kare bütçesine oran %.3f\n", satirlar,
              satirlar / kKareButcesi);

  // Painting while scrolling fast, in a 1280×720 window.
  GaleriIzgarasi izgara;
  DuzCizici cizici;
  izgara.hucreCiziciAyarla(&cizici);
  izgara.resize(1280, 720);
  izgara.show();
  QApplication::processEvents();
  auto paylasilan = std::make_shared<const std::vector<Oge>>(liste);
  QElapsedTimer yerlesim;
  yerlesim.start();
  izgara.gruplariAyarla(paylasilan, gruplar, QStringList(), false);
  const double yerlesimMs = yerlesim.nsecsElapsed() / 1e6;
  QImage kare(izgara.viewport()->size() * izgara.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> sureler;
  auto *cubuk = izgara.verticalScrollBar();
  for (int i = 0; i < 240; ++i) {
    cubuk->setValue((i * 2711) % std::max(1, cubuk->maximum()));
    QElapsedTimer t;
    t.start();
    QPainter p(&kare);
    izgara.viewport()->render(&p);
    p.end();
    sureler.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(sureler.begin(), sureler.end());
  const double ort = std::accumulate(sureler.begin(), sureler.end(), 0.0) / static_cast<double>(sureler.size());
  const double p95 = sureler[sureler.size() * 95 / 100];
  std::printf("Izgara, %d sütun, hızlı kaydırmada kare başına (ms):\n", izgara.olcu().sutun);
  std::printf("  ızgaraya yerleşim (satır, yükseklik) %8.2f  kare bütçesine oran %.3f\n", yerlesimMs,
              yerlesimMs / kKareButcesi);
  std::printf("  çizim ortalama                    %8.2f  kare bütçesine oran %.3f\n", ort, ort / kKareButcesi);
  std::printf("  çizim %%95                         %8.2f  kare bütçesine oran %.3f\n", p95, p95 / kKareButcesi);
  return tut == 0 ? 1 : 0;
}
