// The gallery's confirmed deletion of 5 000 of 10 000 shown items (GaleriSilmeServisi,
// as the selection bar's delete starts it): from the confirmation until the transfer
// panel's progress clears, that is the 340 ms fade delay, the row marks and the unlinks
// of each file and its thumbnail under "thumbs". The reference is `xargs -0 rm -f` of an
// identical set of paths in a fresh identical tree, run beside it. Meanwhile a 1 ms timer
// on the UI loop records its longest gap (what a frame of the gallery would wait).
// Prints the times, their ratio (ours over the reference, with and without the fixed
// delay) and the longest gap.

#include "olay_dongusu.h"
#include "platform/uygulama_klasorleri.h"
#include "rm_referansi.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/yedek/galeri_silme_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace kavilo;

namespace {

constexpr int kGosterilen = 10'000;
constexpr int kSilinen = 5'000;
constexpr int kKlasor = 100;

void dosyaYaz(const QString &yol, const QByteArray &veri) {
  const QByteArray y = QFile::encodeName(yol);
  const int fd = ::open(y.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::write(fd, veri.constData(), size_t(veri.size())) != veri.size())
    std::fprintf(stderr, "yazılamadı: %s\n", y.constData());
  if (fd >= 0)
    ::close(fd);
}

struct Agac {
  QStringList dosyalar, thumblar; // absolute, index i is item i
};

// Items of 4 KiB in 100 folders under `kok`, each with a 2 KiB thumbnail in `thumbs`.
Agac agacYaz(const QString &kok, const QString &thumbs) {
  Agac a;
  const QByteArray veri(4096, 'k'), kucuk(2048, 't');
  for (int k = 0; k < kKlasor; ++k)
    QDir().mkpath(QStringLiteral("%1/d%2").arg(kok).arg(k));
  QDir().mkpath(thumbs);
  for (int i = 0; i < kGosterilen; ++i) {
    a.dosyalar << QStringLiteral("%1/d%2/f%3.jpg").arg(kok).arg(i % kKlasor).arg(i);
    a.thumblar << QStringLiteral("%1/t%2.jpg").arg(thumbs).arg(i);
    dosyaYaz(a.dosyalar.back(), veri);
    dosyaYaz(a.thumblar.back(), kucuk);
  }
  ::sync();
  return a;
}

int kalanSayisi(const QStringList &l) {
  return int(std::count_if(l.begin(), l.end(), [](const QString &y) { return QFile::exists(y); }));
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("kavilo"));
  const QString kok = ev.filePath(QStringLiteral("medya"));
  const QString thumbs = klasorler::destek() + QStringLiteral("/thumbs");

  // The reference: the same 5 000 files and thumbnails removed by rm.
  Agac a = agacYaz(kok, thumbs);
  QStringList silinecek = a.dosyalar.mid(0, kSilinen) + a.thumblar.mid(0, kSilinen);
  const double rm = bench::xargsRmMs(silinecek);
  const int rmKalan = kalanSayisi(silinecek);

  a = agacYaz(kok, thumbs);
  Veritabani db(ev.filePath(QStringLiteral("kavilo.sqlite")));
  std::vector<OgelerCompanion> kayitlar;
  QStringList anahtarlar;
  const QDateTime an = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  for (int i = 0; i < kGosterilen; ++i) {
    const QString goreli = QStringLiteral("d%1/f%2.jpg").arg(i % kKlasor).arg(i);
    const QString uuid = OgeSorgulari::yerelUuidAdayi(a.dosyalar[i], 0);
    auto c = OgelerCompanion::insert(uuid, kok, QFileInfo(goreli).fileName(), QStringLiteral("resim"), an.addSecs(i),
                                     an.addSecs(i));
    c.cihazId = QString();
    c.goreliYol = goreli;
    c.boyut = 4096;
    c.thumbnailYolu = a.thumblar[i];
    kayitlar.push_back(c);
    anahtarlar << uuid;
  }
  bench::tamamla(db.ogeler().ogeleriTopluKaydet(kayitlar), "kayit");
  std::vector<Oge> ogeler = bench::tamamla(db.ogeler().ogeleriGetir(anahtarlar.mid(0, kSilinen)), "okuma");
  if (int(ogeler.size()) != kSilinen) {
    std::fprintf(stderr, "satır sayısı %zu\n", ogeler.size());
    return 1;
  }

  // The machine's own jitter: the same timer over an idle loop first.
  bench::DonguNabzi nabiz;
  nabiz.basla();
  QElapsedTimer bosta;
  bosta.start();
  bench::bekleKadar([&] { return bosta.elapsed() >= 2000; }, "boşta");
  const double bostaEnUzun = nabiz.durMs();
  bool gorulduIlerleme = false;
  auto ab = aktarim::islem().dinle(&app, [&](const std::optional<AktarimIslemi> &i) {
    if (i)
      gorulduIlerleme = true;
  });
  nabiz.basla();
  bool bitti = false;
  GaleriSilmeServisi::baslat(db, std::move(ogeler), QStringLiteral("Siliniyor"), [&](const QStringList &) {});
  // Done when the progress row has come and gone and the deletion reported its end.
  bench::bekleKadar(
      [&] {
        return GaleriSilmeServisi::surenSayisi() == 0 && gorulduIlerleme && !aktarim::islem().deger().has_value();
      },
      "silme");
  bitti = true;
  const double biz = double(nabiz.saat.nsecsElapsed()) / 1e6;
  const double enUzun = nabiz.durMs();
  const int bizKalan = kalanSayisi(silinecek);
  const int digerKalan = kalanSayisi(a.dosyalar.mid(kSilinen) + a.thumblar.mid(kSilinen));
  const double gecikme = double(GaleriSilmeServisi::kGecikmeMs);

  std::printf("%d gösterilen öğeden %d tanesi (4 KiB dosya + 2 KiB küçük resim), %d klasör\n", kGosterilen, kSilinen,
              kKlasor);
  std::printf("GaleriSilmeServisi (onaydan ilerleme temizlenene): %8.1f ms  (kalan %d, diğerleri %d/%d)\n", biz,
              bizKalan, digerKalan, 2 * (kGosterilen - kSilinen));
  std::printf("  340 ms solma beklemesi hariç:                     %8.1f ms\n", biz - gecikme);
  std::printf("xargs -0 rm -f (aynı %d yol):                    %8.1f ms  (kalan %d)\n", int(silinecek.size()), rm,
              rmKalan);
  std::printf("oran biz/rm: %.2f  (bekleme hariç %.2f; hedef ≤ 2)\n", biz / rm, (biz - gecikme) / rm);
  std::printf("UI döngüsünde 1 ms zamanlayıcının en uzun aralığı: %.1f ms (hedef < 16.7; boş döngüde %.1f ms)\n",
              enUzun, bostaEnUzun);
  return bitti && bizKalan == 0 && rmKalan == 0 && digerKalan == 2 * (kGosterilen - kSilinen) ? 0 : 1;
}
