// The indexer's full scan over a tree of 100 000 small media files (1 000 folders of
// 100, three levels deep, plus a few files of no kind). Times the first scan, which
// writes every row, and how long until the post-scan pipeline is idle (it signs every
// row); then the scan of the unchanged tree, best of 3, against `find -type f -printf`
// over the same tree (warm cache, best of 3). While the first scan and one unchanged
// scan run, a 10 ms timer on the UI thread records the longest gap between its ticks
// beyond those 10 ms: how long the event loop was kept from running.

#include "olay_dongusu.h"
#include "platform/saat_dilimi.h"

#include "indeks/dosya_turleri.h"
#include "indeks/indeksleyici_servisi.h"
#include "indeks/tarama_plani.h"
#include "platform/tercih_deposu.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/sql_deger.h"
#include "veritabani/tablolar.h"
#include "veritabani/tarama_satirlari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <optional>

using namespace kavilo;
using bench::bekleKadar;
using bench::kSureSiniriMs;
using bench::tamamla;

namespace {

constexpr int kUst = 10, kOrta = 10, kAlt = 10; // 1 000 leaf folders
constexpr int kKlasordeDosya = 100;
constexpr int kMedya = kUst * kOrta * kAlt * kKlasordeDosya;
constexpr int kTur = 3;
constexpr double kKareMs = 1000.0 / 60; // one frame at 60 Hz: a longer stall drops a frame

// The processor time this thread has used, in ns.
qint64 ipIslemciNs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A 10 ms tick on the UI thread; the longest gap between ticks beyond the 10 ms, and the
// processor time the UI thread itself used in that gap (on a loaded machine a gap can be
// the thread waiting for a processor rather than working).
class Nabiz {
public:
  Nabiz() {
    zamanlayici_.setTimerType(Qt::PreciseTimer);
    zamanlayici_.setInterval(10);
    QObject::connect(&zamanlayici_, &QTimer::timeout, [this] { tik(); });
    son_.start();
    sonIslemci_ = ipIslemciNs();
    zamanlayici_.start();
  }
  // The longest stall so far in ms, the gap up to now included.
  double durdur() {
    tik();
    zamanlayici_.stop();
    return double(enUzunNs_) / 1e6;
  }
  // The UI thread's own processor time in the longest stall, in ms.
  double enUzunundaIslemciMs() const { return double(enUzunIslemciNs_) / 1e6; }

private:
  void tik() {
    const qint64 bosluk = son_.nsecsElapsed() - 10'000'000;
    const qint64 islemci = ipIslemciNs();
    if (bosluk > enUzunNs_) {
      enUzunNs_ = bosluk;
      enUzunIslemciNs_ = islemci - sonIslemci_;
    }
    sonIslemci_ = islemci;
    son_.restart();
  }
  QTimer zamanlayici_;
  QElapsedTimer son_;
  qint64 enUzunNs_ = 0;
  qint64 sonIslemci_ = 0;
  qint64 enUzunIslemciNs_ = 0;
};

// 1 000 leaf folders a*/b*/c* of 100 media files each, in five kinds, a few bytes
// each; one file of no kind in every tenth leaf folder and in each top folder.
bool agaciYaz(const QString &kok, int &turSiz) {
  static const char *const uzantilar[] = {"jpg", "png", "mp4", "pdf", "mp3"};
  turSiz = 0;
  auto yaz = [](const QByteArray &yol, const QByteArray &icerik) {
    const int fd = ::open(yol.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
      return false;
    const bool tamam = ::write(fd, icerik.constData(), size_t(icerik.size())) == icerik.size();
    return ::close(fd) == 0 && tamam;
  };
  const QByteArray k = QFile::encodeName(kok);
  int sira = 0;
  for (int a = 0; a < kUst; ++a) {
    const QByteArray ya = k + "/a" + QByteArray::number(a);
    if (::mkdir(ya.constData(), 0700) != 0 || !yaz(ya + "/notlar.bin", "-"))
      return false;
    ++turSiz;
    for (int b = 0; b < kOrta; ++b) {
      const QByteArray yb = ya + "/b" + QByteArray::number(b);
      if (::mkdir(yb.constData(), 0700) != 0)
        return false;
      for (int c = 0; c < kAlt; ++c) {
        const QByteArray yc = yb + "/c" + QByteArray::number(c);
        if (::mkdir(yc.constData(), 0700) != 0)
          return false;
        if (c == 0) {
          if (!yaz(yc + "/liste.json", "{}"))
            return false;
          ++turSiz;
        }
        for (int i = 0; i < kKlasordeDosya; ++i, ++sira) {
          const QByteArray ad = yc + "/IMG_" + QByteArray::number(sira) + '.' + uzantilar[i % 5];
          if (!yaz(ad, "x" + QByteArray::number(sira)))
            return false;
        }
      }
    }
  }
  return true;
}

struct Durum {
  qint64 satir = 0;
  qint64 imzali = 0;
  QString sonGuncelleme;
  bool operator==(const Durum &) const = default;
};

QCoro::Task<Durum> durumOku(Veritabani &v) {
  return v.calistir([](vt::SqlBaglantisi &b) {
    Durum d;
    auto sayi = [&](const char *sql) {
      const auto deger = b.tekDeger(QString::fromLatin1(sql));
      const qint64 *n = deger ? std::get_if<qint64>(&*deger) : nullptr;
      return n ? *n : qint64(-1);
    };
    d.satir = sayi("SELECT COUNT(*) FROM ogeler");
    d.imzali = sayi("SELECT COUNT(*) FROM ogeler WHERE icerik_imzasi <> ''");
    const auto son = b.tekDeger(QStringLiteral("SELECT MAX(guncelleme) FROM ogeler"));
    d.sonGuncelleme = son ? vt::sqlDegerMetni(*son) : QString();
    return d;
  });
}

// `find <kok> -type f -printf '%s %T@\n'` with its output discarded; ms, or -1.
double findSuresi(const QString &kok) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral("find"),
          {kok, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"), QStringLiteral("%s %T@\\n")});
  if (!p.waitForFinished(kSureSiniriMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "tarama: find çalışmadı: %s\n", p.readAllStandardError().constData());
    return -1;
  }
  return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle(); // as the program does
  // A home of its own before anything resolves a folder: the database and the
  // preferences land in it.
  QTemporaryDir ev;
  if (!ev.isValid())
    return 1;
  bench::evKur(ev);
  QCoreApplication app(argc, argv);

  QTemporaryDir agac;
  int turSiz = 0;
  QElapsedTimer t;
  t.start();
  if (!agac.isValid() || !agaciYaz(agac.path(), turSiz)) {
    std::fprintf(stderr, "tarama: deneme ağacı yazılamadı\n");
    return 1;
  }
  std::printf("tarama: %d medya dosyası + %d türsüz dosya, %d klasörde yazıldı (%.0f ms)\n", kMedya, turSiz,
              kUst * kOrta * kAlt, t.nsecsElapsed() / 1e6);

  Veritabani v;
  TercihDeposu tercihler(ev.filePath(QStringLiteral("tercihler.json")));
  auto klasor = KlasorlerCompanion::insert(agac.path());
  klasor.aktif = true;
  tamamla(v.klasorler().klasorEkle(std::move(klasor)));
  IndeksleyiciServisi indeksleyici(v, tercihler, nullptr);

  // The first scan writes every row; the pipeline after it signs them.
  double ilkTaramaMs = 0, bostaMs = 0, ilkDurma = 0, hatDurma = 0, ilkIslemci = 0, hatIslemci = 0;
  {
    Nabiz nabiz;
    t.restart();
    tamamla(indeksleyici.tumunuTara());
    ilkTaramaMs = t.nsecsElapsed() / 1e6;
    ilkDurma = nabiz.durdur();
    ilkIslemci = nabiz.enUzunundaIslemciMs();
  }
  {
    Nabiz nabiz;
    t.restart();
    bekleKadar([&] { return indeksleyici.bosta(); });
    bostaMs = t.nsecsElapsed() / 1e6;
    hatDurma = nabiz.durdur();
    hatIslemci = nabiz.enUzunundaIslemciMs();
  }
  const Durum ilk = tamamla(durumOku(v));
  std::printf("tarama: ilk tam tarama %.0f ms (%lld satır yazıldı), en uzun UI duraklaması %.1f ms / bir kare %.1f ms"
              " = %.2f (hedef < 1; o arada UI iş parçacığı %.1f ms işlemci kullandı)\n",
              ilkTaramaMs, static_cast<long long>(ilk.satir), ilkDurma, kKareMs, ilkDurma / kKareMs, ilkIslemci);
  std::printf("tarama: tarama sonrası hat boşa düşene kadar %.0f ms daha (%lld satır imzalı), en uzun UI duraklaması"
              " %.1f ms / bir kare %.1f ms = %.2f (hedef < 1; o arada UI iş parçacığı %.1f ms işlemci kullandı)\n",
              bostaMs, static_cast<long long>(ilk.imzali), hatDurma, kKareMs, hatDurma / kKareMs, hatIslemci);
  if (ilk.satir != kMedya || ilk.imzali != kMedya) {
    std::fprintf(stderr, "tarama: %d satır ve imza bekleniyordu\n", kMedya);
    return 1;
  }

  // Unchanged tree: nothing is written, every time.
  double taramaMs = 1e300, durma = 0;
  for (int tur = 0; tur < kTur; ++tur) {
    std::optional<Nabiz> nabiz;
    if (tur == 0)
      nabiz.emplace();
    t.restart();
    tamamla(indeksleyici.tumunuTara());
    taramaMs = std::min(taramaMs, t.nsecsElapsed() / 1e6);
    if (nabiz)
      durma = nabiz->durdur();
    bekleKadar([&] { return indeksleyici.bosta(); });
    if (const Durum d = tamamla(durumOku(v)); d != ilk) {
      std::fprintf(stderr, "tarama: değişmeyen ağacın taraması yazdı (%lld satır, son güncelleme %s)\n",
                   static_cast<long long>(d.satir), qPrintable(d.sonGuncelleme));
      return 1;
    }
  }

  if (findSuresi(agac.path()) < 0) // warms the cache as the scans did
    return 1;
  double findMs = 1e300;
  for (int tur = 0; tur < kTur; ++tur) {
    const double ms = findSuresi(agac.path());
    if (ms < 0)
      return 1;
    findMs = std::min(findMs, ms);
  }

  // Where an unchanged scan's time goes: its steps one by one, on this thread.
  t.restart();
  const KlasorTaramasi yuruyus = DosyaTurleri::klasoruTara(agac.path());
  const double yuruyusMs = t.nsecsElapsed() / 1e6;
  t.restart();
  auto satirlar = tamamla(v.calistir(
      [](vt::SqlBaglantisi &b) { return std::make_shared<const KayitliSatirlar>(yerelTaramaSatirlariOku(b)); }));
  const double okumaMs = t.nsecsElapsed() / 1e6;
  t.restart();
  KlasorPlani plan = tamTaramaPlani(agac.path(), yuruyus, *satirlar, false);
  const double planMs = t.nsecsElapsed() / 1e6;
  if (yuruyus.dosyalar.size() != std::size_t(kMedya) || !plan.yazilacaklar.empty())
    return 1;
  t.restart();
  tamamla(v.ogeler().klasorOgeleriniTemizle(agac.path(), plan.gorulenler));
  const double temizlikMs = t.nsecsElapsed() / 1e6;
  t.restart();
  satirlar = {};
  plan = {};
  const double birakmaMs = t.nsecsElapsed() / 1e6;

  std::printf("tarama, değişmeyen %d dosya (en iyi %d tur, sıcak önbellek):\n", kMedya, kTur);
  std::printf("  IndeksleyiciServisi::tumunuTara     %8.1f ms  en uzun UI duraklaması %.1f ms / bir kare %.1f ms\n",
              taramaMs, durma, kKareMs);
  std::printf("  find -type f -printf '%%s %%T@'     %8.1f ms  oran %.2f (hedef ≤ 1.5)\n", findMs, taramaMs / findMs);
  std::printf("  adımları tek tek: yürüyüş %.1f ms, satır okuma %.1f ms, plan %.1f ms, silinen işaretleme %.1f ms,"
              " bırakma %.1f ms\n",
              yuruyusMs, okumaMs, planMs, temizlikMs, birakmaMs);
  return 0;
}
