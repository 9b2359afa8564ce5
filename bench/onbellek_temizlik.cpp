// The remote-cache cleanup pass (UzakOnbellekYoneticisi::temizle: the two database reads,
// the walk of the six cache folders with a status read of every file, the rule and its
// deletions on the worker, the batch updates) over 100 000 cache files, against
// `find <folders> -type f -printf '%s %T@\n'` listing the same tree with the same status
// reads. Two runs:
// - nothing to delete (every file fresh, 100 000 x 1 KiB, well under 300 MiB): the walk
//   itself; the best of five runs of each, warm caches;
// - 10 000 of the files older than 7 days: ours deletes them, the reference is the same
//   find with `-mtime +7 -delete` after its -printf; a fresh tree for each run, the best
//   of three runs of each.
// Prints the times and the ratios (our time over the reference's: below 1 is faster).

#include "olay_dongusu.h"
#include "servisler/yedek/uzak_onbellek_yoneticisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kDosya = 100'000;
constexpr int kEski = 10'000;
constexpr int kTekrar = 5;
constexpr int kSilmeTekrari = 3;

// Where the i-th file goes, spread as a cache fills: most thumbnails flat in
// "thumbs/uzak", the others in device subfolders.
QString goreliYol(int i) {
  const int cihaz = i % 8;
  switch (i % 10) {
  case 0:
  case 1:
  case 2:
  case 3:
    return QStringLiteral("thumbs/uzak/%1.jpg").arg(i, 32, 10, QChar(u'0'));
  case 4:
  case 5:
    return QStringLiteral("uzak_medya/cihaz%1/dosya%2.jpg").arg(cihaz).arg(i);
  case 6:
    return QStringLiteral("video_proxy_indirilen/p%1.mp4").arg(i);
  case 7:
    return QStringLiteral("ses_akis_indirilen/s%1.m4a").arg(i);
  case 8:
    return QStringLiteral("resim_sd_indirilen/cihaz%1/%2.jpg").arg(cihaz).arg(i);
  default:
    return QStringLiteral("uzak_gecici/cihaz%1/g%2.jpg").arg(cihaz).arg(i);
  }
}

const QStringList &klasorler() {
  static const QStringList l{"thumbs/uzak",        "uzak_medya",         "video_proxy_indirilen",
                             "ses_akis_indirilen", "resim_sd_indirilen", "uzak_gecici"};
  return l;
}

// Writes the tree; the first `eski` files (every tenth one) get a time 8 days back.
void agacYaz(const QString &destek, int eski) {
  QDir(destek).removeRecursively();
  for (const QString &k : klasorler())
    for (int c = 0; c < 8; ++c)
      QDir().mkpath(destek + u'/' + k + QStringLiteral("/cihaz%1").arg(c));
  const QByteArray veri(1024, 'o');
  const qint64 eskiS = QDateTime::currentSecsSinceEpoch() - 8 * 24 * 3600;
  const timespec eskiZaman[2] = {{time_t(eskiS), 0}, {time_t(eskiS), 0}};
  int eskiSayisi = 0;
  for (int i = 0; i < kDosya; ++i) {
    const QByteArray yol = QFile::encodeName(destek + u'/' + goreliYol(i));
    const int fd = ::open(yol.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, veri.constData(), size_t(veri.size())) != veri.size())
      std::fprintf(stderr, "yazılamadı: %s\n", yol.constData());
    if (fd >= 0 && i % 10 == 3 && eskiSayisi < eski) {
      ::futimens(fd, eskiZaman);
      ++eskiSayisi;
    }
    if (fd >= 0)
      ::close(fd);
  }
  ::sync();
}

int kalanDosya(const QString &destek) {
  QProcess p;
  p.start(QStringLiteral("find"), {destek, QStringLiteral("-type"), QStringLiteral("f")});
  p.waitForFinished(-1);
  return int(p.readAllStandardOutput().count('\n'));
}

double findCalistir(const QString &destek, bool sil) {
  QStringList arg;
  for (const QString &k : klasorler())
    arg << destek + u'/' + k;
  arg << QStringLiteral("-type") << QStringLiteral("f") << QStringLiteral("-printf") << QStringLiteral("%s %T@\\n");
  if (sil)
    arg << QStringLiteral("-mtime") << QStringLiteral("+7") << QStringLiteral("-delete");
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral("find"), arg);
  p.waitForFinished(-1);
  return double(t.nsecsElapsed()) / 1e6;
}

double bizimGecis(Veritabani &db) {
  QElapsedTimer t;
  t.start();
  bench::tamamla(UzakOnbellekYoneticisi::temizle(db), "temizle");
  return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir ev;
  bench::evKur(ev);
  Veritabani db(ev.filePath(QStringLiteral("kavilo.sqlite")));
  // Eight devices with 500 items each: the protected keys are read as in use.
  std::vector<OgelerCompanion> kayitlar;
  const QDateTime an = QDateTime::currentDateTime();
  for (int c = 0; c < 8; ++c) {
    bench::tamamla(db.cihazlar().cihazKaydet(CihazlarCompanion::insert(QStringLiteral("cihaz%1").arg(c), "c")),
                   "cihaz");
    for (int i = 0; i < 500; ++i) {
      auto k = OgelerCompanion::insert(QStringLiteral("%1-%2").arg(c).arg(i), QStringLiteral("/uzak"),
                                       QStringLiteral("a.jpg"), QStringLiteral("resim"), an.addSecs(-i), an);
      k.cihazId = QStringLiteral("cihaz%1").arg(c);
      kayitlar.push_back(k);
    }
  }
  bench::tamamla(db.ogeler().ogeleriTopluKaydet(kayitlar), "kayit");
  bench::tamamla(UzakOnbellekYoneticisi::hazirla(), "hazirla");
  const QString destek = *UzakOnbellekYoneticisi::destekKlasoru();

  // Nothing to delete.
  agacYaz(destek, 0);
  findCalistir(destek, false); // warm the caches
  bizimGecis(db);
  double biz = 1e18, find = 1e18;
  for (int r = 0; r < kTekrar; ++r) {
    biz = std::min(biz, bizimGecis(db));
    find = std::min(find, findCalistir(destek, false));
  }
  const int kalan = kalanDosya(destek);

  // 10 000 old files: a fresh tree before each run, the two taking turns to go first
  // (the disk's write-back of the new tree weighs on whichever runs first); the best of
  // each.
  double bizSil = 1e18, findSil = 1e18;
  int bizKalan = -1, findKalan = -1;
  for (int r = 0; r < kSilmeTekrari; ++r) {
    for (int sira = 0; sira < 2; ++sira) {
      agacYaz(destek, kEski);
      if ((sira == 0) == (r % 2 == 0)) {
        bizSil = std::min(bizSil, bizimGecis(db));
        bizKalan = kalanDosya(destek);
      } else {
        findSil = std::min(findSil, findCalistir(destek, true));
        findKalan = kalanDosya(destek);
      }
    }
  }

  std::printf("%d önbellek dosyası, 1 KiB, altı klasör\n", kDosya);
  std::printf("silinecek yok   temizle: %8.1f ms  find -printf: %8.1f ms  oran %.2f (hedef ≤ 2)  (kalan %d)\n", biz,
              find, biz / find, kalan);
  std::printf(
      "%d eski      temizle: %8.1f ms  find -printf -delete: %8.1f ms  oran %.2f (hedef ≤ 2)  (kalan %d / %d)\n", kEski,
      bizSil, findSil, bizSil / findSil, bizKalan, findKalan);
  const bool dogru = kalan == kDosya && bizKalan == kDosya - kEski && findKalan == kDosya - kEski;
  return dogru ? 0 : 1;
}
