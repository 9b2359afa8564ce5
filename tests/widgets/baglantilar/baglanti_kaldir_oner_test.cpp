#include "destek/test_ortami.h"
#include "veritabani/baglanti_degisim.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/baglantilar/baglanti_kaldir_oner.h"

#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;

namespace {

class Silinenler : public BaglantiDegisimAlicisi {
public:
  QStringList uuidler;
  void degisti(const QString &) override {}
  void silindi(const QString &uuid) override { uuidler << uuid; }
};

// A folder "f" with two links and a top-level link "t", and the screen that asks.
struct OnerOrtami {
  test::GeciciEv ev;
  QTemporaryDir kok;
  Veritabani v{kok.path() + "/kavilo.sqlite"};
  std::shared_ptr<Silinenler> silinen = std::make_shared<Silinenler>();
  Baglanti klasor, ust;
  std::unique_ptr<QWidget> ekran = std::make_unique<QWidget>();
  QByteArray eskiAd = qgetenv("KAVILO_INTERNET_ADI");

  explicit OnerOrtami(const char *internetAdi) {
    qputenv("KAVILO_INTERNET_ADI", internetAdi);
    klasor = test::tamamla(v.baglantilar().baglantiEkle("liste:1", "Spor", "liste", "f"));
    BaglantiSorgulari::BaglantiEkleSecenekleri ic;
    ic.listeId = klasor.id;
    test::tamamla(v.baglantilar().baglantiEkle("http://h/1", "", "canli", "c1", ic));
    test::tamamla(v.baglantilar().baglantiEkle("http://h/2", "", "canli", "c2", ic));
    ust = test::tamamla(v.baglantilar().baglantiEkle("http://h/t", "", "video", "t"));
    v.baglantilar().baglantiDegisimAlicisiAyarla(silinen);
    ekran->show();
  }
  ~OnerOrtami() {
    if (eskiAd.isNull())
      qunsetenv("KAVILO_INTERNET_ADI");
    else
      qputenv("KAVILO_INTERNET_ADI", eskiAd);
  }
  QDialog *dialog() { return ekran->window()->findChild<QDialog *>("onayDialogu"); }
  size_t satirSayisi() { return test::tamamla(v.baglantilar().tumBaglantilarListe()).size(); }
};

} // namespace

TEST(BaglantiKaldirOner, SormadanHayir) {
  {
    OnerOrtami o("localhost");
    Baglanti gecici = o.ust;
    gecici.id = -1;
    EXPECT_FALSE(test::tamamla(baglantiKaldirOner(o.ekran.get(), o.v, gecici)));
    EXPECT_EQ(o.dialog(), nullptr);
  }
  {
    OnerOrtami o("yok.invalid");
    EXPECT_FALSE(test::tamamla(baglantiKaldirOner(o.ekran.get(), o.v, o.ust)));
    EXPECT_EQ(o.dialog(), nullptr);
    EXPECT_EQ(o.satirSayisi(), 4u);
  }
  {
    OnerOrtami o("localhost");
    EXPECT_FALSE(test::tamamla(baglantiKaldirOner(nullptr, o.v, o.ust)));
    EXPECT_EQ(o.satirSayisi(), 4u);
  }
}

TEST(BaglantiKaldirOner, KaldirVeKalsin) {
  OnerOrtami o("localhost");
  // Escape closes the dialog: the link stays.
  auto soru = baglantiKaldirOner(o.ekran.get(), o.v, o.ust);
  ASSERT_TRUE(test::bekleKadar([&] { return o.dialog() != nullptr && o.dialog()->isVisible(); }));
  QTest::keyClick(o.dialog(), Qt::Key_Escape);
  EXPECT_FALSE(test::tamamla(std::move(soru)));
  EXPECT_EQ(o.satirSayisi(), 4u);
  EXPECT_TRUE(o.silinen->uuidler.isEmpty());

  // Removing a folder removes the links inside it, each told to the log.
  ASSERT_TRUE(test::bekleKadar([&] { return o.dialog() == nullptr; }));
  auto kaldir = baglantiKaldirOner(o.ekran.get(), o.v, o.klasor);
  ASSERT_TRUE(test::bekleKadar([&] { return o.dialog() != nullptr && o.dialog()->isVisible(); }));
  o.dialog()->findChild<QPushButton *>("onay")->click();
  EXPECT_TRUE(test::tamamla(std::move(kaldir)));
  EXPECT_EQ(o.satirSayisi(), 1u);
  EXPECT_EQ(o.silinen->uuidler, (QStringList{"f", "c1", "c2"}));
}
