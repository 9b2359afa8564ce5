// The devices page's rebuilds against the gallery's, over one database of 500 paired
// devices and 700 items (200 of them received from a device, named "paylasim_…"), as the
// UI thread's CPU time from the change until the screen has settled (the wait for the
// search's 350 ms delay and the database worker's time are not the UI thread's):
//  - the page: the query "#paylasim" (its 200 found items in the item grid, the device
//    rows gone), then the query emptied (the 500 device rows back, the grid gone); the two
//    rebuilds together hold the 700 entries;
//  - the reference: the all-media gallery with the program's tiles rebuilding its 700
//    items after one item's row changed.
// Best of 5 rounds each; aim: the page's pair at most 2× the gallery's rebuild.

#include "cihaz_doldurma.h"
#include "kabuk.h"
#include "olay_dongusu.h"

#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/cihazlar/cihaz_rehber_gorunumu.h"
#include "ekranlar/cihazlar/cihazlar_sayfasi.h"
#include "ekranlar/galeri/galeri_oge_karosu.h"
#include "platform/saat_dilimi.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace kavilo;

namespace {

constexpr int kCihaz = 500, kOge = 700, kPaylasilan = 200, kTur = 5;

// The UI thread's CPU time so far.
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::vector<OgelerCompanion> ogeler() {
  std::vector<OgelerCompanion> l;
  const QDateTime tarih(QDate(2026, 3, 1), QTime(12, 0));
  for (int i = 0; i < kOge; ++i) {
    const bool paylasilan = i < kPaylasilan;
    const QString ad = (paylasilan ? QStringLiteral("paylasim_%1.jpg") : QStringLiteral("IMG_%1.jpg")).arg(i);
    auto k =
        OgelerCompanion::insert(QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')), QStringLiteral("/medya/Kamera"),
                                ad, QStringLiteral("resim"), tarih.addSecs(-i * 600), tarih);
    k.goreliYol = ad;
    k.boyut = 2'000'000 + i;
    if (paylasilan)
      k.kaynakCihazId = QStringLiteral("c%1").arg(i % kCihaz, 5, 10, QLatin1Char('0'));
    l.push_back(std::move(k));
  }
  return l;
}

QCoro::Task<void> bekle(int ms) {
  QTimer t;
  t.setSingleShot(true);
  t.start(ms);
  co_await t;
}

// The CPU time of the UI thread from `degistir` until `bitti` holds and the event loop has
// run 100 ms more (paints and deferred work).
template <typename D, typename B>
double olc(D degistir, B bitti, const char *ad) {
  const double once = cpuMs();
  degistir();
  bench::bekleKadar(bitti, ad);
  bench::tamamla(bekle(100), ad);
  return cpuMs() - once;
}

int izgaraHucreleri(CihazlarSayfasi &s) {
  QWidget *izgara = s.rehber()->sonBlok()->findChild<QWidget *>(QStringLiteral("ogeIzgarasi"));
  return izgara ? int(izgara->findChildren<QAbstractButton *>().size()) : 0;
}

} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication uygulama(argc, argv);
  const QString dosya = ev.filePath(QStringLiteral("kavilo.sqlite"));
  {
    Veritabani v(dosya);
    bench::tamamla(v.kullaniciSurumu(), "sema");
  }
  if (bench::kabukSuresi(dosya, bench::cihazDoldurmaBetigi(kCihaz), ev.filePath(QStringLiteral("doldur.sql"))) < 0)
    return 1;
  Veritabani vt(dosya);
  bench::tamamla(vt.ogeler().ogeleriTopluKaydet(ogeler()), "öğeler");
  TercihDeposu depo(ev.filePath(QStringLiteral("tercihler.json")));
  AyarlarServisi ayarlar(depo);

  // The page.
  double sayfaOge = 1e18, sayfaCihaz = 1e18;
  {
    QWidget pencere;
    pencere.resize(720, 900);
    auto *sayfa = new CihazlarSayfasi(vt, {}, &ayarlar, nullptr, nullptr, &pencere);
    sayfa->resize(pencere.size());
    pencere.show();
    auto cihazlarda = [&] {
      const RehberBolumleri &b = sayfa->rehber()->bolumler();
      return !b.sadeceSonuclar && b.eslesmisler.size() == std::size_t(kCihaz) && izgaraHucreleri(*sayfa) == 0;
    };
    bench::bekleKadar(cihazlarda, "sayfa açılışı");
    bench::tamamla(bekle(300), "sakin");
    for (int tur = 0; tur < kTur; ++tur) {
      sayfaOge = std::min(
          sayfaOge,
          olc([&] { sayfa->aramaAlani()->setText(QStringLiteral("#paylasim")); },
              [&] { return sayfa->rehber()->bolumler().sadeceSonuclar && izgaraHucreleri(*sayfa) == kPaylasilan; },
              "bulunan öğeler"));
      sayfaCihaz = std::min(sayfaCihaz, olc([&] { sayfa->aramaAlani()->clear(); }, cihazlarda, "cihaz satırları"));
    }
  }

  // The gallery.
  double galeri = 1e18;
  {
    AnaGaleriEkrani::tercihDeposuAyarla(&depo);
    AnaGaleriEkrani::hucreCiziciFabrikasiAyarla([&vt](QObject *e) { return new GaleriOgeKarosu(&vt, e); });
    AnaGaleriParametreleri p;
    p.baslik = QStringLiteral("Tüm Medyalar");
    p.filtreCubugu = true;
    AnaGaleriEkrani ekran(vt, std::move(p));
    ekran.resize(1280, 800);
    ekran.show();
    bench::bekleKadar([&] { return ekran.gorunenOgeler().size() == std::size_t(kOge); }, "galeri açılışı");
    bench::tamamla(bekle(300), "sakin");
    for (int tur = 0; tur < kTur; ++tur) {
      const int teslim = ekran.teslimSayisi();
      OgeSorgulari::OgeAlanlari a;
      a.boyut = 3'000'000 + tur;
      const QString uuid = QStringLiteral("%1").arg(kOge - 1, 32, 16, QLatin1Char('0'));
      galeri = std::min(galeri, olc([&] { bench::tamamla(vt.ogeler().ogeGuncelle(uuid, a), "güncelleme"); },
                                    [&] { return ekran.teslimSayisi() > teslim; }, "galeri yeniden kurulumu"));
    }
    AnaGaleriEkrani::tercihDeposuAyarla(nullptr);
  }

  const double sayfa = sayfaOge + sayfaCihaz;
  std::printf("cihazlar sayfası, %d eşli cihaz, %d öğe: yeniden kurulumlar (arayüz iş parçacığının işlemci süresi, "
              "%d turun en iyisi): \"#paylasim\" ile %d bulunan öğe %.1f ms + arama silinince %d cihaz satırı %.1f ms "
              "= %.1f ms; galerinin %d öğeyi yeniden kurması %.1f ms, oran %.2f (hedef ≤ 2)\n",
              kCihaz, kOge, kTur, kPaylasilan, sayfaOge, kCihaz, sayfaCihaz, sayfa, kOge, galeri, sayfa / galeri);
  return 0;
}
