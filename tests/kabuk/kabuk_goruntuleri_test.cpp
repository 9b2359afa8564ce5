// Pictures of the shell for a person to look at: the wide shape with the rail open and
// the narrow shape with the drawer open, in the light and the dark theme, with a few
// devices and groups in the rail and an event on the transfer panel; and the rail with
// the own photo. Saved in the test output folder, named after the platform they were
// drawn on.

#include "destek/test_ortami.h"
#include "kabuk/aktarim_paneli.h"
#include "kabuk/ana_kabuk.h"
#include "kabuk/kavilo_uygulamasi.h"
#include "kabuk/sol_menu_rail.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "tema/tema_servisi.h"
#include "widgets/avatar_gorseli.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;

TEST(KabukGoruntuleri, GenisVeDarAcikVeKoyu) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  test::tamamla(AppL10n::baslat(depo)); // the Turkish texts
  AyarlarServisi a(depo);
  test::tamamla(a.cihazAdiGuncelle("Çalışma masası"));
  test::tamamla(a.kullaniciAdiGuncelle("deniz"));
  AyarlarServisi *onceki = ayarlar;
  ayarlar = &a;

  std::vector<Cihaz> cihazlar;
  for (auto [id, ad, kullanici, kopuk] :
       {std::tuple{"c1", "Salon TV", "", false}, {"c2", "Telefon", "ayse", false}, {"c3", "Eski tablet", "", true}}) {
    Cihaz c;
    c.cihazId = id;
    c.ad = ad;
    c.kullaniciAdi = kullanici;
    c.eslesmeKoptu = kopuk;
    cihazlar.push_back(c);
  }
  std::vector<Grup> gruplar(2);
  gruplar[0].kumeId = "g1";
  gruplar[0].ad = "Aile";
  gruplar[0].simge = "🏡";
  gruplar[1].kumeId = "g2";
  gruplar[1].ad = "Tatil 2026";
  gruplar[1].simge = "🌴";
  std::vector<IletisimKaydi> kayitlar(1);
  kayitlar[0].id = "k1";
  kayitlar[0].kumeId = "g2";
  kayitlar[0].yon = "gelen";
  kayitlar[0].tur = "oge";
  kayitlar[0].durum = "tamam";
  kayitlar[0].zaman = QDateTime::currentDateTime();

  const QString platform = QGuiApplication::platformName();
  struct Sekil {
    const char *ad;
    QSize boyut;
  };
  for (auto [temaAdi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, {"koyu", Parlaklik::koyu}}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), parlaklik));
    for (const auto &s : {Sekil{"genis", {1280, 720}}, Sekil{"dar", {799, 720}}}) {
      QWidget pencere;
      auto *v = new QVBoxLayout(&pencere);
      v->setContentsMargins(0, 0, 0, 0);
      auto *kok = new KaviloUygulamasi;
      v->addWidget(kok);
      pencere.resize(s.boyut);
      pencere.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
      kok->kabuk()->rail()->kaynaklariAyarla(gruplar, {}, kayitlar, cihazlar);
      kok->railAyarla(true);
      AktarimPaneli::olay("3 dosya Telefon'a gönderildi");
      QTest::qWait(500);
      const QImage resim = pencere.grab().toImage();
      ASSERT_FALSE(resim.isNull());
      EXPECT_EQ(resim.size() / resim.devicePixelRatio(), s.boyut);
      const QString dosya =
          QDir(test::ciktiKlasoru()).filePath(QStringLiteral("kabuk_%1_%2_%3.png").arg(s.ad, temaAdi, platform));
      EXPECT_TRUE(resim.save(dosya)) << dosya.toStdString();
      AktarimPaneli::olaylar().ayarla({});
    }
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
  ayarlar = onceki;
}

// The rail with the own photo: a picture set through the photo service shows in the
// profile line (its middle is the picture's middle), light theme.
TEST(KabukGoruntuleri, RailKendiFotografiyla) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  test::tamamla(AppL10n::baslat(depo));
  AyarlarServisi a(depo);
  test::tamamla(a.cihazAdiGuncelle("Çalışma masası"));
  test::tamamla(a.kullaniciAdiGuncelle("deniz"));
  AyarlarServisi *onceki = ayarlar;
  ayarlar = &a;
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));

  // A landscape picture: sky over a field, a sun in the middle; the service cuts the
  // middle square.
  const QColor gunes(250, 190, 40);
  QImage resim(1200, 800, QImage::Format_RGB32);
  resim.fill(QColor(90, 160, 230));
  {
    QPainter p(&resim);
    p.fillRect(QRect(0, 520, 1200, 280), QColor(70, 150, 70));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(gunes);
    p.drawEllipse(QPoint(600, 400), 170, 170);
  }
  const QString kaynak = ev.yol() + "/manzara.png";
  ASSERT_TRUE(resim.save(kaynak));
  ASSERT_TRUE(test::tamamla(ProfilFotoServisi::ornek.ayarla(kaynak)));

  Cihaz c;
  c.cihazId = "c2";
  c.ad = "Telefon";
  c.kullaniciAdi = "ayse";
  SolMenuRail rail(0, nullptr, {});
  rail.kaynaklariAyarla({}, {}, {}, {c});
  rail.resize(qRound(SolMenuRail::genislikHesapla(1280)), 720);
  rail.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rail));
  QTest::qWait(200);
  const auto *avatar = rail.findChild<AvatarGorseli *>(QStringLiteral("rail_profil_fotografi"));
  ASSERT_TRUE(avatar);
  EXPECT_TRUE(avatar->fotoVar());
  const QImage goruntu = rail.grab().toImage();
  ASSERT_FALSE(goruntu.isNull());
  const QPointF orta = QPointF(avatar->mapTo(&rail, avatar->rect().center())) * goruntu.devicePixelRatio();
  const QColor renk = goruntu.pixelColor(orta.toPoint());
  EXPECT_LT(std::abs(renk.red() - gunes.red()) + std::abs(renk.green() - gunes.green()) +
                std::abs(renk.blue() - gunes.blue()),
            60)
      << renk.name().toStdString();
  const QString dosya =
      QDir(test::ciktiKlasoru())
          .filePath(QStringLiteral("rail_kendi_fotografi_%1.png").arg(QGuiApplication::platformName()));
  EXPECT_TRUE(goruntu.save(dosya)) << dosya.toStdString();
  ayarlar = onceki;
}
