#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace kavilo;

namespace {

// Two ends of one loopback connection: the test writes on `istemci`, the reader reads
// `karsi`.
struct SoketCifti {
  QTcpServer sunucu;
  QTcpSocket istemci;
  QTcpSocket *karsi = nullptr;

  SoketCifti() {
    EXPECT_TRUE(sunucu.listen(QHostAddress::LocalHost, 0));
    istemci.connectToHost(QHostAddress::LocalHost, sunucu.serverPort());
    EXPECT_TRUE(test::bekleKadar([&] {
      if (!karsi && sunucu.hasPendingConnections())
        karsi = qobject_cast<QTcpSocket *>(sunucu.nextPendingConnection());
      return karsi && istemci.state() == QAbstractSocket::ConnectedState;
    }));
  }
  void yaz(const QByteArray &b) {
    istemci.write(b);
    istemci.flush();
    test::olaylariIsle(10);
  }
};

QString ozet(const std::optional<QJsonObject> &m, const TcpCerceveOkuyucu &o) {
  if (m)
    return QString::fromUtf8(QJsonDocument(*m).toJson(QJsonDocument::Compact));
  return o.bitti() ? QStringLiteral("kapandı") : QStringLiteral("nesne değil");
}

// Reads `adet` messages (or until the end or an error) and records what each gave.
QCoro::Task<void> sirayla(TcpCerceveOkuyucu &o, qsizetype adet, qint64 sureMs, QStringList &sonuc, bool &bitti) {
  for (qsizetype i = 0; i < adet; ++i) {
    try {
      const auto m = co_await o.oku(sureMs);
      sonuc << ozet(m, o);
      if (!m && o.bitti())
        break;
    } catch (const SatirBicimHatasi &) {
      sonuc << QStringLiteral("biçim hatası");
      break;
    } catch (const ZamanAsimiHatasi &e) {
      sonuc << QString::fromUtf8(e.what());
      break;
    }
  }
  bitti = true;
}

QByteArray boyluSatir(qint64 boy) { // {"a":"xxx…"} of exactly `boy` bytes
  return "{\"a\":\"" + QByteArray(boy - 8, 'x') + "\"}";
}

} // namespace

// What successive reads give for bytes that arrive in the chunks shown, in order.
TEST(TcpCerceveOkuyucu, SatirTablosu) {
  struct Durum {
    const char *ad;
    std::vector<QByteArray> parcalar;
    bool kapat;
    qint64 sinir;
    QStringList beklenen;
  };
  const qint64 k64 = TcpCerceveOkuyucu::kDogrulamaOncesiSinir;
  const QString uzun = QStringLiteral("{\"a\":\"%1\"}");
  const Durum durumlar[] = {
      {"iki satır bir parçada", {"{\"a\":1}\n{\"b\":2}\n"}, false, k64, {"{\"a\":1}", "{\"b\":2}"}},
      {"bölünmüş satır", {"{\"a\":", "[1,", "2]}\n"}, false, k64, {"{\"a\":[1,2]}"}},
      {"boş satırlar atlanır", {"\n{\"a\":1}\n\n", "\n{\"b\":2}\n"}, false, k64, {"{\"a\":1}", "{\"b\":2}"}},
      {"dizi satırı", {"[1,2]\n7\n{\"b\":2}\n"}, false, k64, {"nesne değil", "nesne değil", "{\"b\":2}"}},
      {"kapanışta yarım satır", {"{\"a\":1}\n{\"b\""}, true, k64, {"{\"a\":1}", "kapandı"}},
      {"kapanmış bağlantıda kalan satırlar",
       {"{\"a\":1}\n{\"b\":2}\n"},
       true,
       k64,
       {"{\"a\":1}", "{\"b\":2}", "kapandı"}},
      {"JSON değil", {"{\"a\":1}\n{nope\n"}, false, k64, {"{\"a\":1}", "biçim hatası"}},
      {"fazla uzun kodlama", {"{\"a\":\"\xC0\xAF\"}\n"}, false, k64, {"biçim hatası"}},
      {"vekil kod noktası", {"{\"a\":\"\xED\xA0\x80\"}\n"}, false, k64, {"biçim hatası"}},
      {"kesik çok baytlı harf", {"{\"a\":\"\xC4\"}\n"}, false, k64, {"biçim hatası"}},
      {"geçerli UTF-8", {"{\"a\":\"ğü\xF0\x9F\x98\x80\"}\n"}, false, k64, {"{\"a\":\"ğü\xF0\x9F\x98\x80\"}"}},
      {"sınırda satır", {boyluSatir(k64) + "\n"}, false, k64, {uzun.arg(QString(k64 - 8, 'x'))}},
      {"sınırı aşan satır", {boyluSatir(k64 + 1) + "\n"}, false, k64, {"biçim hatası"}},
      {"sınırı aşan satır sonu gelmeden", {boyluSatir(k64 + 1)}, false, k64, {"biçim hatası"}},
      {"doğrulama sonrası sınır", {boyluSatir(3 * k64) + "\n"}, false, 4 * k64, {uzun.arg(QString(3 * k64 - 8, 'x'))}},
      {"işçide çözülen büyük satır",
       {boyluSatir(2 << 20) + "\n{\"b\":2}\n"},
       false,
       4 << 20,
       {uzun.arg(QString((2 << 20) - 8, 'x')), "{\"b\":2}"}},
  };
  for (const auto &d : durumlar) {
    SoketCifti c;
    ASSERT_NE(c.karsi, nullptr);
    TcpCerceveOkuyucu okuyucu(c.karsi);
    if (d.sinir != k64)
      okuyucu.sinirAyarla(d.sinir);
    QStringList sonuc;
    bool bitti = false;
    auto gorev = sirayla(okuyucu, d.beklenen.size(), 5000, sonuc, bitti);
    for (const auto &p : d.parcalar)
      c.yaz(p);
    if (d.kapat)
      c.istemci.disconnectFromHost();
    EXPECT_TRUE(test::bekleKadar([&] { return bitti; })) << d.ad;
    EXPECT_EQ(sonuc, d.beklenen) << d.ad;
  }
}

// Deadlines on the test clock: at once when already passed, else when the clock reaches
// them and not before; a line in time is read.
TEST(TcpCerceveOkuyucu, SureSonu) {
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  SoketCifti c;
  ASSERT_NE(c.karsi, nullptr);
  TcpCerceveOkuyucu okuyucu(c.karsi);

  QStringList sonuc;
  bool bitti = false;
  auto hemen = sirayla(okuyucu, 1, 0, sonuc, bitti);
  EXPECT_TRUE(bitti);
  EXPECT_EQ(sonuc, QStringList{"JSON satırı okunamadı"});

  sonuc.clear();
  bitti = false;
  auto bekleyen = sirayla(okuyucu, 1, 1000, sonuc, bitti);
  saat.ilerlet(999);
  test::olaylariIsle(10);
  EXPECT_FALSE(bitti);
  saat.ilerlet(1);
  EXPECT_TRUE(bitti);
  EXPECT_EQ(sonuc, QStringList{"JSON satırı okunamadı"});

  sonuc.clear();
  bitti = false;
  auto zamaninda = sirayla(okuyucu, 1, 1000, sonuc, bitti);
  saat.ilerlet(500);
  tcpJsonGonder(c.istemci, "{\"tip\":\"sync_done\"}");
  c.istemci.flush();
  EXPECT_TRUE(test::bekleKadar([&] { return bitti; }));
  EXPECT_EQ(sonuc, QStringList{"{\"tip\":\"sync_done\"}"});
}

// A read still waiting when its reader goes ends as on a closed connection.
TEST(TcpCerceveOkuyucu, OkuyucuGiderkenBekleyenOkumaKapanmisSayilir) {
  SoketCifti c;
  ASSERT_NE(c.karsi, nullptr);
  auto okuyucu = std::make_unique<TcpCerceveOkuyucu>(c.karsi);
  std::optional<std::optional<QByteArray>> sonuc;
  auto oku = [&]() -> QCoro::Task<void> { sonuc = co_await okuyucu->satirOku(5000); };
  auto gorev = oku();
  test::olaylariIsle(10);
  okuyucu.reset();
  EXPECT_TRUE(test::bekleKadar([&] { return sonuc.has_value(); }));
  EXPECT_EQ(*sonuc, std::nullopt);
}

// A file answer written chunk by chunk on one end of a loopback connection is read on
// the other under the bound after authentication, and its chunks decipher to the file;
// a refusal line carries no bytes.
TEST(TcpCerceveOkuyucu, DosyaYanitiGeriDonguUzerindenGelir) {
  namespace ls = kavilo::lan_senkron;
  const QString token = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
  const qint64 n = 3 * 1024 * 1024 + 5;
  QByteArray dosya(n, Qt::Uninitialized);
  for (qint64 i = 0; i < n; ++i)
    dosya[i] = char(i * 7 + (i >> 11));

  SoketCifti c;
  ASSERT_NE(c.karsi, nullptr);
  TcpCerceveOkuyucu okuyucu(c.karsi);
  okuyucu.sinirAyarla(TcpCerceveOkuyucu::kVarsayilanSinir);

  std::optional<QByteArray> alinan;
  QString dosyaAdi;
  bool bitti = false;
  auto al = [&]() -> QCoro::Task<void> {
    QByteArray birikim;
    qint64 toplam = 1;
    for (qint64 satir = 0; satir < toplam; ++satir) {
      const auto m = co_await okuyucu.oku(10000);
      if (!m)
        break;
      const ls::DosyaParcasi p = ls::fileDataOku(*m);
      if (satir == 0) {
        toplam = p.toplam;
        dosyaAdi = p.dosyaAdi;
      }
      if (p.bayt.isEmpty())
        break;
      birikim += p.bayt;
    }
    alinan = LanTelSifreleme::coz(token, birikim);
    const auto red = co_await okuyucu.oku(10000);
    EXPECT_TRUE(red.has_value());
    if (red) {
      EXPECT_TRUE(ls::fileDataOku(*red).bayt.isEmpty());
    }
    bitti = true;
  };
  auto gorev = al();

  QByteArray kaynakVerisi = dosya;
  QBuffer kaynak(&kaynakVerisi);
  ASSERT_TRUE(kaynak.open(QIODevice::ReadOnly));
  ls::DosyaBasligi baslik;
  baslik.uuid = QStringLiteral("0123456789abcdef0123456789abcdef");
  baslik.dosyaAdi = QStringLiteral("büyük.bin");
  baslik.boyut = n;
  ls::DosyaYanitiAkisi akis(baslik, token, n);
  EXPECT_EQ(akis.toplamSatir(), 7);
  while (!akis.bittiMi())
    tcpJsonGonder(c.istemci, akis.sonrakiSatir(kaynak));
  tcpJsonGonder(c.istemci, ls::fileDataReddi(baslik.uuid));

  EXPECT_TRUE(test::bekleKadar([&] { return bitti; }, 20000));
  EXPECT_EQ(dosyaAdi, QStringLiteral("büyük.bin"));
  ASSERT_TRUE(alinan.has_value());
  EXPECT_TRUE(*alinan == dosya);
}

// Long lines after authentication: a line over the bound goes on only when the kind its
// start names may be long, up to that kind's limit; what long lines hold beyond the
// bound comes from one budget that two readers share, and the one whose line would pass
// it gives up while the other keeps its line; a line taken gives its share back.
TEST(TcpCerceveOkuyucu, UzunSatirlarVeOrtakButce) {
  const qint64 k64 = TcpCerceveOkuyucu::kDogrulamaOncesiSinir;
  const auto uzunSinir = [k64](QByteArrayView bas) -> qint64 {
    const std::optional<QByteArrayView> t = lan_senkron::satirBasindakiTip(bas);
    return t ? lan_senkron::istekSatiriSiniri(QString::fromLatin1(*t), 8 * k64) : 0;
  };
  const auto listeSatiri = [](qint64 boy) { // {"tip":"oge_var_mi","uuidler":["xxx…"]} of `boy` bytes
    const QByteArray bas = "{\"tip\":\"oge_var_mi\",\"uuidler\":[\"";
    return bas + QByteArray(boy - bas.size() - 3, 'x') + "\"]}";
  };
  struct Durum {
    const char *ad;
    QByteArray satir;
    QString beklenen;
  };
  const Durum durumlar[] = {
      {"uzun olabilen tür", listeSatiri(4 * k64) + "\n", QStringLiteral("uzunluk %1").arg(4 * k64)},
      {"türünün sınırını aşan", listeSatiri(8 * k64 + 1) + "\n", QStringLiteral("biçim hatası")},
      {"kısa tür uzun", "{\"tip\":\"index_request\",\"a\":\"" + QByteArray(2 * k64, 'x') + "\"}\n",
       QStringLiteral("biçim hatası")},
      {"tip önde değil", "{\"uuidler\":[\"" + QByteArray(2 * k64, 'x') + "\"],\"tip\":\"oge_var_mi\"}\n",
       QStringLiteral("biçim hatası")},
  };
  for (const auto &d : durumlar) {
    SoketCifti c;
    ASSERT_NE(c.karsi, nullptr);
    TcpCerceveOkuyucu okuyucu(c.karsi);
    okuyucu.uzunSatirlar(uzunSinir, std::make_shared<SatirButcesi>(16 * k64));
    QString sonuc;
    bool bitti = false;
    // Named: the coroutine keeps using the closure after the call.
    const auto okuma = [&]() -> QCoro::Task<void> {
      try {
        const std::optional<QByteArray> s = co_await okuyucu.satirOku(5000);
        sonuc = QStringLiteral("uzunluk %1").arg(s ? s->size() : -1);
      } catch (const SatirBicimHatasi &) {
        sonuc = QStringLiteral("biçim hatası");
      }
      bitti = true;
    };
    auto gorev = okuma();
    c.yaz(d.satir);
    EXPECT_TRUE(test::bekleKadar([&] { return bitti; })) << d.ad;
    EXPECT_EQ(sonuc, d.beklenen) << d.ad;
  }

  // Two long lines back to back: the second, already whole in the buffer, is read too.
  {
    SoketCifti c;
    ASSERT_NE(c.karsi, nullptr);
    TcpCerceveOkuyucu okuyucu(c.karsi);
    okuyucu.uzunSatirlar(uzunSinir, std::make_shared<SatirButcesi>(16 * k64));
    QStringList sonuc;
    const auto okuma = [&]() -> QCoro::Task<void> {
      for (int i = 0; i < 2; ++i) {
        const std::optional<QByteArray> s = co_await okuyucu.satirOku(5000);
        sonuc << QString::number(s ? s->size() : -1);
      }
    };
    c.yaz(listeSatiri(3 * k64) + "\n" + listeSatiri(2 * k64) + "\n");
    auto gorev = okuma();
    EXPECT_TRUE(test::bekleKadar([&] { return sonuc.size() == 2; }));
    EXPECT_EQ(sonuc, QStringList({QString::number(3 * k64), QString::number(2 * k64)}));
  }

  // Two readers share a budget of 6 × 64 KiB: the first holds nearly 5 × 64 KiB beyond
  // its bound, the second cannot hold 2 × 64 KiB more.
  const auto butce = std::make_shared<SatirButcesi>(6 * k64);
  SoketCifti a, b;
  ASSERT_NE(a.karsi, nullptr);
  ASSERT_NE(b.karsi, nullptr);
  TcpCerceveOkuyucu oa(a.karsi);
  auto ob = std::make_unique<TcpCerceveOkuyucu>(b.karsi);
  oa.uzunSatirlar(uzunSinir, butce);
  ob->uzunSatirlar(uzunSinir, butce);
  QString sa, sb;
  auto oku = [](TcpCerceveOkuyucu &o, QString &sonuc) -> QCoro::Task<void> {
    try {
      const std::optional<QByteArray> s = co_await o.satirOku(10'000);
      sonuc = QStringLiteral("uzunluk %1").arg(s ? s->size() : -1);
    } catch (const SatirButcesiHatasi &) {
      sonuc = QStringLiteral("bütçe");
    } catch (const SatirBicimHatasi &) {
      sonuc = QStringLiteral("biçim hatası");
    }
  };
  auto ga = oku(oa, sa);
  auto gb = oku(*ob, sb);
  const QByteArray satirA = listeSatiri(6 * k64);
  a.yaz(satirA.first(satirA.size() - 10));
  EXPECT_TRUE(test::bekleKadar([&] { return butce->kullanilan() == 6 * k64 - 10 - k64; }))
      << butce->kullanilan();
  b.yaz(listeSatiri(3 * k64) + "\n");
  EXPECT_TRUE(test::bekleKadar([&] { return !sb.isEmpty(); }));
  EXPECT_EQ(sb, QStringLiteral("bütçe"));
  EXPECT_TRUE(sa.isEmpty());
  a.yaz(satirA.last(10) + "\n");
  EXPECT_TRUE(test::bekleKadar([&] { return !sa.isEmpty(); }));
  EXPECT_EQ(sa, QStringLiteral("uzunluk %1").arg(6 * k64));
  // What the first held is given back; the second's share goes with its reader.
  EXPECT_LT(butce->kullanilan(), k64);
  ob.reset();
  EXPECT_EQ(butce->kullanilan(), 0);
}
