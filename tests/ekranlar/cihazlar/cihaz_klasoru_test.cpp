// The incoming folder card: which conversation records give items (real files in a
// temporary folder, real item rows), the 60-item limit, the leading square's colour, and
// the card following the peer's records on a real database.

#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihaz_klasoru.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/thumbnail/thumbnail_yigini.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

struct Ortam {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  Veritabani vt{ev.yol() + QStringLiteral("/b.sqlite")};
  QString klasor = ev.yol() + QStringLiteral("/Alinanlar");
  QString galeri = ev.yol() + QStringLiteral("/Galeri");
  int n = 0;

  Ortam() {
    tamamla(AppL10n::baslat(depo));
    QDir().mkpath(klasor);
    QDir().mkpath(galeri);
  }
  // A file in `dizin` and, with `satirli`, its item row.
  QString dosya(const QString &dizin, const QString &ad, bool satirli = true) {
    const QString yol = dizin + u'/' + ad;
    QFile f(yol);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    if (satirli) {
      const QDateTime t = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
      tamamla(vt.ogeler().ogeKaydet(
          OgelerCompanion::insert(QStringLiteral("u-") + ad, dizin, ad, QStringLiteral("resim"), t, t)));
    }
    return yol;
  }
  IletisimKaydi kayit(const QString &es, const QString &yon, const QString &durum, const QString &yerel,
                      const QString &tasinan = {}, qint64 ms = 0) {
    IletisimKaydi k;
    k.id = QStringLiteral("k%1").arg(++n);
    k.esCihazId = es;
    k.yon = yon;
    k.tur = QStringLiteral("oge");
    k.durum = durum;
    k.yerelYol = yerel;
    k.tasinanYol = tasinan;
    k.boyut = 100;
    k.zaman = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + (ms ? ms : n * 1000));
    return k;
  }
  void kaydet(const IletisimKaydi &k) {
    IletisimKayitlariCompanion c =
        IletisimKayitlariCompanion::insert(k.id, k.esCihazId, k.yon, QString(), k.tur, k.durum, k.zaman, k.zaman);
    c.yerelYol = k.yerelYol;
    c.tasinanYol = k.tasinanYol;
    c.boyut = k.boyut;
    c.kumeId = k.kumeId;
    tamamla(vt.iletisim().iletisimKaydet(c));
  }
};

QStringList _adlar(const std::vector<Oge> &l) {
  QStringList s;
  for (const Oge &o : l)
    s << o.dosyaAdi;
  return s;
}

} // namespace

TEST(CihazKlasoru, KayitlardanOgeler) {
  Ortam o;
  const QString tasinmis = o.dosya(o.galeri, "tasindi.jpg");
  struct Durum {
    const char *ad;
    std::vector<IletisimKaydi> kayitlar;
    QStringList beklenen;
  };
  const std::vector<Durum> durumlar = {
      {"hiç indirilmemiş gelen teklifler: öğe yok",
       {o.kayit("X", "gelen", "bekliyor", o.dosya(o.klasor, "teklif1.jpg")),
        o.kayit("X", "gelen", "ulasti", o.dosya(o.klasor, "teklif2.jpg"))},
       {}},
      {"karşı taraf almasa da dosyası duran giden öğe",
       {o.kayit("X", "giden", "bekliyor", o.dosya(o.klasor, "giden.jpg"))},
       {"giden.jpg"}},
      {"galeriye taşınan indirilmiş öğe yeni yerinde aranır",
       {o.kayit("X", "gelen", "indirildi", o.klasor + "/eski_yer.jpg", tasinmis)},
       {"tasindi.jpg"}},
      {"dosyası silinmiş ya da satırı olmayan öğe gösterilmez",
       {o.kayit("X", "gelen", "indirildi", o.klasor + "/yok.jpg"),
        o.kayit("X", "giden", "ulasti", o.dosya(o.klasor, "satirsiz.jpg", false)),
        o.kayit("X", "gelen", "indirildi", o.dosya(o.klasor, "var.jpg"))},
       {"var.jpg"}},
      {"yolsuz kayıt", {o.kayit("X", "giden", "ulasti", QString())}, {}},
      {"sıra korunur",
       {o.kayit("X", "gelen", "indirildi", o.dosya(o.klasor, "b.jpg")),
        o.kayit("X", "giden", "ulasti", o.dosya(o.klasor, "a.jpg"))},
       {"b.jpg", "a.jpg"}},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(_adlar(tamamla(iletisimOgeleri(o.vt, d.kayitlar))), d.beklenen);
  }
}

// After 60 items the walk stops: the 61st and older records are not looked at, so even a
// file removed behind them changes nothing, and the first 60 are the newest.
TEST(CihazKlasoru, AltmisOgedeDurur) {
  Ortam o;
  std::vector<IletisimKaydi> kayitlar;
  for (int i = 0; i < 70; ++i)
    kayitlar.push_back(o.kayit("X", "giden", "ulasti", o.dosya(o.klasor, QStringLiteral("f%1.jpg").arg(i))));
  // One missing file among the first ones: the 61st record fills its place.
  QFile::remove(kayitlar[3].yerelYol);
  const std::vector<Oge> l = tamamla(iletisimOgeleri(o.vt, kayitlar));
  ASSERT_EQ(l.size(), 60u);
  EXPECT_EQ(l.front().dosyaAdi, QStringLiteral("f0.jpg"));
  EXPECT_EQ(l[3].dosyaAdi, QStringLiteral("f4.jpg"));
  EXPECT_EQ(l.back().dosyaAdi, QStringLiteral("f60.jpg"));
}

TEST(CihazKlasoru, KareRengi) {
  struct Durum {
    const char *ad;
    std::optional<Cihaz> cihaz;
    QColor renk;
  };
  Cihaz kopuk;
  kopuk.cihazId = QStringLiteral("P");
  kopuk.guvenToken = QStringLiteral("t");
  kopuk.eslesmeKoptu = true;
  Cihaz saglam = kopuk;
  saglam.eslesmeKoptu = false;
  const std::vector<Durum> durumlar = {
      {"eşleşmemiş", std::nullopt, QColor(0x45, 0x5A, 0x64)},
      {"kopmuş", kopuk, QColor(0xF4, 0x43, 0x36)},
      // No LAN service here: the device cannot be reached.
      {"ulaşılamayan", saglam, QColor(0xC6, 0x28, 0x28)},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    kavilo::IletisimCihazi es;
    es.cihazId = QStringLiteral("P");
    es.cihaz = d.cihaz;
    EXPECT_EQ(cihaz_klasoru::kareRengi(es), d.renk);
  }
}

// The card on a real database: its title row from the summary, its grid from the peer's
// records (group records, deleted and text records left out), a new record reaching the
// grid, a new summary keeping the stream.
TEST(CihazKlasoru, KartKayitlariIzler) {
  Ortam o;
  IletisimKaydi eski = o.kayit("X", "giden", "ulasti", o.dosya(o.klasor, "eski.jpg"), {}, 1000);
  IletisimKaydi silinen = o.kayit("X", "giden", "silindi", o.dosya(o.klasor, "silinen.jpg"), {}, 2000);
  IletisimKaydi metin = o.kayit("X", "giden", "ulasti", o.dosya(o.klasor, "metin.jpg"), {}, 3000);
  metin.tur = QStringLiteral("metin");
  IletisimKaydi grup = o.kayit("X", "giden", "ulasti", o.dosya(o.klasor, "grup.jpg"), {}, 4000);
  grup.kumeId = QStringLiteral("G");
  for (const IletisimKaydi &k : {eski, silinen, metin, grup})
    o.kaydet(k);

  IletisimOzeti ozet;
  ozet.es.cihazId = QStringLiteral("X");
  ozet.es.ad = QStringLiteral("Masa");
  ozet.es.kullaniciAdi = QStringLiteral("ayse");
  ozet.ogeler = {eski};
  QWidget pencere;
  pencere.resize(420, 400);
  auto *kart = new CihazKlasoru(ozet, o.vt, &pencere);
  kart->resize(400, 300);
  kart->ozetAyarla(ozet, 0);
  pencere.show();
  EXPECT_EQ(kart->ayar().baslik, QStringLiteral("@ayse"));
  EXPECT_EQ(kart->ayar().altBaslik, QStringLiteral("Masa"));
  EXPECT_EQ(kart->ayar().kartAnahtari, QStringLiteral("iletisim_klasor_X"));
  EXPECT_EQ(kart->ayar().adet, 1);
  EXPECT_EQ(kart->ayar().boyutMetni, boyutFormatla(100));
  EXPECT_EQ(kart->ayar().renk, QColor(0x45, 0x5A, 0x64));
  EXPECT_FALSE(kart->ayar().ikonGorseli.isNull());
  EXPECT_FALSE(kart->rozet()->isVisible());
  ASSERT_TRUE(bekleKadar([&] { return kart->islenenListe() >= 1; }));
  EXPECT_EQ(_adlar(kart->ogeler()), QStringList{"eski.jpg"});
  EXPECT_EQ(_adlar(kart->izgara()->gorunenler()), QStringList{"eski.jpg"});

  const IletisimKaydi yeni = o.kayit("X", "gelen", "indirildi", o.dosya(o.klasor, "yeni.jpg"), {}, 5000);
  o.kaydet(yeni);
  ASSERT_TRUE(bekleKadar([&] { return kart->ogeler().size() == 2; }));
  EXPECT_EQ(_adlar(kart->ogeler()), (QStringList{"yeni.jpg", "eski.jpg"}));

  // A new summary with a badge: the grid stays, the stream is the same one.
  const int islenen = kart->islenenListe();
  IletisimOzeti ikinci = ozet;
  ikinci.es.kullaniciAdi.clear();
  ikinci.ogeler = {yeni, eski};
  kart->ozetAyarla(ikinci, 150);
  EXPECT_EQ(kart->ayar().baslik, QStringLiteral("Masa"));
  EXPECT_TRUE(kart->ayar().altBaslik.isEmpty());
  EXPECT_EQ(kart->ayar().adet, 2);
  EXPECT_TRUE(kart->rozet()->isVisible());
  EXPECT_EQ(kart->rozet()->text(), QStringLiteral("99+"));
  olaylariIsle(100);
  EXPECT_EQ(kart->islenenListe(), islenen);
  EXPECT_EQ(kart->ogeler().size(), 2u);
}

// A card with no items shows the empty text instead of the grid.
TEST(CihazKlasoru, BosKart) {
  Ortam o;
  IletisimOzeti ozet;
  ozet.es.cihazId = QStringLiteral("Y");
  ozet.es.ad = QStringLiteral("Yeni");
  CihazKlasoru kart(ozet, o.vt);
  EXPECT_TRUE(kart.bosMetinGorunur());
  EXPECT_EQ(kart.ayar().baslik, QStringLiteral("Yeni"));
  EXPECT_TRUE(kart.ayar().altBaslik.isEmpty());
}
