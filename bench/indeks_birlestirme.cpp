// Merge of a peer's index: a whole index of 50 000 entries into an empty database, then
// a delta of 5 000 entries (added, changed and deleted), each against the sqlite3 shell
// running the same statements in one transaction on an identical file. Prints both
// times and their ratio (merge / shell). Then one run of the gallery's list over the
// merged rows against the shell's SELECT of the same rows: once in this process, and
// the best of a few runs each in a fresh process.

#include "kabuk.h"
#include "platform/saat_dilimi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

using namespace kavilo;

namespace {

constexpr int kButun = 50'000;
constexpr int kEklenen = 2'000, kDegisen = 2'500, kSilinen = 500; // the 5 000-entry delta
constexpr int kIzleTekrar = 5;
const QString kEs = QStringLiteral("es-cihaz");

QString anahtar(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }

OgelerCompanion giris(int i, const QDateTime &t) {
  auto c = OgelerCompanion::insert(anahtar(i), QStringLiteral("/ev/resimler"), QStringLiteral("IMG_%1.jpg").arg(i),
                                   QStringLiteral("resim"), t, t);
  c.cihazId = kEs;
  c.goreliYol = QStringLiteral("2024/IMG_%1.jpg").arg(i);
  c.boyut = qint64(1'000'000 + i);
  c.icerikImzasi = QStringLiteral("%1-%2").arg(1'000'000 + i).arg(i, 24, 16, QLatin1Char('0'));
  return c;
}

struct Fark {
  std::vector<OgelerCompanion> eklenen, degisen;
  QStringList silinen;
};

// The statements of the merge, as the database runs them, for the shell.
QString kabukBetigi(const Fark &f) {
  QString o;
  QTextStream s(&o);
  std::vector<QString> anahtarlar;
  for (const auto &e : f.eklenen)
    anahtarlar.push_back(*e.uuid);
  s << "BEGIN;\n";
  for (const auto &p : vt::parcala(anahtarlar, 500)) {
    vt::SqlDegerler d{kEs};
    d.insert(d.end(), p.begin(), p.end());
    s << bench::acikIfade("SELECT uuid FROM ogeler WHERE silindi = 1 AND cihaz_id = ? AND uuid IN (" +
                              vt::yerTutucular(qsizetype(p.size())) + ")",
                          d)
      << ";\n";
  }
  for (const auto &e : f.eklenen) {
    const auto ifade = vt::eklemeIfadesi<OgelerTable>(e, vt::EklemeKipi::YoksaEkle);
    s << bench::acikIfade(ifade.sql, ifade.degerler) << ";\n";
  }
  for (const auto &e : f.degisen) {
    OgelerCompanion c = e;
    c.uuid = vt::Deger<QString>();
    c.cihazId = vt::Deger<QString>();
    const auto ifade =
        vt::guncellemeIfadesi<OgelerTable>(c, vt::ve(vt::esittir("uuid", *e.uuid), vt::esittir("cihaz_id", kEs)));
    s << bench::acikIfade(ifade.sql, ifade.degerler) << ";\n";
  }
  std::vector<QString> sil(f.silinen.begin(), f.silinen.end());
  for (const auto &p : vt::parcala(sil, 500)) {
    vt::SqlDegerler d{qint64(1'700'000'100), kEs};
    d.insert(d.end(), p.begin(), p.end());
    s << bench::acikIfade("UPDATE ogeler SET guncelleme = ?, silindi = 1 WHERE cihaz_id = ? AND uuid IN (" +
                              vt::yerTutucular(qsizetype(p.size())) + ")",
                          d)
      << ";\n";
  }
  s << "COMMIT;\n";
  s.flush();
  return o;
}

QCoro::Task<qint64> birlestir(Veritabani *v, Fark f) {
  QElapsedTimer t;
  t.start();
  auto gorev =
      v->cihazlar().uzakIndeksFarkiUygula(kEs, std::move(f.eklenen), std::move(f.degisen), std::move(f.silinen));
  co_await gorev;
  co_return t.nsecsElapsed();
}

struct IzlemeSonucu {
  double ms = 0;
  std::size_t satir = 0;
  double islemciMs = 0; // CPU time of the process meanwhile
  long sayfaHatasi = 0; // minor page faults meanwhile
};

// One run of the gallery's throttled list: listen, wait for the first delivery, let go
// of the list.
IzlemeSonucu izlemeCalismasi(Veritabani &v) {
  IzlemeSonucu r;
  const auto islemci = [](const rusage &u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
  };
  rusage once{}, sonra{};
  getrusage(RUSAGE_SELF, &once);
  QElapsedTimer sure;
  sure.start();
  {
    QEventLoop dongu;
    auto abonelik = v.ozetler().ogeleriIzle({.cihazId = kEs}).dinle(nullptr, [&](const std::vector<Oge> &l) {
      r.satir = l.size();
      dongu.quit();
    });
    dongu.exec();
  }
  r.ms = sure.nsecsElapsed() / 1e6;
  getrusage(RUSAGE_SELF, &sonra);
  r.islemciMs = islemci(sonra) - islemci(once);
  r.sayfaHatasi = sonra.ru_minflt - once.ru_minflt;
  return r;
}

// The same in a process of its own (`--izle <file>`), so that no run finds the memory
// of an earlier one ready: prints milliseconds, rows, CPU milliseconds, page faults.
int izle(const QString &dosya) {
  Veritabani v(dosya);
  QCoro::waitFor(v.kullaniciSurumu()); // open outside the measurement
  const IzlemeSonucu r = izlemeCalismasi(v);
  std::printf("%.3f %zu %.1f %ld\n", r.ms, r.satir, r.islemciMs, r.sayfaHatasi);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle(); // as the program does
  QCoreApplication app(argc, argv);
  if (argc == 3 && qstrcmp(argv[1], "--izle") == 0)
    return izle(QString::fromLocal8Bit(argv[2]));
  QTemporaryDir dir;
  const QDateTime an = QDateTime::fromSecsSinceEpoch(1'700'000'000);

  Fark butun;
  for (int i = 0; i < kButun; ++i)
    butun.eklenen.push_back(giris(i, an));
  Fark delta;
  const QDateTime sonra = an.addSecs(60);
  for (int i = 0; i < kEklenen; ++i)
    delta.eklenen.push_back(giris(kButun + i, sonra));
  for (int i = 0; i < kDegisen; ++i) {
    auto c = giris(i * 7, sonra);
    c.dosyaAdi = QStringLiteral("yeni_%1.jpg").arg(i);
    c.goreliYol = QStringLiteral("2024/yeni_%1.jpg").arg(i);
    delta.degisen.push_back(c);
  }
  for (int i = 0; i < kSilinen; ++i)
    delta.silinen << anahtar(i * 7 + 3);

  const QString bizDb = dir.filePath("kavilo.sqlite");
  const QString kabukDb = dir.filePath("kabuk.sqlite");
  QCoro::waitFor(Veritabani(kabukDb).kullaniciSurumu()); // identical empty schema
  if (!QFile::copy(kabukDb, bizDb))
    return 1;

  const double kabukButun = bench::kabukSuresi(kabukDb, kabukBetigi(butun), dir.filePath("butun.sql"));
  const double kabukDelta = bench::kabukSuresi(kabukDb, kabukBetigi(delta), dir.filePath("delta.sql"));
  if (kabukButun < 0 || kabukDelta < 0)
    return 1;

  Veritabani v(bizDb);
  QCoro::waitFor(v.kullaniciSurumu()); // open outside the measurement
  const double bizButun = QCoro::waitFor(birlestir(&v, std::move(butun))) / 1e6;
  const double bizDelta = QCoro::waitFor(birlestir(&v, std::move(delta))) / 1e6;

  // The gallery's list over the merged rows against the shell running the same SELECT:
  // first the run right after the merge, in this process (which has the merge's freed
  // memory at hand), then kIzleTekrar runs each in a fresh process, alternating with the
  // shell; the best of each side is kept.
  const QString secim =
      QStringLiteral(
          "SELECT * FROM ogeler WHERE silindi = 0 AND cihaz_id = '%1' ORDER BY tarih DESC, dosya_adi, uuid;\n")
          .arg(kEs);
  const IzlemeSonucu ayniSurec = izlemeCalismasi(v);
  IzlemeSonucu yeniSurec;
  double kabukIzle = -1;
  for (int tekrar = 0; tekrar < kIzleTekrar; ++tekrar) {
    const double k = bench::kabukSuresi(kabukDb, secim, dir.filePath("izle.sql"));
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--izle"), bizDb});
    if (k < 0 || !p.waitForFinished(600'000) || p.exitCode() != 0)
      return 1;
    const QStringList c = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u' ');
    const IzlemeSonucu b{c.value(0).toDouble(), c.value(1).toULongLong(), c.value(2).toDouble(), c.value(3).toLong()};
    kabukIzle = kabukIzle < 0 ? k : std::min(kabukIzle, k);
    if (tekrar == 0 || b.ms < yeniSurec.ms)
      yeniSurec = b;
  }

  std::printf("bütün indeks, %d giriş: birleştirme %.1f ms, sqlite3 kabuğu %.1f ms, oran %.2f (hedef ≤ 2)\n", kButun,
              bizButun, kabukButun, bizButun / kabukButun);
  std::printf("delta, %d giriş: birleştirme %.1f ms, sqlite3 kabuğu %.1f ms, oran %.2f (hedef ≤ 2)\n",
              kEklenen + kDegisen + kSilinen, bizDelta, kabukDelta, bizDelta / kabukDelta);
  std::printf("ogeleriIzle, %zu satır, birleştirmenin ardından aynı süreçte: bir çalışma %.1f ms (işlemci %.1f ms, %ld "
              "sayfa hatası; tek çalışma), sqlite3 kabuğu %.1f ms (en iyisi), oran %.2f\n",
              ayniSurec.satir, ayniSurec.ms, ayniSurec.islemciMs, ayniSurec.sayfaHatasi, kabukIzle,
              ayniSurec.ms / kabukIzle);
  std::printf("ogeleriIzle, %zu satır, her biri yeni süreçte: bir çalışma %.1f ms (işlemci %.1f ms, %ld sayfa hatası), "
              "sqlite3 kabuğu %.1f ms (ikisi de %d kezin en iyisi), oran %.2f (hedef ≤ 1.5, aralık 6000 ms)\n",
              yeniSurec.satir, yeniSurec.ms, yeniSurec.islemciMs, yeniSurec.sayfaHatasi, kabukIzle, kIzleTekrar,
              yeniSurec.ms / kabukIzle);
  return 0;
}
