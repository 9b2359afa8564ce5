// The server's store with registration and presence in memory, against the SQLite store
// it keeps: after every kind of change the memory answers what a second connection to
// the same file answers, and so does a memory read afresh from the file (a restart).
// And the SQLite store's reads that a worker waits for, beside the loop's writes, and its
// places for password attempts.

#include "sunucu/sunucu_deposu.h"

#include <QTemporaryDir>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

using namespace kavilo::sunucu;

namespace {

template <typename T>
T _bekle(QCoro::Task<T> g) {
  return QCoro::waitFor(std::move(g));
}

const QStringList kCihazlar{"a", "b", "c", "d", "e", "f", "yok"};

std::string _metin(const std::optional<CihazKaydi> &c) {
  if (!c)
    return "-";
  return QStringList{c->cihazId,
                     c->anahtarOzeti,
                     c->cihazAdi,
                     c->platform,
                     c->cihazDonanimId,
                     c->kullaniciId,
                     c->kullaniciAdi,
                     c->dil,
                     c->yerelIp,
                     c->yerelPort ? QString::number(*c->yerelPort) : QStringLiteral("null"),
                     c->altAg,
                     QString::number(c->sonGorulmeMs),
                     c->hesapId,
                     c->genelIp,
                     QString::number(c->sozlesmeSurumu)}
      .join(u'|')
      .toStdString();
}

// Every answer of the store about the devices above that the memory gives: the rows,
// who may see whom, and the requests waiting for each device (and its account).
std::vector<std::string> _gorunum(SunucuDeposu &d) {
  std::vector<std::string> l;
  for (const QString &id : kCihazlar) {
    const std::optional<CihazKaydi> c = _bekle(d.cihazGetir(id));
    l.push_back(id.toStdString() + ": " + _metin(c));
    QStringList gorenler = _bekle(d.eslesikCihazlar(id)).values();
    gorenler.sort();
    l.push_back(id.toStdString() + " görür: " + gorenler.join(u',').toStdString());
    QStringList istekler;
    for (const IstekKaydi &i : _bekle(d.hedefIstekleri(id, c ? c->hesapId : QString())))
      istekler << i.eslesmeId;
    l.push_back(id.toStdString() + " istekleri: " + istekler.join(u',').toStdString());
  }
  return l;
}

CihazKaydi _bilgi(const QString &id, const QString &yerelIp, qint64 zaman) {
  CihazKaydi k;
  k.cihazId = id;
  k.cihazAdi = QStringLiteral("Masa ") + id;
  k.platform = QStringLiteral("pc");
  k.cihazDonanimId = QStringLiteral("h-") + id;
  k.kullaniciId = id;
  k.dil = QStringLiteral("tr");
  k.yerelIp = yerelIp;
  if (!yerelIp.isEmpty())
    k.yerelPort = 34801;
  k.altAg = QStringLiteral("192.168.1");
  k.sonGorulmeMs = zaman;
  k.genelIp = QStringLiteral("203.0.113.7");
  return k;
}

IstekKaydi _istek(const QString &id, const QString &gonderen, const QString &hedef, bool hesaba) {
  return {id, gonderen, hedef, hesaba, QStringLiteral("arkadas"), QStringLiteral("Masa"), QString(), false, 1000};
}

HesapKaydi _hesap(const QString &id) {
  return {id, QStringLiteral("kisi_") + id, QString(), QString(), "scrypt$x", false};
}

} // namespace

TEST(BellekliSunucuDeposu, HerDegisiklikteDosyaIleAyniYanitlar) {
  QTemporaryDir klasor;
  const QString yol = klasor.filePath(QStringLiteral("sunucu.sqlite"));
  std::unique_ptr<SunucuDeposu> bellekli = bellekliDepoYap(sqliteDeposuAc(yol));
  std::unique_ptr<SunucuDeposu> dosya = sqliteDeposuAc(yol);
  ASSERT_TRUE(bellekli && dosya);
  SunucuDeposu &d = *bellekli;

  const std::vector<std::pair<const char *, std::function<void()>>> adimlar{
      {"ilk kayıtlar",
       [&] {
         for (const char *id : {"a", "b", "c", "d"})
           EXPECT_TRUE(_bekle(d.anahtarBagla(id, QStringLiteral("ozet-") + QLatin1String(id))));
         EXPECT_FALSE(_bekle(d.anahtarBagla("a", "baska"))); // bound already
         for (const char *id : {"a", "b", "c", "d"})
           EXPECT_TRUE(_bekle(d.bilgiYaz(_bilgi(QString::fromLatin1(id), QStringLiteral("192.168.1.2"), 500))));
         // A device without a key, and one with a name the file keeps as UTF-8.
         CihazKaydi e = _bilgi("e", {}, 600);
         e.cihazAdi = QStringLiteral("Ayşe'nin ") + QChar(0xd800);
         EXPECT_TRUE(_bekle(d.bilgiYaz(e)));
       }},
      {"hesaplar",
       [&] {
         for (const char *h : {"h1", "h2"})
           EXPECT_EQ(_bekle(d.hesapEkle(_hesap(QString::fromLatin1(h)))), HesapYazimi::tamam);
         EXPECT_TRUE(_bekle(d.cihazHesabiYaz("a", "h1")));
         EXPECT_TRUE(_bekle(d.cihazHesabiYaz("b", "h1")));
         EXPECT_TRUE(_bekle(d.cihazHesabiYaz("c", "h2")));
       }},
      {"eşleşme",
       [&] {
         EXPECT_TRUE(_bekle(d.eslesmeKaydet({"c", "a", 1})));
       }},
      {"karşılıklı ve tek yönlü sorular",
       [&] {
         _bekle(d.adresSorusu("d", {"e", "d"}, 1000));
         _bekle(d.adresSorusu("e", {"d"}, 1000));
         _bekle(d.adresSorusu("e", {"b"}, 1000));
         EXPECT_TRUE(_bekle(d.sorulariYaz("b", {"yok", "b"}, 1000)));
       }},
      {"sorulduktan sonra kayıt olan",
       [&] {
         EXPECT_TRUE(_bekle(d.adresSorusu("c", {"f"}, 1500)).isEmpty()); // no row yet
         EXPECT_TRUE(_bekle(d.anahtarBagla("f", "ozet-f")));
         EXPECT_TRUE(_bekle(d.bilgiYaz(_bilgi("f", QStringLiteral("192.168.1.9"), 1600))));
         EXPECT_EQ(_bekle(d.adresSorusu("f", {"c"}, 1700)).keys(), QStringList{"c"});
       }},
      {"istekler",
       [&] {
         EXPECT_TRUE(_bekle(d.istekEkle(_istek("i1", "a", "d", false))).value().second);
         EXPECT_FALSE(_bekle(d.istekEkle(_istek("i1b", "a", "d", false))).value().second); // re-sent
         EXPECT_TRUE(_bekle(d.istekEkle(_istek("i2", "c", "h1", true))).value().second);
         EXPECT_TRUE(_bekle(d.istekEkle(_istek("i3", "e", "c", false))).value().second);
         EXPECT_TRUE(_bekle(d.istekEkle(_istek("i4", "d", "b", false))).value().second);
       }},
      {"alanlar",
       [&] {
         EXPECT_TRUE(_bekle(d.yerelAdresYaz("a", "10.0.0.9", std::nullopt, "10.0.0")));
         EXPECT_TRUE(_bekle(d.yerelAdresYaz("a", "10.0.0.9", std::nullopt, "10.0.0"))); // the same again
         EXPECT_FALSE(_bekle(d.yerelAdresYaz("yok", "10.0.0.9", std::nullopt, "10.0.0")));
         EXPECT_TRUE(_bekle(d.sonGorulmeYaz("b", 7777)));
         EXPECT_TRUE(_bekle(d.cihazAdiYaz("c", "Yeni ad")));
         EXPECT_TRUE(_bekle(d.sozlesmeYaz("d", 3)));
         EXPECT_TRUE(_bekle(d.anahtarYenile("a", "yeni-ozet")));
         EXPECT_FALSE(_bekle(d.sonGorulmeYaz("yok", 1))); // no row: none is made
       }},
      {"bir cihazın iki oturumu",
       [&] {
         EXPECT_TRUE(_bekle(d.bilgiYaz(_bilgi("c", "192.168.1.40", 2000))));
         EXPECT_TRUE(_bekle(d.bilgiYaz(_bilgi("c", QString(), 2001))));
         EXPECT_TRUE(_bekle(d.sonGorulmeYaz("c", 2100)));
       }},
      {"yanıt ve geri çekme",
       [&] {
         EXPECT_TRUE(_bekle(d.istekSil("i1")));
         EXPECT_FALSE(_bekle(d.istekSil("i1")));
         EXPECT_TRUE(_bekle(d.istekGeriAl("e", "c")).has_value());
       }},
      {"cihaz hesaptan çıkar", [&] { EXPECT_TRUE(_bekle(d.cihazHesabiYaz("b", QString()))); }},
      {"cihaz hesaba döner", [&] { EXPECT_TRUE(_bekle(d.cihazHesabiYaz("b", "h1"))); }},
      {"hesap silinir",
       [&] {
         QStringList silinen = _bekle(d.hesapSil("h1"));
         silinen.sort();
         EXPECT_EQ(silinen, (QStringList{"a", "b"}));
       }},
      {"yeniden bağlanma",
       [&] {
         EXPECT_TRUE(_bekle(d.anahtarBagla("a", "ozet-a2")));
         EXPECT_TRUE(_bekle(d.bilgiYaz(_bilgi("a", "192.168.1.2", 3000))));
         EXPECT_TRUE(_bekle(d.cihazHesabiYaz("a", "h2")));
       }},
  };
  for (const auto &[ad, adim] : adimlar) {
    SCOPED_TRACE(ad);
    adim();
    const std::vector<std::string> bellekte = _gorunum(d);
    EXPECT_EQ(bellekte, _gorunum(*dosya));
    std::unique_ptr<SunucuDeposu> yeniden = bellekliDepoYap(sqliteDeposuAc(yol));
    ASSERT_TRUE(yeniden);
    EXPECT_EQ(bellekte, _gorunum(*yeniden));
  }
  // Then every device asks about all, of the memory first and of the file at the same
  // time after it (which finds each question written): the same rows come back.
  for (const QString &soran : kCihazlar) {
    SCOPED_TRACE(soran.toStdString());
    const QHash<QString, CihazKaydi> bellekte = _bekle(d.adresSorusu(soran, kCihazlar, 5000));
    const QHash<QString, CihazKaydi> dosyada = _bekle(dosya->adresSorusu(soran, kCihazlar, 5000));
    QStringList gorulen = bellekte.keys(), dosyadaGorulen = dosyada.keys();
    gorulen.sort();
    dosyadaGorulen.sort();
    EXPECT_EQ(gorulen, dosyadaGorulen);
    for (auto it = bellekte.cbegin(); it != bellekte.cend(); ++it)
      EXPECT_EQ(_metin(*it), _metin(dosyada.value(it.key())));
  }
}

TEST(BellekliSunucuDeposu, VarlikSorusuVeBekleyenBildirimler) {
  QTemporaryDir klasor;
  const QString yol = klasor.filePath(QStringLiteral("sunucu.sqlite"));
  std::unique_ptr<SunucuDeposu> bellekli = bellekliDepoYap(sqliteDeposuAc(yol));
  std::unique_ptr<SunucuDeposu> dosya = sqliteDeposuAc(yol);
  ASSERT_TRUE(bellekli && dosya);
  SunucuDeposu &d = *bellekli;
  for (const char *id : {"a", "b", "c"})
    ASSERT_TRUE(_bekle(d.bilgiYaz(_bilgi(QString::fromLatin1(id), QStringLiteral("192.168.1.2"), 500))));

  // Each question asked of the memory first, then the same of the file at the same time
  // (which then writes nothing): the same rows come back.
  struct Soru {
    const char *soran;
    QStringList hedefler;
    QStringList gorunen;
  };
  const Soru sorular[] = {
      {"a", {"b", "c"}, {}},           // nobody asked a yet
      {"b", {"a", "a", "yok"}, {"a"}}, // now mutual: a's row, once; no row, nothing
      {"a", {"b", "a"}, {"b"}},        // itself: never
      {"c", {"a", "b"}, {"a"}},        // a asked c at the start
  };
  for (const Soru &s : sorular) {
    SCOPED_TRACE(s.soran);
    const QHash<QString, CihazKaydi> bellekte = _bekle(d.adresSorusu(s.soran, s.hedefler, 1000));
    const QHash<QString, CihazKaydi> dosyada = _bekle(dosya->adresSorusu(s.soran, s.hedefler, 1000));
    QStringList anahtarlar = bellekte.keys();
    anahtarlar.sort();
    EXPECT_EQ(anahtarlar, s.gorunen);
    ASSERT_EQ(bellekte.size(), dosyada.size());
    for (auto it = bellekte.cbegin(); it != bellekte.cend(); ++it)
      EXPECT_EQ(_metin(*it), _metin(dosyada.value(it.key())));
  }

  // Notices: kept, taken once; a device with none has nothing.
  EXPECT_TRUE(_bekle(d.bildirimEkle("c", "{\"tip\":\"x\"}", 1, 200)));
  EXPECT_TRUE(_bekle(d.bildirimEkle("c", "{\"tip\":\"y\"}", 2, 200)));
  EXPECT_EQ(_bekle(d.bildirimleriAl("b")), QStringList{});
  {
    // A restart finds them.
    std::unique_ptr<SunucuDeposu> yeniden = bellekliDepoYap(sqliteDeposuAc(yol));
    ASSERT_TRUE(yeniden);
    EXPECT_EQ(_bekle(yeniden->bildirimleriAl("c")), (QStringList{"{\"tip\":\"x\"}", "{\"tip\":\"y\"}"}));
  }
  // Taken by the restarted memory: this one's question to the file comes back empty.
  EXPECT_EQ(_bekle(d.bildirimleriAl("c")), QStringList{});
  EXPECT_TRUE(_bekle(d.bildirimEkle("c", "{\"tip\":\"z\"}", 3, 200)));
  EXPECT_EQ(_bekle(d.bildirimleriAl("c")), QStringList{"{\"tip\":\"z\"}"});
  EXPECT_EQ(_bekle(d.bildirimleriAl("c")), QStringList{});
}

// A photo is read on a worker that waits for the store while the loop's writes queue on
// the store's thread: the read waits its turn there and never runs on the worker beside
// another job (one connection, one thread).
TEST(SqliteSunucuDeposu, BekleyerekOkumaDeponunIsParcacigindaSirasiniBekler) {
  QTemporaryDir klasor;
  std::unique_ptr<SunucuDeposu> d = sqliteDeposuAc(klasor.filePath(QStringLiteral("sunucu.sqlite")));
  ASSERT_TRUE(d);
  ASSERT_EQ(_bekle(d->hesapEkle(_hesap("h1"))), HesapYazimi::tamam);
  const QByteArray foto(4096, 'f');
  ASSERT_TRUE(_bekle(d->fotoYaz("h1", foto, std::nullopt)));
  std::atomic<int> yanlis{0};
  std::vector<std::unique_ptr<QThread>> okuyucular;
  std::atomic<bool> dur{false};
  for (int i = 0; i < 4; ++i) {
    okuyucular.emplace_back(QThread::create([&] {
      while (!dur)
        if (d->fotoOkuBekleyerek(QStringLiteral("h1")) != foto)
          ++yanlis;
    }));
    okuyucular.back()->start();
  }
  for (int tur = 0; tur < 40; ++tur) {
    std::vector<QCoro::Task<bool>> yazimlar;
    for (int i = 0; i < 50; ++i)
      yazimlar.push_back(d->bilgiYaz(_bilgi(QStringLiteral("c%1").arg(i), QStringLiteral("10.0.0.%1").arg(tur), tur)));
    for (QCoro::Task<bool> &y : yazimlar)
      EXPECT_TRUE(QCoro::waitFor(std::move(y)));
  }
  dur = true;
  for (auto &t : okuyucular)
    t->wait();
  EXPECT_EQ(yanlis, 0);
}

// Password attempts: a place is taken and counted in one job, so attempts asked for all
// at once get no more places than the limit; a refused one records nothing, a withdrawn
// one frees its place, and each key counts on its own within the window.
TEST(SqliteSunucuDeposu, DenemeYeriSinirdaVerilmezGeriAlinirPencereyleSilinir) {
  QTemporaryDir klasor;
  std::unique_ptr<SunucuDeposu> d = bellekliDepoYap(sqliteDeposuAc(klasor.filePath(QStringLiteral("sunucu.sqlite"))));
  ASSERT_TRUE(d);
  const auto anahtarlar = [](const char *hesap, const char *adres) {
    return DenemeAnahtarlari{QStringLiteral("k:%1@%2").arg(hesap, adres), QStringLiteral("a:%1").arg(adres),
                             QStringLiteral("k:%1").arg(hesap)};
  };
  const auto ayir = [&](const char *hesap, const char *adres, qint64 zaman = 1000, int adresSiniri = 30) {
    return d->denemeAyir(anahtarlar(hesap, adres), zaman, zaman - 900, 5, adresSiniri);
  };

  std::vector<QCoro::Task<DenemeYeri>> hepsi;
  for (int i = 0; i < 40; ++i)
    hepsi.push_back(ayir("x", "1"));
  std::vector<DenemeYeri> yerler;
  for (QCoro::Task<DenemeYeri> &g : hepsi)
    yerler.push_back(QCoro::waitFor(std::move(g)));
  const auto izinli = std::count_if(yerler.begin(), yerler.end(), [](const DenemeYeri &y) { return y.izin; });
  EXPECT_EQ(izinli, 5);
  EXPECT_EQ(yerler[0].satirlar.size(), 3);
  EXPECT_EQ(yerler[39].hesapAdresSayisi, 5);
  EXPECT_TRUE(yerler[39].satirlar.isEmpty());

  // Withdrawn: one more place, and no more.
  EXPECT_TRUE(_bekle(d->denemeGeriAl(yerler[0].satirlar)));
  EXPECT_TRUE(_bekle(ayir("x", "1")).izin);
  EXPECT_FALSE(_bekle(ayir("x", "1")).izin);
  // The same account from another address, another account from this one: each free;
  // the account's count from anywhere and the address's are reported.
  const DenemeYeri baska = _bekle(ayir("x", "2"));
  EXPECT_TRUE(baska.izin);
  EXPECT_EQ(baska.hesapAdresSayisi, 0);
  EXPECT_EQ(baska.hesapSayisi, 5);
  const DenemeYeri ikinci = _bekle(ayir("y", "1"));
  EXPECT_TRUE(ikinci.izin);
  EXPECT_EQ(ikinci.adresSayisi, 5);
  // The address's own limit refuses every account from it.
  EXPECT_FALSE(_bekle(ayir("z", "1", 1000, 6)).izin);
  // Past the window nothing counts, and the old rows are gone.
  const DenemeYeri sonra = _bekle(ayir("x", "1", 5000));
  EXPECT_TRUE(sonra.izin);
  EXPECT_EQ(sonra.hesapAdresSayisi, 0);
  EXPECT_EQ(sonra.hesapSayisi, 0);
}
