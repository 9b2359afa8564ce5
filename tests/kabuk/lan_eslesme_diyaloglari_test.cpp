// The LAN pairing dialogs of the root view, driven by the LAN service's events and
// answered with real clicks: the three approvals, the waiting dialog's countdown on a
// fake clock, and the rail's connection bands with a device in each state and one
// broken. Pictures go to the test output folder, named after the platform.

#include "cekirdek/gorev.h"
#include "cekirdek/lan_tel_sifreleme.h"
#include "cekirdek/saat.h"
#include "destek/sessiz_internet_senkronu.h"
#include "destek/test_ortami.h"
#include "kabuk/gezgin.h"
#include "kabuk/lan_eslesme_diyaloglari.h"
#include "kabuk/sol_menu_rail.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_yardim.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/yedek/cihaz_baglanti_durumu.h"
#include "tema/tema_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// The ASSERT needs a void function and leaves only this helper, so the calling test goes on after
// a failed grab. With the offscreen platform, "lan_katman_istegi" is saved as
// lan_katman_istegi_offscreen.png.
void kaydet(QWidget *w, const QString &ad) {
  const QImage resim = w->grab().toImage();
  ASSERT_FALSE(resim.isNull());
  const QString dosya =
      QDir(ciktiKlasoru()).filePath(QStringLiteral("%1_%2.png").arg(ad, QGuiApplication::platformName()));
  EXPECT_TRUE(resim.save(dosya)) << dosya.toStdString();
}

// A window with a navigator whose home page is a plain page, and a LAN service that is
// not started (its streams are what the dialogs follow).
struct Sahne {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  QWidget pencere;
  Gezgin *gezgin = nullptr;
  // lan stands before diyaloglar because the dialogs are built on it. In reverse order of
  // destruction the dialogs go first, while the service and the window still exist.
  LanAgServisi lan;
  LanEslesmeDiyaloglari diyaloglar{lan, nullptr};

  Sahne() {
    tamamla(AppL10n::baslat(depo)); // the Turkish texts
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
    auto *v = new QVBoxLayout(&pencere);
    v->setContentsMargins(0, 0, 0, 0);
    gezgin = new Gezgin(&pencere);
    v->addWidget(gezgin);
    gezgin->kokKoy(new QWidget);
    pencere.resize(720, 560);
    pencere.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  }

  // Runs the event loop until a dialog with this object name is visible below the window, and
  // returns null if none appears in time. The visibility check matters because the approvals share
  // one object name, and a dialog that was just answered may still be among the children.
  QDialog *acikDialog(const QString &ad) {
    QDialog *bulunan = nullptr;
    bekleKadar([&] {
      for (QDialog *d : pencere.findChildren<QDialog *>(ad))
        if (d->isVisible())
          bulunan = d;
      return bulunan != nullptr;
    });
    return bulunan;
  }
};

// The click is sent only once the dialog is exposed. A failed ASSERT leaves this helper but not
// the test, so callers check the outcome of the click themselves.
void tikla(QDialog *d, const char *dugme) {
  auto *b = d->findChild<QPushButton *>(QString::fromLatin1(dugme));
  ASSERT_TRUE(b);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

TEST(LanEslesmeDiyaloglari, GrupAdlariVeMetinler) {
  GeciciEv ev;
  TercihDeposu depo(ev.yol() + QStringLiteral("/tercihler.json"));
  tamamla(AppL10n::baslat(depo));
  struct Satir {
    qint64 katman;
    const char *grup;
  };
  // Layers 0 and 1 have names of their own, while 2 and 7 give the same one, so a number above the
  // known layers still gets a text.
  for (const Satir s : {Satir{0, "Kendi Cihazım"}, Satir{1, "Ailem"}, Satir{2, "Arkadaş"}, Satir{7, "Arkadaş"}})
    EXPECT_EQ(LanEslesmeDiyaloglari::grupAdiKisa(s.katman), QString::fromUtf8(s.grup)) << s.katman;
  EXPECT_EQ(LanEslesmeDiyaloglari::onayMetni(QStringLiteral("Telefon"), 1),
            QStringLiteral("Telefon cihazı seninle \"Ailem\" olarak eşleşmek istiyor. Onaylıyor musun?"));
  // The argument is in milliseconds: 300'000 is 300 seconds, or 5:00. 65'000 is 65 seconds, shown
  // as 1:05 with the seconds padded to two digits.
  EXPECT_EQ(LanEslesmeDiyaloglari::kalanMetni(300'000), QStringLiteral("5:00"));
  EXPECT_EQ(LanEslesmeDiyaloglari::kalanMetni(65'000), QStringLiteral("1:05"));
}

TEST(LanEslesmeDiyaloglari, OnaylarTiklamaylaYanitlanir) {
  Sahne s;
  struct Istek {
    const char *resim;
    const char *dugme;
    bool beklenen;
  };
  // A pairing by code, approved.
  auto yanit = std::make_shared<TekSeferlikYanit<bool>>();
  // The task is started in the background because it waits for a click that this same function
  // makes further down; waiting for it here would never reach that click. The answer comes back
  // through yanit, which the request and the test share.
  arkaPlandaBaslat(s.diyaloglar.lanEslesmeOnayIstegiGeldi(LanEslesmeOnayIstegi{QStringLiteral("Telefon"), 1, yanit}),
                   QStringLiteral("test"));
  QDialog *d = s.acikDialog(QStringLiteral("lan_eslesme_onay"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Eşleşme isteği"));
  kaydet(d, QStringLiteral("lan_eslesme_onay"));
  tikla(d, "onayla");
  ASSERT_TRUE(bekleKadar([&] { return yanit->tamamlandiMi(); }));
  EXPECT_EQ(yanit->deger(), true);

  // A re-pairing, refused.
  auto tekrar = std::make_shared<TekSeferlikYanit<bool>>();
  arkaPlandaBaslat(s.diyaloglar.tekrarEslesmeIstegiGeldi(
                       TekrarEslesmeOnayIstegi{QStringLiteral("Dizüstü"), QStringLiteral("c"), tekrar}),
                   QStringLiteral("test"));
  // The object name is the same as for the first approval, so the window title is what proves
  // which request is being shown.
  d = s.acikDialog(QStringLiteral("lan_eslesme_onay"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Tekrar eşleşme isteği"));
  kaydet(d, QStringLiteral("lan_tekrar_eslesme_onay"));
  QTest::keyClick(d, Qt::Key_Escape); // only the buttons answer
  // Gives the event loop time to deliver an answer, so that the check below would notice one
  // caused by the key.
  olaylariIsle(50);
  EXPECT_FALSE(tekrar->tamamlandiMi());
  tikla(d, "reddet");
  ASSERT_TRUE(bekleKadar([&] { return tekrar->tamamlandiMi(); }));
  EXPECT_EQ(tekrar->deger(), false);

  // A layer request: the answer goes to the LAN service, which is not started here.
  arkaPlandaBaslat(
      s.diyaloglar.katmanIstegiGeldi(KatmanIstegi{QStringLiteral("Telefon"), QStringLiteral("c"), 0}),
      QStringLiteral("test"));
  d = s.acikDialog(QStringLiteral("lan_eslesme_onay"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Grup değişikliği isteği"));
  kaydet(d, QStringLiteral("lan_katman_istegi"));
  tikla(d, "onayla");
  olaylariIsle(50);

  // Without a usable context an approval is answered no at once.
  s.gezgin->deleteLater();
  // deleteLater takes effect only when the event loop runs, so the navigator is really gone only
  // after this.
  olaylariIsle(50);
  auto baglamsiz = std::make_shared<TekSeferlikYanit<bool>>();
  // Unlike the requests above, this one can be waited for directly, since no dialog opens and no
  // click is needed.
  tamamla(s.diyaloglar.lanEslesmeOnayIstegiGeldi(LanEslesmeOnayIstegi{QStringLiteral("X"), 0, baglamsiz}));
  EXPECT_EQ(baglamsiz->deger(), false);
}

// A peer may name itself with markup: the approval and the waiting dialog show it as it is.
TEST(LanEslesmeDiyaloglari, EsinAdiDuzMetin) {
  Sahne s;
  const QString ad = QStringLiteral("<b>Telefon</b><img src=x>");
  auto yanit = std::make_shared<TekSeferlikYanit<bool>>();
  arkaPlandaBaslat(s.diyaloglar.lanEslesmeOnayIstegiGeldi(LanEslesmeOnayIstegi{ad, 1, yanit}), QStringLiteral("test"));
  // The waiting dialog opens while the approval is still unanswered, so both are on screen for the
  // loop below.
  s.lan.istemciEslesmeBekliyor(ad);
  for (const char *dialog : {"lan_eslesme_onay", "eslesme_bekleme"}) {
    QDialog *d = s.acikDialog(QString::fromLatin1(dialog));
    ASSERT_TRUE(d) << dialog;
    auto *metin = d->findChild<QLabel *>(QStringLiteral("metin"));
    ASSERT_TRUE(metin) << dialog;
    // The name must stand in the text unescaped. Together with the plain text format checked
    // below, that makes the label draw the tags as characters; a QLabel left on its default format
    // would guess from the content and could render them.
    EXPECT_TRUE(metin->text().startsWith(ad)) << dialog;
    for (const QLabel *l : d->findChildren<QLabel *>()) {
      if (!l->text().isEmpty()) {
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << dialog << ": " << l->text().toStdString();
      }
    }
  }
  // The approval is answered so that its background task finishes before the scene it uses is
  // destroyed.
  tikla(s.acikDialog(QStringLiteral("lan_eslesme_onay")), "reddet");
  ASSERT_TRUE(bekleKadar([&] { return yanit->tamamlandiMi(); }));
}

TEST(LanEslesmeDiyaloglari, BeklemeDialoguGeriSayar) {
  // The fake clock is in place before the scene is built and outlives it, so the countdown moves
  // only through ilerlet.
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  Sahne s;
  s.lan.istemciEslesmeBekliyor(QStringLiteral("Salon TV"));
  QDialog *d = s.acikDialog(QStringLiteral("eslesme_bekleme"));
  ASSERT_TRUE(d);
  auto *kalan = d->findChild<QLabel *>(QStringLiteral("kalan"));
  ASSERT_TRUE(kalan);
  EXPECT_EQ(kalan->text(), QStringLiteral("5:00"));
  // A second request shows nothing.
  s.lan.istemciEslesmeBekliyor(QStringLiteral("Başka"));
  olaylariIsle(50);
  // The count takes in hidden dialogs as well, so a second one that was created but not shown
  // would fail here too.
  EXPECT_EQ(s.pencere.findChildren<QDialog *>(QStringLiteral("eslesme_bekleme")).size(), 1);
  saat.ilerlet(1'000);
  EXPECT_EQ(kalan->text(), QStringLiteral("4:59"));
  kaydet(d, QStringLiteral("lan_eslesme_bekleme"));
  // With the 1'000 ms already passed this makes 300'000, the whole five minutes, and the dialog
  // closes by itself. The same request opens it again below, so running out does not block a later
  // wait.
  saat.ilerlet(299'000);
  ASSERT_TRUE(bekleKadar([&] { return s.diyaloglar.beklemeDialogu() == nullptr; }));

  // The wait ends: the dialog closes.
  s.lan.istemciEslesmeBekliyor(QStringLiteral("Salon TV"));
  ASSERT_TRUE(s.acikDialog(QStringLiteral("eslesme_bekleme")));
  s.lan.istemciEslesmeBekliyorIptal();
  ASSERT_TRUE(bekleKadar([&] { return s.diyaloglar.beklemeDialogu() == nullptr; }));
}

namespace {

// Stands in for the internet road and answers by device id alone. "internet" is connected and
// "uyuyor" is asleep; the other ids get false from both questions, so their state has to come from
// elsewhere.
struct DurumYolu final : SessizInternetSenkronu {
  bool cihazWebrtcBagliMi(const QString &id) override { return id == QStringLiteral("internet"); }
  bool cihazSunucudaUyuyorMu(const QString &id) const override { return id == QStringLiteral("uyuyor"); }
};

} // namespace

TEST(LanEslesmeDiyaloglari, RailBaglantiBantlari) {
  AgOrtami ag;
  GeciciEv ev;
  TercihDeposu depo(ev.yol() + QStringLiteral("/tercihler.json"));
  tamamla(AppL10n::baslat(depo));
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
  Veritabani db(ev.yol() + QStringLiteral("/kavilo.sqlite"));
  AyarlarServisi ayar(depo);
  AdresKapsami adres(QStringLiteral("127.0.2.200"));
  LanKesifServisi::Ayarlar k;
  // The service's own address and its only discovery target are both loopback addresses, so the
  // test's traffic stays on this machine.
  k.adres = QHostAddress(QStringLiteral("127.0.2.200"));
  k.hedefler = {QHostAddress(QStringLiteral("127.0.2.254"))};
  LanAgServisi servis(k);
  LanAgBaglantilari b;
  b.kuyrukKancalari = false;
  b.medyaPortu = 0;
  tamamla(servis.baslat(QStringLiteral("Bu"), QStringLiteral("bu"), db, &ayar, b));
  LanAgServisi *onceki = lanAg;
  lanAg = &servis;
  DurumYolu yol;
  internetSenkronYoluAyarla(&yol);

  std::vector<Cihaz> cihazlar;
  for (auto [id, ad, koptu] : {std::tuple{"lan", "Masaüstü (aynı ağ)", false}, {"internet", "Telefon (internet)", false},
                               {"uyuyor", "Tablet (uyuyor)", false}, {"yok", "Salon TV (bağlantı yok)", false},
                               {"kopuk", "Eski dizüstü (eşleşme koptu)", true}}) {
    Cihaz c;
    c.cihazId = id;
    c.ad = ad;
    c.guvenToken = rastgeleGuvenToken();
    c.eslesmeKoptu = koptu;
    cihazlar.push_back(c);
  }
  ag.saat.ilerlet(30'000); // past the start window
  olaylariIsle();
  // The device is marked online by hand, as no real peer runs at these addresses. It is the only
  // one in the LAN's online set.
  LanAgServisi::manuelCevrimiciIsaretle(QStringLiteral("lan"));
  EXPECT_EQ(baglantiDurumu(cihazlar[0]), CihazBaglantiDurumu::lan);
  EXPECT_EQ(baglantiDurumu(cihazlar[1]), CihazBaglantiDurumu::internet);
  EXPECT_EQ(baglantiDurumu(cihazlar[2]), CihazBaglantiDurumu::uyuyor);
  EXPECT_EQ(baglantiDurumu(cihazlar[3]), CihazBaglantiDurumu::yok);
  EXPECT_EQ(baglantiDurumu(cihazlar[4]), CihazBaglantiDurumu::yok);

  SolMenuRail rail(1, nullptr, {});
  rail.kaynaklariAyarla({}, {}, {}, cihazlar);
  // The rail takes the width it would have in a window 1280 wide, so the picture shows the bands
  // at a realistic size.
  rail.resize(qRound(SolMenuRail::genislikHesapla(1280)), 720);
  rail.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rail));
  QTest::qWait(100);
  kaydet(&rail, QStringLiteral("rail_baglanti_bantlari"));
  // A change of the online set repaints the bands: the LAN device leaves the LAN.
  LanAgServisi::manuelCevrimdisiIsaretle(QStringLiteral("lan"));
  ag.saat.ilerlet(10'000);
  // The internet road says no to "lan" on both questions, so once off the LAN the device has no
  // other state to fall back to.
  EXPECT_EQ(baglantiDurumu(cihazlar[0]), CihazBaglantiDurumu::yok);

  // yol and servis are locals, so the global pointers to them are reset before they go out of
  // scope.
  internetSenkronYoluAyarla(nullptr);
  lanAg = onceki;
}
