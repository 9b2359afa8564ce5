// Deleting 10 000 items with their files (ogeleriSilDosyayla: one update marks the rows,
// then six deletions at a time on the worker pool) against the same number of files
// removed by `xargs -0 rm -f` reading the list, and against one thread calling unlink()
// on each (what the disk work costs at least). Each run has a fresh tree of 4 KiB files
// in 100 folders; every file must be gone afterwards. Prints the times and the ratios
// (the reference's time over ours: above 1 is faster).

#include "olay_dongusu.h"
#include "rm_referansi.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kDosya = 10'000;
constexpr int kKlasor = 100;

// Writes the tree under `kok` and returns the relative paths.
QStringList agacYaz(const QString &kok) {
  QStringList l;
  const QByteArray veri(4096, 'k');
  for (int k = 0; k < kKlasor; ++k)
    QDir().mkpath(QStringLiteral("%1/d%2").arg(kok).arg(k));
  for (int i = 0; i < kDosya; ++i) {
    const QString goreli = QStringLiteral("d%1/f%2.jpg").arg(i % kKlasor).arg(i);
    const QByteArray yol = QFile::encodeName(kok + u'/' + goreli);
    const int fd = ::open(yol.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, veri.constData(), size_t(veri.size())) != veri.size())
      std::fprintf(stderr, "yazılamadı: %s\n", yol.constData());
    if (fd >= 0)
      ::close(fd);
    l << goreli;
  }
  ::sync();
  return l;
}

int kalan(const QString &kok) {
  int n = 0;
  for (int k = 0; k < kKlasor; ++k)
    n += int(QDir(QStringLiteral("%1/d%2").arg(kok).arg(k)).entryList(QDir::Files).size());
  return n;
}

double xargsRm(const QString &kok, const QStringList &l) {
  QStringList yollar;
  for (const QString &g : l)
    yollar << kok + u'/' + g;
  return bench::xargsRmMs(yollar);
}

double unlinkDongusu(const QString &kok, const QStringList &l) {
  std::vector<QByteArray> yollar;
  for (const QString &g : l)
    yollar.push_back(QFile::encodeName(kok + u'/' + g));
  QElapsedTimer t;
  t.start();
  for (const QByteArray &y : yollar)
    ::unlink(y.constData());
  return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir ev;
  bench::evKur(ev);
  const QString kok = ev.filePath(QStringLiteral("medya"));
  Veritabani db(ev.filePath(QStringLiteral("kavilo.sqlite")));

  const QStringList l = agacYaz(kok);
  const double rm = xargsRm(kok, l);
  const int rmKalan = kalan(kok);
  agacYaz(kok);
  const double unlinkMs = unlinkDongusu(kok, l);

  agacYaz(kok);
  std::vector<OgelerCompanion> kayitlar;
  QStringList anahtarlar;
  const QDateTime an = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  for (int i = 0; i < kDosya; ++i) {
    const QString uuid = OgeSorgulari::yerelUuidAdayi(kok + u'/' + l[i], 0);
    auto c = OgelerCompanion::insert(uuid, kok, QFileInfo(l[i]).fileName(), QStringLiteral("resim"), an, an);
    c.cihazId = QString();
    c.goreliYol = l[i];
    c.boyut = 4096;
    kayitlar.push_back(c);
    anahtarlar << uuid;
  }
  bench::tamamla(db.ogeler().ogeleriTopluKaydet(kayitlar), "kayit");
  std::vector<Oge> ogeler = bench::tamamla(db.ogeler().ogeleriGetir(anahtarlar), "okuma");
  if (int(ogeler.size()) != kDosya) {
    std::fprintf(stderr, "satır sayısı %zu\n", ogeler.size());
    return 1;
  }
  QElapsedTimer t;
  t.start();
  bench::tamamla(ogeleriSilDosyayla(db, std::move(ogeler)), "silme");
  const double biz = double(t.nsecsElapsed()) / 1e6;
  const int bizKalan = kalan(kok);

  std::printf("%d dosya, 4 KiB, %d klasör\n", kDosya, kKlasor);
  std::printf("ogeleriSilDosyayla (satırlar + dosyalar): %8.1f ms  (kalan %d)\n", biz, bizKalan);
  std::printf("xargs -0 rm -f:                            %8.1f ms  (kalan %d)  oran %.2f\n", rm, rmKalan, rm / biz);
  std::printf("tek iş parçacığında unlink():              %8.1f ms              oran %.2f\n", unlinkMs, unlinkMs / biz);
  return bizKalan == 0 && rmKalan == 0 ? 0 : 1;
}
