// Saving a paired device's items here, against a real peer sync server on the second
// address of the test's block that counts the files it serves; this device's LAN service
// runs on the first and marks the devices online. Device "olu" lives on the third, where
// nobody answers.
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ag_yardim.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "servisler/yedek/uzak_medya_kaydet_servisi.h"
#include "servisler/yedek/uzak_onbellek_yoneticisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Each test case runs in a process of its own, beside the others: each binds its own
// block of loopback addresses.
QString kBu;
QString kEs;
QString kOlu;
QString kHedef;
void adresBlogu(int taban) {
  kBu = QStringLiteral("127.0.0.%1").arg(taban + 0);
  kEs = QStringLiteral("127.0.0.%1").arg(taban + 1);
  kOlu = QStringLiteral("127.0.0.%1").arg(taban + 2);
  kHedef = QStringLiteral("127.0.0.%1").arg(taban + 3);
}

const QString kToken = QString(64, u'7');
const QString kEsId = QStringLiteral("es");
const QDateTime kTarih(QDate(2021, 5, 6), QTime(7, 8, 9));

void yaz(const QString &yol, const QByteArray &b) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(b);
}

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Sahne {
  GeciciEv ev;
  AdresKapsami adres{kBu};
  Veritabani db;
  Veritabani esDb{ev.yol() + QStringLiteral("/es.sqlite")};
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayarServisi{depo};
  std::unique_ptr<LanSenkronSunucusu> es;
  std::unique_ptr<LanAgServisi> lan;
  QString esKlasor;
  int sunulan = 0; // files the peer served

  Sahne() {
    ayarlar = &ayarServisi;
    UzakLanErisimDurumu::testIcinSifirla();
    esKlasor = ev.yol() + QStringLiteral("/es-F");
    QDir().mkpath(esKlasor);
    auto k = KlasorlerCompanion::insert(esKlasor);
    k.aktif = true;
    tamamla(esDb.klasorler().klasorEkle(k));
    auto c = CihazlarCompanion::insert(QStringLiteral("bu"), QStringLiteral("bu"));
    c.katman = 0;
    c.guvenToken = kToken;
    tamamla(esDb.cihazlar().cihazKaydet(c));
    LanSunucuKancalari h;
    h.gidenBasladi = [this](const LanSunucuKancalari::Giden &g) {
      if (!g.bilgi)
        ++sunulan;
    };
    {
      AdresKapsami a(kEs);
      es = std::make_unique<LanSenkronSunucusu>(esDb, std::make_shared<GuvenTokenKumesi>(QStringList{kToken}), nullptr, h);
      EXPECT_TRUE(tamamla(es->baslat()));
    }
    for (const auto &[id, ip] : {std::pair{kEsId, kEs}, std::pair{QStringLiteral("olu"), kOlu}}) {
      auto d = CihazlarCompanion::insert(id, id == kEsId ? QStringLiteral("Eşin Makinesi") : id);
      d.katman = 0;
      d.guvenToken = kToken;
      d.sonIp = ip;
      tamamla(db.cihazlar().cihazKaydet(d));
    }
    LanKesifServisi::Ayarlar ka;
    ka.adres = QHostAddress(kBu);
    ka.hedefler = {QHostAddress(kHedef)};
    lan = std::make_unique<LanAgServisi>(ka);
    LanAgBaglantilari b;
    b.kuyrukKancalari = false;
    tamamla(lan->baslat(QStringLiteral("bu"), QStringLiteral("bu"), db, &ayarServisi, b));
    // The first poll pass finds the peer answering; then "olu" is marked online by hand
    // (as after a direct contact) until the next pass, 25 s later.
    EXPECT_TRUE(bekleKadar([] { return LanAgServisi::cihazLanUzerindeMi(kEsId); }));
    olaylariIsle(200);
    LanAgServisi::manuelCevrimiciIsaretle(QStringLiteral("olu"));
  }
  ~Sahne() { ayarlar = nullptr; }

  // An item of the peer: its file in the peer's folder and this device's row of it.
  Oge esOgesi(const QString &dosyaAdi, const QByteArray &icerik, const QString &cihaz = kEsId) {
    Oge o;
    o.uuid = OgeSorgulari::yerelUuidAdayi(esKlasor + u'/' + dosyaAdi, 0);
    o.cihazId = cihaz;
    o.klasorYolu = esKlasor;
    o.goreliYol = dosyaAdi;
    o.dosyaAdi = dosyaAdi;
    o.tur = QStringLiteral("belge");
    o.boyut = icerik.size();
    o.tarih = kTarih;
    if (tekBilesen(dosyaAdi)) {
      yaz(esKlasor + u'/' + dosyaAdi, icerik);
      auto c = OgelerCompanion::insert(o.uuid, esKlasor, dosyaAdi, o.tur, kTarih, kTarih);
      c.cihazId = QString();
      c.goreliYol = dosyaAdi;
      c.boyut = o.boyut;
      tamamla(esDb.ogeler().ogeKaydet(c));
    }
    return o;
  }
  static bool tekBilesen(const QString &a) {
    return !a.isEmpty() && a != u"." && a != u".." && !a.contains(u'/') && !a.contains(u'\\');
  }
  QString gelenler() const {
    return klasorler::destek() + QStringLiteral("/KAVILO Gelenler/") + hedef_bicim::cihazKlasorAdi(QStringLiteral("Eşin Makinesi"));
  }
};

TEST(UzakMedyaKaydet, KaydetYeriSatiriVeVarOlanDosya) {
  adresBlogu(140);
  Sahne s;
  // Without a pairing folder: "KAVILO Gelenler/<device>"; the row is local and names
  // its source; the file and the row carry the item's date.
  const Oge a = s.esOgesi(QStringLiteral("a.txt"), "birinci");
  const std::optional<QString> y = tamamla(UzakMedyaKaydetServisi::kaydet(s.db, a));
  ASSERT_TRUE(y);
  EXPECT_EQ(*y, s.gelenler() + QStringLiteral("/a.txt"));
  EXPECT_EQ(oku(*y), "birinci");
  EXPECT_EQ(QFileInfo(*y).lastModified(), kTarih);
  const std::optional<Oge> satir = tamamla(s.db.ogeler().yerelOgeYoldan(*y));
  ASSERT_TRUE(satir);
  EXPECT_TRUE(satir->cihazId.isEmpty());
  EXPECT_EQ(satir->kaynakCihazId, kEsId);
  EXPECT_EQ(satir->kaynakUuid, a.uuid);
  EXPECT_EQ(satir->tarih, kTarih);
  EXPECT_EQ(satir->boyut, 7);
  EXPECT_EQ(s.sunulan, 1);

  // Again: the file there is the item's size, so it is the saved copy; nothing comes.
  EXPECT_EQ(tamamla(UzakMedyaKaydetServisi::kaydet(s.db, a)), y);
  EXPECT_EQ(s.sunulan, 1);

  // Another file of the same name but another size stays; the item lands beside it.
  yaz(s.gelenler() + QStringLiteral("/b.txt"), "kullanicinin kendi dosyasi");
  const Oge b = s.esOgesi(QStringLiteral("b.txt"), "ikinci");
  const std::optional<QString> yb = tamamla(UzakMedyaKaydetServisi::kaydet(s.db, b));
  ASSERT_TRUE(yb);
  EXPECT_EQ(*yb, s.gelenler() + QStringLiteral("/b (2).txt"));
  EXPECT_EQ(oku(*yb), "ikinci");
  EXPECT_EQ(oku(s.gelenler() + QStringLiteral("/b.txt")), "kullanicinin kendi dosyasi");
  EXPECT_EQ(QDir(s.gelenler()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3)
      << "no work folder left behind";

  // With a pairing folder: where backups of that device's folder go.
  const QString kok = s.ev.yol() + QStringLiteral("/kok");
  ASSERT_TRUE(tamamla(s.ayarServisi.eslesmeKlasoruAyarla(kok)));
  const Oge c = s.esOgesi(QStringLiteral("c.txt"), "ucuncu");
  HedefKlasorSecenekleri hs;
  hs.kaynakKlasorYolu = s.esKlasor;
  hs.goreliYol = QStringLiteral("c.txt");
  EXPECT_EQ(tamamla(UzakMedyaKaydetServisi::kaydet(s.db, c)),
            QDir::cleanPath(hedef_bicim::hedefKlasorYolu(kok, QStringLiteral("Eşin Makinesi"), hs)) + QStringLiteral("/c.txt"));
}

TEST(UzakMedyaKaydet, AdlarYerelOgeVeLanHafizasi) {
  adresBlogu(175);
  Sahne s;
  // Names from the peer that are not one path component: nothing is made anywhere.
  for (const QString &ad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                            QStringLiteral("a\\b")}) {
    Oge o = s.esOgesi(ad, "x");
    EXPECT_FALSE(tamamla(UzakMedyaKaydetServisi::kaydet(s.db, o))) << ad.toStdString();
    EXPECT_FALSE(tamamla(UzakMedyaKaydetServisi::geciciIndir(s.db, o))) << ad.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(klasorler::destek() + QStringLiteral("/KAVILO Gelenler")));
  EXPECT_FALSE(QFileInfo::exists(klasorler::destek() + QStringLiteral("/uzak_gecici")));

  // A local item: its own path, nothing written.
  const QString yerel = s.ev.yol() + QStringLiteral("/yerel/y.txt");
  yaz(yerel, "y");
  Oge y;
  y.uuid = QString(32, u'1');
  y.klasorYolu = s.ev.yol() + QStringLiteral("/yerel");
  y.goreliYol = QStringLiteral("y.txt");
  y.dosyaAdi = QStringLiteral("y.txt");
  EXPECT_EQ(tamamla(UzakMedyaKaydetServisi::kaydet(s.db, y)), yerel);
  EXPECT_EQ(tamamla(UzakMedyaKaydetServisi::geciciIndir(s.db, y)), yerel);

  // A remote row whose cache path is the peer's own path is never read from there.
  Oge disari = s.esOgesi(QStringLiteral("d.txt"), "dort");
  disari.yerelOnbellekYolu = yerel;
  const std::optional<QString> g = tamamla(UzakMedyaKaydetServisi::geciciIndir(s.db, disari));
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, klasorler::destek() + QStringLiteral("/uzak_gecici/es/") + disari.uuid + QStringLiteral(".txt"));
  EXPECT_EQ(oku(*g), "dort");

  // A temporary copy with bytes is reused; an empty one is fetched again.
  const int once = s.sunulan;
  EXPECT_EQ(tamamla(UzakMedyaKaydetServisi::geciciIndir(s.db, disari)), g);
  EXPECT_EQ(s.sunulan, once);
  yaz(*g, QByteArray());
  EXPECT_EQ(tamamla(UzakMedyaKaydetServisi::geciciIndir(s.db, disari)), g);
  EXPECT_EQ(oku(*g), "dort");
  EXPECT_EQ(s.sunulan, once + 1);

  // The LAN road to a silent address: a temporary copy leaves no memory of it, a save
  // remembers the failure for 45 s.
  const Oge olu = s.esOgesi(QStringLiteral("e.txt"), "bes", QStringLiteral("olu"));
  EXPECT_FALSE(tamamla(UzakMedyaKaydetServisi::geciciIndir(s.db, olu), 30000));
  EXPECT_FALSE(UzakLanErisimDurumu::lanAtlanmali(QStringLiteral("olu"), kOlu));
  EXPECT_FALSE(tamamla(UzakMedyaKaydetServisi::kaydet(s.db, olu), 30000));
  EXPECT_TRUE(UzakLanErisimDurumu::lanAtlanmali(QStringLiteral("olu"), kOlu));
}

} // namespace

namespace {

// The live local row registered for `yol`, if any.
std::optional<Oge> yerelSatir(Veritabani &db, const QString &yol) {
  std::optional<Oge> o = tamamla(db.ogeler().yerelOgeYoldan(yol));
  if (o && o->silindi)
    o.reset();
  return o;
}

// The remote row as this device stores it (after the offline mark).
Oge satir(Veritabani &db, const Oge &o) { return *tamamla(db.ogeler().ogeGetir(o.uuid)); }

// A remote row of the peer's item, as an index pull writes it.
void uzakSatiriYaz(Veritabani &db, const Oge &o) {
  auto c = OgelerCompanion::insert(o.uuid, o.klasorYolu, o.dosyaAdi, o.tur, o.tarih, o.tarih);
  c.cihazId = o.cihazId;
  c.goreliYol = o.goreliYol;
  c.boyut = o.boyut;
  tamamla(db.ogeler().ogeKaydet(c));
}

} // namespace

TEST(UzakMedyaKaydet, CevrimdisiKopyaKayitVeBirakma) {
  adresBlogu(195);
  Sahne s;
  const QString kok = s.ev.yol() + QStringLiteral("/kok");
  ASSERT_TRUE(tamamla(s.ayarServisi.eslesmeKlasoruAyarla(kok)));
  HedefKlasorSecenekleri hs;
  hs.kaynakKlasorYolu = s.esKlasor;
  hs.goreliYol = QStringLiteral("a.txt");
  const QString hedef = QDir::cleanPath(hedef_bicim::hedefKlasorYolu(kok, QStringLiteral("Eşin Makinesi"), hs));

  // With a pairing folder the copy lands where backups of the folder go, the item names
  // it, and a local row names the source.
  const Oge a = s.esOgesi(QStringLiteral("a.txt"), "birinci");
  uzakSatiriYaz(s.db, a);
  qint64 son = 0;
  ASSERT_TRUE(tamamla(UzakOnbellekYoneticisi::cevrimdisiKaydet(s.db, a, [&](qint64 n, qint64) { son = n; })));
  const QString kopya = hedef + QStringLiteral("/a.txt");
  EXPECT_EQ(oku(kopya), "birinci");
  const Oge sa = satir(s.db, a);
  EXPECT_EQ(sa.yerelOnbellekYolu, kopya);
  EXPECT_TRUE(sa.cevrimdisiKayitli);
  ASSERT_TRUE(bekleKadar([&] { return yerelSatir(s.db, kopya).has_value(); }));
  const Oge yerel = *yerelSatir(s.db, kopya);
  EXPECT_EQ(yerel.kaynakCihazId, kEsId);
  EXPECT_EQ(yerel.kaynakUuid, a.uuid);
  EXPECT_TRUE(yerel.yedekleyenCihazId.isEmpty());
  EXPECT_EQ(s.sunulan, 1);
  EXPECT_EQ(QDir(hedef).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("a.txt")})
      << "no work folder left behind";

  // Again: the copy is there, only the mark is set; nothing comes.
  EXPECT_TRUE(tamamla(UzakOnbellekYoneticisi::cevrimdisiKaydet(s.db, sa)));
  EXPECT_EQ(s.sunulan, 1);

  // Releasing removes the copy and its row and clears the item.
  tamamla(UzakOnbellekYoneticisi::cevrimdisiKaldir(s.db, sa));
  EXPECT_FALSE(QFileInfo::exists(kopya));
  EXPECT_FALSE(yerelSatir(s.db, kopya));
  EXPECT_TRUE(satir(s.db, a).yerelOnbellekYolu.isEmpty());
  EXPECT_FALSE(satir(s.db, a).cevrimdisiKayitli);

  // A file of the same name and size that another live row holds (a backup copy here)
  // is neither taken nor, at the release, deleted: the copy lands beside it.
  const Oge b = s.esOgesi(QStringLiteral("b.txt"), "ikinci");
  uzakSatiriYaz(s.db, b);
  const QString yedekYolu = hedef + QStringLiteral("/b.txt");
  yaz(yedekYolu, "ikinci");
  auto y = OgelerCompanion::insert(QString(32, u'9'), hedef, QStringLiteral("b.txt"), b.tur, kTarih, kTarih);
  y.cihazId = QString();
  y.goreliYol = QStringLiteral("b.txt");
  y.boyut = 6;
  y.yedekleyenCihazId = kEsId;
  y.kaynakUuid = b.uuid;
  tamamla(s.db.ogeler().ogeKaydet(y));
  ASSERT_TRUE(tamamla(UzakOnbellekYoneticisi::cevrimdisiKaydet(s.db, b)));
  EXPECT_EQ(satir(s.db, b).yerelOnbellekYolu, hedef + QStringLiteral("/b (2).txt"));
  // A file of another size at the name stays too.
  const Oge c = s.esOgesi(QStringLiteral("c.txt"), "ucuncu");
  uzakSatiriYaz(s.db, c);
  yaz(hedef + QStringLiteral("/c.txt"), "kullanicinin");
  ASSERT_TRUE(tamamla(UzakOnbellekYoneticisi::cevrimdisiKaydet(s.db, c)));
  EXPECT_EQ(satir(s.db, c).yerelOnbellekYolu, hedef + QStringLiteral("/c (2).txt"));
  EXPECT_EQ(oku(hedef + QStringLiteral("/c.txt")), "kullanicinin");
  ASSERT_TRUE(bekleKadar([&] { return yerelSatir(s.db, hedef + QStringLiteral("/b (2).txt")).has_value(); }));
  tamamla(UzakOnbellekYoneticisi::cevrimdisiKaldir(s.db, satir(s.db, b)));
  EXPECT_FALSE(QFileInfo::exists(hedef + QStringLiteral("/b (2).txt")));
  EXPECT_EQ(oku(yedekYolu), "ikinci");
  EXPECT_TRUE(yerelSatir(s.db, yedekYolu).has_value());

  // A cache path that is the peer's own path, or outside our folders, is never deleted.
  Oge disari = satir(s.db, c);
  const QString baska = s.ev.yol() + QStringLiteral("/baska.txt");
  yaz(baska, "baska");
  disari.yerelOnbellekYolu = baska;
  tamamla(UzakOnbellekYoneticisi::cevrimdisiKaldir(s.db, disari));
  EXPECT_EQ(oku(baska), "baska");
  EXPECT_FALSE(satir(s.db, c).cevrimdisiKayitli);
}

TEST(UzakMedyaKaydet, CevrimdisiAdlarVeKlasorsuz) {
  adresBlogu(210);
  Sahne s;
  // Names from the peer that are not one path component: false, nothing written.
  for (const QString &ad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                            QStringLiteral("a\\b")}) {
    const Oge o = s.esOgesi(ad, "x");
    EXPECT_FALSE(tamamla(UzakOnbellekYoneticisi::cevrimdisiKaydet(s.db, o))) << ad.toStdString();
    EXPECT_FALSE(UzakMedyaKaydetServisi::indirilenDosyayiBul(s.ev.yol(), o)) << ad.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(klasorler::destek() + QStringLiteral("/uzak_medya")));
  EXPECT_EQ(s.sunulan, 0);

  // The downloaded file is the item's name or "<key>.bin" with bytes; no other file of
  // the folder is ever taken.
  const QString k = s.ev.yol() + QStringLiteral("/is");
  Oge o = s.esOgesi(QStringLiteral("d.txt"), "dort");
  yaz(k + QStringLiteral("/baska.txt"), "baska");
  EXPECT_FALSE(UzakMedyaKaydetServisi::indirilenDosyayiBul(k, o));
  yaz(k + u'/' + o.uuid + QStringLiteral(".bin"), "bin");
  EXPECT_EQ(UzakMedyaKaydetServisi::indirilenDosyayiBul(k, o), k + u'/' + o.uuid + QStringLiteral(".bin"));
  yaz(k + QStringLiteral("/d.txt"), QByteArray());
  EXPECT_EQ(UzakMedyaKaydetServisi::indirilenDosyayiBul(k, o), k + u'/' + o.uuid + QStringLiteral(".bin"))
      << "an empty file is no download";
  yaz(k + QStringLiteral("/d.txt"), "dort");
  EXPECT_EQ(UzakMedyaKaydetServisi::indirilenDosyayiBul(k, o), k + QStringLiteral("/d.txt"));

  // Without a pairing folder the copy lands in the device's folder of "uzak_medya".
  uzakSatiriYaz(s.db, o);
  ASSERT_TRUE(tamamla(UzakOnbellekYoneticisi::cevrimdisiKaydet(s.db, o)));
  const QString kopya = klasorler::destek() + QStringLiteral("/uzak_medya/es/d.txt");
  EXPECT_EQ(oku(kopya), "dort");
  EXPECT_EQ(satir(s.db, o).yerelOnbellekYolu, kopya);
  // A device without a token: false.
  Oge tokensiz = s.esOgesi(QStringLiteral("e.txt"), "bes", QStringLiteral("tokensiz"));
  auto d = CihazlarCompanion::insert(QStringLiteral("tokensiz"), QStringLiteral("t"));
  tamamla(s.db.cihazlar().cihazKaydet(d));
  EXPECT_FALSE(tamamla(UzakOnbellekYoneticisi::cevrimdisiKaydet(s.db, tokensiz)));
}
