// Backup reconciliation and delete propagation against real peers on loopback: this
// device (B) runs a real LanAgServisi and marks its peers online by hand; each peer is a
// real sync server with a database of its own. Each test binds addresses of its own in
// 127.0.0.110-.118 and .220-.221 (beacons go to .119, where nobody listens). Files live in
// a small temporary tree; the clock is fake (the 180 s rule is walked without waiting).
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_yardim.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "servisler/yedek/yedek_uzlastirma_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPromise>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QString kBId = QStringLiteral("cihaz-b");

QString anahtar(QChar on, int i) { return QString(on) + QStringLiteral("%1").arg(i, 31, 16, QChar(u'0')); }

void yaz(const QString &yol, const QByteArray &bayt) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bayt);
}

QString oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<yok>");
}

qint64 klasorKimligi(Veritabani &db, const QString &yol) {
  for (const Klasor &k : tamamla(db.klasorler().aktifKlasorler()))
    if (k.yol == yol)
      return k.id;
  return -1;
}

qint64 klasorEkle(Veritabani &db, const QString &yol) {
  auto k = KlasorlerCompanion::insert(yol);
  k.aktif = true;
  tamamla(db.klasorler().klasorEkle(k));
  return klasorKimligi(db, yol);
}

void ayarEkle(Veritabani &db, const QString &cihazId, qint64 klasorId, SenkronTuru yon, bool otomatikYedek,
              bool sadeceWifi) {
  auto a = SenkronAyarlariCompanion::insert(cihazId);
  a.klasorId = std::optional<qint64>(klasorId);
  a.senkronTuru = kod(yon);
  a.otomatikYedek = otomatikYedek;
  a.sadeceWifi = sadeceWifi;
  tamamla(db.cihazlar().senkronAyariKaydet(a));
}

// A peer: its own items (keys with prefix `on`) in watched folders, a row for B unless
// it lost the pairing, and a real sync server on `ip`.
struct Es {
  QString ip, id, token;
  GeciciEv ev;
  Veritabani db;
  std::shared_ptr<GuvenTokenKumesi> tokenlar;
  std::unique_ptr<LanSenkronSunucusu> sunucu;
  QStringList silinenler; // keys the server deleted on B's word

  Es(QString i, QString cihazId, QString t, bool bizimSatir = true)
      : ip(std::move(i)), id(std::move(cihazId)), token(std::move(t)),
        tokenlar(std::make_shared<GuvenTokenKumesi>(QStringList{token})) {
    if (bizimSatir) {
      auto c = CihazlarCompanion::insert(kBId, QStringLiteral("B"));
      c.katman = 0;
      c.guvenToken = token;
      tamamla(db.cihazlar().cihazKaydet(c));
    }
  }
  void baslat() {
    LanSunucuKancalari h;
    h.gelenSilme = [this](const QString &, const Oge &o) { silinenler << o.uuid; };
    AdresKapsami adres(ip);
    sunucu = std::make_unique<LanSenkronSunucusu>(db, tokenlar, nullptr, h);
    EXPECT_TRUE(tamamla(sunucu->baslat()));
  }
  // A watched folder of the peer; `yedek`: offered to B for backup.
  QString klasor(const QString &ad, bool yedek) {
    const QString yol = ev.yol() + u'/' + ad;
    const qint64 kid = klasorEkle(db, yol);
    ayarEkle(db, kBId, kid, SenkronTuru::ciftYonlu, yedek, false);
    return yol;
  }
  Oge oge(const QString &klasorYolu, const QString &uuid, const QByteArray &icerik = "x") {
    const QString ad = uuid + QStringLiteral(".jpg");
    yaz(klasorYolu + u'/' + ad, icerik);
    auto o = OgelerCompanion::insert(uuid, klasorYolu, ad, QStringLiteral("belge"), saat().simdi(), saat().simdi());
    o.cihazId = QString();
    o.goreliYol = ad;
    o.boyut = icerik.size();
    tamamla(db.ogeler().ogeKaydet(o));
    Oge r;
    r.uuid = uuid;
    r.cihazId = id;
    r.klasorYolu = klasorYolu;
    r.dosyaAdi = ad;
    r.goreliYol = ad;
    r.tur = QStringLiteral("belge");
    r.boyut = icerik.size();
    return r;
  }
};

// This device: its database, settings with a pairing root, and a LAN service on .110.
struct Bu {
  AgOrtami ag;
  GeciciEv ev;
  Veritabani db;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayarlar{depo};
  QString ip;
  AdresKapsami adres;
  std::unique_ptr<LanAgServisi> servis;
  QString kok;

  explicit Bu(QString benimIp) : ip(std::move(benimIp)), adres(ip) {
    UzakLanErisimDurumu::testIcinSifirla();
    SenkronAyarlariServisi::onbellegiTemizle();
    YedekUzlastirmaServisi::testIcinSifirla();
    kok = ev.yol() + QStringLiteral("/Eslesme");
    QDir().mkpath(kok);
    tamamla(ayarlar.eslesmeKlasoruAyarla(kok));
    LanKesifServisi::Ayarlar k;
    k.adres = QHostAddress(ip);
    k.hedefler = {QHostAddress(QStringLiteral("127.0.0.119"))};
    servis = std::make_unique<LanAgServisi>(k);
  }
  ~Bu() {
    if (YedekUzlastirmaServisi *s = YedekUzlastirmaServisi::ornek())
      tamamla(s->bitisiBekle());
    YedekUzlastirmaServisi::testIcinSifirla();
  }

  void cihazEkle(const QString &id, const QString &ad, qint64 katman, const QString &token, const QString &ip,
                 bool kopuk = false) {
    auto c = CihazlarCompanion::insert(id, ad);
    c.katman = katman;
    c.guvenToken = token;
    c.sonIp = ip;
    c.eslesmeKoptu = kopuk;
    tamamla(db.cihazlar().cihazKaydet(c));
  }
  void lanBaslat() {
    LanAgBaglantilari b;
    b.kuyrukKancalari = false;
    tamamla(servis->baslat(QStringLiteral("B"), kBId, db, &ayarlar, b));
    // The first poll pass, which rebuilds the set of devices marked by hand, ends before
    // anything is marked (no own device: it asks nobody).
    olaylariIsle(200);
  }
  void landaIsaretle(const QString &id) {
    LanAgServisi::manuelCevrimiciIsaretle(id);
    EXPECT_TRUE(LanAgServisi::cihazLanUzerindeMi(id));
  }
  YedekUzlastirmaServisi &uzlastirma() {
    YedekUzlastirmaBaglantilari b;
    b.ayarlar = &ayarlar;
    b.medyaPortu = 1; // no media server: files come over the sync port
    return YedekUzlastirmaServisi::baslat(db, b);
  }
  // The peer's row as its index gave it to this device.
  void indekse(const Oge &o) {
    auto c = OgelerCompanion::insert(o.uuid, o.klasorYolu, o.dosyaAdi, o.tur, saat().simdi(), saat().simdi());
    c.cihazId = o.cihazId;
    c.goreliYol = o.goreliYol;
    c.boyut = o.boyut;
    tamamla(db.ogeler().ogeKaydet(c));
  }
  // A backup copy of `kaynakUuid` from `cihazId` at klasor/ad, with its file or not.
  QString kopya(const QString &cihazId, const QString &kaynakUuid, const QString &klasor, const QString &ad, bool dosya,
                const QByteArray &icerik = "kopya") {
    const QString yol = klasor + u'/' + ad;
    if (dosya)
      yaz(yol, icerik);
    const QString uuid = tamamla(db.ogeler().yerelUuidAta(yol));
    auto c = OgelerCompanion::insert(uuid, klasor, ad, QStringLiteral("belge"), saat().simdi(), saat().simdi());
    c.cihazId = QString();
    c.goreliYol = ad;
    c.yedekleyenCihazId = cihazId;
    c.kaynakUuid = kaynakUuid;
    tamamla(db.ogeler().ogeKaydet(c));
    return uuid;
  }
  bool canli(const QString &uuid) {
    const auto o = tamamla(db.ogeler().ogeGetir(uuid));
    return o && !o->silindi;
  }
  void denetleVeBekle(const std::optional<QString> &id = std::nullopt) {
    YedekUzlastirmaServisi &u = uzlastirma();
    tamamla(u.denetle(id));
    tamamla(u.bitisiBekle());
  }
};

} // namespace

// Every row of the copy table, on mobile data, against the real server of device A.
TEST(YedekUzlastirmaServisi, KopyaTablosu) {
  Es a(QStringLiteral("127.0.0.111"), QStringLiteral("cihaz-a"), QString(64, u'a'));
  const QString aF = a.klasor(QStringLiteral("F"), true), aW = a.klasor(QStringLiteral("W"), true);
  const QString aGizli = a.klasor(QStringLiteral("Gizli"), false);
  a.baslat();

  Bu b(QStringLiteral("127.0.0.110"));
  LogYakalayici log;
  b.cihazEkle(a.id, QStringLiteral("A"), 1, a.token, a.ip);
  // This device's own folders named like A's: F may fetch on mobile data, W waits for Wi-Fi.
  ayarEkle(b.db, a.id, klasorEkle(b.db, b.ev.yol() + QStringLiteral("/F")), SenkronTuru::ciftYonlu, true, false);
  ayarEkle(b.db, a.id, klasorEkle(b.db, b.ev.yol() + QStringLiteral("/W")), SenkronTuru::ciftYonlu, true, true);
  // Backup folders that only receive from A: G, and Pics (which never holds Pics-private).
  const QString cihazKlasoru = b.kok + QStringLiteral("/A");
  const QString bF = cihazKlasoru + QStringLiteral("/F"), bW = cihazKlasoru + QStringLiteral("/W");
  const QString bG = cihazKlasoru + QStringLiteral("/G"), bPics = cihazKlasoru + QStringLiteral("/Pics");
  ayarEkle(b.db, a.id, klasorEkle(b.db, bG), SenkronTuru::sadeceGelen, true, false);
  ayarEkle(b.db, a.id, klasorEkle(b.db, bPics), SenkronTuru::sadeceGelen, true, false);

  struct Satir {
    const char *ad;
    QString uuid, dosya;
    bool canli, dosyaVar; // afterwards
    QString icerik;       // the file's bytes afterwards, when it was fetched
  };
  std::vector<Satir> satirlar;
  const auto ekle = [&](const char *ad, const Oge &kaynak, const QString &klasor, bool dosya, bool canli,
                        bool dosyaSonra, QString icerik = {}) {
    b.indekse(kaynak);
    const QString u = b.kopya(a.id, kaynak.uuid, klasor, kaynak.dosyaAdi, dosya);
    satirlar.push_back({ad, u, klasor + u'/' + kaynak.dosyaAdi, canli, dosyaSonra, std::move(icerik)});
  };
  // Gone keys: A's rows as the index gave them, but A no longer has the items.
  const auto gitmis = [&](QChar on, int i, const QString &aKlasor) {
    Oge o;
    o.uuid = anahtar(on, i);
    o.cihazId = a.id;
    o.klasorYolu = aKlasor;
    o.dosyaAdi = o.goreliYol = o.uuid + QStringLiteral(".jpg");
    o.tur = QStringLiteral("belge");
    return o;
  };

  ekle("var, dosya var", a.oge(aF, anahtar(u'a', 1)), bF, true, true, true);
  ekle("var, dosya yok: mobilde indirilir", a.oge(aF, anahtar(u'a', 2), "ikinci"), bF, false, true, true,
       QStringLiteral("ikinci"));
  ekle("var, dosya yok: Wi-Fi bekler", a.oge(aW, anahtar(u'a', 3)), bW, false, true, false);
  ekle("var, dosya yok, yedek listesinde değil", a.oge(aGizli, anahtar(u'a', 4)),
       cihazKlasoru + QStringLiteral("/Gizli"), false, false, false);
  ekle("var, dosya yok, kayıt yolu eski", a.oge(aF, anahtar(u'a', 5)), cihazKlasoru + QStringLiteral("/Eski"), false,
       false, false);
  ekle("yok, dosya var", gitmis(u'b', 1, aF), bF, true, false, false);
  ekle("yok, dosya var, sadece gelen", gitmis(u'b', 2, aF), bG, true, true, true);
  ekle("yok, dosya yok, sadece gelen", gitmis(u'b', 3, aF), bG, false, false, false);
  ekle("yok, dosya var, Pics-private", gitmis(u'b', 4, aF), cihazKlasoru + QStringLiteral("/Pics-private"), true, false,
       false);
  ekle("yok, dosya var, eşleşme kökü dışında", gitmis(u'b', 5, aF), b.ev.yol() + QStringLiteral("/Disarida"), true,
       false, true);
  {
    // Another live row of this device names the same file.
    const Oge o = gitmis(u'b', 6, aF);
    ekle("yok, dosya var, başka satırın dosyası", o, bF, true, false, true);
    auto c = OgelerCompanion::insert(QString(32, u'e'), bF, o.dosyaAdi, QStringLiteral("belge"), saat().simdi(),
                                     saat().simdi());
    c.cihazId = QString();
    tamamla(b.db.ogeler().ogeKaydet(c));
  }
  // Copies without a usable source key are never touched.
  const QString bos = b.kopya(a.id, QString(), bF, QStringLiteral("bos.jpg"), false);
  const QString bozuk = b.kopya(a.id, QStringLiteral("ABC"), bF, QStringLiteral("bozuk.jpg"), false);

  b.lanBaslat();
  b.landaIsaretle(a.id);
  b.denetleVeBekle();

  for (const Satir &s : satirlar) {
    EXPECT_EQ(b.canli(s.uuid), s.canli) << s.ad;
    EXPECT_EQ(QFileInfo::exists(s.dosya), s.dosyaVar) << s.ad;
    if (!s.icerik.isEmpty()) {
      EXPECT_EQ(oku(s.dosya), s.icerik) << s.ad;
    }
  }
  EXPECT_TRUE(b.canli(bos));
  EXPECT_TRUE(b.canli(bozuk));
  EXPECT_EQ(log.say(QStringLiteral("YedekUzlastirma[A]: sil=7, indir=1, koru=1.")), 1)
      << log.satirlar.join(u'\n').toStdString();
  EXPECT_EQ(log.say(QStringLiteral("YedekUzlastirma[A]: 1 eksik dosya Wi-Fi bekliyor (klasör \"sadece Wi-Fi\").")), 1);
  EXPECT_EQ(log.say(QStringLiteral("toplu silme")), 0);
}

// The gone-set question may still be being written when the peer has approved the
// connection: it goes out once it is ready; one that ends unwritten asks nothing and
// gives no answer (which changes nothing).
TEST(YedekUzlastirmaServisi, SoruOnaydanSonraYazilabilir) {
  Es a(QStringLiteral("127.0.0.220"), QStringLiteral("cihaz-a"), QString(64, u'a'));
  const QString var = a.oge(a.klasor(QStringLiteral("F"), true), anahtar(u'a', 1)).uuid;
  const QString gitmis = anahtar(u'b', 1);
  a.baslat();
  Bu b(QStringLiteral("127.0.0.221"));
  LanSenkronIstemcisi ist(b.db);
  {
    auto soz = std::make_shared<QPromise<QByteArray>>();
    soz->start();
    const QFuture<QByteArray> soru = soz->future();
    QTimer::singleShot(300, [soz, l = QStringList{var, gitmis}] {
      soz->addResult(lan_senkron::ogeVarMi(l));
      soz->finish();
    });
    const std::optional<QSet<QString>> yanit = tamamla(ist.yedekEksikleriSorgula(a.token, a.ip, soru));
    ASSERT_TRUE(yanit.has_value());
    EXPECT_EQ(*yanit, QSet<QString>{gitmis});
  }
  {
    QFuture<QByteArray> soru;
    {
      auto soz = std::make_shared<QPromise<QByteArray>>();
      soz->start();
      soru = soz->future();
      // The promise goes with the timer's call, unkept.
      QTimer::singleShot(300, [soz] {});
    }
    EXPECT_FALSE(tamamla(ist.yedekEksikleriSorgula(a.token, a.ip, soru)).has_value());
  }
}

// A peer that answers "gone" for too much (it lost its drive or its database, not our
// pairing) deletes nothing of that answer; its other rows still follow the table.
TEST(YedekUzlastirmaServisi, TopluSilmeYanitiHicbirSeySilmez) {
  struct Durum {
    const char *ad;
    int var, yok; // copies whose source the peer has, and has not
    bool supheli;
    int silinen, dosyasiz; // rows deleted and copies without a file afterwards
  };
  const Durum durumlar[] = {
      {"diskini kaybetmiş eş: her anahtar yok", 0, 3, true, 0, 0},
      {"41 anahtarın 21'i yok", 20, 21, true, 1, 1},
      {"60 anahtarın 21'i yok", 39, 21, false, 22, 22},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    Es c(QStringLiteral("127.0.0.113"), QStringLiteral("cihaz-c"), QString(64, u'c'));
    const QString cF = c.klasor(QStringLiteral("F"), true);
    Bu b(QStringLiteral("127.0.0.112"));
    LogYakalayici log;
    b.cihazEkle(c.id, QStringLiteral("C"), 1, c.token, c.ip);
    const QString bF = b.kok + QStringLiteral("/C/F");
    QStringList kopyalar;
    for (int i = 0; i < d.var; ++i) {
      const Oge o = c.oge(cF, anahtar(u'c', i));
      b.indekse(o);
      // The first one's file is missing and its row no longer sits where the target
      // rules put it: deleted as usual.
      kopyalar << b.kopya(c.id, o.uuid, i == 0 ? b.kok + QStringLiteral("/C/Eski") : bF, o.dosyaAdi, i > 0);
    }
    for (int i = 0; i < d.yok; ++i)
      kopyalar << b.kopya(c.id, anahtar(u'd', i), bF, anahtar(u'd', i) + QStringLiteral(".jpg"), true);
    c.baslat();
    b.lanBaslat();
    b.landaIsaretle(c.id);
    b.denetleVeBekle();

    int silinen = 0, dosyasiz = 0;
    for (const QString &u : std::as_const(kopyalar)) {
      silinen += b.canli(u) ? 0 : 1;
      const auto o = tamamla(b.db.ogeler().ogeGetir(u));
      dosyasiz += QFileInfo::exists(o->klasorYolu + u'/' + o->dosyaAdi) ? 0 : 1;
    }
    EXPECT_EQ(silinen, d.silinen);
    EXPECT_EQ(dosyasiz, d.dosyasiz);
    EXPECT_EQ(log.say(QStringLiteral("toplu silme şüphesi")), d.supheli ? 1 : 0)
        << log.satirlar.join(u'\n').toStdString();
    if (d.supheli) {
      EXPECT_EQ(log.say(QStringLiteral("YedekUzlastirma[C]: cihaz %1 sorulan %2 kopyanın %3 tanesini yok dedi")
                            .arg(c.id)
                            .arg(d.var + d.yok)
                            .arg(d.yok)),
                1);
    }
  }
}

// Devices that are never reconciled, and answers that change nothing; the 180 s rule.
TEST(YedekUzlastirmaServisi, KotuGirdilerVeYuzSeksenSaniye) {
  Es a(QStringLiteral("127.0.0.115"), QStringLiteral("cihaz-a"), QString(64, u'a'));
  a.baslat();
  Bu b(QStringLiteral("127.0.0.114"));
  LogYakalayici log;
  struct Cihaz_ {
    const char *ad;
    QString id, token;
    qint64 katman;
    bool kopuk, landa;
    bool denetlenir;
  };
  const Cihaz_ cihazlar[] = {
      {"boş token", QStringLiteral("bos"), QString(), 1, false, true, false},
      {"kopuk eşleşme", QStringLiteral("kopuk"), a.token, 1, true, true, false},
      {"arkadaş", QStringLiteral("arkadas"), a.token, 2, false, true, false},
      {"reddedilen token", QStringLiteral("red"), QString(64, u'9'), 1, false, true, true},
      {"LAN'da değil", QStringLiteral("uzak"), a.token, 1, false, false, true},
  };
  QStringList kopyalar;
  int i = 0;
  for (const Cihaz_ &c : cihazlar) {
    b.cihazEkle(c.id, QString::fromUtf8(c.ad), c.katman, c.token, a.ip, c.kopuk);
    // One gone source with its file, one missing file: either would change something.
    kopyalar << b.kopya(c.id, anahtar(u'f', i++), b.kok + u'/' + c.id, QStringLiteral("a.jpg"), true);
    kopyalar << b.kopya(c.id, anahtar(u'f', i++), b.kok + u'/' + c.id, QStringLiteral("b.jpg"), false);
  }
  b.lanBaslat();
  for (const Cihaz_ &c : cihazlar)
    if (c.landa)
      b.landaIsaretle(c.id);
  b.denetleVeBekle();
  YedekUzlastirmaServisi &u = b.uzlastirma();
  for (const Cihaz_ &c : cihazlar)
    EXPECT_EQ(u.sonBaslangicMs(c.id).has_value(), c.denetlenir) << c.ad;
  for (const QString &k : std::as_const(kopyalar))
    EXPECT_TRUE(b.canli(k));
  EXPECT_EQ(log.say(QStringLiteral("YedekUzlastirma: internet yolu bu sürümde yok")), 1)
      << log.satirlar.join(u'\n').toStdString();

  // Again at once, at 179 s, at 180 s: only the last starts the checks again.
  const qint64 ilk = *u.sonBaslangicMs(QStringLiteral("uzak"));
  for (const auto &[ilerle, yeniden] : {std::pair<qint64, bool>{0, false}, {179'000, false}, {1'000, true}}) {
    b.ag.saat.ilerlet(ilerle);
    b.denetleVeBekle();
    EXPECT_EQ(*u.sonBaslangicMs(QStringLiteral("uzak")) != ilk, yeniden) << ilerle;
    EXPECT_EQ(*u.sonBaslangicMs(QStringLiteral("red")) != ilk, yeniden) << ilerle;
  }
}

// Who is told of a deletion here, and with which key.
TEST(YedekUzlastirmaServisi, SilmeYayilimi) {
  Es a(QStringLiteral("127.0.0.117"), QStringLiteral("cihaz-a"), QString(64, u'a'));
  const QString aF = a.klasor(QStringLiteral("F"), true);
  const Oge aOge = a.oge(aF, anahtar(u'a', 1));
  Es e(QStringLiteral("127.0.0.118"), QStringLiteral("cihaz-e"), QString(64, u'e'));
  Bu b(QStringLiteral("127.0.0.116"));
  // Own items of B in F, which the peers back up (their copies name B's keys).
  const QString bF = b.ev.yol() + QStringLiteral("/F"), bT = b.ev.yol() + QStringLiteral("/T");
  const qint64 fId = klasorEkle(b.db, bF), tId = klasorEkle(b.db, bT);
  std::vector<Oge> kendi;
  for (int i = 0; i < 3; ++i) {
    Oge o;
    o.uuid = anahtar(u'b', i);
    o.klasorYolu = i < 2 ? bF : bT;
    o.dosyaAdi = o.goreliYol = o.uuid + QStringLiteral(".jpg");
    kendi.push_back(o);
    for (Es *es : {&a, &e}) {
      auto c = OgelerCompanion::insert(anahtar(es == &a ? u'c' : u'd', i), es->ev.yol() + QStringLiteral("/B"),
                                       o.dosyaAdi, QStringLiteral("belge"), saat().simdi(), saat().simdi());
      c.cihazId = QString();
      c.yedekleyenCihazId = kBId;
      c.kaynakUuid = o.uuid;
      tamamla(es->db.ogeler().ogeKaydet(c));
    }
  }
  a.baslat();
  e.baslat();
  // A: family, two-way for F, receive-only for T. E: a friend, two-way for both.
  b.cihazEkle(a.id, QStringLiteral("A"), 1, a.token, a.ip);
  b.cihazEkle(e.id, QStringLiteral("E"), 2, e.token, e.ip);
  ayarEkle(b.db, a.id, fId, SenkronTuru::ciftYonlu, false, false);
  ayarEkle(b.db, a.id, tId, SenkronTuru::sadeceGelen, false, false);
  ayarEkle(b.db, e.id, fId, SenkronTuru::ciftYonlu, false, false);
  ayarEkle(b.db, e.id, tId, SenkronTuru::ciftYonlu, false, false);
  b.lanBaslat();
  b.landaIsaretle(a.id);
  b.landaIsaretle(e.id);
  YedekUzlastirmaServisi &u = b.uzlastirma();

  // One own item of F: A deletes its copy of it.
  tamamla(u.silmeyiYay(kendi[0]));
  tamamla(u.bitisiBekle());
  EXPECT_TRUE(bekleKadar([&] { return a.silinenler.size() == 1; }, 5000));
  EXPECT_EQ(a.silinenler, QStringList{anahtar(u'c', 0)});

  // A backup copy of A's item, kept in a two-way folder: A is told with its own key.
  a.silinenler.clear();
  const QString bA = b.kok + QStringLiteral("/A/F");
  ayarEkle(b.db, a.id, klasorEkle(b.db, bA), SenkronTuru::ciftYonlu, false, false);
  Oge kopya;
  kopya.uuid = QString(32, u'9');
  kopya.klasorYolu = bA;
  kopya.dosyaAdi = aOge.dosyaAdi;
  kopya.yedekleyenCihazId = a.id;
  kopya.kaynakUuid = aOge.uuid;
  tamamla(u.silmeyiYay(kopya));
  tamamla(u.bitisiBekle());
  EXPECT_TRUE(bekleKadar([&] { return a.silinenler.size() == 1; }, 5000));
  EXPECT_EQ(a.silinenler, QStringList{aOge.uuid});

  // Many at once: the two items of F reach A in one go; T's is not two-way with A.
  a.silinenler.clear();
  tamamla(u.silmeyiYayToplu(kendi));
  tamamla(u.bitisiBekle());
  EXPECT_TRUE(bekleKadar([&] { return a.silinenler.size() == 2; }, 5000));
  olaylariIsle(200);
  EXPECT_EQ(a.silinenler, (QStringList{anahtar(u'c', 0), anahtar(u'c', 1)}));
  EXPECT_TRUE(e.silinenler.isEmpty()) << "a friend is never told";
}

// Without a LAN road, many deletions go as relayed signals through the installed
// internet road, 25 at a time with 150 ms between the groups.
TEST(YedekUzlastirmaServisi, SinyallerYirmiBesliGruplarla) {
  Bu b(QStringLiteral("127.0.0.119")); // its LAN service is never started
  b.cihazEkle(QStringLiteral("uzak"), QStringLiteral("U"), 1, QString(64, u'u'), QString());
  const QString bF = b.ev.yol() + QStringLiteral("/F");
  ayarEkle(b.db, QStringLiteral("uzak"), klasorEkle(b.db, bF), SenkronTuru::ciftYonlu, false, false);
  std::vector<Oge> ogeler;
  for (int i = 0; i < 60; ++i) {
    Oge o;
    o.uuid = anahtar(u'b', i);
    o.klasorYolu = bF;
    o.dosyaAdi = o.uuid + QStringLiteral(".jpg");
    ogeler.push_back(o);
  }
  struct Sinyal {
    qint64 an;
    QString cihaz, metin;
  };
  std::vector<Sinyal> giden;
  YedekUzlastirmaInterneti internet;
  internet.sinyalGonder = [&giden](QString cihazId, QJsonObject s) {
    giden.push_back({saat().simdiMs(), cihazId, QString::fromUtf8(QJsonDocument(s).toJson(QJsonDocument::Compact))});
  };
  YedekUzlastirmaServisi &u = b.uzlastirma();
  u.internetAyarla(internet);
  const qint64 t0 = saat().simdiMs();
  QCoro::Task<void> yayma = u.silmeyiYayToplu(ogeler);
  ASSERT_TRUE(bekleKadar([&] { return giden.size() == 25; }));
  for (const auto &[ilerle, beklenen] : {std::pair<qint64, std::size_t>{149, 25}, {1, 50}, {149, 50}, {1, 60}}) {
    b.ag.saat.ilerlet(ilerle);
    olaylariIsle();
    EXPECT_EQ(giden.size(), beklenen) << ilerle;
  }
  tamamla(std::move(yayma));
  ASSERT_EQ(giden.size(), 60u);
  for (std::size_t i = 0; i < giden.size(); ++i) {
    EXPECT_EQ(giden[i].an - t0, qint64(i / 25) * 150) << i;
    EXPECT_EQ(giden[i].cihaz, QStringLiteral("uzak"));
    EXPECT_EQ(giden[i].metin, QStringLiteral(R"({"asama":"oge_sil","uuid":"%1"})").arg(ogeler[i].uuid)) << i;
  }
}
