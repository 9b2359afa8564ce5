// Pairing on the LAN: the wire forms and rules as tables, then a real LanAgServisi (A,
// with its pairing and sync servers) against the real pairing client (B) on loopback,
// the clock fake so that the 120 s, 300 s and 330 s rules are walked without waiting.
// Each test binds addresses of its own under 127.0.2.x.
#include "cekirdek/gorev.h"
#include "cekirdek/lan_tel_sifreleme.h"
#include "cekirdek/saat.h"
#include "destek/sessiz_internet_senkronu.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_yardim.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_soket.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_eslesme_istemcisi.h"
#include "servisler/lan_ag/lan_eslesme_sunucusu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;
using namespace kavilo::test;
namespace le = kavilo::lan_eslesme;

namespace {

const QString kAId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kBId = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");

QString adres(int taban, int i) { return QStringLiteral("127.0.2.%1").arg(taban + i); }

QJsonObject nesne(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// Sends one raw line to the pairing port of `ip` from `kaynak` and reads every answer line
// until the server closes (at most `sureMs` of the fake clock).
QCoro::Task<QList<QByteArray>> hamGonder(QString kaynak, QString ip, QByteArray satir) {
  AdresKapsami a(kaynak);
  QTcpSocket s;
  QCoro::Task<void> baglanma = lanPortunaBaglan(s, ip, le::kPort, 2000);
  co_await std::move(baglanma);
  TcpCerceveOkuyucu okuyucu(&s);
  s.write(satir + '\n');
  QList<QByteArray> satirlar;
  for (;;) {
    QCoro::Task<std::optional<QByteArray>> okuma = okuyucu.satirOku(5000);
    const std::optional<QByteArray> l = co_await std::move(okuma);
    if (!l)
      break;
    satirlar << *l;
  }
  co_return satirlar;
}

// Device A: its database, settings and a started LAN service on `ip`, whose user answers
// every approval as `onayVer` says (none: does not answer).
struct A {
  AgOrtami ag;
  GeciciEv ev;
  Veritabani db;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayarlar{depo};
  QString ip;
  std::unique_ptr<LanAgServisi> servis;
  QObject baglam;
  std::vector<Abonelik> abonelikler;
  std::optional<bool> onayVer = true;
  int onaySorulari = 0;
  QList<LanEslesmeOnayIstegi> bekleyenOnaylar; // those left unanswered
  int tekrarSorulari = 0;
  QList<KatmanIstegi> katmanIstekleri;
  QList<KatmanSonucu> katmanSonuclari;
  QStringList tamamlananlar;
  int bekleIptalleri = 0;
  QList<TekrarEslesmeOnayIstegi> bekleyenTekrarlar;

  std::unique_ptr<AdresKapsami> adresKapsami;

  explicit A(QString adresi) : ip(std::move(adresi)), adresKapsami(std::make_unique<AdresKapsami>(ip)) {
    // One paired device from the start: the sync and media servers bind A's address now,
    // not later inside a scope of B's.
    auto diger = CihazlarCompanion::insert(QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"), QStringLiteral("E"));
    diger.katman = 1;
    diger.guvenToken = rastgeleGuvenToken();
    tamamla(db.cihazlar().cihazKaydet(diger));
    LanKesifServisi::Ayarlar k;
    k.adres = QHostAddress(ip);
    k.hedefler = {QHostAddress(QStringLiteral("127.0.2.254"))};
    servis = std::make_unique<LanAgServisi>(k);
    LanAgBaglantilari b;
    b.kuyrukKancalari = false;
    b.medyaPortu = 0;
    tamamla(servis->baslat(QStringLiteral("A"), kAId, db, &ayarlar, b));
    abonelikler.push_back(servis->lanEslesmeOnayIstekleri().dinle(&baglam, [this](const LanEslesmeOnayIstegi &i) {
      ++onaySorulari;
      if (onayVer)
        i.yanit->tamamla(*onayVer);
      else
        bekleyenOnaylar << i;
    }));
    abonelikler.push_back(servis->tekrarEslesmeIstekleri().dinle(&baglam, [this](const TekrarEslesmeOnayIstegi &i) {
      ++tekrarSorulari;
      bekleyenTekrarlar << i;
    }));
    abonelikler.push_back(
        servis->katmanIstekleri().dinle(&baglam, [this](const KatmanIstegi &i) { katmanIstekleri << i; }));
    abonelikler.push_back(
        servis->katmanSonuclari().dinle(&baglam, [this](const KatmanSonucu &s) { katmanSonuclari << s; }));
    abonelikler.push_back(
        servis->lanEslesmeTamamlandi().dinle(&baglam, [this](const QString &id) { tamamlananlar << id; }));
    abonelikler.push_back(servis->istemciBekleIptalleri().dinle(&baglam, [this](const bool &) { ++bekleIptalleri; }));
  }

  QString kod() {
    const auto qr = tamamla(servis->eslesmeSunucusu()->qrEslesmeVerisiUret());
    EXPECT_TRUE(qr);
    return qr ? qr->qrKod : QString();
  }
  std::optional<Cihaz> cihaz(const QString &id) { return tamamla(db.cihazlar().cihazGetir(id)); }
  void cihazEkle(const QString &id, qint64 katman, const QString &token, const QString &sonIp) {
    auto c = CihazlarCompanion::insert(id, id.left(4).toUpper());
    c.katman = katman;
    c.guvenToken = token;
    c.sonIp = sonIp;
    tamamla(db.cihazlar().cihazKaydet(c));
    tamamla(servis->senkronSunucusuYenile());
  }
};

EslesmeSonucu esles(const QString &kaynak, const QString &ip, const QString &kod, qint64 katman = 0,
                    int *beklemede = nullptr) {
  AdresKapsami a(kaynak);
  return tamamla(LanEslesmeIstemcisi::eslesKod(QStringLiteral("B"), kBId, katman, ip, kod, [beklemede] {
    if (beklemede)
      ++*beklemede;
  }));
}

// Whether A's sync port approves `token` from `kaynak` right now.
bool senkronOnaylar(const QString &kaynak, const QString &ip, const QString &token) {
  AdresKapsami a(kaynak);
  return tamamla([](QString i, QString t) -> QCoro::Task<bool> {
    QTcpSocket s;
    try {
      QCoro::Task<void> b = senkronPortunaBaglan(s, i, 2000);
      co_await std::move(b);
    } catch (const std::exception &) {
      co_return false;
    }
    TcpCerceveOkuyucu o(&s);
    QCoro::Task<bool> onay = tokenOnaylat(s, o, t, 2000);
    co_return co_await std::move(onay);
  }(ip, token));
}

} // namespace

TEST(LanEslesmeBicim, KodlarKatmanlarVeSatirlar) {
  struct Kod {
    const char *metin;
    bool gecerli;
  };
  for (const Kod k : {Kod{"123456", true}, Kod{"000000", true}, Kod{"12345", false}, Kod{"1234567", false},
                      Kod{"12a456", false}, Kod{"+12345", false}, Kod{" 12345", false}, Kod{"-12345", false}}) {
    EXPECT_EQ(le::kodBicimindeMi(QString::fromUtf8(k.metin)), k.gecerli) << k.metin;
  }
  EXPECT_FALSE(le::kodBicimindeMi(QStringLiteral("１２３４５６"))) << "full-width digits";

  struct Katman {
    const char *json;
    std::optional<qint64> deger; // none with `atilir` false: absent
    bool atilir;
  };
  for (const Katman k : {Katman{R"({"katman":1.7})", 1, false}, Katman{R"({"katman":2})", 2, false},
                         Katman{R"({"katman":0})", 0, false}, Katman{R"({})", std::nullopt, false},
                         Katman{R"({"katman":3})", std::nullopt, true}, Katman{R"({"katman":-1})", std::nullopt, true},
                         Katman{R"({"katman":"1"})", std::nullopt, true}, Katman{R"({"katman":true})", std::nullopt, true}}) {
    if (k.atilir)
      EXPECT_THROW(le::katmanOku(nesne(k.json)), MesajTurHatasi) << k.json;
    else
      EXPECT_EQ(le::katmanOku(nesne(k.json)), k.deger) << k.json;
  }

  // The bytes peers compare, key order included.
  EXPECT_EQ(le::pairingRequestQr(QStringLiteral("b"), QStringLiteral("Ad \"x\""), QStringLiteral("012345"), 1),
            R"({"tip":"pairing_request_qr","cihaz_id":"b","cihaz_ad":"Ad \"x\"","qr_kod":"012345","katman":1})");
  EXPECT_EQ(le::pairingApproved(QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("A")),
            R"({"tip":"pairing_approved","guven_token":"t","sunucu_id":"a","sunucu_ad":"A"})");
  EXPECT_EQ(le::tekrarEslesmeYanit(false, std::nullopt, std::nullopt), R"({"tip":"tekrar_eslesme_yanit","onay":false})");
  EXPECT_EQ(le::tekrarEslesmeYanit(true, QStringLiteral("t"), std::pair{QStringLiteral("a"), QStringLiteral("A")}),
            R"({"tip":"tekrar_eslesme_yanit","onay":true,"guven_token":"t","sunucu_id":"a","sunucu_ad":"A"})");
  EXPECT_EQ(le::katmanYanit(QStringLiteral("b"), 2, true), R"({"tip":"katman_yanit","cihaz_id":"b","katman":2,"onay":true})");
  EXPECT_EQ((le::QrEslesmeVerisi{QStringLiteral("10.0.0.5"), 34801, QStringLiteral("a"), QStringLiteral("A"),
                                 QStringLiteral("000123"), 1700000120000})
                .json(),
            R"({"ip":"10.0.0.5","port":34801,"sunucu_id":"a","sunucu_ad":"A","qr_kod":"000123","gecerlilik_ms":1700000120000})");

  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(le::kodBicimindeMi(rastgeleEslesmeKodu()));
}

TEST(LanEslesme, KodlaEslesmeKayitOncedirVeKodTekKullanimlik) {
  A a(adres(10, 0));
  const QString kB = adres(10, 1);
  // Codes of a wrong form never connect (nothing would answer on this address anyway).
  for (const char *k : {"12345", "1234567", "12a456"})
    EXPECT_EQ(esles(kB, adres(10, 9), QString::fromLatin1(k)).mesaj, QString::fromUtf8(le::kGecersizKodBicimi)) << k;

  const QString kod = a.kod();
  int beklemede = 0;
  const EslesmeSonucu r = esles(kB, a.ip, kod, 0, &beklemede);
  ASSERT_TRUE(r.basarili) << r.mesaj.value_or(QString()).toStdString();
  EXPECT_EQ(beklemede, 1);
  ASSERT_TRUE(r.guvenToken);
  EXPECT_TRUE(guvenTokenBicimindeMi(*r.guvenToken));
  EXPECT_EQ(r.sunucuId, kAId);
  EXPECT_EQ(r.sunucuAd, QStringLiteral("A"));
  // Stored and accepted before the answer left: the requester's first contact works.
  const std::optional<Cihaz> b = a.cihaz(kBId);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->guvenToken, *r.guvenToken);
  EXPECT_EQ(b->sonIp, kB);
  EXPECT_EQ(b->katman, 0);
  EXPECT_TRUE(senkronOnaylar(kB, a.ip, *r.guvenToken));
  EXPECT_TRUE(bekleKadar([&] { return a.tamamlananlar == QStringList{kBId}; }));

  // The code paired once: used up.
  EXPECT_EQ(esles(kB, a.ip, kod).mesaj, QString::fromUtf8(le::kKodGecersiz));
  EXPECT_EQ(a.onaySorulari, 1);
}

TEST(LanEslesme, BesYanlisKoddanSonraDogruKodDaReddedilir) {
  A a(adres(20, 0));
  const QString kB = adres(20, 1);
  const QString kod = a.kod();
  const QString yanlis = kod == QStringLiteral("000000") ? QStringLiteral("000001") : QStringLiteral("000000");
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(esles(kB, a.ip, yanlis).mesaj, QString::fromUtf8(le::kKodGecersiz));
  EXPECT_FALSE(a.servis->eslesmeSunucusu()->kodGecerliMi());
  EXPECT_EQ(esles(kB, a.ip, kod).mesaj, QString::fromUtf8(le::kKodGecersiz));
  EXPECT_EQ(a.onaySorulari, 0) << "no dialog";
  EXPECT_FALSE(a.cihaz(kBId));
}

TEST(LanEslesme, RetVeSureler) {
  A a(adres(30, 0));
  const QString kB = adres(30, 1);
  QString kod = a.kod();
  // A refusal counts against the code but leaves it valid.
  a.onayVer = false;
  EXPECT_EQ(esles(kB, a.ip, kod).mesaj, QString::fromUtf8(le::kReddetti));
  EXPECT_TRUE(a.servis->eslesmeSunucusu()->kodGecerliMi());

  // Nobody answers within 300 s: refused, and the requester hears it.
  a.onayVer = std::nullopt;
  auto bekleyen = std::make_shared<std::optional<EslesmeSonucu>>();
  {
    AdresKapsami kaynak(kB);
    arkaPlandaBaslat(
        [](std::shared_ptr<std::optional<EslesmeSonucu>> s, QString ip, QString k) -> QCoro::Task<void> {
          QCoro::Task<EslesmeSonucu> t = LanEslesmeIstemcisi::eslesKod(QStringLiteral("B"), kBId, 1, ip, k);
          *s = co_await std::move(t);
        }(bekleyen, a.ip, kod),
        QStringLiteral("test"));
  }
  ASSERT_TRUE(bekleKadar([&] { return a.onaySorulari == 2; }));
  a.ag.saat.ilerlet(LanEslesmeSunucusu::kOnaySuresiMs);
  ASSERT_TRUE(bekleKadar([&] { return bekleyen->has_value(); }));
  EXPECT_EQ((*bekleyen)->mesaj, QString::fromUtf8(le::kReddetti));

  // 121 s after it was made the code is gone.
  a.onayVer = true;
  kod = a.kod();
  a.ag.saat.ilerlet(121'000);
  EXPECT_EQ(esles(kB, a.ip, kod).mesaj, QString::fromUtf8(le::kKodGecersiz));

  // A layer of 1.7 pairs as family; one given as text, or 3, is dropped unanswered.
  kod = a.kod();
  for (const char *katman : {"\"1\"", "3"}) {
    const QByteArray satir = "{\"tip\":\"pairing_request_qr\",\"cihaz_id\":\"" + kBId.toLatin1() +
                             "\",\"qr_kod\":\"" + kod.toLatin1() + "\",\"katman\":" + katman + "}";
    EXPECT_TRUE(tamamla(hamGonder(kB, a.ip, satir)).isEmpty()) << katman;
  }
  EXPECT_TRUE(tamamla(hamGonder(kB, a.ip, R"({"tip":"bilinmeyen"})")).isEmpty());
  const QList<QByteArray> yanit = tamamla(hamGonder(
      kB, a.ip, "{\"tip\":\"pairing_request_qr\",\"cihaz_id\":\"" + kBId.toLatin1() + "\",\"qr_kod\":\"" +
                    kod.toLatin1() + "\",\"katman\":1.7}"));
  ASSERT_EQ(yanit.size(), 2);
  EXPECT_EQ(nesne(yanit[0]).value("tip").toString(), QStringLiteral("pairing_pending"));
  EXPECT_EQ(nesne(yanit[1]).value("tip").toString(), QStringLiteral("pairing_approved"));
  const std::optional<Cihaz> b = a.cihaz(kBId);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->katman, 1);
  EXPECT_EQ(b->ad, QString::fromUtf8(le::kBilinmeyenCihaz));
}

TEST(LanEslesme, KodTekCihazEslestirirBekleyenIkinciReddedilir) {
  A a(adres(35, 0));
  a.onayVer = std::nullopt;
  const QString kod = a.kod();
  // Two devices hold the right code and wait for the user at the same time.
  QList<std::shared_ptr<std::optional<EslesmeSonucu>>> sonuclar;
  for (int i = 1; i <= 2; ++i) {
    auto sonuc = std::make_shared<std::optional<EslesmeSonucu>>();
    sonuclar << sonuc;
    AdresKapsami kaynak(adres(35, i));
    arkaPlandaBaslat(
        [](std::shared_ptr<std::optional<EslesmeSonucu>> s, QString id, QString ip, QString k) -> QCoro::Task<void> {
          QCoro::Task<EslesmeSonucu> t = LanEslesmeIstemcisi::eslesKod(QStringLiteral("B"), id, 0, ip, k);
          *s = co_await std::move(t);
        }(sonuc, QString(32, QChar(u'0' + i)), a.ip, kod),
        QStringLiteral("test"));
  }
  ASSERT_TRUE(bekleKadar([&] { return a.bekleyenOnaylar.size() == 2; }));
  a.bekleyenOnaylar[0].yanit->tamamla(true);
  ASSERT_TRUE(bekleKadar([&] { return sonuclar[0]->has_value(); }));
  EXPECT_TRUE((*sonuclar[0])->basarili);
  a.bekleyenOnaylar[1].yanit->tamamla(true);
  ASSERT_TRUE(bekleKadar([&] { return sonuclar[1]->has_value(); }));
  EXPECT_EQ((*sonuclar[1])->mesaj, QString::fromUtf8(le::kKodGecersiz)) << "the code paired already";
  EXPECT_FALSE(a.cihaz(QString(32, u'2')));
}

TEST(LanEslesme, BaglantiSinirlariVeUzunSatir) {
  A a(adres(40, 0));
  const QString kB = adres(40, 1);
  AdresKapsami kaynak(kB);
  std::vector<std::unique_ptr<QTcpSocket>> soketler;
  for (int i = 0; i < LanEslesmeSunucusu::kKaynakBasinaEnFazla + 1; ++i) {
    auto s = std::make_unique<QTcpSocket>();
    tamamla(lanPortunaBaglan(*s, a.ip, le::kPort, 2000));
    soketler.push_back(std::move(s));
  }
  ASSERT_TRUE(bekleKadar([&] { return soketler.back()->state() == QAbstractSocket::UnconnectedState; }))
      << "the ninth waiting connection from one address is closed at once";
  EXPECT_EQ(a.servis->eslesmeSunucusu()->dogrulanmamisSayisi(), LanEslesmeSunucusu::kKaynakBasinaEnFazla);
  // A line over 64 KiB closes its connection without an answer.
  soketler[0]->write(QByteArray(70 * 1024, 'x'));
  ASSERT_TRUE(bekleKadar([&] { return soketler[0]->state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_TRUE(soketler[0]->readAll().isEmpty());
  // Silent ones end after 60 s.
  a.ag.saat.ilerlet(LanEslesmeSunucusu::kIlkSatirSuresiMs);
  ASSERT_TRUE(bekleKadar([&] { return a.servis->eslesmeSunucusu()->dogrulanmamisSayisi() == 0; }));
}

TEST(LanEslesme, IstemciZamanAsimiVeKopma) {
  AgOrtami ag;
  const QString kS = adres(50, 0);
  // A server that says "pending" and then nothing, or closes right after it.
  QTcpServer sunucu;
  ASSERT_TRUE(sunucu.listen(QHostAddress(kS), le::kPort));
  bool kapat = false;
  QObject::connect(&sunucu, &QTcpServer::newConnection, [&] {
    QTcpSocket *s = sunucu.nextPendingConnection();
    QObject::connect(s, &QTcpSocket::readyRead, s, [s, &kapat] {
      s->readAll();
      s->write(le::pairingPending() + '\n');
      if (kapat)
        s->disconnectFromHost();
    });
  });
  auto sonuc = std::make_shared<std::optional<EslesmeSonucu>>();
  arkaPlandaBaslat(
      [](std::shared_ptr<std::optional<EslesmeSonucu>> s, QString ip) -> QCoro::Task<void> {
        QCoro::Task<EslesmeSonucu> t = LanEslesmeIstemcisi::eslesKod(QStringLiteral("B"), kBId, 0, ip, "123456");
        *s = co_await std::move(t);
      }(sonuc, kS),
      QStringLiteral("test"));
  olaylariIsle(200);
  ag.saat.ilerlet(LanEslesmeIstemcisi::kOnayMs);
  ASSERT_TRUE(bekleKadar([&] { return sonuc->has_value(); }));
  EXPECT_EQ((*sonuc)->mesaj, QString::fromUtf8(le::kZamanAsimi));

  kapat = true;
  EXPECT_EQ(esles(adres(50, 1), kS, QStringLiteral("123456")).mesaj, QString::fromUtf8(le::kBaglantiKesildi));
}

TEST(LanEslesme, KatmanBildirimleriTablosu) {
  A a(adres(60, 0));
  const QString kB = adres(60, 1);
  const QString token = rastgeleGuvenToken();
  // stored × announced: a higher number (fewer rights) is stored, the same changes nothing,
  // a lower one is not stored and is put to the user.
  for (qint64 kayitli = 0; kayitli <= 2; ++kayitli) {
    for (qint64 bildirilen = 0; bildirilen <= 2; ++bildirilen) {
      a.cihazEkle(kBId, kayitli, token, kB);
      a.katmanIstekleri.clear();
      tamamla(a.servis->katmanBildirAlindi(kBId, bildirilen));
      const qint64 beklenen = bildirilen > kayitli ? bildirilen : kayitli;
      EXPECT_EQ(a.cihaz(kBId)->katman, beklenen) << kayitli << "×" << bildirilen;
      EXPECT_EQ(a.katmanIstekleri.size(), bildirilen < kayitli ? 1 : 0) << kayitli << "×" << bildirilen;
    }
  }
  // Over the LAN: only from the stored address; a relayed one without a layer (read as 0)
  // from a friend asks the user.
  a.cihazEkle(kBId, 2, token, kB);
  {
    AdresKapsami baska(adres(60, 2));
    tamamla(LanEslesmeIstemcisi::katmanBildir(kBId, a.ip, 1));
  }
  olaylariIsle(300);
  EXPECT_TRUE(a.katmanIstekleri.isEmpty());
  a.katmanIstekleri.clear();
  LanAgServisi::katmanBildirAlindiStatik(kBId, 0);
  ASSERT_TRUE(bekleKadar([&] { return a.katmanIstekleri.size() == 1; }));
  EXPECT_EQ(a.cihaz(kBId)->katman, 2);

  // A layer answer applies only to the request this device sent for that layer.
  tamamla(a.servis->katmanYanitAlindi(kBId, 1, true));
  EXPECT_EQ(a.cihaz(kBId)->katman, 2);
  EXPECT_TRUE(a.katmanSonuclari.isEmpty());
  tamamla(a.servis->katmanIstegiGonder(kBId, 1));
  tamamla(a.servis->katmanYanitAlindi(kBId, 0, true));
  EXPECT_EQ(a.cihaz(kBId)->katman, 2);
  tamamla(a.servis->katmanYanitAlindi(kBId, 1, true));
  EXPECT_EQ(a.cihaz(kBId)->katman, 1);
  ASSERT_EQ(a.katmanSonuclari.size(), 1);
  EXPECT_TRUE(a.katmanSonuclari[0].onay);
}

TEST(LanEslesme, KoparmaBildirimiVeAdresDenetimi) {
  A a(adres(70, 0));
  const QString kB = adres(70, 1);
  const QString token = rastgeleGuvenToken();
  a.cihazEkle(kBId, 0, token, kB);
  ASSERT_TRUE(senkronOnaylar(kB, a.ip, token));
  // From another address, or about a device without a row, or with an empty id: nothing.
  {
    AdresKapsami baska(adres(70, 2));
    tamamla(LanEslesmeIstemcisi::unpairBildir(kBId, a.ip));
  }
  {
    AdresKapsami b(kB);
    tamamla(LanEslesmeIstemcisi::unpairBildir(QString(), a.ip));
    tamamla(LanEslesmeIstemcisi::unpairBildir(QStringLiteral("cccccccccccccccccccccccccccccccc"), a.ip));
  }
  olaylariIsle(300);
  EXPECT_FALSE(a.cihaz(kBId)->eslesmeKoptu);
  {
    AdresKapsami b(kB);
    tamamla(LanEslesmeIstemcisi::unpairBildir(kBId, a.ip));
  }
  ASSERT_TRUE(bekleKadar([&] { return a.cihaz(kBId)->eslesmeKoptu; }));
  EXPECT_FALSE(senkronOnaylar(kB, a.ip, token)) << "the token is no longer accepted";
}

namespace {

// The internet sync as a test double: it records what it would send.
struct SahteSenkronYolu final : SessizInternetSenkronu {
  QList<std::pair<bool, std::optional<QString>>> tekrarYanitlari;
  void tekrarEslesmeYanitGonder(const QString &, bool onay, const std::optional<QString> &t) override {
    tekrarYanitlari << std::pair{onay, t};
  }
};

struct YolKapsami {
  explicit YolKapsami(InternetSenkronYolu *y) { internetSenkronYoluAyarla(y); }
  ~YolKapsami() { internetSenkronYoluAyarla(nullptr); }
};

} // namespace

TEST(LanEslesme, BirlesikTekrarEslesmeBirSoruBirToken) {
  A a(adres(80, 0));
  const QString kB = adres(80, 1);
  SahteSenkronYolu yol;
  YolKapsami kapsam(&yol);
  a.cihazEkle(kBId, 0, rastgeleGuvenToken(), kB);
  // The same device asks over the LAN and through the relay while the user decides.
  auto lan = std::make_shared<std::optional<EslesmeSonucu>>();
  {
    AdresKapsami b(kB);
    arkaPlandaBaslat(
        [](std::shared_ptr<std::optional<EslesmeSonucu>> s, QString ip) -> QCoro::Task<void> {
          QCoro::Task<EslesmeSonucu> t = LanEslesmeIstemcisi::tekrarEslesmeIste(QStringLiteral("B"), kBId, ip);
          *s = co_await std::move(t);
        }(lan, a.ip),
        QStringLiteral("test"));
  }
  ASSERT_TRUE(bekleKadar([&] { return a.tekrarSorulari == 1; }));
  LanAgServisi::tekrarEslesmeIstegiAlindiStatik(kBId, QStringLiteral("B"));
  olaylariIsle(200);
  EXPECT_EQ(a.tekrarSorulari, 1) << "one dialog";
  a.bekleyenTekrarlar[0].yanit->tamamla(true);
  ASSERT_TRUE(bekleKadar([&] { return lan->has_value() && !yol.tekrarYanitlari.isEmpty(); }));
  ASSERT_TRUE((*lan)->basarili);
  const QString token = *(*lan)->guvenToken;
  EXPECT_EQ(a.cihaz(kBId)->guvenToken, token);
  // The relayed answer carries the same token, four times over 30 s.
  for (const qint64 adim : {5'000, 10'000, 15'000}) {
    a.ag.saat.ilerlet(adim);
    olaylariIsle(50);
  }
  ASSERT_EQ(yol.tekrarYanitlari.size(), 4);
  for (const auto &y : yol.tekrarYanitlari)
    EXPECT_EQ(y, (std::pair<bool, std::optional<QString>>{true, token}));
  // A relayed request from a device not paired here is answered no, without a token.
  yol.tekrarYanitlari.clear();
  LanAgServisi::tekrarEslesmeIstegiAlindiStatik(QStringLiteral("dddddddddddddddddddddddddddddddd"), QString());
  olaylariIsle(100);
  for (int i = 0; i < 3; ++i)
    a.ag.saat.ilerlet(15'000);
  ASSERT_TRUE(bekleKadar([&] { return yol.tekrarYanitlari.size() == 4; }));
  EXPECT_EQ(yol.tekrarYanitlari[0], (std::pair<bool, std::optional<QString>>{false, std::nullopt}));
}

TEST(LanEslesme, TekrarEslesmeYanitiBirKezUygulanir) {
  A a(adres(90, 0));
  const QString kB = adres(90, 1);
  a.cihazEkle(kBId, 0, rastgeleGuvenToken(), QString());
  const QString eski = a.cihaz(kBId)->guvenToken;
  // Unsolicited: ignored.
  const QString t1 = rastgeleGuvenToken();
  LanAgServisi::tekrarEslesmeYanitAlindiStatik(kBId, true, t1);
  olaylariIsle(200);
  EXPECT_EQ(a.cihaz(kBId)->guvenToken, eski);
  EXPECT_EQ(a.bekleIptalleri, 0);

  // Our re-pairing (no LAN road, no internet: the wait ends at once) ...
  tamamla(a.servis->tekrarEslesmeBaslat(*a.cihaz(kBId)));
  EXPECT_EQ(a.bekleIptalleri, 1);
  // ... and with the internet road its relayed answer, four times: the first applies.
  SahteSenkronYolu yol;
  YolKapsami kapsam(&yol);
  tamamla(a.servis->tekrarEslesmeBaslat(*a.cihaz(kBId)));
  for (int i = 0; i < 4; ++i) {
    LanAgServisi::tekrarEslesmeYanitAlindiStatik(kBId, true, i == 0 ? t1 : rastgeleGuvenToken());
    olaylariIsle(100);
  }
  ASSERT_TRUE(bekleKadar([&] { return a.cihaz(kBId)->guvenToken == t1; }));
  olaylariIsle(300);
  EXPECT_EQ(a.cihaz(kBId)->guvenToken, t1);
  EXPECT_EQ(a.tamamlananlar, QStringList{kBId});
  EXPECT_EQ(a.bekleIptalleri, 2);
  // Past 330 s nothing applies any more.
  tamamla(a.servis->tekrarEslesmeBaslat(*a.cihaz(kBId)));
  a.ag.saat.ilerlet(331'000);
  LanAgServisi::tekrarEslesmeYanitAlindiStatik(kBId, true, rastgeleGuvenToken());
  olaylariIsle(300);
  EXPECT_EQ(a.cihaz(kBId)->guvenToken, t1);
}
