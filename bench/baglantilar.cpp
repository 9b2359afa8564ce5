// The links screen at 1280×800 from one delivery of 6 000 link rows (200 folders with
// 2 900 links in them, the rest at the top level, over 1 000 days) to its first painted
// frame with links, against the gallery screen's delivery of 6 000 items to its first
// painted frame with tiles, in the same run; both read their rows from a fresh
// database. Then the time and the event loop's longest stall while one search letter
// is typed (to the painted result). Best of 3 each.

#include "olay_dongusu.h"

#include "ekranlar/baglantilar/baglantilar_ekrani.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/galeri/galeri_izgarasi.h"
#include "ekranlar/galeri/galeri_oge_karosu.h"
#include "platform/saat_dilimi.h"
#include "platform/tercih_deposu.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace kavilo;

namespace {

constexpr int kSatir = 6000;
constexpr int kKlasor = 200;
constexpr int kGun = 1000;

// Runs `kosul` after every paint of `w` until it holds; answers the ms from `t`.
struct IlkKare : QObject {
  std::function<bool()> kosul;
  bool oldu = false;
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint && !oldu && kosul())
      oldu = true;
    return false;
  }
};

double kareyeKadar(QWidget *gorunum, std::function<bool()> kosul, QElapsedTimer &t, const char *ad) {
  IlkKare k;
  k.kosul = std::move(kosul);
  gorunum->installEventFilter(&k);
  // The condition is checked while the paint is delivered; the frame is done when the
  // loop comes back.
  bench::bekleKadar([&] { return k.oldu; }, ad);
  gorunum->removeEventFilter(&k);
  return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle();
  QTemporaryDir ev;
  if (!ev.isValid())
    return 1;
  bench::evKur(ev);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication uygulama(argc, argv);

  Veritabani vt(ev.filePath(QStringLiteral("kavilo.sqlite")));
  TercihDeposu depo(ev.filePath(QStringLiteral("tercihler.json")));
  AnaGaleriEkrani::tercihDeposuAyarla(&depo);
  BaglantilarEkrani::tercihDeposuAyarla(&depo);
  AnaGaleriEkrani::hucreCiziciFabrikasiAyarla([&vt](QObject *e) { return new GaleriOgeKarosu(&vt, e); });

  const QDateTime son(QDate(2026, 3, 1), QTime(12, 0));
  std::vector<qint64> klasorler;
  for (int i = 0; i < kSatir; ++i) {
    BaglantiSorgulari::BaglantiEkleSecenekleri s;
    s.olusturma = son.addSecs(-qint64(i % kGun) * 86400 - i);
    const bool klasor = i < kKlasor;
    if (!klasor && i % 2 == 0 && i < kKlasor + 2 * 2900)
      s.listeId = klasorler[std::size_t(i) % klasorler.size()];
    const QString adres = klasor ? QStringLiteral("liste:%1").arg(i) : QStringLiteral("https://ornek%1.test/kanal/%2").arg(i % 97).arg(i);
    const auto b = bench::tamamla(vt.baglantilar().baglantiEkle(adres, QStringLiteral("Bağlantı %1").arg(i),
                                                                 klasor ? QStringLiteral("liste") : QStringLiteral("canli"),
                                                                 QStringLiteral("u%1").arg(i), s),
                                  "baglantilar");
    if (klasor)
      klasorler.push_back(b.id);
  }
  std::vector<OgelerCompanion> ogeler;
  for (int i = 0; i < kSatir; ++i) {
    auto k = OgelerCompanion::insert(QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')), ev.path(),
                                     QStringLiteral("IMG_%1.jpg").arg(i), QStringLiteral("resim"),
                                     son.addSecs(-qint64(i % kGun) * 86400 - i), son);
    k.goreliYol = QStringLiteral("IMG_%1.jpg").arg(i);
    k.boyut = 2'000'000;
    ogeler.push_back(std::move(k));
  }
  bench::tamamla(vt.ogeler().ogeleriTopluKaydet(std::move(ogeler)), "baglantilar");

  double ekranMs = 1e18, galeriMs = 1e18, aramaMs = 1e18, ilkAra = 1e18, aramaAra = 1e18;
  bench::DonguNabzi nabiz;
  for (int tur = 0; tur < 3; ++tur) {
    {
      QElapsedTimer t;
      nabiz.basla();
      t.start();
      BaglantilarEkrani ekran(vt);
      ekran.resize(1280, 800);
      ekran.show();
      BaglantiListesi *l = ekran.liste();
      ekranMs = std::min(ekranMs, kareyeKadar(l->viewport(), [l] { return !l->gosterilen().empty(); }, t,
                                              "baglantilar"));
      ilkAra = std::min(ilkAra, nabiz.araMs());
      ekran.aramaDegistir();
      auto *alan = ekran.findChild<QLineEdit *>(QStringLiteral("baglanti_arama"));
      bench::bekleKadar([] { return true; });
      const std::size_t once = l->gosterilen().size();
      nabiz.araMs();
      t.restart();
      alan->setText(QStringLiteral("7"));
      aramaMs = std::min(aramaMs, kareyeKadar(l->viewport(), [l, once] { return l->gosterilen().size() != once; }, t,
                                              "baglantilar"));
      aramaAra = std::min(aramaAra, nabiz.durMs());
    }
    {
      QElapsedTimer t;
      t.start();
      AnaGaleriParametreleri p;
      p.baslik = QStringLiteral("Tüm Medyalar");
      AnaGaleriEkrani ekran(vt, std::move(p));
      ekran.resize(1280, 800);
      ekran.show();
      GaleriIzgarasi *g = ekran.izgara();
      galeriMs = std::min(galeriMs, kareyeKadar(g->viewport(), [g] { return !g->satirlar().empty(); }, t,
                                                "baglantilar"));
    }
  }
  std::printf("baglantilar: %d bağlantı satırından ilk boyanmış kareye %.1f ms, galerinin %d öğeden ilk "
              "karesine %.1f ms, oran %.2f (hedef ≤ 1.2); en uzun döngü boşluğu %.1f ms, bir arama harfi "
              "%.1f ms ve en uzun boşluk %.1f ms (hedef < 16.7)\n",
              kSatir, ekranMs, kSatir, galeriMs, ekranMs / galeriMs, ilkAra, aramaMs, aramaAra);
  AnaGaleriEkrani::tercihDeposuAyarla(nullptr);
  BaglantilarEkrani::tercihDeposuAyarla(nullptr);
  return 0;
}
