// A large library's first pass with the home page open against the same with no card:
// N different 240×180 JPEGs (100 000 unless the first argument or KAVILO_BENCH_OGE says
// otherwise) in one chosen folder, a fresh database and thumbnail folder each run, the
// indexer with the thumbnail service; the time from the scan's start until its last
// thumbnail is written (the pipeline ends), and the card summaries the home ran
// meanwhile. Closed first, then open. Aim: open ≤ 1.2× closed.
//
// The files are one encoded picture copied with a comment segment of its own right after
// the start marker, so each has other bytes at its head (other content signature) and
// its own key, and all decode to the same picture.

#include "olay_dongusu.h"
#include "platform/saat_dilimi.h"

#include "ekranlar/anasayfa/anasayfa_ekrani.h"
#include "ekranlar/anasayfa/anasayfa_kapaklari.h"
#include "indeks/indeksleyici_servisi.h"
#include "platform/tercih_deposu.h"
#include "turev/kucuk_resim_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace kavilo;
using bench::bekleKadar;
using bench::tamamla;

namespace {

QByteArray ornekJpeg() {
  QImage r(240, 180, QImage::Format_RGB32);
  QPainter p(&r);
  QLinearGradient g(0, 0, 240, 180);
  g.setColorAt(0, QColor(40, 90, 160));
  g.setColorAt(1, QColor(220, 180, 60));
  p.fillRect(r.rect(), g);
  p.setBrush(QColor(200, 40, 60));
  p.drawEllipse(QPointF(120, 90), 50, 35);
  p.end();
  QByteArray b;
  QBuffer tampon(&b);
  tampon.open(QIODevice::WriteOnly);
  r.save(&tampon, "JPEG", 85);
  return b;
}

// `n` copies in folders of 1000, each with a comment segment (FF FE) that names it.
bool kutuphaneYaz(const QString &kok, int n) {
  const QByteArray jpeg = ornekJpeg();
  for (int i = 0; i < n; ++i) {
    const QByteArray klasor = QFile::encodeName(kok) + "/k" + QByteArray::number(i / 1000);
    if (i % 1000 == 0 && ::mkdir(klasor.constData(), 0700) != 0)
      return false;
    const QByteArray not_ = "kavilo bench " + QByteArray::number(i);
    QByteArray veri;
    veri.reserve(jpeg.size() + not_.size() + 4);
    veri += jpeg.left(2);
    veri += char(0xFF);
    veri += char(0xFE);
    const int uzunluk = int(not_.size()) + 2;
    veri += char(uzunluk >> 8);
    veri += char(uzunluk & 0xFF);
    veri += not_;
    veri += jpeg.mid(2);
    const QByteArray yol = klasor + "/f" + QByteArray::number(i) + ".jpg";
    const int fd = ::open(yol.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, veri.constData(), size_t(veri.size())) != veri.size() || ::close(fd) != 0)
      return false;
  }
  return true;
}

struct Sonuc {
  double ms = 0;
  qint64 thumbnail = 0;
  qint64 ogeler = 0;
  int kartSorgusu = 0;
  qint64 izlemeCalismasi = 0;
};

Sonuc gecis(const QTemporaryDir &ev, const QString &kutuphane, bool acik) {
  const QString ad = acik ? QStringLiteral("acik") : QStringLiteral("kapali");
  QDir(KucukResimServisi::thumbKlasoru()).removeRecursively();
  Veritabani v(ev.filePath(ad + QStringLiteral(".sqlite")));
  TercihDeposu tercihler(ev.filePath(ad + QStringLiteral(".json")));
  auto klasor = KlasorlerCompanion::insert(kutuphane);
  klasor.aktif = true;
  tamamla(v.klasorler().klasorEkle(std::move(klasor)));
  KucukResimServisi kucukResim;
  IndeksleyiciServisi indeksleyici(v, tercihler, &kucukResim);
  std::unique_ptr<AnasayfaEkrani> ekran;
  if (acik) {
    AnasayfaEkrani::tercihDeposuAyarla(&tercihler);
    ekran = std::make_unique<AnasayfaEkrani>(v, nullptr, AnasayfaBaglantilari{});
    ekran->resize(1280, 720);
    ekran->show();
    int ilk = 0;
    for (OzetKarti *k : ekran->findChildren<OzetKarti *>())
      QObject::connect(k, &OzetKarti::ozetUygulandi, [&ilk] { ++ilk; });
    bekleKadar([&] { return ilk >= 3; }, "ilk kartlar");
  }
  bool bitti = false;
  QObject::connect(&indeksleyici, &IndeksleyiciServisi::hatBitti, [&] { bitti = true; });
  const qint64 calismaOnce = v.ozetler().izlemeCalismaSayisi();
  QElapsedTimer t;
  t.start();
  tamamla(indeksleyici.tumunuTara(), "tarama");
  bekleKadar([&] { return bitti; }, "küçük resimler");
  Sonuc s;
  s.ms = t.nsecsElapsed() / 1e6;
  s.thumbnail = QDir(KucukResimServisi::thumbKlasoru()).entryList(QDir::Files).size();
  s.ogeler = tamamla(v.ozetler().kartOzeti({})).sayi;
  s.izlemeCalismasi = v.ozetler().izlemeCalismaSayisi() - calismaOnce;
  if (ekran) {
    for (OzetKarti *k : ekran->findChildren<OzetKarti *>())
      s.kartSorgusu += k->gelenSayisi();
    ekran.reset();
    AnasayfaEkrani::tercihDeposuAyarla(nullptr);
  }
  return s;
}

} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int n = 100'000;
  if (argc > 1)
    n = std::atoi(argv[1]);
  else if (const char *e = std::getenv("KAVILO_BENCH_OGE"))
    n = std::atoi(e);
  if (n <= 0) {
    std::fprintf(stderr, "kullanım: bench_anasayfa_kucuk_resim [öğe sayısı]\n");
    return 2;
  }
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication uygulama(argc, argv);
  const QString kutuphane = ev.filePath(QStringLiteral("Resimler"));
  QDir().mkpath(kutuphane);
  QElapsedTimer yazim;
  yazim.start();
  if (!kutuphaneYaz(kutuphane, n)) {
    std::fprintf(stderr, "kütüphane yazılamadı\n");
    return 1;
  }
  std::printf("kütüphane: %d farklı 240×180 JPEG, %.1f s'de yazıldı\n", n, yazim.elapsed() / 1000.0);
  const Sonuc kapali = gecis(ev, kutuphane, false);
  const Sonuc acik = gecis(ev, kutuphane, true);
  for (const Sonuc *s : {&kapali, &acik})
    if (s->thumbnail != n || s->ogeler != n) {
      std::fprintf(stderr, "eksik: %lld küçük resim, %lld öğe (beklenen %d)\n", static_cast<long long>(s->thumbnail),
                   static_cast<long long>(s->ogeler), n);
      return 1;
    }
  std::printf("ilk geçiş, %d öğe, son küçük resme kadar: ana sayfa açıkken %.1f s, kapalıyken %.1f s, oran %.2f "
              "(hedef ≤ 1.2)\n",
              n, acik.ms / 1000, kapali.ms / 1000, acik.ms / kapali.ms);
  std::printf("  açıkken kartların özet sorguları %d, izlemelerin sorguları %lld; kapalıyken izlemeler %lld\n",
              acik.kartSorgusu, static_cast<long long>(acik.izlemeCalismasi),
              static_cast<long long>(kapali.izlemeCalismasi));
  return 0;
}
