// 100 000 item rows inserted through the record layer in one transaction, against the
// sqlite3 shell running the same INSERTs in one transaction on an identical file.
// Prints both times and their ratio (record layer / shell).

#include "kabuk.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace kavilo;

namespace {

constexpr int kSatir = 100'000;

OgelerCompanion satir(int i, const QDateTime &t) {
  auto c = OgelerCompanion::insert(QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')),
                                   QStringLiteral("/ev/resimler/2024"), QStringLiteral("IMG_%1.jpg").arg(i),
                                   QStringLiteral("resim"), t, t);
  c.boyut = qint64(1'000'000 + i);
  c.icerikImzasi = QStringLiteral("%1-%2").arg(1'000'000 + i).arg(i, 24, 16, QLatin1Char('0'));
  return c;
}

QCoro::Task<qint64> kayitKatmani(QString yol, std::vector<OgelerCompanion> satirlar) {
  Veritabani v(yol);
  co_await v.kullaniciSurumu(); // open and create the schema outside the measurement
  QElapsedTimer t;
  t.start();
  auto toplu = [satirlar = std::move(satirlar)](vt::SqlBaglantisi &b) {
    for (const auto &s : satirlar)
      b.ekle(s);
  };
  auto gorev = v.islem(std::move(toplu));
  co_await gorev;
  co_return t.nsecsElapsed();
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QDateTime an = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  std::vector<OgelerCompanion> satirlar;
  satirlar.reserve(kSatir);
  for (int i = 0; i < kSatir; ++i)
    satirlar.push_back(satir(i, an));

  // The shell's input: the same statements with the values written out.
  QString betik;
  QTextStream o(&betik);
  o << "BEGIN;\n";
  for (const auto &s : satirlar) {
    const auto h = vt::sutunHaritasi<OgelerTable>(s);
    QStringList adlar, degerler;
    for (const auto &[ad, d] : h) {
      adlar << QString::fromUtf8(ad);
      degerler << bench::sqlLiterali(d);
    }
    o << "INSERT INTO ogeler (" << adlar.join(u',') << ") VALUES (" << degerler.join(u',') << ");\n";
  }
  o << "COMMIT;\n";
  o.flush();

  const QString kabukDb = dir.filePath("kabuk.sqlite");
  QCoro::waitFor(Veritabani(kabukDb).kullaniciSurumu()); // identical schema
  const double kabukMs = bench::kabukSuresi(kabukDb, betik, dir.filePath("ekle.sql"));
  if (kabukMs < 0)
    return 1;

  const double bizMs = QCoro::waitFor(kayitKatmani(dir.filePath("kavilo.sqlite"), std::move(satirlar))) / 1e6;
  std::printf("toplu ekleme, %d öğe satırı: kayıt katmanı %.1f ms, sqlite3 kabuğu %.1f ms, oran %.2f (hedef ≤ 2)\n",
              kSatir, bizMs, kabukMs, bizMs / kabukMs);
  return 0;
}
