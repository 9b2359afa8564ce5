// The device directory: the sections one build shows from its sources (a table of the
// edge cases), and the view over a real database: rows kept by key across rebuilds, at
// most one rebuild per frame, a broken pairing drawn red, an empty folder card, a long
// press and a right click opening the row's menu; only the rows near the view made as
// widgets, with the tab order in list order; rows kept aside and taken again for other
// entries; a folder card's long press.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihaz_rehber_gorunumu.h"
#include "ekranlar/cihazlar/cihaz_rehber_kurallari.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/cihaz_son_acilma.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/klasor_karti.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

Cihaz _cihaz(const QString &id, const QString &ad, const QString &kullanici = {}, bool koptu = false) {
  Cihaz c;
  c.cihazId = id;
  c.ad = ad;
  c.kullaniciAdi = kullanici;
  c.guvenToken = QStringLiteral("t-") + id;
  c.eslesmeKoptu = koptu;
  return c;
}

IletisimKaydi _kayit(const QString &es, const QString &yon, qint64 ms, const QString &durum = QStringLiteral("ulasti"),
                     const QString &kume = {}) {
  static int n = 0;
  IletisimKaydi k;
  k.id = QStringLiteral("k%1").arg(++n);
  k.esCihazId = es;
  k.yon = yon;
  k.tur = QStringLiteral("oge");
  k.durum = durum;
  k.kumeId = kume;
  k.boyut = 10;
  k.zaman = QDateTime::fromMSecsSinceEpoch(ms);
  return k;
}

Grup _grup(const QString &id, const QString &ad) {
  Grup g;
  g.kumeId = id;
  g.ad = ad;
  g.durum = QStringLiteral("aktif");
  return g;
}

QStringList _idler(const std::vector<Cihaz> &l) {
  QStringList s;
  for (const Cihaz &c : l)
    s << c.cihazId;
  return s;
}
QStringList _idler(const std::vector<IletisimOzeti> &l) {
  QStringList s;
  for (const IletisimOzeti &o : l)
    s << o.es.cihazId;
  return s;
}
QStringList _idler(const QList<KesifCihaz> &l) {
  QStringList s;
  for (const KesifCihaz &k : l)
    s << k.id;
  return s;
}
QStringList _idler(const std::vector<Grup> &l) {
  QStringList s;
  for (const Grup &g : l)
    s << g.kumeId;
  return s;
}

// Paired: P1 "Zeta" (@zeynep), P2 "alfa", P3 "Beta"; peers with records only: Q (with a
// source-device handle), R; on the network: P1 (paired), Q (a peer), N (new).
RehberGirdisi _temel() {
  RehberGirdisi g;
  g.cihazlar = {_cihaz("P1", "Zeta", "zeynep"), _cihaz("P2", "alfa"), _cihaz("P3", "Beta")};
  g.gruplar = {_grup("G1", "Aile grubu"), _grup("G2", "İş")};
  std::vector<KaynakCihaz> kaynaklar(1);
  kaynaklar[0].cihazId = QStringLiteral("Q");
  kaynaklar[0].ad = QStringLiteral("Quark");
  kaynaklar[0].kullaniciAdi = QStringLiteral("kuzen");
  g.kayitlar = {_kayit("R", "gelen", 3000), _kayit("Q", "gelen", 2000), _kayit("P2", "giden", 1000)};
  g.ozetler = iletisimOzetleri(g.cihazlar, kaynaklar, g.kayitlar);
  g.lan = {{"P1", "Zeta", "10.0.0.1"}, {"Q", "Quark", "10.0.0.2"}, {"N", "Yeni", "10.0.0.3"}};
  return g;
}

} // namespace

TEST(CihazRehberi, Bolumler) {
  struct Durum {
    const char *ad;
    std::function<void(RehberGirdisi &)> ayar;
    QStringList gruplar, esler, eslesmisler, lan;
  } tablo[] = {
      {"bos veritabani", [](RehberGirdisi &g) { g = {}; }, {}, {}, {}, {}},
      // A paired device on the network is listed once, in the paired section; a peer on
      // the network only in the network section.
      {"temel", [](RehberGirdisi &) {}, {"G1", "G2"}, {"R"}, {"P2", "P3", "P1"}, {"Q", "N"}},
      {"bosluklu arama her seyi gosterir",
       [](RehberGirdisi &g) { g.arama = QStringLiteral("   "); },
       {"G1", "G2"},
       {"R"},
       {"P2", "P3", "P1"},
       {"Q", "N"}},
      {"kullanici adinin icinden", [](RehberGirdisi &g) { g.arama = QStringLiteral("YNE"); }, {}, {}, {"P1"}, {}},
      {"grup adinin icinden", [](RehberGirdisi &g) { g.arama = QStringLiteral("ile g"); }, {"G1"}, {}, {}, {}},
      {"ag cihazi sahibinin adiyla", [](RehberGirdisi &g) { g.arama = QStringLiteral("@kuz"); }, {}, {}, {}, {"Q"}},
      {"son acilan once",
       [](RehberGirdisi &g) {
         g.sonAcilma = {{QStringLiteral("P3"), 5}, {QStringLiteral("P1"), 9}};
       },
       {"G1", "G2"},
       {"R"},
       {"P1", "P3", "P2"},
       {"Q", "N"}},
      {"kisi sonuclari", [](RehberGirdisi &g) { g.kisiSonuclari = true; }, {"G1", "G2"}, {}, {}, {"Q", "N"}},
      {"yalniz sonuclar", [](RehberGirdisi &g) { g.sadeceSonuclar = true; }, {}, {}, {}, {}},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    RehberGirdisi g = _temel();
    d.ayar(g);
    const RehberBolumleri r = rehberBolumleri(g);
    EXPECT_EQ(_idler(r.gruplar), d.gruplar);
    EXPECT_EQ(_idler(r.esler), d.esler);
    EXPECT_EQ(_idler(r.eslesmisler), d.eslesmisler);
    EXPECT_EQ(_idler(r.lan), d.lan);
  }
  const RehberBolumleri r = rehberBolumleri(_temel());
  EXPECT_EQ(r.sahipler.value(QStringLiteral("Q")), QStringLiteral("@kuzen"));
  EXPECT_EQ(lanAltSatiri(r.lan.front(), r.sahipler.value(QStringLiteral("Q"))), QStringLiteral("@kuzen · 10.0.0.2"));
  EXPECT_EQ(lanAltSatiri(r.lan.back(), r.sahipler.value(QStringLiteral("N"))), QStringLiteral("10.0.0.3"));
}

TEST(CihazRehberi, OkunmamisRozeti) {
  RehberGirdisi g;
  g.cihazlar = {_cihaz("P", "Masa")};
  g.gruplar = {_grup("G", "Grup")};
  for (int i = 0; i < 150; ++i)
    g.kayitlar.push_back(_kayit("P", "gelen", 2000 + i));
  g.kayitlar.push_back(_kayit("P", "gelen", 5000, QStringLiteral("silindi")));
  g.kayitlar.push_back(_kayit("P", "giden", 5000));
  g.kayitlar.push_back(_kayit("P", "gelen", 500)); // before the read mark
  g.kayitlar.push_back(_kayit("P", "gelen", 5000, QStringLiteral("ulasti"), QStringLiteral("G")));
  g.kayitlar.push_back(_kayit("P", "gelen", 5001, QStringLiteral("ulasti"), QStringLiteral("G")));

  // Read marks not loaded: nothing is unread.
  RehberBolumleri r = rehberBolumleri(g);
  EXPECT_TRUE(r.okunmamis.isEmpty());
  EXPECT_TRUE(r.grupOkunmamis.isEmpty());

  g.okunduMs = [](const QString &anahtar) -> qint64 { return anahtar == u"G" ? 5000 : 1000; };
  r = rehberBolumleri(g);
  EXPECT_EQ(r.okunmamis.value(QStringLiteral("P")), 150);
  EXPECT_EQ(r.grupOkunmamis.value(QStringLiteral("G")), 1);
  struct {
    int sayi;
    const char *metin;
  } rozetler[] = {{0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {150, "99+"}};
  for (const auto &d : rozetler)
    EXPECT_EQ(rozetMetni(d.sayi), QString::fromUtf8(d.metin)) << d.sayi;
}

TEST(CihazRehberi, EslerVeOzetler) {
  std::vector<Cihaz> cihazlar = {_cihaz("P", "masa"), _cihaz("A", "Ahşap")};
  std::vector<IletisimKaydi> kayitlar = {
      _kayit("X", "gelen", 9000, QStringLiteral("indirildi")), _kayit("X", "giden", 8000),
      _kayit("X", "gelen", 7000, QStringLiteral("silindi")), _kayit("P", "gelen", 6000, QStringLiteral("indirildi"))};
  kayitlar[1].tur = QStringLiteral("metin");
  const std::vector<IletisimOzeti> o = iletisimOzetleri(cihazlar, {}, kayitlar);
  // Peers with records by their newest record, then the rest by name.
  ASSERT_EQ(_idler(o), (QStringList{"X", "P", "A"}));
  EXPECT_EQ(o[0].es.ad, QStringLiteral("X")); // no name known: its id
  EXPECT_FALSE(o[0].es.cihaz);
  EXPECT_EQ(o[0].ogeler.size(), 1);
  EXPECT_EQ(o[0].gelenIndirilenSayisi, 1);
  EXPECT_EQ(o[0].gelenIndirilenBoyut, 10);
  EXPECT_TRUE(o[1].es.cihaz);
  EXPECT_TRUE(o[2].ogeler.empty());

  // Peer-given texts: one line, control and format characters dropped, cut at a whole
  // character.
  EXPECT_EQ(tekSatir(QStringLiteral("a\nb\u202Ec")), QStringLiteral("abc"));
  EXPECT_EQ(tekSatir(QStringLiteral("e\u0301e\u0301e\u0301"), 2), QStringLiteral("e\u0301e\u0301…"));
  EXPECT_EQ(tekSatir(QStringLiteral("👨‍👩‍👧x"), 1), QStringLiteral("👨‍👩‍👧…"));
}

namespace {

struct Ortam {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  Veritabani vt;
  SahteSaat sahte{1'750'000'000'000};
  SaatKapsami kapsam{sahte};
  Ortam() {
    tamamla(AppL10n::baslat(depo));
    CihazSonAcilma::testIcinSifirla();
    CihazSonAcilma::depoAyarla(&depo);
  }
  ~Ortam() {
    CihazSonAcilma::depoAyarla(nullptr);
    CihazSonAcilma::testIcinSifirla();
  }
  void cihazEkle(const Cihaz &c) {
    CihazlarCompanion k = CihazlarCompanion::insert(c.cihazId, c.ad);
    k.guvenToken = c.guvenToken;
    k.kullaniciAdi = c.kullaniciAdi;
    k.eslesmeKoptu = c.eslesmeKoptu;
    tamamla(vt.cihazlar().cihazKaydet(k));
  }
  // Frames until the directory settled.
  void kareler(int n = 4) {
    for (int i = 0; i < n; ++i) {
      olaylariIsle(30);
      sahte.ilerlet(CihazRehberGorunumu::kKareMs);
    }
    olaylariIsle(30);
  }
};

} // namespace

TEST(CihazRehberi, GorunumSatirlariKorurVeKareBasinaBirKurar) {
  Ortam o;
  o.cihazEkle(_cihaz("P1", "Masa", "ali"));
  o.cihazEkle(_cihaz("P2", "Kırık", {}, true));
  CihazRehberGorunumu r(o.vt, {});
  r.resize(480, 640);
  r.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&r));
  ASSERT_TRUE(bekleKadar([&] {
    o.kareler(1);
    return r.bolumler().eslesmisler.size() == 2;
  }));
  QWidget *ilk = r.satir(QStringLiteral("P1"));
  ASSERT_NE(ilk, nullptr);
  EXPECT_EQ(ilk->findChild<QLabel *>(QStringLiteral("baslik"))->text(), QStringLiteral("@ali"));

  // Many changes inside one frame: one rebuild, and the rows are the same widgets.
  const int once = r.kurulumSayisi();
  for (int i = 0; i < 5; ++i) {
    CihazRehberGorunumu::Ayar a;
    a.lan = {{QStringLiteral("N"), QStringLiteral("Yeni"), QStringLiteral("10.0.0.%1").arg(i)}};
    if (i == 0)
      r.ayarla(a);
  }
  tamamla(CihazSonAcilma::isaretle(QStringLiteral("P2")));
  o.kareler(1);
  EXPECT_EQ(r.kurulumSayisi(), once + 1);
  EXPECT_EQ(r.satir(QStringLiteral("P1")), ilk);
  EXPECT_EQ(r.gorunenAnahtarlar().mid(0, 3),
            (QStringList{"baslik_rehber_eslesmis_baslik", "P2", "P1"})); // just opened: first
  QWidget *lan = r.satir(QStringLiteral("lan_N"));
  ASSERT_NE(lan, nullptr);

  // The same network ids with new addresses: no rebuild, the second line follows.
  const int sonra = r.kurulumSayisi();
  CihazRehberGorunumu::Ayar a;
  a.lan = {{QStringLiteral("N"), QStringLiteral("Yeni"), QStringLiteral("10.0.0.99")}};
  r.ayarla(a);
  o.kareler(2);
  EXPECT_EQ(r.kurulumSayisi(), sonra);
  EXPECT_EQ(r.satir(QStringLiteral("lan_N")), lan);
  EXPECT_EQ(lan->findChild<QLabel *>(QStringLiteral("alt"))->text(), QStringLiteral("10.0.0.99"));

  // A broken pairing is red whatever the connection state.
  QWidget *kirik = r.satir(QStringLiteral("P2"));
  const QColor c = kirik->grab().toImage().pixelColor(kirik->width() / 2, 3);
  EXPECT_GT(c.red(), 180);
  EXPECT_LT(c.green(), 110);

  // A long press (450 ms on the clock) and a right click ask for the row's menu; a
  // short click opens the device.
  QStringList menuler;
  r.menuIstegi = [&](const QString &k) { menuler << k; };
  QTest::mousePress(ilk, Qt::LeftButton, {}, QPoint(20, 20));
  o.sahte.ilerlet(449);
  EXPECT_TRUE(menuler.isEmpty());
  o.sahte.ilerlet(1);
  QTest::mouseRelease(ilk, Qt::LeftButton, {}, QPoint(20, 20));
  QContextMenuEvent sag(QContextMenuEvent::Mouse, QPoint(20, 20), kirik->mapToGlobal(QPoint(20, 20)));
  QCoreApplication::sendEvent(kirik, &sag);
  EXPECT_EQ(menuler, (QStringList{"P1", "P2"}));
}

TEST(CihazRehberi, KlasorKipindeBosKart) {
  Ortam o;
  o.cihazEkle(_cihaz("P1", "Masa"));
  CihazRehberGorunumu r(o.vt, {});
  CihazRehberGorunumu::Ayar a;
  a.klasorKipi = true;
  r.ayarla(a);
  r.resize(480, 640);
  r.show();
  ASSERT_TRUE(bekleKadar([&] {
    o.kareler(1);
    return r.satir(QStringLiteral("ck_P1")) != nullptr;
  }));
  auto *kart = qobject_cast<KlasorKarti *>(r.satir(QStringLiteral("ck_P1")));
  ASSERT_NE(kart, nullptr);
  EXPECT_TRUE(kart->bosMetinGorunur());
  EXPECT_EQ(kart->ayar().baslik, QStringLiteral("Masa"));
  EXPECT_EQ(r.satir(QStringLiteral("P1")), nullptr);
  EXPECT_EQ(kart->geometry(), r.girdiAlani(QStringLiteral("ck_P1")));
  EXPECT_EQ(kart->height(), kart->heightForWidth(kart->width()));

  // A press held 450 ms opens the menu and is no tap; a short click is a tap; a right
  // click opens the menu too.
  QStringList menuler;
  r.menuIstegi = [&](const QString &k) { menuler << k; };
  QSignalSpy dokunma(kart, &KlasorKarti::dokunuldu);
  QTest::mousePress(kart, Qt::LeftButton, {}, QPoint(30, 30));
  o.sahte.ilerlet(449);
  EXPECT_TRUE(menuler.isEmpty());
  o.sahte.ilerlet(1);
  QTest::mouseRelease(kart, Qt::LeftButton, {}, QPoint(30, 30));
  EXPECT_EQ(menuler, QStringList{"P1"});
  EXPECT_EQ(dokunma.count(), 0);
  QTest::mousePress(kart, Qt::LeftButton, {}, QPoint(30, 30));
  o.sahte.ilerlet(100);
  QTest::mouseRelease(kart, Qt::LeftButton, {}, QPoint(30, 30));
  o.sahte.ilerlet(1000);
  EXPECT_EQ(dokunma.count(), 1);
  QContextMenuEvent sag(QContextMenuEvent::Mouse, QPoint(30, 30), kart->mapToGlobal(QPoint(30, 30)));
  QCoreApplication::sendEvent(kart, &sag);
  EXPECT_EQ(menuler, (QStringList{"P1", "P1"}));
}

// 120 paired devices and 30 network devices: the rows near the view exist as widgets,
// the others do not; a rebuild keeps the rows that stay; scrolling makes the rows that
// come into view and lets go of those that leave.
TEST(CihazRehberi, YalnizGorunumYakinindakiSatirlarVar) {
  Ortam o;
  auto id = [](const char *on, int i) {
    return QLatin1String(on) + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
  };
  for (int i = 0; i < 120; ++i)
    o.cihazEkle(_cihaz(id("P", i), id("Cihaz ", i)));
  CihazRehberGorunumu r(o.vt, {});
  CihazRehberGorunumu::Ayar a;
  for (int i = 0; i < 30; ++i)
    a.lan.append({id("N", i), id("Ağ ", i), QStringLiteral("10.0.1.%1").arg(i)});
  r.ayarla(a);
  r.resize(480, 640);
  r.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&r));
  ASSERT_TRUE(bekleKadar([&] {
    o.kareler(1);
    return r.bolumler().eslesmisler.size() == 120;
  }));
  o.kareler(2);
  ASSERT_EQ(r.gorunenAnahtarlar().size(), 1 + 120 + 1 + 30);
  EXPECT_LT(r.satirWidgetSayisi(), 30);
  QWidget *ilk = r.satir(QStringLiteral("P000"));
  ASSERT_NE(ilk, nullptr);
  EXPECT_EQ(r.satir(QStringLiteral("lan_N029")), nullptr);
  EXPECT_EQ(ilk->geometry(), r.girdiAlani(QStringLiteral("P000")));
  EXPECT_EQ(r.girdiAlani(QStringLiteral("P001")).top(),
            r.girdiAlani(QStringLiteral("P000")).bottom() + 1 + CihazRehberGorunumu::kAralik);
  EXPECT_GE(ilk->height(), ilk->sizeHint().height());

  // A rebuild (one more network device at the end) leaves the rows in view alone.
  a.lan.append({QStringLiteral("N030"), QStringLiteral("Son"), QStringLiteral("10.0.1.30")});
  const int once = r.kurulumSayisi();
  r.ayarla(a);
  o.kareler(2);
  EXPECT_EQ(r.kurulumSayisi(), once + 1);
  EXPECT_EQ(r.satir(QStringLiteral("P000")), ilk);

  // To the end: the last rows are made, in their place, and the first ones go.
  QScrollBar *cubuk = r.kaydirma()->verticalScrollBar();
  cubuk->setValue(cubuk->maximum());
  olaylariIsle(30);
  QWidget *son = r.satir(QStringLiteral("lan_N030"));
  ASSERT_NE(son, nullptr);
  EXPECT_TRUE(son->isVisible());
  EXPECT_EQ(son->geometry(), r.girdiAlani(QStringLiteral("lan_N030")));
  EXPECT_EQ(son->findChild<QLabel *>(QStringLiteral("alt"))->text(), QStringLiteral("10.0.1.30"));
  EXPECT_EQ(r.satir(QStringLiteral("P000")), nullptr);
  EXPECT_LT(r.satirWidgetSayisi(), 30);
  EXPECT_GE(r.kaydirma()->widget()->height(), r.girdiAlani(QStringLiteral("lan_N030")).bottom());
}

// Rows that leave the window or the list are taken again for other entries: whatever
// row shows an entry, after scrolling to the end and back and after a filter narrowed
// and widened, carries that entry's title, second line, summary and name, opens that
// device and asks for that device's menu, and no hidden row keeps a findable name.
TEST(CihazRehberi, AlinanSatirKendiGirdisiniGosterir) {
  Ortam o;
  auto id = [](const char *on, int i) {
    return QLatin1String(on) + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
  };
  for (int i = 0; i < 120; ++i)
    o.cihazEkle(_cihaz(id("P", i), id("Cihaz ", i), i % 3 ? QString() : QStringLiteral("kisi%1").arg(i), i % 7 == 0));
  // Items of P000 and P115: their summaries differ from every other row's.
  std::vector<OgelerCompanion> ogeler;
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
  for (int i = 0; i < 5; ++i) {
    auto k = OgelerCompanion::insert(QStringLiteral("u%1").arg(i), QStringLiteral("/m"),
                                     QStringLiteral("f%1.jpg").arg(i), QStringLiteral("resim"), t, t);
    k.cihazId = i < 3 ? QStringLiteral("P000") : QStringLiteral("P115");
    k.boyut = 1000;
    ogeler.push_back(std::move(k));
  }
  tamamla(o.vt.ogeler().ogeleriTopluKaydet(std::move(ogeler)));
  QStringList acilan, menuler;
  CihazRehberGorunumu::Geriler g;
  g.cihaziAc = [&](Cihaz c) { acilan << c.cihazId; };
  CihazRehberGorunumu r(o.vt, g);
  r.menuIstegi = [&](const QString &k) { menuler << k; };
  r.resize(480, 640);
  r.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&r));
  ASSERT_TRUE(bekleKadar([&] {
    o.kareler(1);
    return r.bolumler().eslesmisler.size() == 120;
  }));
  auto ozet = [](const QString &cihaz) {
    const int n = cihaz == u"P000" ? 3 : cihaz == u"P115" ? 2 : 0;
    return adetFormatla(n) + u'\n' + boyutFormatla(n * 1000);
  };
  // Every row made shows its own entry, once the summaries came.
  auto dogru = [&](QString *hata) {
    int satir = 0;
    for (const Cihaz &c : r.bolumler().eslesmisler) {
      QWidget *w = r.satir(c.cihazId);
      if (!w)
        continue;
      ++satir;
      const QString alt = c.eslesmeKoptu ? AppL10n::t(QStringLiteral("cihaz_eslesme_koptu")) : c.ad;
      const QString sag = w->findChild<QLabel *>(QStringLiteral("sag"))->text();
      if (w->objectName() != QStringLiteral("cihaz_") + c.cihazId || w->accessibleName() != eslesmisBaslik(c) ||
          w->findChild<QLabel *>(QStringLiteral("baslik"))->text() != eslesmisBaslik(c) ||
          w->findChild<QLabel *>(QStringLiteral("alt"))->text() != alt || sag != ozet(c.cihazId)) {
        *hata = c.cihazId + QStringLiteral(": ") + w->objectName() + u'|' + w->accessibleName() + u'|' + sag;
        return false;
      }
    }
    *hata = QStringLiteral("no rows");
    return satir > 0;
  };
  auto denetle = [&](const char *ne) {
    SCOPED_TRACE(ne);
    QString hata;
    EXPECT_TRUE(bekleKadar([&] {
      o.kareler(1);
      return dogru(&hata);
    })) << hata.toStdString();
    // No hidden row answers to an entry's name.
    for (QWidget *w : r.findChildren<QWidget *>()) {
      if (w->objectName().startsWith(QStringLiteral("cihaz_"))) {
        EXPECT_TRUE(w->isVisibleTo(&r)) << w->objectName().toStdString();
      }
    }
    // A tap and a right click on the last row made act for its own device.
    QString sonId;
    for (const Cihaz &c : r.bolumler().eslesmisler)
      if (r.satir(c.cihazId) && r.satir(c.cihazId)->isVisible() &&
          r.kaydirma()->viewport()->rect().contains(
              r.satir(c.cihazId)->mapTo(r.kaydirma()->viewport(), QPoint(20, 20))))
        sonId = c.cihazId;
    ASSERT_FALSE(sonId.isEmpty());
    QWidget *son = r.satir(sonId);
    QTest::mousePress(son, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(son, Qt::LeftButton, {}, QPoint(20, 20));
    QContextMenuEvent sagTik(QContextMenuEvent::Mouse, QPoint(20, 20), son->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(son, &sagTik);
    EXPECT_EQ(acilan.value(acilan.size() - 1), sonId);
    EXPECT_EQ(menuler.value(menuler.size() - 1), sonId);
  };
  denetle("başta");
  QScrollBar *cubuk = r.kaydirma()->verticalScrollBar();
  cubuk->setValue(cubuk->maximum());
  denetle("sonda");
  EXPECT_EQ(r.satir(QStringLiteral("P000")), nullptr);
  cubuk->setValue(0);
  denetle("başa dönünce");
  CihazRehberGorunumu::Ayar a;
  a.arama = QStringLiteral("Cihaz 11");
  r.ayarla(a);
  denetle("süzülünce");
  EXPECT_NE(r.satir(QStringLiteral("P115")), nullptr);
  EXPECT_EQ(r.satir(QStringLiteral("P001")), nullptr);
  r.ayarla({});
  denetle("süzgeç kalkınca");
  EXPECT_NE(r.satir(QStringLiteral("P001")), nullptr);
}

// Tab and Shift+Tab walk the network rows' pair buttons in list order, past the rows that
// existed when they started: the view follows the focus and makes the rows ahead.
TEST(CihazRehberi, SekmeSirasiListeSirasindadir) {
  Ortam o;
  CihazRehberGorunumu r(o.vt, {});
  CihazRehberGorunumu::Ayar a;
  for (int i = 0; i < 40; ++i)
    a.lan.append({QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Ağ %1").arg(i),
                  QStringLiteral("10.0.1.%1").arg(i)});
  r.ayarla(a);
  r.resize(480, 400);
  r.show();
  r.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&r));
  ASSERT_TRUE(bekleKadar([&] {
    o.kareler(1);
    return r.satir(QStringLiteral("lan_N00")) != nullptr;
  }));
  ASSERT_EQ(r.satir(QStringLiteral("lan_N39")), nullptr);
  auto *ilk = r.satir(QStringLiteral("lan_N00"))->findChild<QPushButton *>(QStringLiteral("eslestir_N00"));
  ASSERT_NE(ilk, nullptr);
  ilk->setFocus(Qt::TabFocusReason);
  for (int i = 1; i < 40; ++i) {
    QWidget *odak = QApplication::focusWidget();
    ASSERT_NE(odak, nullptr);
    QTest::keyClick(odak, Qt::Key_Tab);
    olaylariIsle(5);
    ASSERT_NE(QApplication::focusWidget(), nullptr) << i;
    EXPECT_EQ(QApplication::focusWidget()->objectName(),
              QStringLiteral("eslestir_N%1").arg(i, 2, 10, QLatin1Char('0')));
  }
  EXPECT_GT(r.kaydirma()->verticalScrollBar()->value(), 0);
  EXPECT_EQ(r.satir(QStringLiteral("lan_N00")), nullptr);
  // Back up again: the rows made anew above keep their place in the order.
  for (int i = 38; i >= 0; --i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    olaylariIsle(5);
    ASSERT_NE(QApplication::focusWidget(), nullptr) << i;
    EXPECT_EQ(QApplication::focusWidget()->objectName(),
              QStringLiteral("eslestir_N%1").arg(i, 2, 10, QLatin1Char('0')));
  }
  EXPECT_LE(r.kaydirma()->verticalScrollBar()->value(), r.girdiAlani(QStringLiteral("lan_N00")).top());
}
