#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/baglantilar/baglanti_liste_ekrani.h"
#include "ekranlar/baglantilar/baglantilar_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/baglantilar/baglanti_degisim_kaydi.h"
#include "servisler/baglantilar/klasor_ayarlari.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

class ListeAlicisi : public BaglantiDegisimAlicisi {
public:
  void degisti(const QString &) override {}
  void silindi(const QString &) override {}
};

struct ListeOrtami {
  test::GeciciEv ev;
  QTemporaryDir kok;
  TercihDeposu depo{kok.path() + "/tercihler.json"};
  Veritabani v{kok.path() + "/kavilo.sqlite"};
  SahteSaat sahte{QDateTime::currentMSecsSinceEpoch()};
  SaatKapsami kapsam{sahte};
  std::vector<std::pair<Baglanti, std::vector<Baglanti>>> oynatilan;
  std::vector<QString> sayfalar;

  ListeOrtami() {
    v.baglantilar().baglantiDegisimAlicisiAyarla(std::make_shared<ListeAlicisi>());
    KlasorAyarlari::ornekAyarla(std::make_unique<KlasorAyarlari>(depo));
    BaglantilarEkrani::tercihDeposuAyarla(&depo);
    BaglantiListeEkrani::tercihDeposuAyarla(&depo);
    baglantiSayfalari().oynatici = [this](Veritabani &, Baglanti b, std::vector<Baglanti> l) {
      oynatilan.emplace_back(b, l);
      return new QWidget;
    };
    baglantiSayfalari().tarayici = [this](Veritabani &, QString adres) {
      sayfalar.push_back(adres);
      return new QWidget;
    };
    ekranKancalari().it = [](QWidget *s) { s->deleteLater(); };
  }
  ~ListeOrtami() {
    test::olaylariIsle();
    baglantiSayfalari() = {};
    ekranKancalari().it = {};
    BaglantilarEkrani::tercihDeposuAyarla(nullptr);
    BaglantiListeEkrani::tercihDeposuAyarla(nullptr);
    KlasorAyarlari::ornekAyarla(nullptr);
  }
  Baglanti ekle(const QString &adres, const QString &baslik, const char *tur, std::optional<qint64> listeId = {}) {
    BaglantiSorgulari::BaglantiEkleSecenekleri s;
    s.listeId = listeId;
    static int n = 0;
    return test::tamamla(v.baglantilar().baglantiEkle(adres, baslik, QString::fromLatin1(tur), u"u%1"_s.arg(++n), s));
  }
  std::unique_ptr<BaglantiListeEkrani> ac(const Baglanti &k, int beklenen) {
    auto e = std::make_unique<BaglantiListeEkrani>(v, k);
    e->resize(800, 600);
    e->show();
    EXPECT_TRUE(test::bekleKadar([&] { return int(e->baglantilar().size()) == beklenen; }));
    test::olaylariIsle();
    return e;
  }
  static QToolButton *dugme(QWidget *e, const char *ad) { return e->findChild<QToolButton *>(QString::fromLatin1(ad)); }
};

} // namespace

// The view preference crosses both screens: none stored is a list here and a grid there.
TEST(BaglantiListeEkrani, GorunumTercihi) {
  ListeOrtami o;
  const Baglanti k = o.ekle(u"liste:55555555-5555-4555-8555-555555555555"_s, u"Kanallar"_s, "liste");
  o.ekle(u"http://a.test/1"_s, u"A"_s, "canli", k.id);
  o.ekle(u"http://a.test/2"_s, u"B"_s, "video", k.id);
  {
    auto e = o.ac(k, 2);
    EXPECT_FALSE(e->izgara());
    EXPECT_EQ(e->gorunum()->ogeDikdortgeni(0).height(), 64);
    EXPECT_EQ(e->gorunum()->ogeDikdortgeni(1).top(), 64);
    BaglantilarEkrani l(o.v);
    EXPECT_FALSE(l.listeGorunumu());
    // Switching here to the grid stores "not a list": the links screen opens as a grid.
    ListeOrtami::dugme(e.get(), "baglanti_gorunum")->click();
    EXPECT_TRUE(e->izgara());
    const QRect a = e->gorunum()->ogeDikdortgeni(0), b = e->gorunum()->ogeDikdortgeni(1);
    EXPECT_LE(a.width(), 150);
    EXPECT_NEAR(double(a.width()) / a.height(), 0.9, 0.02);
    EXPECT_NEAR(b.left() - a.right() - 1, 6, 1);
    EXPECT_EQ(a.topLeft(), QPoint(10, 10));
    ASSERT_TRUE(test::bekleKadar([&] { return o.depo.mantiksal(u"baglanti_liste_gorunum"_s) == false; }));
  }
  // The links screen switched to its list: this screen opens as a list.
  {
    BaglantilarEkrani l(o.v);
    EXPECT_FALSE(l.listeGorunumu());
    l.gorunumDegistir();
    ASSERT_TRUE(test::bekleKadar([&] { return o.depo.mantiksal(u"baglanti_liste_gorunum"_s) == true; }));
  }
  auto e = o.ac(k, 2);
  EXPECT_FALSE(e->izgara());
}

// Title and actions of an empty folder, a folder with no title, and the live count.
TEST(BaglantiListeEkrani, BaslikVeBosKlasor) {
  ListeOrtami o;
  const Baglanti k = o.ekle(u"liste:66666666-6666-4666-8666-666666666666"_s, u""_s, "liste");
  auto e = o.ac(k, 0);
  EXPECT_EQ(e->baslik(), " · 0");
  for (const char *ad : {"baglanti_hepsini_cal", "baglanti_liste_paylas"})
    EXPECT_FALSE(ListeOrtami::dugme(e.get(), ad)->isEnabled()) << ad;
  EXPECT_TRUE(ListeOrtami::dugme(e.get(), "baglanti_gorunum")->isEnabled());
  EXPECT_FALSE(e->findChild<QToolButton *>("baglanti_liste_gonder"));
  o.ekle(u"http://a.test/yeni"_s, u"<b>Yeni</b>"_s, "canli", k.id);
  ASSERT_TRUE(test::bekleKadar([&] { return e->baglantilar().size() == 1u; }));
  EXPECT_EQ(e->baslik(), " · 1");
  EXPECT_TRUE(ListeOrtami::dugme(e.get(), "baglanti_hepsini_cal")->isEnabled());
}

// Play all on a folder whose first link is a page opens the page; a tap on a video plays
// the folder from it without its pages.
TEST(BaglantiListeEkrani, Oynatma) {
  ListeOrtami o;
  const Baglanti k = o.ekle(u"liste:77777777-7777-4777-8777-777777777777"_s, u"Karışık"_s, "liste");
  o.ekle(u"https://sayfa.test/a"_s, u"Sayfa"_s, "sayfa", k.id);
  const Baglanti v1 = o.ekle(u"http://v.test/film.mp4"_s, u"Film"_s, "video", k.id);
  const Baglanti c1 = o.ekle(u"http://v.test/tv"_s, u"TV"_s, "canli", k.id);
  auto e = o.ac(k, 3);
  ListeOrtami::dugme(e.get(), "baglanti_hepsini_cal")->click();
  ASSERT_TRUE(test::bekleKadar([&] { return o.sayfalar.size() == 1u; }));
  EXPECT_EQ(o.sayfalar[0], "https://sayfa.test/a");
  EXPECT_TRUE(o.oynatilan.empty());
  QTest::mouseClick(e->gorunum()->viewport(), Qt::LeftButton, {}, e->gorunum()->ogeDikdortgeni(1).center());
  ASSERT_TRUE(test::bekleKadar([&] { return o.oynatilan.size() == 1u; }));
  EXPECT_EQ(o.oynatilan[0].first.id, v1.id);
  ASSERT_EQ(o.oynatilan[0].second.size(), 2u);
  EXPECT_EQ(o.oynatilan[0].second[0].id, v1.id);
  EXPECT_EQ(o.oynatilan[0].second[1].id, c1.id);
}

// Pictures for a person to look at, light and dark: the folder screen as grid, as list
// and empty.
TEST(BaglantiListeEkranGoruntusu, AcikVeKoyu) {
  for (const auto &[tema, p] : {std::pair("acik", Parlaklik::acik), std::pair("koyu", Parlaklik::koyu)}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), p));
    ListeOrtami o;
    AppL10n::sifirla();
    test::tamamla(AppL10n::baslat(o.depo));
    auto kaydet = [&](QWidget *e, const char *ad) {
      test::olaylariIsle(60);
      const QString yol = test::ciktiKlasoru() + u"/baglanti_klasor_ekrani_%1_%2.png"_s.arg(QLatin1String(tema), ad);
      EXPECT_TRUE(e->grab().save(yol)) << yol.toStdString();
    };
    const Baglanti k = o.ekle(u"liste:88888888-8888-4888-8888-888888888888"_s, u"Kanallar"_s, "liste");
    o.ekle(u"http://a.test/haber.m3u8"_s, u"Haber kanalı"_s, "canli", k.id);
    o.ekle(u"http://a.test/film.mp4"_s, u"Gece filmi"_s, "video", k.id);
    o.ekle(u"http://a.test/radyo.mp3"_s, u"Radyo"_s, "ses", k.id);
    o.ekle(u"https://a.test/sayfa"_s, u"Rehber sayfası"_s, "sayfa", k.id);
    {
      auto e = o.ac(k, 4);
      kaydet(e.get(), "liste");
      ListeOrtami::dugme(e.get(), "baglanti_gorunum")->click();
      ASSERT_TRUE(e->izgara());
      kaydet(e.get(), "izgara");
    }
    const Baglanti bos = o.ekle(u"liste:99999999-9999-4999-8999-999999999999"_s, u"Boş klasör"_s, "liste");
    auto e = o.ac(bos, 0);
    kaydet(e.get(), "bos");
    AppL10n::sifirla();
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
}
