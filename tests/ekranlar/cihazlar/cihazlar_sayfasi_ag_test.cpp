// The devices page in each network state a new user may be in, for real, with this
// process's own LAN service and signalling client: inside a network namespace of the
// test's own, first with `lo` alone (no network), then with a veth pair (a LAN and
// nothing beyond it); no avahi-daemon in either (mDNS absent), and then a private one
// (avahi_alani.h) with a device it announces; with no paired device and with one. Each state shows the
// invitation (its QR code reads back as the invitation text; with a LAN address the
// six-digit code, this device's address and the time left), the paste field and each
// section's text, and saves a picture, light and dark.

#define ZX_USE_UTF8
#include "cekirdek/gorev.h"
#include "destek/ag_alani.h"
#include "destek/avahi_alani.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihaz_rehber_gorunumu.h"
#include "ekranlar/cihazlar/cihazlar_ekrani.h"
#include "ekranlar/cihazlar/cihazlar_kurallari.h"
#include "ekranlar/cihazlar/cihazlar_sayfasi.h"
#include "ekranlar/cihazlar/davet_karti.h"
#include "l10n/app_l10n.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cihazlar/qr_gorseli.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QString kEslesmisId = QStringLiteral("C0000000000000000000000000000009");

// This device as a new user's start makes it: settings, the database, the LAN service
// on the any-address (no KAVILO_LAN_ADRESI) and a signalling client that never reaches a
// server; the page in a window.
struct AgSahnesi {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayar{depo};
  Veritabani vt;
  GizliDepo gizli{QStringLiteral("kavilo-test"), ev.yol() + QStringLiteral("/gizli.json")};
  std::unique_ptr<InternetEslesmeServisi> internet;
  std::unique_ptr<LanAgServisi> lan;
  QWidget pencere;
  CihazlarSayfasi *sayfa = nullptr;

  AgSahnesi() {
    qunsetenv("KAVILO_LAN_ADRESI");
    qunsetenv("KAVILO_KESIF_HEDEFI");
    tamamla(AppL10n::baslat(depo));
    tamamla(depo.metinYaz(QStringLiteral("cihaz_adi"), QStringLiteral("Masaüstü")));
    ayarlar = &ayar;
    db = &vt;
    internet =
        std::make_unique<InternetEslesmeServisi>(QStringLiteral("Masaüstü"), ayar.cihazId(), QStringLiteral("hw"),
                                                 QString(), QString(), QStringLiteral("pc"), depo, gizli);
    lan = std::make_unique<LanAgServisi>();
    lanAg = lan.get();
    tamamla(lan->baslat(QStringLiteral("Masaüstü"), ayar.cihazId(), vt, &ayar));
    auto *v = new QVBoxLayout(&pencere);
    v->setContentsMargins(0, 0, 0, 0);
    sayfa = new CihazlarSayfasi(vt, {}, &ayar, lan.get(), internet.get(), &pencere);
    v->addWidget(sayfa);
    pencere.resize(760, 900);
    pencere.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  }
  ~AgSahnesi() {
    delete sayfa;
    lanAg = nullptr;
    lan.reset();
    internet.reset();
    db = nullptr;
    ayarlar = nullptr;
    AppL10n::sifirla();
  }

  template <typename T>
  T *bul(const char *ad) const {
    return sayfa->findChild<T *>(QString::fromLatin1(ad));
  }
};

struct Beklenen {
  const char *ad;
  bool kod;               // a LAN address: the six-digit code and the time left
  const char *agAnahtari; // the network section's line
  bool eslesmisYok;       // the paired section's empty state
};

// What the page shows in state `b`, each widget on screen once scrolled to.
void denetle(AgSahnesi &s, const Beklenen &b) {
  SCOPED_TRACE(b.ad);
  DavetKarti *kart = s.sayfa->davetKarti();
  ASSERT_NE(kart, nullptr);
  ASSERT_TRUE(bekleKadar([&] { return kart->davet() && kart->davet()->kod.has_value() == b.kod; }, 15000));
  const DavetBilgisi d = *kart->davet();
  EXPECT_TRUE(d.metin.contains(s.ayar.cihazId()));
  // The QR code is painted and reads back as the invitation text.
  ASSERT_TRUE(kart->qr()->isVisible());
  const QImage resim = kart->qr()->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
  const ZXing::Result r = ZXing::ReadBarcode(
      {resim.constBits(), resim.width(), resim.height(), ZXing::ImageFormat::Lum, int(resim.bytesPerLine())});
  ASSERT_TRUE(r.isValid());
  EXPECT_EQ(QString::fromStdString(r.text()), d.metin);
  auto *kod = kart->findChild<QLabel *>(QStringLiteral("kod"));
  auto *cihaz = kart->findChild<QLabel *>(QStringLiteral("cihaz"));
  auto *kalan = kart->findChild<QLabel *>(QStringLiteral("kalan"));
  auto *notu = kart->findChild<QLabel *>(QStringLiteral("not"));
  EXPECT_EQ(kod->isVisible(), b.kod);
  EXPECT_EQ(kalan->isVisible(), b.kod);
  if (b.kod) {
    EXPECT_EQ(kod->text(), DavetKarti::kodMetni(*d.kod));
    EXPECT_TRUE(cihaz->text().contains(QStringLiteral("10.77."))) << cihaz->text().toStdString();
    EXPECT_TRUE(bekleKadar([&] { return kalan->text().contains(QStringLiteral("1:5")); }, 3000))
        << kalan->text().toStdString();
  }
  EXPECT_EQ(notu->text(), AppL10n::t(b.kod ? QStringLiteral("davet_ayni_ag") : QStringLiteral("davet_ip_yok")));

  auto *agMetni = s.bul<QLabel>("cihazlar_ag_bos_metni");
  ASSERT_NE(agMetni, nullptr);
  EXPECT_TRUE(bekleKadar([&] { return agMetni->text() == AppL10n::t(QString::fromLatin1(b.agAnahtari)); }, 3000))
      << agMetni->text().toStdString();
  auto *bos = s.bul<QWidget>("cihazlar_bos_durum");
  EXPECT_TRUE(bekleKadar([&] { return bos->isVisible() == b.eslesmisYok; }, 3000));
  auto *alan = s.bul<QPlainTextEdit>("cihazlar_davet_alani");
  auto *ipucu = s.bul<QLabel>("cihazlar_kisiler_ipucu_metni");
  ASSERT_NE(alan, nullptr);
  ASSERT_NE(ipucu, nullptr);
  EXPECT_EQ(ipucu->text(), AppL10n::t(QStringLiteral("cihazlar_kisiler_ipucu")));
  QScrollArea *kaydirma = s.sayfa->rehber()->kaydirma();
  for (QWidget *w : {static_cast<QWidget *>(agMetni), static_cast<QWidget *>(kart->qr()), static_cast<QWidget *>(notu),
                     static_cast<QWidget *>(alan), static_cast<QWidget *>(ipucu)}) {
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    kaydirma->ensureWidgetVisible(w, 0, 0);
    olaylariIsle(20);
    EXPECT_FALSE(w->visibleRegion().isEmpty()) << w->objectName().toStdString();
  }
  kaydirma->ensureWidgetVisible(s.sayfa->aramaAlani());
  for (const auto &[adi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, std::pair{"koyu", Parlaklik::koyu}}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), parlaklik));
    olaylariIsle(60);
    const QString yol =
        ciktiKlasoru() + QStringLiteral("/cihazlar_ag_%1_%2_%3.png")
                             .arg(QString::fromLatin1(b.ad), QString::fromLatin1(adi), QGuiApplication::platformName());
    EXPECT_TRUE(s.pencere.grab().save(yol)) << yol.toStdString();
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
}

void eslesmisEkle(AgSahnesi &s) {
  CihazlarCompanion c = CihazlarCompanion::insert(kEslesmisId, "Ofis");
  c.guvenToken = QString(64, u'a');
  tamamla(s.vt.cihazlar().cihazKaydet(c));
}

bool ipCalistir(const char *komut) {
  QProcess p;
  p.start(QStringLiteral("ip"), QString::fromLatin1(komut).split(u' '));
  return p.waitForFinished(10000) && p.exitCode() == 0;
}

} // namespace

// No network, then a LAN only, without avahi-daemon; no paired device, then one.
TEST(CihazlarSayfasiAg, AgsizVeYalnizYerelAgdaDavetVeBolumler) {
  if (!agAlanindaMi()) {
    agAlanindaYenidenCalistir();
    return;
  }
  ASSERT_TRUE(ipCalistir("link set lo up"));
  AgSahnesi s;
  EXPECT_FALSE(s.lan->kesif.mdnsVarMi());
  denetle(s, {"agsiz_eslesmissiz", false, "cihazlar_ag_yok", true});
  eslesmisEkle(s);
  denetle(s, {"agsiz_bir_eslesmis", false, "cihazlar_ag_yok", false});

  // The LAN comes up: asked again (as the rail's "Cihaz eşleştir" does), the invitation
  // carries its address and a code.
  ASSERT_TRUE(agAlaniniKur());
  // The pair carries traffic a moment after it is up (its running flag): asked before,
  // the pairing server would still find no LAN address.
  ASSERT_TRUE(bekleKadar(
      [] {
        for (const QNetworkInterface &a : QNetworkInterface::allInterfaces())
          if (a.name() == u"kv0" && a.flags().testFlag(QNetworkInterface::IsRunning))
            return true;
        return false;
      },
      10000));
  Gozlenebilir<int> &istek = CihazlarSayfasi::davetIstegi();
  istek.ayarla(istek.deger() + 1);
  denetle(s, {"yerel_bir_eslesmis", true, "cihazlar_ag_mdns_yok", false});
  EXPECT_TRUE(s.sayfa->ekran()->kodGecerli());
  tamamla(s.vt.cihazlar().cihazSil(kEslesmisId));
  denetle(s, {"yerel_eslesmissiz", true, "cihazlar_ag_mdns_yok", true});

  // The code shown is the pairing server's: a new one replaces it on the card.
  const QString eski = *s.sayfa->davetKarti()->davet()->kod;
  istek.ayarla(istek.deger() + 1);
  ASSERT_TRUE(bekleKadar([&] { return *s.sayfa->davetKarti()->davet()->kod != eski; }, 10000));
}

// With a private avahi-daemon in the test's own namespaces (avahi_alani.h): the page's LAN
// service announces this device over mDNS, where avahi-browse (another client of the
// daemon) resolves it with its address and id; with nobody else announced the network
// section says none is found, with no paired device and with one; a device that
// avahi-publish announces then shows among the devices on the network, the invitation
// still on the page.
TEST(CihazlarSayfasiAg, MdnsIleDavetVeBolumler) {
  if (!avahiAlanindaMi()) {
    avahiAlanindaYenidenCalistir();
    return;
  }
  OzelAvahi avahi;
  ASSERT_TRUE(avahi.calisiyor()) << avahi.gunluk().toStdString();
  AgSahnesi s;
  ASSERT_TRUE(bekleKadar([&] { return s.lan->kesif.mdnsVarMi(); }, 10000)) << avahi.gunluk().toStdString();
  CihazlarSayfasi::davetIstegi().ayarla(CihazlarSayfasi::davetIstegi().deger() + 1);
  denetle(s, {"mdns_eslesmissiz", true, "cihazlar_ag_bos", true});
  eslesmisEkle(s);
  denetle(s, {"mdns_bir_eslesmis", true, "cihazlar_ag_bos", false});

  // This device's announcement, as another client of the daemon resolves it.
  QString gorulen;
  ASSERT_TRUE(bekleKadar(
      [&] {
        QProcess tarama;
        tarama.start(QStringLiteral("avahi-browse"), {QStringLiteral("-rtp"), QStringLiteral("_kavilo._tcp")});
        tarama.waitForFinished(10000);
        gorulen = QString::fromUtf8(tarama.readAllStandardOutput());
        return gorulen.contains(QStringLiteral("\"id=") + s.ayar.cihazId() + u'"');
      },
      20000))
      << gorulen.toStdString() << avahi.gunluk().toStdString();
  for (const QString &satir : gorulen.split(u'\n')) {
    if (satir.startsWith(u'=') && satir.contains(s.ayar.cihazId())) {
      EXPECT_TRUE(satir.contains(QStringLiteral(";") + QString::fromLatin1(agAlaniAdresi) + u';'))
          << satir.toStdString();
    }
  }

  // A device announced by avahi-publish is found by mDNS alone (it sends no beacon).
  QProcess yayin;
  yayin.setProcessChannelMode(QProcess::MergedChannels);
  yayin.start(QStringLiteral("avahi-publish"),
              {QStringLiteral("-s"), QStringLiteral("Salon_KAVILO"), QStringLiteral("_kavilo._tcp"),
               QStringLiteral("34801"), QStringLiteral("id=D0000000000000000000000000000004"), QStringLiteral("ad=Salon")});
  ASSERT_TRUE(yayin.waitForStarted(5000));
  ASSERT_TRUE(bekleKadar([&] { return !s.sayfa->ekran()->kesifler().isEmpty(); }, 20000))
      << QString::fromUtf8(yayin.readAll()).toStdString() << avahi.gunluk().toStdString();
  EXPECT_EQ(s.sayfa->ekran()->kesifler().front().ad, u"Salon");
  EXPECT_EQ(s.sayfa->ekran()->kesifler().front().ip, QString::fromLatin1(agAlaniAdresi));
  auto *agBos = s.bul<QWidget>("cihazlar_ag_bos");
  ASSERT_NE(agBos, nullptr);
  EXPECT_TRUE(bekleKadar([&] { return !agBos->isVisible(); }, 3000)) << "a device found: no empty line";
  const auto salonSatiri = [&]() -> QWidget * {
    for (QWidget *w : s.sayfa->rehber()->findChildren<QWidget *>())
      if (w->accessibleName() == u"Salon" && w->isVisible())
        return w;
    return nullptr;
  };
  ASSERT_TRUE(bekleKadar([&] { return salonSatiri() != nullptr; }, 3000));
  DavetKarti *kart = s.sayfa->davetKarti();
  ASSERT_NE(kart, nullptr);
  EXPECT_TRUE(kart->isVisible());
  EXPECT_TRUE(kart->davet() && kart->davet()->kod.has_value());
  for (const auto &[adi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, std::pair{"koyu", Parlaklik::koyu}}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), parlaklik));
    olaylariIsle(60);
    EXPECT_TRUE(s.pencere.grab().save(ciktiKlasoru() + QStringLiteral("/cihazlar_ag_mdns_bulunan_%1_%2.png")
                                                             .arg(QString::fromLatin1(adi), QGuiApplication::platformName())));
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
  yayin.terminate();
  yayin.waitForFinished(5000);
}
