// The device screen and the items sent to a device: the answer's map and the cache's
// shapes, placeholders, the sent-items resolution, the text helpers, shared albums, and
// the screen's cards per layer, its broken-pairing backdrop, and its refresh guard and
// message against a second device.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihaz_detay_ekrani.h"
#include "ekranlar/cihazlar/cihaz_giden_ogeler.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "ekranlar/cihazlar/cihaz_senkron_ayarlari.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/cihaz_son_acilma.h"
#include "servisler/uzak_cihaz_ortami.h"
#include "servisler/yedek/uzak_thumbnail_on_cek_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/paylasim_etiketi.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/klasor_karti.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPalette>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace kavilo;
using namespace kavilo::test;

namespace {

QJsonObject _j(const char *metin) { return QJsonDocument::fromJson(QByteArray(metin)).object(); }

QStringList _anahtarlar(const GidenHarita &h) {
  QStringList l;
  for (const auto &e : h)
    l << e.first;
  return l;
}

struct Ortam {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  Veritabani vt;
  Ortam() {
    tamamla(AppL10n::baslat(depo));
    gidenDepoAyarla(&depo);
    CihazSonAcilma::testIcinSifirla();
    CihazSonAcilma::depoAyarla(&depo);
  }
  ~Ortam() {
    gidenDepoAyarla(nullptr);
    CihazSonAcilma::depoAyarla(nullptr);
    CihazSonAcilma::testIcinSifirla();
  }
  void oge(const QString &uuid, const QString &cihazId, qint64 tarihMs, bool silindi = false) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(tarihMs);
    OgelerCompanion o = OgelerCompanion::insert(uuid, QStringLiteral("/f"), uuid + QStringLiteral(".jpg"),
                                                QStringLiteral("resim"), t, t);
    o.cihazId = cihazId;
    o.silindi = silindi;
    tamamla(vt.ogeler().ogeKaydet(o));
  }
  Cihaz cihaz(qint64 katman, bool koptu = false) {
    Cihaz c;
    c.cihazId = QStringLiteral("P");
    c.ad = QStringLiteral("Ofis");
    c.katman = katman;
    c.guvenToken = QStringLiteral("t");
    c.eslesmeKoptu = koptu;
    CihazlarCompanion k = CihazlarCompanion::insert(c.cihazId, c.ad);
    k.katman = katman;
    k.guvenToken = c.guvenToken;
    k.eslesmeKoptu = koptu;
    tamamla(vt.cihazlar().cihazKaydet(k));
    return c;
  }
};

} // namespace

TEST(CihazGidenler, CevapHaritasi) {
  const GidenHarita h = gidenHaritasiKur({
      _j(R"({"uuid":"u1","kaynak_uuid":"","dosya_adi":"a.jpg"})"),
      _j(R"({"uuid":"u2","kaynak_uuid":"k2","dosya_adi":"ilk"})"),
      _j(R"({"dosya_adi":"anahtarsiz"})"),
      _j(R"({"uuid":"u3","boyut":"5"})"),
      _j(R"({"uuid":"u4","tarih":7})"),
      _j(R"({"uuid":"u5","kaynak_uuid":"k2","dosya_adi":"sonra"})"),
      _j(R"({"uuid":"u6","boyut":1.5})"),
      _j(R"({"uuid":"u7","boyut":12})"),
  });
  EXPECT_EQ(_anahtarlar(h), (QStringList{"u1", "k2", "u7"}));
  EXPECT_EQ(h[1].second.value("dosya_adi").toString(), QStringLiteral("sonra"));
  EXPECT_EQ(h[1].second.value("uuid").toString(), QStringLiteral("u5"));
}

TEST(CihazGidenler, OnbellekBicimleri) {
  struct Durum {
    const char *ad;
    QString metin;
    QStringList anahtarlar;
  } tablo[] = {
      {"bos", QString(), {}},
      {"json degil", QStringLiteral("{x"), {}},
      {"dizi", QStringLiteral("[{}]"), {}},
      {"nesne olmayan uye", QStringLiteral(R"({"a":{"uuid":"a"},"b":3})"), {}},
      {"yanlis turlu kayit disarida", QStringLiteral(R"({"a":{"uuid":"a"},"b":{"boyut":"5"}})"), {"a"}},
      {"gecerli", QStringLiteral(R"({"a":{"uuid":"a"},"b":{"uuid":"x","boyut":3}})"), {"a", "b"}},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(_anahtarlar(gidenOnbellekCoz(d.metin)), d.anahtarlar);
  }
  // What is written reads back the same.
  const GidenHarita h = gidenOnbellekCoz(QStringLiteral(R"({"a":{"uuid":"a","boyut":3}})"));
  EXPECT_EQ(gidenOnbellekCoz(gidenOnbellekMetni(h)), h);
  EXPECT_EQ(gidenOnbellekMetni({}), QStringLiteral("{}"));
}

TEST(CihazGidenler, OnbellekVeOgeler) {
  Ortam o;
  o.oge(QStringLiteral("yerel"), QString(), 2'000'000);
  o.oge(QStringLiteral("uzak"), QStringLiteral("P"), 1'000'000);
  o.oge(QStringLiteral("baskasi"), QStringLiteral("Z"), 1'000'000);
  o.oge(QStringLiteral("silinmis"), QString(), 1'000'000, true);
  const QString onbellek = QStringLiteral(
      R"({"yerel":{"uuid":"y"},"gitti":{"uuid":"uzak","dosya_adi":"g.mp4","tur":"video","boyut":7,"tarih":"2020-01-02T03:04:05Z"},)"
      R"("hic":{"uuid":"yok","tarih":"yarın"},"diger":{"uuid":"baskasi"},"silinmis":{"uuid":""}})");
  ASSERT_TRUE(tamamla(o.depo.metinYaz(gidenOnbellekAnahtari(QStringLiteral("P")), onbellek)));
  Cihaz c = o.cihaz(0);

  // Not on the LAN (and no internet road): the cache answers, with or without the flag,
  // and with no token.
  for (bool sadece : {true, false}) {
    EXPECT_EQ(_anahtarlar(tamamla(aktarilanKaynakUuidleri(o.vt, c, sadece))),
              (QStringList{"diger", "gitti", "hic", "silinmis", "yerel"}));
  }
  Cihaz tokensiz = c;
  tokensiz.guvenToken.clear();
  EXPECT_EQ(tamamla(aktarilanKaynakUuidleri(o.vt, tokensiz)).size(), 5);

  SahteSaat sahte(1'800'000'000'000);
  SaatKapsami kapsam(sahte);
  const std::vector<Oge> l = tamamla(aktarilanOgeleriGetir(o.vt, c));
  ASSERT_EQ(l.size(), 5u);
  // A placeholder with no date is dated now and sorts first; the local row is itself.
  EXPECT_EQ(l[0].uuid, QStringLiteral("diger"));
  EXPECT_EQ(l[0].tarih.toMSecsSinceEpoch(), 1'800'000'000'000);
  EXPECT_EQ(l[3].uuid, QStringLiteral("gitti"));
  EXPECT_EQ(l[3].dosyaAdi, QStringLiteral("g.mp4"));
  EXPECT_EQ(l[3].boyut, 7);
  EXPECT_EQ(l[3].tarih, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
  EXPECT_EQ(l[3].thumbHataBoyut, -1);
  EXPECT_EQ(l[4].uuid, QStringLiteral("yerel"));
  EXPECT_EQ(l[4].dosyaAdi, QStringLiteral("yerel.jpg"));

  // The sent-items screen: local keys, else the peer's copy; the rest missing.
  const GidenCozumu z = tamamla(gidenleriCoz(o.vt, QStringLiteral("P"), gidenOnbellekCoz(onbellek)));
  EXPECT_EQ(z.anahtarlar, (QStringList{"uzak", "yerel"}));
  EXPECT_EQ(z.eksik, 3);
}

TEST(CihazGidenler, MetinYardimcilari) {
  Ortam o; // the Turkish texts
  struct {
    const char *tur, *ad, *beklenen;
  } tablo[] = {{"resim", "a.jpg", "Fotoğraf · JPG"},  {"video", "film", "Video"},
               {"ses", "kayit.", "Ses"},              {"dokuman", "a.b.pdf", "Doküman · PDF"},
               {"baska", "x.tar.GZ", "Dosya · GZ"}};
  for (const auto &d : tablo)
    EXPECT_EQ(turAdi(QString::fromUtf8(d.tur), QString::fromUtf8(d.ad)), QString::fromUtf8(d.beklenen)) << d.ad;
  EXPECT_EQ(detayTarihi(QDateTime(QDate(2024, 3, 5), QTime(9, 7))), QStringLiteral("05.03.2024  09:07"));

  Cihaz bos;
  Cihaz handle;
  handle.kullaniciAdi = QStringLiteral(" ali ");
  handle.ad = QStringLiteral("Masa");
  struct {
    const char *ad;
    bool paylasim;
    const Cihaz *cihaz;
    bool beklenen;
  } albumler[] = {{"Tatil · Cihaz", true, &bos, true},     {"Tatil · Cihaz", false, &bos, false},
                  {"Tatil · @ali", true, &handle, true},   {"Tatil · Masa", true, &handle, false},
                  {"Tatil · @alice", true, &handle, false}};
  for (const auto &d : albumler) {
    Album a;
    a.ad = QString::fromUtf8(d.ad);
    a.paylasimModu = d.paylasim;
    EXPECT_EQ(cihazinPaylasilanAlbumu(a, *d.cihaz), d.beklenen) << d.ad;
  }
}

TEST(CihazDetay, KatmanaGoreKartlarVeKirikPerde) {
  struct Durum {
    const char *ad;
    qint64 katman;
    bool koptu;
    int kartSayisi;
    bool yedekDugmesi;
  } tablo[] = {{"kendi", 0, false, 4, true}, {"arkadas", 2, false, 2, false}, {"kirik", 1, true, 2, false}};
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    Ortam o;
    const Cihaz c = o.cihaz(d.katman, d.koptu);
    CihazDetayEkrani e(o.vt, c);
    e.resize(480, 720);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    olaylariIsle(50);
    EXPECT_EQ(int(e.findChildren<KlasorKarti *>().size()), d.kartSayisi);
    EXPECT_EQ(e.findChild<QToolButton *>(QStringLiteral("simdiYedekle")) != nullptr, d.yedekDugmesi);
    EXPECT_TRUE(bekleKadar([&] { return e.findChild<QLabel *>(QStringLiteral("alinanYok")) != nullptr; }));
    EXPECT_TRUE(bekleKadar([&] { return CihazSonAcilma::zaman(QStringLiteral("P")) > 0; }));
    if (d.koptu) {
      // Red whatever the state, and no refresh.
      const QColor p = e.grab().toImage().pixelColor(4, 4);
      EXPECT_GT(p.red(), p.green() + 40);
      tamamla(e.indeksTazele());
      EXPECT_FALSE(e.yenileniyor());
      EXPECT_EQ(e.perdeRengi(), QColor(Qt::red));
    }
  }
}

// A theme switched while the screen is open: the title bar's icons take the new text
// colour (they were drawn once, in the old one, and stayed dark on a dark bar).
TEST(CihazDetay, SimgelerYeniPaletinRenginde) {
  Ortam o;
  CihazDetayEkrani e(o.vt, o.cihaz(0, false));
  e.resize(480, 720);
  e.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
  // The brightest pixel of each icon, in the colour it is drawn.
  auto enAcik = [&](const char *ad) {
    const auto *d = e.findChild<QToolButton *>(QString::fromLatin1(ad));
    if (d == nullptr)
      return -1;
    const QImage r = d->icon().pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
    int en = -1;
    for (int y = 0; y < r.height(); ++y)
      for (int x = 0; x < r.width(); ++x)
        if (qAlpha(r.pixel(x, y)) > 200)
          en = std::max(en, qGray(r.pixel(x, y)));
    return en;
  };
  for (const auto &[renk, acikMi] : {std::pair{QColor(Qt::white), true}, {QColor(Qt::black), false}}) {
    SCOPED_TRACE(acikMi ? "beyaz" : "siyah");
    QPalette p = e.palette();
    p.setColor(QPalette::WindowText, renk);
    e.setPalette(p);
    olaylariIsle(20);
    for (const char *ad : {"yenile", "simdiYedekle", "cihazAyarlari"}) {
      SCOPED_TRACE(ad);
      const int en = enAcik(ad);
      ASSERT_GE(en, 0);
      if (acikMi)
        EXPECT_GT(en, 230);
      else
        EXPECT_LT(en, 30);
    }
  }
}

// The gear opens this device's settings page, with this device's own name and id; leaving
// it unsaved runs no backup and leaves the detail screen as it was.
TEST(CihazDetay, AyarDugmesiSayfayiAcar) {
  Ortam o;
  AyarlarServisi ayar(o.depo);
  tamamla(ayar.cihazAdiGuncelle(QStringLiteral("Dizüstü")));
  ayarlar = &ayar;
  struct Geri {
    ~Geri() { ayarlar = nullptr; }
  } geri;
  const Cihaz c = o.cihaz(0);
  QWidget pencere;
  auto *e = new CihazDetayEkrani(o.vt, c, &pencere);
  pencere.resize(480, 720);
  e->resize(480, 720);
  pencere.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  auto *dugme = e->findChild<QToolButton *>(QStringLiteral("cihazAyarlari"));
  ASSERT_TRUE(dugme);
  EXPECT_EQ(dugme->toolTip(), AppL10n::t(QStringLiteral("rail_cihaz_ayarlari")));
  dugme->click();
  CihazSenkronAyarlari *sayfa = nullptr;
  ASSERT_TRUE(bekleKadar([&] {
    sayfa = pencere.findChild<CihazSenkronAyarlari *>();
    return sayfa && sayfa->isVisible();
  }));
  sayfa->reject();
  EXPECT_TRUE(bekleKadar([&] { return pencere.findChild<CihazSenkronAyarlari *>() == nullptr; }));
  EXPECT_TRUE(e->isVisible());
}

// Against a second device over loopback (our real sync server on its own address): the
// screen's opening refresh brings 3 new items and says so; a second refresh while one
// runs does nothing, and the button waits until it ends.
TEST(CihazDetay, YenilemeKilidiVeBildirim) {
  UzakCihazOrtami o(QStringLiteral("127.0.0.91"), QStringLiteral("127.0.0.92"));
  TercihDeposu depo(o.ev.yol() + QStringLiteral("/tercihler.json"));
  tamamla(AppL10n::baslat(depo));
  o.ogeler(3, false);
  o.lanB->cevrimici(kUzakCihazId);
  QWidget pencere;
  auto *e = new CihazDetayEkrani(o.dbB, o.cihazA(), &pencere);
  pencere.resize(480, 720);
  e->resize(480, 720);
  pencere.show();
  ASSERT_TRUE(bekleKadar([&] { return e->yenileniyor(); }));
  auto *dugme = e->findChild<QToolButton *>(QStringLiteral("yenile"));
  EXPECT_FALSE(dugme->isEnabled());
  tamamla(e->indeksTazele()); // the guard: returns at once
  EXPECT_TRUE(e->yenileniyor());
  ASSERT_TRUE(bekleKadar([&] { return !e->yenileniyor(); }, 30000));
  EXPECT_TRUE(dugme->isEnabled());
  KisaBildirim *b = KisaBildirim::gorunen(&pencere);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->text(), QStringLiteral("3 yeni öğe alındı."));
  EXPECT_EQ(o.bSatirlari().size(), 3u);
  // The gallery card counts them.
  KlasorKarti *galeri = e->kart(QStringLiteral("buton_") + kUzakCihazId + QStringLiteral("_galeri"));
  ASSERT_TRUE(galeri);
  EXPECT_TRUE(bekleKadar([&] { return galeri->ayar().adet == 3; }));
  EXPECT_TRUE(bekleKadar([] { return !UzakThumbnailOnCekServisi::calisiyorMu(kUzakCihazId); }, 10000));
}

// The offline banner: shown while the device's state is `yok` (no service reaches it
// here), gone with its row.
TEST(CihazDetay, CevrimdisiBandiSatirlaGider) {
  Ortam o;
  o.cihaz(0);
  QWidget pencere;
  auto *bant = new CevrimdisiBandi(o.vt, QStringLiteral("P"), &pencere);
  auto *yok = new CevrimdisiBandi(o.vt, QStringLiteral("baska"), &pencere);
  pencere.show();
  ASSERT_TRUE(bekleKadar([&] { return bant->isVisible(); }));
  EXPECT_FALSE(yok->isVisible());
  EXPECT_EQ(bant->grab().toImage().pixelColor(2, 2), QColor(0xF5, 0x7C, 0x00));
  tamamla(o.vt.cihazlar().cihazSil(QStringLiteral("P")));
  EXPECT_TRUE(bekleKadar([&] { return !bant->isVisible(); }));
}

// The outgoing map asked of a second device over loopback: an empty answer is stored
// only where no cache was, never over entries or over an unreadable cache; a non-empty
// answer replaces the cache.
TEST(CihazGidenler, LanCevabiVeOnbellek) {
  UzakCihazOrtami o(QStringLiteral("127.0.0.93"), QStringLiteral("127.0.0.94"));
  TercihDeposu depo(o.ev.yol() + QStringLiteral("/tercihler.json"));
  gidenDepoAyarla(&depo);
  o.lanB->cevrimici(kUzakCihazId);
  const Cihaz a = o.cihazA();
  const QString anahtar = gidenOnbellekAnahtari(kUzakCihazId);
  const QString besli = QStringLiteral(R"({"1":{"uuid":"x1"},"2":{"uuid":"x2"},"3":{"uuid":"x3"},"4":{"uuid":"x4"},"5":{"uuid":"x5"}})");
  struct Durum {
    const char *ad;
    std::optional<QString> onbellek; // none: absent
    int beklenen;
    QString sonra;
  } tablo[] = {{"onbelleksiz", std::nullopt, 0, QStringLiteral("{}")},
               {"bes girdi kalir", besli, 5, besli},
               {"okunamayan kalir", QStringLiteral("[1]"), 0, QStringLiteral("[1]")}};
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    if (d.onbellek) {
      ASSERT_TRUE(tamamla(depo.metinYaz(anahtar, *d.onbellek)));
    } else {
      tamamla(depo.sil(anahtar));
    }
    EXPECT_EQ(tamamla(aktarilanKaynakUuidleri(o.dbB, a)).size(), d.beklenen);
    EXPECT_EQ(depo.metin(anahtar).value_or(QString()), d.sonra);
  }
  // A holds a backup of B's item: the answer names it by B's key and replaces the cache.
  const QDateTime t = QDateTime::currentDateTime();
  OgelerCompanion yedek = OgelerCompanion::insert(QString(32, u'a'), o.klasor, QStringLiteral("b.jpg"),
                                                  QStringLiteral("resim"), t, t);
  yedek.yedekleyenCihazId = QStringLiteral("cihaz-b");
  yedek.kaynakUuid = QString(32, u'b');
  yedek.boyut = 12;
  tamamla(o.dbA.ogeler().ogeKaydet(yedek));
  const GidenHarita h = tamamla(aktarilanKaynakUuidleri(o.dbB, a));
  ASSERT_EQ(h.size(), 1);
  EXPECT_EQ(h.front().first, QString(32, u'b'));
  EXPECT_EQ(h.front().second.value("uuid").toString(), QString(32, u'a'));
  EXPECT_EQ(gidenOnbellekCoz(depo.metin(anahtar).value_or(QString())), h);
  gidenDepoAyarla(nullptr);
}

// The cards keep their size when they fill up and the screen is lower than they are: in
// a landscape window two to a row of cells 280 tall, otherwise one below the other at
// their natural heights; the list scrolls and no card is squeezed under its title (the
// last ones were, once the first had items).
TEST(CihazDetay, DolanKartlarKisilmaz) {
  struct Durum {
    const char *ad;
    QSize boyut;
    bool yatay;
  } tablo[] = {{"yatay", {1280, 560}, true}, {"dikey", {480, 720}, false}};
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    Ortam o;
    const Cihaz c = o.cihaz(0);
    for (int i = 0; i < 12; ++i)
      o.oge(QStringLiteral("u%1").arg(i), c.cihazId, 1'750'000'000'000 + i * 60'000);
    CihazDetayEkrani e(o.vt, c);
    e.resize(d.boyut);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    KlasorKarti *galeri = e.kart(QStringLiteral("buton_P_galeri"));
    ASSERT_TRUE(galeri);
    ASSERT_TRUE(bekleKadar([&] { return galeri->ayar().ogeSayisi > 0; }));
    olaylariIsle(100);
    const QList<KlasorKarti *> kartlar = e.findChildren<KlasorKarti *>();
    ASSERT_EQ(kartlar.size(), 4);
    for (KlasorKarti *k : kartlar) {
      SCOPED_TRACE(k->ayar().kartAnahtari.toStdString());
      if (d.yatay)
        EXPECT_EQ(k->height(), KlasorKartiListesi::kHucreYuksekligi);
      else
        EXPECT_GE(k->height(), k->heightForWidth(k->width()));
      for (KlasorKarti *b : kartlar)
        EXPECT_TRUE(b == k || !b->geometry().intersects(k->geometry())) << b->ayar().kartAnahtari.toStdString();
    }
    // The list scrolls: the received items' heading comes below the cards.
    auto *alinan = e.findChild<QWidget *>(QStringLiteral("alinanOgeler"));
    ASSERT_TRUE(alinan);
    for (KlasorKarti *k : kartlar)
      EXPECT_GT(alinan->mapTo(&e, QPoint(0, 0)).y(), k->mapTo(&e, QPoint(0, k->height())).y());
  }
}
