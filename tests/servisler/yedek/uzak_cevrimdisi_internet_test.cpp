// Keeping a paired device's item offline when the LAN does not bring it: over the
// in-memory internet sync between two real sync services, the owner A and this device
// B. The copy lands whole under its final name with the owner's exact bytes and the
// item names it, with progress told; a transfer that fails or ends short leaves nothing,
// and the item stays unmarked. The pair's token reaches no log line.

#include "destek/internet_ikilisi.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ag_yardim.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "servisler/yedek/uzak_onbellek_yoneticisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QString kSahip(32, u'a');
const QString kBen(32, u'b');
const QDateTime kOgeTarihi(QDate(2024, 5, 1), QTime(10, 0));

// Bytes that differ from offset to offset, so that a shifted or cut copy shows.
QByteArray sahipBaytlari(int n, int tohum) {
  QByteArray b(n, Qt::Uninitialized);
  quint32 x = 2463534242u + quint32(tohum);
  for (int i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b[i] = char(x & 0xff);
  }
  return b;
}

QByteArray dosyaIcerigi(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A and B over the in-memory sync, B's internet road the process's while it lives.
struct CevrimdisiIkili {
  InternetAgi ag;

  CevrimdisiIkili() {
    UzakLanErisimDurumu::testIcinSifirla();
    ag.ekle(kSahip);
    ag.ekle(kBen);
    ag.satir(kSahip, kBen, 1);
    ag.satir(kBen, kSahip, 1);
    QDir().mkpath(ag.aygitlar[kSahip].klasor);
    internetSenkronYoluAyarla(&ag.s(kBen));
  }
  ~CevrimdisiIkili() { internetSenkronYoluAyarla(nullptr); }

  // A's file `ad` with `bayt` (its row only when `sahipteSatir`) and B's remote row of
  // it; that row.
  Oge ogeYap(const QString &ad, const QByteArray &bayt, bool sahipteSatir = true) {
    const QString yol = ag.aygitlar[kSahip].klasor + u'/' + ad;
    QFile f(yol);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bayt) == bayt.size());
    f.close();
    const QString uuid = OgeSorgulari::yerelUuidAdayi(yol, 0);
    if (sahipteSatir) {
      auto s = OgelerCompanion::insert(uuid, ag.aygitlar[kSahip].klasor, ad, QStringLiteral("video"), kOgeTarihi,
                                       kOgeTarihi);
      s.cihazId = QString();
      s.goreliYol = ad;
      s.boyut = bayt.size();
      tamamla(ag.db(kSahip).ogeler().ogeKaydet(s));
    }
    auto u =
        OgelerCompanion::insert(uuid, QStringLiteral("/yok/A"), ad, QStringLiteral("video"), kOgeTarihi, kOgeTarihi);
    u.cihazId = kSahip;
    u.goreliYol = ad;
    u.boyut = bayt.size();
    tamamla(ag.db(kBen).ogeler().ogeKaydet(u));
    return *tamamla(ag.db(kBen).ogeler().ogeGetir(uuid));
  }

  Oge satir(const QString &uuid) { return *tamamla(ag.db(kBen).ogeler().ogeGetir(uuid)); }
  static QString klasor() { return klasorler::destek() + QStringLiteral("/uzak_medya/") + kSahip; }
  static QStringList klasorde() {
    return QDir(klasor()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
};

// The owner off the LAN: what lands, or that nothing does, by how the owner answers.
TEST(UzakCevrimdisiInternet, SahipYerelAgdaYokken) {
  CevrimdisiIkili k;
  struct Durum {
    const char *ad;
    const char *sahipYaniti; // A's fault switch for the next answer; empty: as it is
    bool sahipteSatir;
    bool iner;
  } const durumlar[] = {
      {"tam", "", true, true},
      {"eksik", "kisa", true, false},  // announces one byte more than it sends
      {"fazla", "fazla", true, false}, // sends one byte more than it announces
      {"sahipte yok", "", false, false},
  };
  int tohum = 0;
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    LogYakalayici log;
    const QByteArray bayt = sahipBaytlari(300'000 + tohum * 1000, tohum);
    const QString ad = QStringLiteral("klip%1.mp4").arg(tohum++);
    const Oge o = k.ogeYap(ad, bayt, d.sahipteSatir);
    if (*d.sahipYaniti)
      k.ag.s(kSahip).siradakiDosyaYanitiAyarla(o.uuid, QString::fromLatin1(d.sahipYaniti));
    const QStringList onceki = CevrimdisiIkili::klasorde();
    std::vector<std::pair<qint64, qint64>> ilerleme;
    const bool sonuc = tamamla(UzakOnbellekYoneticisi::cevrimdisiKaydet(
        k.ag.db(kBen), o, [&](qint64 a, qint64 t) { ilerleme.emplace_back(a, t); }));
    EXPECT_EQ(sonuc, d.iner);
    const Oge s = k.satir(o.uuid);
    const QString kopya = CevrimdisiIkili::klasor() + u'/' + ad;
    if (d.iner) {
      EXPECT_EQ(dosyaIcerigi(kopya), bayt);
      EXPECT_EQ(s.yerelOnbellekYolu, kopya);
      EXPECT_TRUE(s.cevrimdisiKayitli);
      QStringList beklenen = onceki;
      beklenen << ad;
      beklenen.sort();
      EXPECT_EQ(CevrimdisiIkili::klasorde(), beklenen) << "only the copy, no temporary";
      ASSERT_FALSE(ilerleme.empty());
      EXPECT_EQ(ilerleme.back(), std::make_pair(qint64(bayt.size()), qint64(bayt.size())));
      for (std::size_t i = 1; i < ilerleme.size(); ++i)
        EXPECT_LE(ilerleme[i - 1].first, ilerleme[i].first);
      // The copy is registered as a local item naming its source.
      ASSERT_TRUE(bekleKadar([&] { return tamamla(k.ag.db(kBen).ogeler().yerelOgeYoldan(kopya)).has_value(); }));
      const Oge yerel = *tamamla(k.ag.db(kBen).ogeler().yerelOgeYoldan(kopya));
      EXPECT_EQ(yerel.kaynakCihazId, kSahip);
      EXPECT_EQ(yerel.kaynakUuid, o.uuid);
    } else {
      EXPECT_EQ(CevrimdisiIkili::klasorde(), onceki) << "nothing left behind";
      EXPECT_TRUE(s.yerelOnbellekYolu.isEmpty());
      EXPECT_FALSE(s.cevrimdisiKayitli);
    }
    EXPECT_EQ(log.say(kInternetTokeni), 0);
    // A channel held back for a given-up transfer comes back or closes before the next.
    bekleKadar([&] { return k.ag.s(kBen).akisSayisi() == 0; });
  }
}

// The owner seen on the LAN (its LAN server answers the poll with the pair's token) but
// holding there no file of that key: the LAN download fails, and the copy comes over the
// internet road all the same.
TEST(UzakCevrimdisiInternet, YerelAgIndirmesiOlmazsaInternettenGelir) {
  const QString bu = QStringLiteral("127.0.0.240");
  const QString sahipIp = QStringLiteral("127.0.0.241");
  CevrimdisiIkili k;
  Veritabani bosDb{k.ag.ev.yol() + QStringLiteral("/lan-sahip.sqlite")};
  auto benSatiri = CihazlarCompanion::insert(kBen, QStringLiteral("B"));
  benSatiri.katman = 0;
  benSatiri.guvenToken = kInternetTokeni;
  tamamla(bosDb.cihazlar().cihazKaydet(benSatiri));
  std::unique_ptr<LanSenkronSunucusu> lanSahibi;
  {
    AdresKapsami a(sahipIp);
    lanSahibi = std::make_unique<LanSenkronSunucusu>(
        bosDb, std::make_shared<GuvenTokenKumesi>(QStringList{kInternetTokeni}), nullptr, LanSunucuKancalari{});
    ASSERT_TRUE(tamamla(lanSahibi->baslat()));
  }
  AdresKapsami adres{bu};
  TercihDeposu depo{k.ag.ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayarServisi{depo};
  // Polled on the LAN: an own device with its stored address.
  tamamla(k.ag.db(kBen).cihazlar().cihazSonIpGuncelle(kSahip, sahipIp));
  tamamla(k.ag.db(kBen).cihazlar().cihazKatmanGuncelle(kSahip, 0));
  LanKesifServisi::Ayarlar ka;
  ka.adres = QHostAddress(bu);
  ka.hedefler = {QHostAddress(QStringLiteral("127.0.0.242"))};
  LanAgServisi lan(ka);
  LanAgBaglantilari b;
  b.kuyrukKancalari = false;
  tamamla(lan.baslat(QStringLiteral("B"), kBen, k.ag.db(kBen), &ayarServisi, b));
  ASSERT_TRUE(bekleKadar([] { return LanAgServisi::cihazLanUzerindeMi(kSahip); }, 30000));

  LogYakalayici log;
  const QByteArray bayt = sahipBaytlari(200'000, 7);
  const Oge o = k.ogeYap(QStringLiteral("lan.mp4"), bayt);
  ASSERT_TRUE(tamamla(UzakOnbellekYoneticisi::cevrimdisiKaydet(k.ag.db(kBen), o)));
  const QString kopya = CevrimdisiIkili::klasor() + QStringLiteral("/lan.mp4");
  EXPECT_EQ(dosyaIcerigi(kopya), bayt);
  EXPECT_EQ(k.satir(o.uuid).yerelOnbellekYolu, kopya);
  EXPECT_TRUE(k.satir(o.uuid).cevrimdisiKayitli);
  EXPECT_EQ(log.say(QStringLiteral("yerel ağdan inmedi, internetten deneniyor")), 1)
      << log.satirlar.join(u'\n').toStdString();
  EXPECT_EQ(CevrimdisiIkili::klasorde(), QStringList{QStringLiteral("lan.mp4")});
  EXPECT_EQ(log.say(kInternetTokeni), 0);
}

} // namespace
