// The home page's cost.
//
// 1. One card summary (`kartOzetiIzle`: count, size and the newest 15 items) over
//    100 000 items, from a new watch's subscription to its delivery, best of 5, against
//    the same two SELECTs run by the sqlite3 shell on the same file (its own ".timer"
//    figures, best of 5). Aim: at most 1.3×.
// 2. A full scan of 10 000 files with the home shown: the summary queries each card's
//    watch ran, the summaries it applied (after the first at most one per 450 ms) and
//    the scan's time, against the same scan into a fresh database with no card open,
//    alternating, best of 2 each. Aim: ≤ 1.1×.

#include "olay_dongusu.h"
#include "platform/saat_dilimi.h"

#include "ekranlar/anasayfa/anasayfa_ekrani.h"
#include "ekranlar/anasayfa/anasayfa_kapaklari.h"
#include "indeks/indeksleyici_servisi.h"
#include "platform/tercih_deposu.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

using namespace kavilo;
using bench::bekleKadar;
using bench::tamamla;

namespace {

constexpr int kOge = 100'000;
constexpr int kDosya = 10'000;

// The same conditions as the all-media card's summary.
const char *const kKosul = "silindi = 0 AND cihaz_id = '' AND klasor_yolu NOT IN (SELECT yol FROM klasorler WHERE "
                           "kaynak_uygulama IS NOT NULL) AND yedekleyen_cihaz_id = ''";

double ozetMs(Veritabani &v) {
  QElapsedTimer t;
  t.start();
  bool geldi = false;
  OzetSorgulari::KartOzeti o;
  QObject baglam;
  Abonelik a = v.ozetler().kartOzetiIzle({}).dinle(&baglam, [&](const OzetSorgulari::KartOzeti &k) {
    o = k;
    geldi = true;
  });
  bekleKadar([&] { return geldi; });
  const double ms = t.nsecsElapsed() / 1e6;
  if (o.sayi != kOge || o.ilkler.size() != 15) {
    std::fprintf(stderr, "özet yanlış: %lld öğe\n", static_cast<long long>(o.sayi));
    std::exit(1);
  }
  return ms;
}

// The sqlite3 shell's own run time of both statements, in ms; negative on failure.
double kabukMs(const QString &dosya) {
  QProcess p;
  p.start(QStringLiteral("sqlite3"), {dosya});
  if (!p.waitForStarted(10'000))
    return -1;
  const QByteArray betik = QByteArray(".timer on\nSELECT count(uuid), sum(boyut) FROM ogeler WHERE ") + kKosul +
                           ";\nSELECT * FROM ogeler WHERE " + kKosul +
                           " ORDER BY tarih DESC, dosya_adi, uuid LIMIT 15;\n";
  p.write(betik);
  p.closeWriteChannel();
  p.waitForFinished(60'000);
  const QString cikti = QString::fromUtf8(p.readAllStandardOutput());
  static const QRegularExpression zaman(QStringLiteral("Run Time: real ([0-9.]+)"));
  double toplam = 0;
  int n = 0;
  for (auto it = zaman.globalMatch(cikti); it.hasNext();) {
    toplam += it.next().captured(1).toDouble() * 1000;
    ++n;
  }
  return n == 2 ? toplam : -1;
}

void ozetKarsilastir(const QTemporaryDir &ev) {
  const QString dosya = ev.filePath(QStringLiteral("ozet.sqlite"));
  Veritabani v(dosya);
  std::vector<OgelerCompanion> l;
  l.reserve(kOge);
  const QDateTime t0(QDate(2024, 1, 1), QTime(0, 0));
  for (int i = 0; i < kOge; ++i) {
    const QDateTime t = t0.addSecs(qint64(i) * 37);
    auto k = OgelerCompanion::insert(QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')),
                                     QStringLiteral("/ev/Resimler"), QStringLiteral("f%1.jpg").arg(i),
                                     i % 5 ? QStringLiteral("resim") : QStringLiteral("video"), t, t);
    k.boyut = 1000 + i;
    l.push_back(std::move(k));
  }
  tamamla(v.ogeler().ogeleriTopluKaydet(std::move(l)));
  double biz = std::numeric_limits<double>::max(), kabuk = std::numeric_limits<double>::max();
  for (int i = 0; i < 5; ++i) {
    biz = std::min(biz, ozetMs(v));
    const double k = kabukMs(dosya);
    if (k < 0) {
      std::fprintf(stderr, "sqlite3 kabuğu çalışmadı\n");
      std::exit(1);
    }
    kabuk = std::min(kabuk, k);
  }
  std::printf("kart özeti, %d öğe: kartOzetiIzle teslimi %.1f ms, sqlite3 kabuğu aynı iki SELECT %.1f ms, oran %.2f "
              "(hedef ≤ 1.3)\n",
              kOge, biz, kabuk, biz / kabuk);
}

bool agacYaz(const QString &kok) {
  static const char *const uzantilar[] = {"jpg", "png", "mp4", "pdf", "mp3"};
  for (int k = 0; k < 100; ++k) {
    const QByteArray klasor = QFile::encodeName(kok) + "/k" + QByteArray::number(k);
    if (::mkdir(klasor.constData(), 0700) != 0)
      return false;
    for (int i = 0; i < kDosya / 100; ++i) {
      const QByteArray yol = klasor + "/d" + QByteArray::number(i) + "." + uzantilar[(k * 100 + i) % 5];
      const int fd = ::open(yol.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || ::write(fd, "kavilo", 6) != 6 || ::close(fd) != 0)
        return false;
    }
  }
  return true;
}

struct TaramaSonucu {
  double ms = 0;
  std::map<QString, std::vector<qint64>> uygulamalar; // card → times of applied summaries (ms)
  std::map<QString, int> sorgular;                    // card → summary queries its watch ran
};

TaramaSonucu tara(const QTemporaryDir &ev, const QString &agac, int tur, bool kartli) {
  const QString ad = QStringLiteral("tarama_%1_%2").arg(tur).arg(kartli ? "kartli" : "kartsiz");
  Veritabani v(ev.filePath(ad + QStringLiteral(".sqlite")));
  TercihDeposu tercihler(ev.filePath(ad + QStringLiteral(".json")));
  auto klasor = KlasorlerCompanion::insert(agac);
  klasor.aktif = true;
  tamamla(v.klasorler().klasorEkle(std::move(klasor)));
  IndeksleyiciServisi indeksleyici(v, tercihler, nullptr);
  TaramaSonucu s;
  QElapsedTimer saat;
  saat.start();
  std::unique_ptr<AnasayfaEkrani> ekran;
  if (kartli) {
    AnasayfaEkrani::tercihDeposuAyarla(&tercihler);
    ekran = std::make_unique<AnasayfaEkrani>(v, nullptr, AnasayfaBaglantilari{});
    ekran->resize(1280, 720);
    ekran->show();
    for (KlasorKapagi *k : ekran->findChildren<KlasorKapagi *>()) {
      const QString id = k->kategori().id;
      QObject::connect(k, &OzetKarti::ozetUygulandi, [&s, &saat, id] { s.uygulamalar[id].push_back(saat.elapsed()); });
    }
    // The cards' first answers come before the scan starts, as on a home page that is up.
    bekleKadar([&] { return s.uygulamalar.size() == 3; });
  }
  QElapsedTimer t;
  t.start();
  tamamla(indeksleyici.tumunuTara());
  s.ms = t.nsecsElapsed() / 1e6;
  if (kartli) {
    // The last summaries land after the scan's last write.
    QElapsedTimer son;
    son.start();
    while (son.elapsed() < 1500)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (KlasorKapagi *k : ekran->findChildren<KlasorKapagi *>())
      s.sorgular[k->kategori().id] = k->gelenSayisi();
    ekran.reset();
    AnasayfaEkrani::tercihDeposuAyarla(nullptr);
  }
  return s;
}

void taramaKarsilastir(const QTemporaryDir &ev) {
  const QString agac = ev.filePath(QStringLiteral("agac"));
  QDir().mkpath(agac);
  if (!agacYaz(agac)) {
    std::fprintf(stderr, "ağaç yazılamadı\n");
    std::exit(1);
  }
  double kartsiz = std::numeric_limits<double>::max(), kartli = std::numeric_limits<double>::max();
  TaramaSonucu enIyi;
  for (int tur = 0; tur < 2; ++tur) {
    kartsiz = std::min(kartsiz, tara(ev, agac, tur, false).ms);
    TaramaSonucu s = tara(ev, agac, tur, true);
    if (s.ms < kartli) {
      kartli = s.ms;
      enIyi = std::move(s);
    }
  }
  std::printf("tarama, %d dosya: ana sayfa açıkken %.0f ms, kart yokken %.0f ms, oran %.2f (hedef ≤ 1.1)\n", kDosya,
              kartli, kartsiz, kartli / kartsiz);
  for (const auto &[kart, zamanlar] : enIyi.uygulamalar) {
    qint64 enKisa = std::numeric_limits<qint64>::max();
    for (std::size_t i = 2; i < zamanlar.size(); ++i)
      enKisa = std::min(enKisa, zamanlar[i] - zamanlar[i - 1]);
    std::printf("  kart %s: %d özet sorgusu çalıştı, %zu özet uygulandı, ilkinden sonra en kısa ara %lld ms (en az "
                "450)\n",
                qPrintable(kart), enIyi.sorgular[kart], zamanlar.size(),
                zamanlar.size() > 2 ? static_cast<long long>(enKisa) : -1LL);
  }
}

} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication uygulama(argc, argv);
  ozetKarsilastir(ev);
  taramaKarsilastir(ev);
  return 0;
}
