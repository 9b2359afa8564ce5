// The file tools against the machine's own tools, in one run on one file system:
// - in-process extraction of a generated 1 GiB ZIP against `bsdtar -xf` (best of 2);
// - indexing a generated tree of 400 000 entries, save included (walk and save printed
//   apart), against `find ROOT -printf '%p %s %T@\n'` (warm cache, best of 3);
// - the live search there until "bitti" against `find ROOT -iname`, with the delay of
//   the first batch and the longest stall of the UI loop (a 10 ms tick).

#include "olay_dongusu.h"

#include "indeks/fs_indeks_servisi.h"
#include "platform/atomik_dosya.h"
#include "turev/arsiv_servisi.h"

#include <archive.h>
#include <archive_entry.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace kavilo;

namespace {

constexpr qint64 MiB = 1024 * 1024;

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double programMs(const QString &program, const QStringList &arg) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  p.start(program, arg);
  if (!p.waitForFinished(600'000) || p.exitCode() != 0) {
    std::fprintf(stderr, "%s başarısız\n", qPrintable(program));
    std::exit(1);
  }
  return ms(t);
}

// 256 entries of 4 MiB of hexadecimal text (deflates about two to one).
bool zipYaz(const QString &yol) {
  std::unique_ptr<archive, int (*)(archive *)> a(archive_write_new(), archive_write_free);
  archive_write_set_format_zip(a.get());
  if (archive_write_open_filename(a.get(), QFile::encodeName(yol).constData()) != ARCHIVE_OK)
    return false;
  QByteArray blok(4 * MiB, 0);
  auto *r = QRandomGenerator::global();
  for (int i = 0; i < 256; ++i) {
    for (char &c : blok)
      c = "0123456789abcdef"[r->bounded(16)];
    std::unique_ptr<archive_entry, void (*)(archive_entry *)> e(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(e.get(), QByteArray("k" + QByteArray::number(i % 8) + "/parca" +
                                                   QByteArray::number(i) + ".txt")
                                            .constData());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    archive_entry_set_size(e.get(), blok.size());
    if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK ||
        archive_write_data(a.get(), blok.constData(), size_t(blok.size())) != blok.size())
      return false;
  }
  return archive_write_close(a.get()) == ARCHIVE_OK;
}

void arsiv(const QString &kok) {
  const QString zip = kok + "/bir_gib.zip";
  if (!zipYaz(zip)) {
    std::fprintf(stderr, "zip yazılamadı\n");
    std::exit(1);
  }
  arsiv_test::yediZip = std::optional<QString>();
  double bizim = 1e18, bsdtar = 1e18;
  for (int tur = 0; tur < 2; ++tur) {
    QDir(kok + "/b").removeRecursively();
    QDir().mkpath(kok + "/b");
    bsdtar = std::min(bsdtar, programMs("bsdtar", {"-xf", zip, "-C", kok + "/b"}));
    QDir(kok + "/b").removeRecursively();
    QDir(kok + "/k").removeRecursively();
    QElapsedTimer t;
    t.start();
    const int sayi = bench::tamamla(ArsivServisi::cikar(zip, kok + "/k"), "cikar");
    bizim = std::min(bizim, ms(t));
    if (sayi != 256) {
      std::fprintf(stderr, "çıkarılan %d\n", sayi);
      std::exit(1);
    }
    QDir(kok + "/k").removeRecursively();
  }
  std::printf("arşiv: 1 GiB ZIP çıkarma %.0f ms, bsdtar -xf %.0f ms, oran %.2f (hedef ≤ 1.3)\n", bizim, bsdtar,
              bizim / bsdtar);
  QFile::remove(zip);
}

// 400 folders of 999 empty files (a tenth of them pictures): 400 000 entries.
bool agacYaz(const QString &kok) {
  const QByteArray k = QFile::encodeName(kok);
  for (int a = 0; a < 20; ++a)
    for (int b = 0; b < 20; ++b) {
      const QByteArray ya = k + "/ust" + QByteArray::number(a);
      const QByteArray yb = ya + "/klasor" + QByteArray::number(b);
      ::mkdir(ya.constData(), 0700);
      if (::mkdir(yb.constData(), 0700) != 0)
        return false;
      for (int i = 0; i < 999; ++i) {
        const QByteArray y = yb + "/dosya_" + QByteArray::number(i) + (i % 10 == 0 ? ".jpg" : ".txt");
        const int fd = ::open(y.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
          return false;
        ::close(fd);
      }
    }
  return true;
}

// The longest gap between the ticks of a 10 ms timer beyond those 10 ms: how long the
// UI loop was kept from running.
class DurmaOlcer {
public:
  DurmaOlcer() {
    z_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&z_, &QTimer::timeout, [this] {
      enUzun_ = std::max(enUzun_, double(son_.nsecsElapsed()) / 1e6 - 10);
      son_.restart();
    });
    son_.start();
    z_.start(10);
  }
  double enUzunMs() const { return enUzun_; }

private:
  QTimer z_;
  QElapsedTimer son_;
  double enUzun_ = 0;
};

void indeks(const QString &kok) {
  const QString agac = kok + "/agac";
  QDir().mkpath(agac);
  if (!agacYaz(agac)) {
    std::fprintf(stderr, "ağaç yazılamadı\n");
    std::exit(1);
  }
  FsIndeksServisi &s = FsIndeksServisi::instance();
  double find = 1e18, tara = 1e18, kayit = 1e18;
  for (int tur = 0; tur < 3; ++tur) {
    find = std::min(find, programMs("find", {agac, "-printf", "%p %s %T@\n"}));
    QElapsedTimer t;
    t.start();
    bench::tamamla(s.tara({agac}), "tara");
    tara = std::min(tara, ms(t));
    QElapsedTimer k;
    k.start();
    atomikYaz(s.dosyaYolu(), s.kayitMetni(), false);
    kayit = std::min(kayit, ms(k));
  }
  std::printf("indeks: %lld kayıt, tarama+kayıt %.0f ms (yürüyüş ≈ %.0f, kayıt %.0f), find -printf %.0f ms, oran %.2f "
              "(hedef ≤ 1.5)\n",
              (long long)s.dosyalar.size(), tara, tara - kayit, kayit, find, tara / find);

  const QString sorgu = QStringLiteral("dosya_99");
  const double findAra = programMs("find", {agac, "-iname", "*" + sorgu + "*"});
  DurmaOlcer olcer;
  QElapsedTimer t;
  t.start();
  auto o = s.canliAra({agac}, sorgu);
  double ilk = -1;
  qsizetype adet = 0;
  bool bitti = false;
  auto a1 = o->akis.dinle(nullptr, [&](const QList<DosyaKaydi> &p) {
    if (ilk < 0)
      ilk = ms(t);
    adet += p.size();
  });
  auto a2 = o->son.dinle(nullptr, [&](const QString &) { bitti = true; });
  bench::bekleKadar([&] { return bitti; }, "canli");
  const double canli = ms(t);
  const double durma = olcer.enUzunMs();
  std::printf("canlı arama: %lld eşleşme, \"bitti\" %.0f ms, find -iname %.0f ms, oran %.2f (hedef ≤ 1.5); ilk parti "
              "%.0f ms (hedef ≤ 300); en uzun döngü durması %.1f ms (hedef < 16.7)\n",
              (long long)adet, canli, findAra, canli / findAra, ilk, durma);
}

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir ev;
  bench::evKur(ev);
  QCoreApplication uygulama(argc, argv);
  QTemporaryDir kok(QDir::currentPath() + "/bench_dosya_araclari_XXXXXX");
  // An argument names the one part to run ("arsiv" or "indeks"); none runs both.
  const QString parca = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (parca.isEmpty() || parca == QLatin1String("arsiv"))
    arsiv(kok.path());
  if (parca.isEmpty() || parca == QLatin1String("indeks"))
    indeks(kok.path());
  return 0;
}
