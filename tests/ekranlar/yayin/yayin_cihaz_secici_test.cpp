// The device picker on the real controller: its states (searching, two TVs, empty after
// a search), the automatic guide once per installation with its key stored first, the
// address dialog (blank, 2 KB of pasted text, a picker closed during the lookup, an
// address that leads to a renderer), the
// rows held still while a TV is being chosen, `yayinCihaziSec` opening the menu when a
// TV is chosen, the guide and the mirroring dialog.

#include "cekirdek/gorev.h"
#include "destek/python_sunucusu.h"
#include "destek/test_ortami.h"
#include "ekranlar/yayin/tv_menusu.h"
#include "ekranlar/yayin/tv_rehberi.h"
#include "ekranlar/yayin/yayin_cihaz_secici.h"
#include "ekranlar/yayin/yayin_windows_bicim.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/tv_menusu_kaynagi.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/ilerleme_halkasi.h"

#include "telvora/cast_device.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

class SeciciTesti : public ::testing::Test {
protected:
  void SetUp() override {
    tamamla(AppL10n::baslat(depo));
    ayarlar = &ayar;
    YayinServisi::depoAyarla(&depo);
    y.testIcinSifirla();
    pencere.resize(600, 800);
    pencere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  }
  void TearDown() override {
    y.testIcinSifirla();
    YayinServisi::depoAyarla(nullptr);
    ayarlar = nullptr;
  }
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayar{depo};
  YayinServisi &y = YayinServisi::ornek();
  QWidget pencere;
};

bool gorunur(const QWidget *w) { return w && !w->isHidden(); }

// A port on loopback with nothing behind it: a TV there refuses at once.
telvora::CastDevice kapaliTv(const QString &ad, telvora::CastProtocol p = telvora::CastProtocol::dlna) {
  return telvora::CastDevice(
      "test:" + ad, ad, p, QHostAddress::LocalHost, 9,
      {{"avTransportControlUrl", "http://127.0.0.1:9/avt"}, {"renderingControlUrl", "http://127.0.0.1:9/rc"}});
}

// Awaits `gorev`, then sets `bitti`.
QCoro::Task<void> _bitince(QCoro::Task<void> gorev, bool &bitti) {
  co_await std::move(gorev);
  bitti = true;
}

TvRehberi *acikRehber(const QWidget &pencere) {
  for (auto *r : pencere.findChildren<TvRehberi *>())
    if (r->isVisible())
      return r;
  return nullptr;
}

} // namespace

TEST(YayinWindowsBicimi, YansitmaAdresi) {
  EXPECT_EQ(yayin_windows::yansitmaAyarlariUri(), "ms-settings-connectabledevices:devicediscovery");
}

TEST_F(SeciciTesti, AramaDurumlariVeIlkRehber) {
  auto *s = new YayinCihazSecici(false, &pencere);
  s->resize(560, 700);
  s->show();
  // Searching: the spinner instead of the refresh button, no empty line.
  s->ara();
  EXPECT_TRUE(s->araniyor());
  EXPECT_TRUE(gorunur(s->findChild<QWidget *>("yayin_araniyor")));
  EXPECT_FALSE(gorunur(s->findChild<QWidget *>("yayin_tekrar_ara")));
  EXPECT_FALSE(gorunur(s->findChild<QWidget *>("yayin_cihaz_yok")));
  // Two TVs: a row each, in order, with the protocol's literal subtitle; names plain.
  s->cihazlarGeldi({kapaliTv("<b>Salon</b>"), kapaliTv("Mutfak", telvora::CastProtocol::chromecast)});
  ASSERT_EQ(s->satirSayisi(), 2);
  EXPECT_EQ(s->satir(0)->findChild<QLabel *>("ad")->text(), "<b>Salon</b>");
  EXPECT_EQ(s->satir(0)->findChild<QLabel *>("ad")->textFormat(), Qt::PlainText);
  EXPECT_EQ(s->satir(0)->findChild<QLabel *>("alt")->text(), "DLNA");
  EXPECT_EQ(s->satir(1)->findChild<QLabel *>("alt")->text(), "Google Cast");
  // A new search empties the list at once.
  s->ara();
  EXPECT_EQ(s->satirSayisi(), 0);
  // Ends with nothing: the empty line and the refresh button; the guide once, its key
  // stored before it shows.
  s->aramaBitti();
  EXPECT_FALSE(s->araniyor());
  EXPECT_TRUE(gorunur(s->findChild<QWidget *>("yayin_cihaz_yok")));
  EXPECT_TRUE(gorunur(s->findChild<QWidget *>("yayin_tekrar_ara")));
  bool anahtarOnce = false;
  QObject::connect(s, &YayinCihazSecici::rehberIstendi, [&] {
    anahtarOnce = depo.mantiksal(QString::fromLatin1(kRehberGosterildiAnahtari)).value_or(false);
  });
  ASSERT_TRUE(bekleKadar([&] { return acikRehber(pencere) != nullptr; }));
  EXPECT_TRUE(anahtarOnce);
  AltSayfaKabi::tasiyan(acikRehber(pencere))->kapat(false);
  ASSERT_TRUE(bekleKadar([&] { return acikRehber(pencere) == nullptr; }));
  // A later empty search shows no guide.
  s->ara();
  s->aramaBitti();
  olaylariIsle(200);
  EXPECT_EQ(acikRehber(pencere), nullptr);
}

TEST_F(SeciciTesti, SecimSurerkenSatirlarKapali) {
  // A TV is on: choosing another one stops it first, which takes a while.
  y.testIcinDurumAyarla({.cihazAdi = "Eski", .durum = YayinDurumu::yayinda});
  QPointer<YayinCihazSecici> s = new YayinCihazSecici(false);
  bool kapandi = false;
  arkaPlandaBaslat(_bitince(seciciyiGoster(&pencere, s), kapandi), "test");
  s->cihazlarGeldi({kapaliTv("Salon"), kapaliTv("Mutfak")});
  ASSERT_TRUE(bekleKadar([&] { return s->satir(1)->y() > s->satir(0)->y() && s->satir(0)->isVisible(); }));
  // The first tap starts the choice: every row off, progress on the chosen one.
  QTest::mouseClick(s->satir(0), Qt::LeftButton);
  EXPECT_TRUE(s->seciliyor());
  EXPECT_FALSE(s->satir(0)->isEnabled());
  EXPECT_FALSE(s->satir(1)->isEnabled());
  EXPECT_TRUE(gorunur(s->satir(0)->findChild<IlerlemeHalkasi *>("ilerleme")));
  EXPECT_FALSE(gorunur(s->satir(1)->findChild<IlerlemeHalkasi *>("ilerleme")));
  // A second tap while it runs chooses nothing more; the picker closes when it ends.
  QTest::mouseClick(s->satir(1), Qt::LeftButton);
  s->satirSec(1);
  ASSERT_TRUE(bekleKadar([&] { return kapandi; }, 60000));
  EXPECT_EQ(y.cihazAdi(), "Salon");
  olaylariIsle(300);
  EXPECT_EQ(y.cihazAdi(), "Salon");
}

TEST_F(SeciciTesti, AdresleEkleme) {
  QPointer<YayinCihazSecici> s = new YayinCihazSecici(false, &pencere);
  s->show();
  // Blank or whitespace: nothing happens, no message.
  for (const QString &m : {QString(), QStringLiteral("   ")}) {
    tamamla(s->adresiBul(m));
    EXPECT_EQ(KisaBildirim::gorunen(&pencere), nullptr);
  }
  // 2 KB of pasted text: not found, said so, the picker stays.
  tamamla(s->adresiBul(QString(2048, QLatin1Char('a'))), 60000);
  ASSERT_TRUE(KisaBildirim::gorunen(&pencere));
  EXPECT_EQ(KisaBildirim::gorunen(&pencere)->text(), AppL10n::t("yayin_ip_bulunamadi"));
  EXPECT_TRUE(s);
  EXPECT_EQ(y.cihaz(), nullptr);
  // The dialog: the field takes the text, "tamam" hands it over.
  bool bitti = false;
  arkaPlandaBaslat(
      [](YayinCihazSecici *sc, bool &b) -> QCoro::Task<void> {
        co_await sc->adresleEkle();
        b = true;
      }(s, bitti),
      "test");
  QDialog *d = nullptr;
  ASSERT_TRUE(bekleKadar([&] { return (d = pencere.findChild<QDialog *>("adres_dialogu")) && d->isVisible(); }));
  EXPECT_EQ(d->findChild<QLineEdit *>("adres")->placeholderText(), AppL10n::t("yayin_ip_ipucu"));
  d->findChild<QLineEdit *>("adres")->setText("127.0.0.1:9");
  // The picker closes during the lookup: the result is dropped, nothing is chosen.
  QTest::mouseClick(d->findChild<QPushButton *>("tamam"), Qt::LeftButton);
  delete s;
  ASSERT_TRUE(bekleKadar([&] { return bitti; }, 60000));
  EXPECT_EQ(y.cihaz(), nullptr);
  // An address that leads to a renderer's description: that TV is chosen, the picker closes.
  QTemporaryDir kok;
  {
    QFile f(kok.filePath("description.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?><root><device><friendlyName>Elle TV</friendlyName><UDN>uuid:elle</UDN>"
            "<serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
            "<controlURL>/ctl/avt</controlURL></service></serviceList></device></root>");
  }
  PythonSunucusu http({"-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", kok.path()},
                      QStringLiteral("port (\\d+)"));
  ASSERT_NE(http.port(), 0);
  QPointer<YayinCihazSecici> ikinci = new YayinCihazSecici(false);
  bool kapandi = false;
  arkaPlandaBaslat(_bitince(seciciyiGoster(&pencere, ikinci), kapandi), "test");
  arkaPlandaBaslat(ikinci->adresiBul(QStringLiteral(" 127.0.0.1:%1 ").arg(http.port())), "test");
  ASSERT_TRUE(bekleKadar([&] { return kapandi; }, 60000));
  EXPECT_EQ(y.cihazAdi(), "Elle TV");
}

TEST_F(SeciciTesti, TvSeciliykenMenuAcilir) {
  y.testIcinDurumAyarla({.cihazAdi = "Salon"});
  bool bitti = false;
  arkaPlandaBaslat(_bitince(yayinCihaziSec(&pencere), bitti), "test");
  EXPECT_TRUE(pencere.findChild<TvMenusu *>());
  EXPECT_EQ(pencere.findChild<YayinCihazSecici *>(), nullptr);
  EXPECT_TRUE(TvMenusuKaynagi::acik().deger());
  AltSayfaKabi::tasiyan(pencere.findChild<TvMenusu *>())->kapat(false);
  ASSERT_TRUE(bekleKadar([&] { return bitti; }));
  // With none chosen: the picker, which stops its search when it closes.
  y.testIcinDurumAyarla({});
  bitti = false;
  arkaPlandaBaslat(_bitince(yayinCihaziSec(&pencere), bitti), "test");
  auto *s = pencere.findChild<YayinCihazSecici *>();
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->araniyor());
  // Its sheet: the grab bar and a scroll area, fitting its content.
  AltSayfaKabi *kab = AltSayfaKabi::tasiyan(s);
  ASSERT_TRUE(kab);
  EXPECT_EQ(kab->tutamak()->size(), QSize(42, 4));
  ASSERT_TRUE(kab->kaydirma());
  EXPECT_EQ(kab->secenekler().boy, AltSayfaBoyu::sigan);
  QTest::keyClick(kab, Qt::Key_Escape);
  ASSERT_TRUE(bekleKadar([&] { return bitti; }));
}

TEST_F(SeciciTesti, RehberVeYansitma) {
  TvRehberi r;
  r.show();
  QStringList markalar;
  for (const auto &g : TvRehberi::kGirdiler)
    markalar << QString::fromUtf8(g.marka);
  EXPECT_EQ(markalar,
            QStringList({"Samsung", "LG", "Vestel / Arçelik / Beko", "Sony / Philips", "Android TV / Google TV"}));
  auto *lg = r.findChild<QToolButton *>("tv_rehber_lg");
  ASSERT_TRUE(lg);
  EXPECT_EQ(lg->text(), "LG");
  auto *govde = r.findChild<QLabel *>("tv_rehber_lg_metin");
  EXPECT_FALSE(gorunur(govde));
  QTest::mouseClick(lg, Qt::LeftButton);
  EXPECT_TRUE(gorunur(govde));
  EXPECT_EQ(govde->text(), AppL10n::t("tv_rehber_lg"));
  EXPECT_FALSE(gorunur(r.findChild<QLabel *>("tv_rehber_sony_metin")));
  // Mirroring: this platform shows the instructions at once.
  bool bitti = false;
  arkaPlandaBaslat(_bitince(sistemYansitmasiniAc(&pencere), bitti), "test");
  QDialog *d = nullptr;
  ASSERT_TRUE(bekleKadar([&] { return (d = pencere.findChild<QDialog *>("yansitma_dialogu")) && d->isVisible(); }));
  EXPECT_EQ(d->findChild<QLabel *>("metin")->text(), AppL10n::t("yayin_yansit_yonerge"));
  QTest::mouseClick(d->findChild<QPushButton *>("tamam"), Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return bitti; }));
}
