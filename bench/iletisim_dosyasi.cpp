// A conversation file of 10,000 records with 1 KB previews, from the 4 s timer's end to
// the file in place (the snapshot read, the encoding on the worker pool, the temporary,
// fsync and rename), against `sqlite3 -json` of the same SELECT of the same database into
// a file (one process each time). Aim: ≤ 1.5×. While the service writes, a 1 ms timer on
// the event loop notes the longest gap between its ticks: the longest stall the UI loop
// would see. Aim: < 16.7 ms. The two sides alternate, so a loaded machine weighs on both.
// The shell's file is not durable: beside it, the shell's file synced and renamed (and
// its folder synced), as the service's is. Each record's `zaman` goes through a local
// date, which with TZ unset makes glibc look at /etc/localtime again (about 3.5 µs each
// against 0.2 µs): the line names the TZ the run had, since it moves the service's
// figure by tens of milliseconds.

#include "olay_dongusu.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kKayit = 10'000, kTur = 7;
const QString kEs = QStringLiteral("P0000001");

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

QString sohbetDosyasiBul(const QString &kok) {
  QDirIterator it(kok, {QStringLiteral(".iletisim.json")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  return it.hasNext() ? it.next() : QString();
}

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir ev;
  bench::evKur(ev);
  QCoreApplication uygulama(argc, argv);
  SahteSaat sahte;
  SaatKapsami kapsam(sahte);

  QTemporaryDir d;
  const QString dbYolu = d.filePath(QStringLiteral("kavilo.sqlite")), kok = d.filePath(QStringLiteral("kok"));
  QDir().mkpath(kok);
  TercihDeposu tercihler(d.filePath(QStringLiteral("tercihler.json")));
  AyarlarServisi ayarlar(tercihler);
  Veritabani db(dbYolu);
  {
    std::vector<IletisimKayitlariCompanion> l;
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    QByteArray onizleme(768, Qt::Uninitialized);
    for (int i = 0; i < kKayit; ++i) {
      for (char &c : onizleme)
        c = char(QRandomGenerator::global()->bounded(256));
      const bool giden = i % 2 == 0;
      auto c = IletisimKayitlariCompanion::insert(
          QStringLiteral("%1_1700000000%2_%3").arg(giden ? QStringLiteral("B0000001") : kEs).arg(i / 50).arg(i % 50), kEs,
          giden ? QStringLiteral("giden") : QStringLiteral("gelen"), QStringLiteral("g%1").arg(i / 50),
          QStringLiteral("oge"), QStringLiteral("indirildi"), t.addSecs(i), t.addSecs(i));
      c.dosyaAdi = QStringLiteral("IMG_2024%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
      c.boyut = 3'000'000 + i;
      c.onizleme = QString::fromLatin1(onizleme.toBase64()); // 1,024 characters
      c.yerelYol = kok + QStringLiteral("/Masa P/2024/03-Mart/05-Sali/IMG_%1.jpg").arg(i);
      l.push_back(c);
    }
    bench::tamamla(db.iletisim().iletisimYoksaEkle(l));
    CihazlarCompanion c = CihazlarCompanion::insert(kEs, QStringLiteral("Masa P"));
    c.guvenToken = QStringLiteral("t");
    c.katman = 1;
    bench::tamamla(db.cihazlar().cihazKaydet(c));
    bench::tamamla(db.klasorler().kaynakCihazKaydet(QStringLiteral("Masa P"), kEs, QStringLiteral("pelin"),
                                                    QStringLiteral("hesap-P")));
  }
  IletisimBagimliliklari b;
  b.db = &db;
  b.ayarlar = &ayarlar;
  b.wifiVarMi = []() -> QCoro::Task<bool> { co_return true; };
  b.agTuruDegisimleri = Akis<bool>();
  b.gelenKok = [kok] { return kok; };
  IletisimServisi servis(b);
  bench::tamamla(servis.baslat());
  // The restore of an empty root ends before the first write may run.
  {
    QEventLoop dongu;
    QTimer::singleShot(500, &dongu, &QEventLoop::quit);
    dongu.exec();
  }

  std::vector<double> bizim, referans, kalici, duraklamalar;
  qint64 bizimBayt = 0, referansBayt = 0;
  const QString referansYolu = d.filePath(QStringLiteral("referans.json"));
  const QString sorgu = QStringLiteral("SELECT * FROM iletisim_kayitlari WHERE es_cihaz_id = '%1' AND tur != 'eslesme' "
                                       "AND (kume_id IS NULL OR kume_id = '') ORDER BY rowid")
                            .arg(kEs);
  for (int tur = 0; tur <= kTur; ++tur) {
    // Ours: the timer fires; the file is in place once its name appears.
    if (const QString eski = sohbetDosyasiBul(kok); !eski.isEmpty())
      QFile::remove(eski);
    servis.degisti(kEs);
    QElapsedTimer t, tik;
    double enUzun = 0;
    QTimer nabiz;
    nabiz.setInterval(1);
    QObject::connect(&nabiz, &QTimer::timeout, [&] {
      enUzun = std::max(enUzun, double(tik.nsecsElapsed()) / 1e6);
      tik.restart();
    });
    t.start();
    tik.start();
    nabiz.start();
    sahte.ilerlet(IletisimServisi::kYazmaGecikmesiMs);
    QString dosya;
    while ((dosya = sohbetDosyasiBul(kok)).isEmpty()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
      if (t.elapsed() > bench::kSureSiniriMs) {
        std::fprintf(stderr, "sohbet dosyası yazılmadı\n");
        return 1;
      }
    }
    const double o = double(t.nsecsElapsed()) / 1e6;
    nabiz.stop();
    bizimBayt = QFileInfo(dosya).size();

    // The reference: the sqlite3 shell, the same SELECT, into a file.
    QFile::remove(referansYolu);
    QProcess p;
    p.setStandardOutputFile(referansYolu);
    QElapsedTimer r;
    r.start();
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-json"), dbYolu, sorgu});
    if (!p.waitForFinished(bench::kSureSiniriMs) || p.exitCode() != 0) {
      std::fprintf(stderr, "sqlite3 çalışmadı\n");
      return 1;
    }
    const double k = double(r.nsecsElapsed()) / 1e6;
    referansBayt = QFileInfo(referansYolu).size();
    // What the shell does not do and a conversation file must: its bytes on disk before
    // it takes its name, and the name on disk.
    {
      const QByteArray yol = QFile::encodeName(referansYolu);
      const QByteArray hedef = QFile::encodeName(d.filePath(QStringLiteral("referans-yerinde.json")));
      const int fd = ::open(yol.constData(), O_RDONLY | O_CLOEXEC);
      const int klasor = ::open(QFile::encodeName(d.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0 || klasor < 0 || ::fsync(fd) != 0 || ::rename(yol.constData(), hedef.constData()) != 0 ||
          ::fsync(klasor) != 0) {
        std::fprintf(stderr, "referans dosyası yerine konamadı\n");
        return 1;
      }
      ::close(fd);
      ::close(klasor);
    }
    const double kk = double(r.nsecsElapsed()) / 1e6;
    if (tur == 0)
      continue; // warm-up of both
    bizim.push_back(o);
    referans.push_back(k);
    kalici.push_back(kk);
    duraklamalar.push_back(enUzun);
  }
  const double o = ortanca(bizim), k = ortanca(referans);
  std::printf(".iletisim.json, %d kayıt (1 KB önizleme), zamanlayıcının bitişinden dosyanın yerine konmasına, "
              "%d tur ortancası\n",
              kKayit, kTur);
  std::printf("  servis          %8.1f ms   (%.1f MB; anlık görüntü, işçide kodlama, geçici dosya, fsync, ad değiştirme)\n",
              o, double(bizimBayt) / 1e6);
  std::printf("  sqlite3 -json   %8.1f ms   (%.1f MB; aynı SELECT, tek süreç, dosyaya)\n", k,
              double(referansBayt) / 1e6);
  std::printf("  oran            %.2f×   (hedef: ≤ 1.5×)\n", o / k);
  // The shell's file is not durable; the conversation file must be: beside it, the same
  // file synced and renamed as the service does.
  const double kk = ortanca(kalici);
  std::printf("  sqlite3 -json, ardından fsync, ad değiştirme ve klasör fsync %8.1f ms; oran %.2f×\n", kk, o / kk);
  std::printf("  TZ %s\n", qEnvironmentVariableIsSet("TZ") ? qPrintable(u'"' + qEnvironmentVariable("TZ") + u'"')
                                                             : "yok (her yerel tarih /etc/localtime'a yeniden bakar)");
  std::printf("  olay döngüsünün en uzun duraklaması %.1f ms (en kötü tur %.1f ms)   (hedef: < 16.7 ms)\n",
              ortanca(duraklamalar), *std::max_element(duraklamalar.begin(), duraklamalar.end()));
  return 0;
}
