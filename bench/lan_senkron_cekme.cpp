// A full index pull of 100 000 entries over loopback: device A serves its index on
// 127.0.0.31:34803, device B pulls it and merges it into its rows for A (the server's
// build of the line, the wire, the parse, the plan and the database batch, start to
// end). The reference is the sqlite3 shell importing the same rows into an identical
// empty file in one transaction. Beside it, the parse of the answer line alone (JSON
// text to entries, by the reader the client uses), as megabytes and entries per second.

#include "kabuk.h"
#include "platform/saat_dilimi.h"
#include "servisler/lan/indeks_yaniti_cozucu.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace kavilo;
namespace ls = kavilo::lan_senkron;

namespace {

constexpr int kGirdi = 100'000;
const QString kA = QString(32, u'a'), kB = QString(32, u'b');
const QString kToken = QString(64, u'5');
const QString kKlasor = QStringLiteral("/ev/resimler");

QString anahtar(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }

OgelerCompanion yerel(int i, const QDateTime &t) {
  auto c = OgelerCompanion::insert(anahtar(i), kKlasor, QStringLiteral("IMG_%1.jpg").arg(i), QStringLiteral("resim"),
                                   t.addSecs(-i), t);
  c.cihazId = QString();
  c.goreliYol = QStringLiteral("2024/IMG_%1.jpg").arg(i);
  c.boyut = qint64(1'000'000 + i);
  c.icerikImzasi = QStringLiteral("%1-%2").arg(1'000'000 + i).arg(i, 24, 16, QLatin1Char('0'));
  c.genislik = qint64(4000);
  c.yukseklik = qint64(3000);
  return c;
}

// The index answer line as a peer receives it.
QCoro::Task<QByteArray> indeksSatiri() {
  QTcpSocket s;
  s.connectToHost(QHostAddress(QStringLiteral("127.0.0.31")), ls::kPort);
  if (!s.waitForConnected(5000))
    co_return {};
  TcpCerceveOkuyucu o(&s, TcpCerceveOkuyucu::kVarsayilanSinir);
  s.write(ls::syncAuth(kToken) + '\n');
  co_await o.satirOku(10'000);
  s.write(ls::indexRequest(0) + '\n');
  const std::optional<QByteArray> satir = co_await o.satirOku(120'000);
  s.write(ls::syncDone() + '\n');
  s.flush();
  co_return satir.value_or(QByteArray());
}

} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle();
  QCoreApplication app(argc, argv);
  qputenv("KAVILO_LAN_ADRESI", "127.0.0.31");
  QTemporaryDir dir;
  const QDateTime an = QDateTime::fromSecsSinceEpoch(1'700'000'000);

  std::vector<OgelerCompanion> satirlar;
  satirlar.reserve(kGirdi);
  for (int i = 0; i < kGirdi; ++i)
    satirlar.push_back(yerel(i, an));

  const QString kabukDb = dir.filePath("kabuk.sqlite");
  const QString bDb = dir.filePath("b.sqlite");
  QCoro::waitFor(Veritabani(kabukDb).kullaniciSurumu()); // identical empty schema
  if (!QFile::copy(kabukDb, bDb))
    return 1;
  const double kabuk = bench::kabukSuresi(kabukDb, bench::uzakOgeEklemeBetigi(satirlar, kA), dir.filePath("ice.sql"));
  if (kabuk < 0)
    return 1;

  Veritabani a(dir.filePath("a.sqlite"));
  {
    auto k = KlasorlerCompanion::insert(kKlasor);
    k.aktif = true;
    QCoro::waitFor(a.klasorler().klasorEkle(k));
    auto c = CihazlarCompanion::insert(kB, QStringLiteral("B"));
    c.guvenToken = kToken;
    QCoro::waitFor(a.cihazlar().cihazKaydet(c));
    QCoro::waitFor(a.ogeler().ogeleriTopluKaydet(satirlar));
  }
  Veritabani b(bDb);
  {
    auto c = CihazlarCompanion::insert(kA, QStringLiteral("A"));
    c.guvenToken = kToken;
    QCoro::waitFor(b.cihazlar().cihazKaydet(c));
  }
  LanSenkronSunucusu sunucu(a, std::make_shared<GuvenTokenKumesi>(QStringList{kToken}));
  if (!QCoro::waitFor(sunucu.baslat()))
    return 1;

  LanSenkronIstemcisi istemci(b);
  QElapsedTimer t;
  t.start();
  const QList<YeniOge> yeni = QCoro::waitFor(istemci.indeksiAl(kToken, QStringLiteral("127.0.0.31"), kA, true));
  const double cekme = t.nsecsElapsed() / 1e6;
  if (yeni.size() != kGirdi) {
    std::fprintf(stderr, "beklenen %d yeni öğe, gelen %lld\n", kGirdi, qlonglong(yeni.size()));
    return 1;
  }

  const QByteArray satir = QCoro::waitFor(indeksSatiri());
  if (satir.isEmpty())
    return 1;
  double enIyi = -1;
  for (int tekrar = 0; tekrar < 3; ++tekrar) {
    QElapsedTimer c;
    c.start();
    const std::optional<ls::IndeksYaniti> y = ls::indexDataCoz(satir);
    const double ms = c.nsecsElapsed() / 1e6;
    if (!y || y->canlilar.size() != kGirdi)
      return 1;
    enIyi = enIyi < 0 ? ms : std::min(enIyi, ms);
  }

  std::printf("tam çekme, %d giriş, loopback: çekme ve birleştirme %.1f ms, sqlite3 kabuğu içe aktarma %.1f ms, "
              "oran %.2f (hedef ≤ 1.5)\n",
              kGirdi, cekme, kabuk, cekme / kabuk);
  std::printf("yanıt satırının çözümü tek başına: %.1f MB, %.1f ms (3 kezin en iyisi), %.1f MB/s, %.0f giriş/s\n",
              satir.size() / 1e6, enIyi, satir.size() / 1e3 / enIyi, kGirdi / (enIyi / 1e3));
  return 0;
}
