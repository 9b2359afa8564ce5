// Merge of a peer's index: a whole index of 50 000 entries into an empty database, then
// a delta of 5 000 entries (added, changed and deleted), each against the sqlite3 shell
// running the same statements in one transaction on an identical file. Prints both
// times and their ratio (merge / shell).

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

#include <cstdio>

using namespace kavilo;

namespace {

constexpr int kButun = 50'000;
constexpr int kEklenen = 2'000, kDegisen = 2'500, kSilinen = 500; // the 5 000-entry delta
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

// The statement with its values written in place of the placeholders.
QString acik(const QString &sql, const vt::SqlDegerler &d) {
  QString r;
  std::size_t i = 0;
  for (QChar ch : sql) {
    if (ch == u'?' && i < d.size())
      r += bench::sqlLiterali(d[i++]);
    else
      r += ch;
  }
  return r;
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
    s << acik("SELECT uuid FROM ogeler WHERE silindi = 1 AND cihaz_id = ? AND uuid IN (" +
                  vt::yerTutucular(qsizetype(p.size())) + ")",
              d)
      << ";\n";
  }
  for (const auto &e : f.eklenen) {
    const auto ifade = vt::eklemeIfadesi<OgelerTable>(e, vt::EklemeKipi::YoksaEkle);
    s << acik(ifade.sql, ifade.degerler) << ";\n";
  }
  for (const auto &e : f.degisen) {
    OgelerCompanion c = e;
    c.uuid = vt::Deger<QString>();
    c.cihazId = vt::Deger<QString>();
    const auto ifade =
        vt::guncellemeIfadesi<OgelerTable>(c, vt::ve(vt::esittir("uuid", *e.uuid), vt::esittir("cihaz_id", kEs)));
    s << acik(ifade.sql, ifade.degerler) << ";\n";
  }
  std::vector<QString> sil(f.silinen.begin(), f.silinen.end());
  for (const auto &p : vt::parcala(sil, 500)) {
    vt::SqlDegerler d{qint64(1'700'000'100), kEs};
    d.insert(d.end(), p.begin(), p.end());
    s << acik("UPDATE ogeler SET guncelleme = ?, silindi = 1 WHERE cihaz_id = ? AND uuid IN (" +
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

} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle(); // as the program does
  QCoreApplication app(argc, argv);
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

  // One run of the gallery's throttled list over the merged rows: listen, wait for the
  // first delivery; the shell runs the same SELECT.
  const QString secim =
      QStringLiteral(
          "SELECT * FROM ogeler WHERE silindi = 0 AND cihaz_id = '%1' ORDER BY tarih DESC, dosya_adi, uuid;\n")
          .arg(kEs);
  const double kabukIzle = bench::kabukSuresi(kabukDb, secim, dir.filePath("izle.sql"));
  std::size_t satirSayisi = 0;
  QElapsedTimer izleSuresi;
  izleSuresi.start();
  {
    QEventLoop dongu;
    auto abonelik = v.ozetler().ogeleriIzle({.cihazId = kEs}).dinle(nullptr, [&](const std::vector<Oge> &l) {
      satirSayisi = l.size();
      dongu.quit();
    });
    dongu.exec();
  }
  const double bizIzle = izleSuresi.nsecsElapsed() / 1e6;

  std::printf("bütün indeks, %d giriş: birleştirme %.1f ms, sqlite3 kabuğu %.1f ms, oran %.2f (hedef ≤ 2)\n", kButun,
              bizButun, kabukButun, bizButun / kabukButun);
  std::printf("delta, %d giriş: birleştirme %.1f ms, sqlite3 kabuğu %.1f ms, oran %.2f (hedef ≤ 2)\n",
              kEklenen + kDegisen + kSilinen, bizDelta, kabukDelta, bizDelta / kabukDelta);
  std::printf(
      "ogeleriIzle, %zu satır: bir çalışma %.1f ms, sqlite3 kabuğu %.1f ms, oran %.2f (hedef ≤ 1.5, aralık 6000 ms)\n",
      satirSayisi, bizIzle, kabukIzle, bizIzle / kabukIzle);
  return 0;
}
