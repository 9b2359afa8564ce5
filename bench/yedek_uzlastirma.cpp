// One reconciliation of 50 000 backup copies over loopback: device B holds copies (with
// their files) of 50 000 items of device A, of which A no longer has 100; B asks A which
// keys are gone and which it offers, checks every file and deletes the 100 copies with
// their files (start of the check to its end). A is a real sync server on 127.0.0.116;
// B's LAN service is bound to 127.0.0.117. The reference is the sqlite3 shell answering
// the same key look-ups on A's database file: SELECT of the live rows among
// the asked keys, in chunks of 500, in one transaction.

#include "cekirdek/saat.h"
#include "kabuk.h"
#include "platform/saat_dilimi.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/yedek/yedek_uzlastirma_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/kodlar.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <cstdio>

using namespace kavilo;

namespace {

constexpr int kKopya = 50'000;
constexpr int kGitmis = 100;
constexpr int kParca = 500;
const QString kA = QStringLiteral("cihaz-a"), kB = QStringLiteral("cihaz-b");
const QString kToken = QString(64, u'5');
const QString kAIp = QStringLiteral("127.0.0.116"), kBIp = QStringLiteral("127.0.0.117");

QString anahtar(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }

QString kabukBetigi() {
  QString o;
  QTextStream s(&o);
  s << "BEGIN;\n";
  for (int i = 0; i < kKopya; i += kParca) {
    s << "SELECT uuid FROM ogeler WHERE silindi = 0 AND uuid IN (";
    for (int j = i; j < std::min(kKopya, i + kParca); ++j)
      s << (j > i ? "," : "") << '\'' << anahtar(j) << '\'';
    s << ");\n";
  }
  s << "COMMIT;\n";
  s.flush();
  return o;
}

QCoro::Task<void> bekleBitene(YedekUzlastirmaServisi &u) {
  QCoro::Task<void> d = u.denetle(kA);
  co_await std::move(d);
  QCoro::Task<void> b = u.bitisiBekle();
  co_await std::move(b);
}

} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle();
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QDateTime an = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  const QString aKlasor = dir.filePath("a/F");
  const QString kok = dir.filePath("eslesme");
  const QString bKlasor = kok + QStringLiteral("/A/F");
  QDir().mkpath(bKlasor);

  // A: its items (all but the gone ones), B as an own device, F backed up to B.
  Veritabani a(dir.filePath("a.sqlite"));
  {
    auto k = KlasorlerCompanion::insert(aKlasor);
    k.aktif = true;
    QCoro::waitFor(a.klasorler().klasorEkle(k));
    const std::vector<Klasor> kl = QCoro::waitFor(a.klasorler().aktifKlasorler());
    auto ayar = SenkronAyarlariCompanion::insert(kB);
    ayar.klasorId = std::optional<qint64>(kl.front().id);
    ayar.otomatikYedek = true;
    ayar.senkronTuru = kod(SenkronTuru::ciftYonlu);
    QCoro::waitFor(a.cihazlar().senkronAyariKaydet(ayar));
    auto c = CihazlarCompanion::insert(kB, QStringLiteral("B"));
    c.katman = 0;
    c.guvenToken = kToken;
    QCoro::waitFor(a.cihazlar().cihazKaydet(c));
    std::vector<OgelerCompanion> l;
    for (int i = kGitmis; i < kKopya; ++i) {
      auto o = OgelerCompanion::insert(anahtar(i), aKlasor, anahtar(i) + QStringLiteral(".jpg"),
                                       QStringLiteral("resim"), an.addSecs(-i), an);
      o.cihazId = QString();
      o.goreliYol = anahtar(i) + QStringLiteral(".jpg");
      o.boyut = qint64(1);
      l.push_back(std::move(o));
    }
    QCoro::waitFor(a.ogeler().ogeleriTopluKaydet(std::move(l)));
  }
  // The reference reads A's own file beside A's connection.
  const QString kabukDb = dir.filePath("a.sqlite");

  // B: A's row, the pairing root, and a copy with its file for every key.
  Veritabani b(dir.filePath("b.sqlite"));
  TercihDeposu depo(dir.filePath("tercihler.json"));
  AyarlarServisi ayarlar(depo);
  QCoro::waitFor(ayarlar.eslesmeKlasoruAyarla(kok));
  {
    auto c = CihazlarCompanion::insert(kA, QStringLiteral("A"));
    c.katman = 1;
    c.guvenToken = kToken;
    c.sonIp = kAIp;
    QCoro::waitFor(b.cihazlar().cihazKaydet(c));
    std::vector<OgelerCompanion> l;
    for (int i = 0; i < kKopya; ++i) {
      const QString ad = anahtar(i) + QStringLiteral(".jpg");
      QFile f(bKlasor + u'/' + ad);
      if (!f.open(QIODevice::WriteOnly))
        return 1;
      f.write("x");
      auto o = OgelerCompanion::insert(u'c' + QStringLiteral("%1").arg(i, 31, 16, QLatin1Char('0')), bKlasor, ad,
                                       QStringLiteral("resim"), an.addSecs(-i), an);
      o.cihazId = QString();
      o.goreliYol = ad;
      o.yedekleyenCihazId = kA;
      o.kaynakUuid = anahtar(i);
      l.push_back(std::move(o));
    }
    QCoro::waitFor(b.ogeler().ogeleriTopluKaydet(std::move(l)));
  }

  qputenv("KAVILO_LAN_ADRESI", kAIp.toLatin1());
  LanSenkronSunucusu sunucu(a, std::make_shared<GuvenTokenKumesi>(QStringList{kToken}));
  if (!QCoro::waitFor(sunucu.baslat()))
    return 1;
  qputenv("KAVILO_LAN_ADRESI", kBIp.toLatin1());
  LanKesifServisi::Ayarlar kesif;
  kesif.adres = QHostAddress(kBIp);
  kesif.hedefler = {QHostAddress(QStringLiteral("127.0.0.119"))};
  LanAgServisi lan(kesif);
  LanAgBaglantilari lb;
  lb.kuyrukKancalari = false;
  QCoro::waitFor(lan.baslat(QStringLiteral("B"), kB, b, &ayarlar, lb));
  // Its first poll pass rebuilds the set of devices marked by hand: let it end first.
  QCoro::waitFor(bekle(300));
  LanAgServisi::manuelCevrimiciIsaretle(kA);

  YedekUzlastirmaBaglantilari yb;
  yb.ayarlar = &ayarlar;
  YedekUzlastirmaServisi &u = YedekUzlastirmaServisi::baslat(b, yb);

  const double kabuk = bench::kabukSuresi(kabukDb, kabukBetigi(), dir.filePath("sorgu.sql"));
  if (kabuk < 0)
    return 1;
  QElapsedTimer t;
  t.start();
  QCoro::waitFor(bekleBitene(u));
  const double denetim = t.nsecsElapsed() / 1e6;

  const std::vector<Oge> kalan = QCoro::waitFor(b.ogeler().yedeklenmisOgeler(kA));
  int dosyasiz = 0;
  for (int i = 0; i < kGitmis; ++i)
    dosyasiz += QFileInfo::exists(bKlasor + u'/' + anahtar(i) + QStringLiteral(".jpg")) ? 0 : 1;
  if (int(kalan.size()) != kKopya - kGitmis || dosyasiz != kGitmis) {
    std::fprintf(stderr, "beklenen %d kopya ve %d silinmiş dosya, bulunan %d ve %d\n", kKopya - kGitmis, kGitmis,
                 int(kalan.size()), dosyasiz);
    return 1;
  }
  std::printf("yedek uzlaştırma, %d kopya (%d kaynağı gitmiş), loopback: denetim %.1f ms, sqlite3 kabuğu aynı anahtar "
              "aramaları (%d'lik parçalar) %.1f ms, oran %.2f (hedef ≤ 2)\n",
              kKopya, kGitmis, denetim, kParca, kabuk, denetim / kabuk);
  return 0;
}
