// The awake display while editing: the renewal and inactivity rules on a fake clock
// (holder counts only, no bus), and the real D-Bus roads on a private dbus-daemon with a
// recording ScreenSaver of this test's own, then a desktop-portal stand-in, then neither.

#include "cekirdek/denetim.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/ekran_uyanik_tutucu.h"
#include "servisler/wakelock_oturum_yoneticisi.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

constexpr qint64 kSn = 1000;

// Every test starts from a manager and a holder that hold nothing, on a bus of its own
// choosing ("wl_yok" is a connection that never connected: no bus).
struct WakelockTemiz {
  explicit WakelockTemiz(const QString &baglanti = QStringLiteral("wl_yok")) {
    WakelockOturumYoneticisi::durdur();
    EkranUyanikTutucu::veriYoluAyarla(baglanti);
  }
  ~WakelockTemiz() {
    WakelockOturumYoneticisi::durdur();
    WakelockOturumYoneticisi::durdur(QStringLiteral("video_duzenle"));
    EkranUyanikTutucu::veriYoluAyarla(QString());
  }
};

// ---- The rules on the fake clock

TEST(WakelockOturumYoneticisi, YenilemeVeEtkilesimsizlik) {
  SahteSaat s;
  SaatKapsami k{s};
  WakelockTemiz t;
  // renewed at 0 s, touched at 1 s (too soon to renew), then nothing
  WakelockOturumYoneticisi::baslat();
  EXPECT_TRUE(WakelockOturumYoneticisi::acikMi());
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), 1);
  const int ilk = WakelockOturumYoneticisi::yenilemeSayisi();
  s.ilerlet(1 * kSn);
  WakelockOturumYoneticisi::etkilesimKaydet();
  EXPECT_EQ(WakelockOturumYoneticisi::yenilemeSayisi(), ilk);
  s.ilerlet(599 * kSn); // at 600 s: the last touch was 599 s ago, so re-armed for 1 s
  EXPECT_TRUE(WakelockOturumYoneticisi::acikMi());
  EXPECT_TRUE(WakelockOturumYoneticisi::zamanlayiciVar());
  s.ilerlet(1 * kSn - 1);
  EXPECT_TRUE(WakelockOturumYoneticisi::acikMi());
  s.ilerlet(1); // 601 s
  EXPECT_FALSE(WakelockOturumYoneticisi::acikMi());
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), 0);
  EXPECT_FALSE(WakelockOturumYoneticisi::zamanlayiciVar());
  // the next touch turns it on again at once
  WakelockOturumYoneticisi::etkilesimKaydet();
  EXPECT_TRUE(WakelockOturumYoneticisi::acikMi());
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), 1);
}

TEST(WakelockOturumYoneticisi, SurekliHareketEnFazlaIkiSaniyedeBirYeniler) {
  SahteSaat s;
  SaatKapsami k{s};
  WakelockTemiz t;
  WakelockOturumYoneticisi::baslat();
  const int ilk = WakelockOturumYoneticisi::yenilemeSayisi();
  for (int i = 0; i < 1000; ++i) { // 100 moves a second for 10 s
    s.ilerlet(10);
    WakelockOturumYoneticisi::etkilesimKaydet();
  }
  const int yenileme = WakelockOturumYoneticisi::yenilemeSayisi() - ilk;
  EXPECT_GE(yenileme, 4);
  EXPECT_LE(yenileme, 6);
  EXPECT_EQ(s.bekleyenSayisi(), 1); // one inactivity timer, not one per move
}

TEST(WakelockOturumYoneticisi, YasamDongusuVeKapanis) {
  SahteSaat s;
  SaatKapsami k{s};
  WakelockTemiz t;
  struct Durum {
    Qt::ApplicationState durum;
    bool acik;
  } durumlar[] = {{Qt::ApplicationInactive, false},
                  {Qt::ApplicationActive, true},
                  {Qt::ApplicationHidden, false},
                  {Qt::ApplicationActive, true},
                  {Qt::ApplicationSuspended, false}};
  WakelockOturumYoneticisi::baslat();
  for (const Durum &d : durumlar) {
    WakelockOturumYoneticisi::uygulamaYasamDongusu(d.durum);
    EXPECT_EQ(WakelockOturumYoneticisi::acikMi(), d.acik) << int(d.durum);
    EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), d.acik ? 1 : 0) << int(d.durum);
    EXPECT_EQ(WakelockOturumYoneticisi::zamanlayiciVar(), d.acik) << int(d.durum);
  }
  WakelockOturumYoneticisi::uygulamaYasamDongusu(Qt::ApplicationActive);
  WakelockOturumYoneticisi::durdur();
  EXPECT_FALSE(WakelockOturumYoneticisi::acikMi());
  EXPECT_FALSE(WakelockOturumYoneticisi::zamanlayiciVar());
  // with no screen registered neither touches nor coming back turn it on
  WakelockOturumYoneticisi::etkilesimKaydet();
  WakelockOturumYoneticisi::uygulamaYasamDongusu(Qt::ApplicationActive);
  EXPECT_FALSE(WakelockOturumYoneticisi::acikMi());
  EXPECT_EQ(s.bekleyenSayisi(), 0);
}

// Two editors at once (a photo editor whose close is still on its way while the video
// editor opens): each holds under its own key, so the first to close keeps the other's hold.
TEST(WakelockOturumYoneticisi, IkiEkranHerBiriKendiAnahtariyla) {
  SahteSaat s;
  SaatKapsami k{s};
  WakelockTemiz t;
  const QString video = QStringLiteral("video_duzenle");
  WakelockOturumYoneticisi::baslat();
  WakelockOturumYoneticisi::baslat(video, QStringLiteral("Video düzenleniyor"));
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), 2);
  WakelockOturumYoneticisi::durdur();
  EXPECT_TRUE(WakelockOturumYoneticisi::acikMi());
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), 1);
  // leaving the foreground and coming back: only the screen still open holds
  WakelockOturumYoneticisi::uygulamaYasamDongusu(Qt::ApplicationInactive);
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), 0);
  WakelockOturumYoneticisi::uygulamaYasamDongusu(Qt::ApplicationActive);
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), 1);
  s.ilerlet(600 * kSn); // the inactivity limit holds for it as for one
  EXPECT_FALSE(WakelockOturumYoneticisi::acikMi());
  WakelockOturumYoneticisi::etkilesimKaydet();
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), 1);
  WakelockOturumYoneticisi::durdur(video);
  EXPECT_FALSE(WakelockOturumYoneticisi::acikMi());
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), 0);
  EXPECT_EQ(s.bekleyenSayisi(), 0);
}

// ---- The real bus

// A recording stand-in for org.freedesktop.ScreenSaver or the desktop portal's Inhibit
// (with its Request objects), served on a connection of its own.
class KayitciMasaustu final : public QDBusVirtualObject {
public:
  bool reddet = false;
  QStringList cagrilar; // "Inhibit <reason>", "UnInhibit <cookie>", "portal <flags> <reason>", "Close <path>"

  QString introspect(const QString &) const override { return {}; }
  bool handleMessage(const QDBusMessage &m, const QDBusConnection &baglanti) override {
    const QString uye = m.member();
    const QList<QVariant> a = m.arguments();
    if (m.interface() == u"org.freedesktop.ScreenSaver" && uye == u"Inhibit" && a.size() == 2) {
      cagrilar << QStringLiteral("Inhibit ") + a[1].toString();
      if (reddet) {
        baglanti.send(
            m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("hayır")));
        return true;
      }
      baglanti.send(m.createReply(QVariant::fromValue(uint(++cerez_))));
      return true;
    }
    if (m.interface() == u"org.freedesktop.ScreenSaver" && uye == u"UnInhibit" && a.size() == 1) {
      cagrilar << QStringLiteral("UnInhibit ") + QString::number(a[0].toUInt());
      baglanti.send(m.createReply());
      return true;
    }
    if (m.interface() == u"org.freedesktop.portal.Inhibit" && uye == u"Inhibit" && a.size() == 3) {
      const QVariantMap secenek = qdbus_cast<QVariantMap>(a[2]);
      cagrilar
          << QStringLiteral("portal %1 %2").arg(a[1].toUInt()).arg(secenek.value(QStringLiteral("reason")).toString());
      const QString yol = QStringLiteral("/org/freedesktop/portal/desktop/request/kayitci/") +
                          secenek.value(QStringLiteral("handle_token")).toString();
      baglanti.send(m.createReply(QVariant::fromValue(QDBusObjectPath(yol))));
      return true;
    }
    if (m.interface() == u"org.freedesktop.portal.Request" && uye == u"Close") {
      cagrilar << QStringLiteral("Close ") + m.path();
      baglanti.send(m.createReply());
      return true;
    }
    return false;
  }
  int sayi(const QString &onEk) const { return int(cagrilar.filter(QRegularExpression(u'^' + onEk)).size()); }

private:
  uint cerez_ = 0;
};

// A private session bus and the stand-in on it, which can take either name.
struct OzelMasaustu {
  QProcess veriyolu;
  QString adres;
  KayitciMasaustu kayitci;
  bool hazir = false;

  OzelMasaustu() {
    veriyolu.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!veriyolu.waitForStarted(5000) || !test::bekleKadar([&] { return veriyolu.canReadLine(); }, 10000))
      return;
    adres = QString::fromUtf8(veriyolu.readLine().trimmed());
    hazir = QDBusConnection::connectToBus(adres, QStringLiteral("wl_hizmet")).isConnected() &&
            QDBusConnection::connectToBus(adres, QStringLiteral("wl_istemci")).isConnected();
  }
  ~OzelMasaustu() {
    QDBusConnection::disconnectFromBus(QStringLiteral("wl_istemci"));
    QDBusConnection::disconnectFromBus(QStringLiteral("wl_hizmet"));
    veriyolu.terminate();
    veriyolu.waitForFinished(5000);
  }
  QDBusConnection hizmet() const { return QDBusConnection(QStringLiteral("wl_hizmet")); }
  bool ekranKoruyucuOl() {
    return hizmet().registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &kayitci) &&
           hizmet().registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
  }
  void ekranKoruyucuBirak() {
    hizmet().unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    hizmet().unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
  }
  bool portalOl() {
    return hizmet().registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &kayitci,
                                          QDBusConnection::SubPath) &&
           hizmet().registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
  }
  void portalBirak() {
    hizmet().unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    hizmet().unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
  }
};

QStringList _wlSatirlar;
void _wlYakala(QtMsgType, const QMessageLogContext &, const QString &m) { _wlSatirlar << m; }

const char kVideo = 0; // a playing video's holder key

TEST(EkranUyanikTutucu, OzelVeriYolundaEkranKoruyucuPortalVeHicbiri) {
  OzelMasaustu m;
  ASSERT_TRUE(m.hazir);
  ASSERT_TRUE(m.ekranKoruyucuOl());
  SahteSaat s;
  SaatKapsami k{s};
  WakelockTemiz t{QStringLiteral("wl_istemci")};

  // the editor and a playing video: one Inhibit, released by the last of them
  WakelockOturumYoneticisi::baslat();
  EkranUyanikTutucu::ayarla(&kVideo, true);
  ASSERT_TRUE(test::bekleKadar([] { return EkranUyanikTutucu::engelliMi(); }));
  EXPECT_EQ(EkranUyanikTutucu::yol(), EkranUyanikTutucu::Yol::ekranKoruyucu);
  EXPECT_EQ(m.kayitci.cagrilar, QStringList{QStringLiteral("Inhibit Resim düzenleniyor")});
  WakelockOturumYoneticisi::durdur();
  EXPECT_TRUE(EkranUyanikTutucu::engelliMi());
  EkranUyanikTutucu::ayarla(&kVideo, false);
  ASSERT_TRUE(test::bekleKadar([&] { return m.kayitci.sayi(QStringLiteral("UnInhibit")) == 1; }));
  EXPECT_EQ(m.kayitci.cagrilar.last(), QStringLiteral("UnInhibit 1"));
  EXPECT_FALSE(EkranUyanikTutucu::engelliMi());

  // leaving the foreground releases, coming back asks again
  WakelockOturumYoneticisi::baslat();
  ASSERT_TRUE(test::bekleKadar([] { return EkranUyanikTutucu::engelliMi(); }));
  WakelockOturumYoneticisi::uygulamaYasamDongusu(Qt::ApplicationInactive);
  ASSERT_TRUE(test::bekleKadar([&] { return m.kayitci.cagrilar.last() == QStringLiteral("UnInhibit 2"); }));
  WakelockOturumYoneticisi::uygulamaYasamDongusu(Qt::ApplicationActive);
  ASSERT_TRUE(test::bekleKadar([] { return EkranUyanikTutucu::engelliMi(); }));
  WakelockOturumYoneticisi::durdur();
  ASSERT_TRUE(test::bekleKadar([&] { return m.kayitci.cagrilar.last() == QStringLiteral("UnInhibit 3"); }));

  // a holder that gives up before the answer came: the late cookie is released at once
  EkranUyanikTutucu::ayarla(&kVideo, true);
  EkranUyanikTutucu::ayarla(&kVideo, false);
  ASSERT_TRUE(test::bekleKadar([&] { return m.kayitci.cagrilar.last() == QStringLiteral("UnInhibit 4"); }));
  EXPECT_FALSE(EkranUyanikTutucu::engelliMi());

  // the video editor asks with its own reason
  WakelockOturumYoneticisi::baslat(QStringLiteral("video_duzenle"), QStringLiteral("Video düzenleniyor"));
  ASSERT_TRUE(test::bekleKadar([] { return EkranUyanikTutucu::engelliMi(); }));
  EXPECT_EQ(m.kayitci.cagrilar.last(), QStringLiteral("Inhibit Video düzenleniyor"));
  WakelockOturumYoneticisi::durdur(QStringLiteral("video_duzenle"));
  ASSERT_TRUE(test::bekleKadar([&] { return m.kayitci.cagrilar.last() == QStringLiteral("UnInhibit 5"); }));

  // only the portal: its Inhibit with the idle flag, released by closing its Request
  m.ekranKoruyucuBirak();
  ASSERT_TRUE(m.portalOl());
  m.kayitci.cagrilar.clear();
  WakelockOturumYoneticisi::baslat();
  ASSERT_TRUE(test::bekleKadar([] { return EkranUyanikTutucu::engelliMi(); }));
  EXPECT_EQ(EkranUyanikTutucu::yol(), EkranUyanikTutucu::Yol::portal);
  EXPECT_EQ(m.kayitci.cagrilar, QStringList{QStringLiteral("portal 8 Resim düzenleniyor")});
  WakelockOturumYoneticisi::durdur();
  ASSERT_TRUE(test::bekleKadar([&] { return m.kayitci.sayi(QStringLiteral("Close")) == 1; }));
  EXPECT_TRUE(m.kayitci.cagrilar.last().startsWith(QStringLiteral("Close /org/freedesktop/portal/desktop/request/")));

  // neither: nothing is asked, and it is said once
  m.portalBirak();
  m.kayitci.cagrilar.clear();
  birKezleriUnut();
  _wlSatirlar.clear();
  auto onceki = qInstallMessageHandler(_wlYakala);
  for (int i = 0; i < 3; ++i) {
    WakelockOturumYoneticisi::baslat();
    s.ilerlet(3 * kSn);
    WakelockOturumYoneticisi::etkilesimKaydet();
    WakelockOturumYoneticisi::durdur();
  }
  qInstallMessageHandler(onceki);
  EXPECT_TRUE(m.kayitci.cagrilar.isEmpty());
  EXPECT_EQ(_wlSatirlar.filter(QStringLiteral("EkranUyanikTutucu:")).size(), 1)
      << _wlSatirlar.join(u'\n').toStdString();
}

TEST(EkranUyanikTutucu, ReddedenHizmetIkiSaniyedeBirDenenir) {
  OzelMasaustu m;
  ASSERT_TRUE(m.hazir);
  m.kayitci.reddet = true;
  ASSERT_TRUE(m.ekranKoruyucuOl());
  SahteSaat s;
  SaatKapsami k{s};
  WakelockTemiz t{QStringLiteral("wl_istemci")};
  WakelockOturumYoneticisi::baslat();
  for (int i = 0; i < 1000; ++i) { // 100 moves a second for 10 s; each answer is awaited
    s.ilerlet(10);
    WakelockOturumYoneticisi::etkilesimKaydet();
    ASSERT_TRUE(test::bekleKadar([] { return !EkranUyanikTutucu::bekliyorMu(); }));
  }
  const int denemeler = m.kayitci.sayi(QStringLiteral("Inhibit"));
  EXPECT_GE(denemeler, 5);
  EXPECT_LE(denemeler, 6);
  EXPECT_FALSE(EkranUyanikTutucu::engelliMi());
  // the service gives in: the next renewal holds it
  m.kayitci.reddet = false;
  s.ilerlet(2 * kSn);
  WakelockOturumYoneticisi::etkilesimKaydet();
  ASSERT_TRUE(test::bekleKadar([] { return EkranUyanikTutucu::engelliMi(); }));
}

} // namespace
