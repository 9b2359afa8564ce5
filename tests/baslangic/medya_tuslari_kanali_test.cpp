// The media keys through the channel of the main window: the program as an MPRIS player on
// a private session bus of the test's own (dbus-daemon), driven by dbus-send and playerctl
// as child processes, with the media-keys service's owners on the application's side.

#include "destek/test_ortami.h"
#include "medya_tuslari_kanali.h"

#include "cekirdek/saat.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

using namespace kavilo;

namespace {

QStringList _mprisSatirlari;
void _mprisYakala(QtMsgType, const QMessageLogContext &, const QString &m) { _mprisSatirlari << m; }

const QString kAd = QStringLiteral("org.mpris.MediaPlayer2.kavilo");

// A session bus of the test's own on a socket in its folder, stopped by its PID.
class OzelVeriyolu {
public:
  OzelVeriyolu() {
    adres_ = QStringLiteral("unix:path=") + klasor_.filePath(QStringLiteral("veriyolu"));
    surec_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--nopidfile"), QStringLiteral("--address=") + adres_});
    surec_.waitForStarted(5000);
    test::bekleKadar([&] {
      baglanti_ = QDBusConnection::connectToBus(adres_, QStringLiteral("mpris_testi"));
      if (baglanti_.isConnected())
        return true;
      QDBusConnection::disconnectFromBus(QStringLiteral("mpris_testi"));
      return false;
    }, 15000);
  }
  ~OzelVeriyolu() {
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris_testi"));
    if (surec_.processId() > 0)
      ::kill(static_cast<pid_t>(surec_.processId()), SIGTERM);
    surec_.waitForFinished(5000);
  }
  QString adres() const { return adres_; }
  QDBusConnection baglanti() const { return baglanti_; }
  bool adVar(const QString &ad) const { return baglanti_.interface()->isServiceRegistered(ad).value(); }
  QStringList mprisAdlari() const {
    return baglanti_.interface()->registeredServiceNames().value().filter(QStringLiteral("org.mpris.MediaPlayer2."));
  }

  struct Sonuc {
    int kod = -1;
    QString cikti, hata;
  };
  // A child process with this bus as its session bus; the test's loop answers meanwhile.
  Sonuc calistir(const QString &program, const QStringList &argumanlar) const {
    QProcess p;
    QProcessEnvironment o = QProcessEnvironment::systemEnvironment();
    o.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), adres_);
    p.setProcessEnvironment(o);
    p.start(program, argumanlar);
    p.waitForStarted(5000);
    test::bekleKadar([&] { return p.state() == QProcess::NotRunning; }, 20000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(p.readAllStandardError()).trimmed()};
  }
  Sonuc gonder(const QString &hedef, const QStringList &ek) const {
    return calistir(QStringLiteral("dbus-send"),
                    QStringList{QStringLiteral("--bus=") + adres_, QStringLiteral("--print-reply"),
                                QStringLiteral("--dest=") + hedef, QStringLiteral("/org/mpris/MediaPlayer2")} +
                        ek);
  }
  Sonuc oynaticiCagir(const QString &yontem, const QStringList &argumanlar = {}) const {
    return gonder(kAd, QStringList{QStringLiteral("org.mpris.MediaPlayer2.Player.") + yontem} + argumanlar);
  }

private:
  QTemporaryDir klasor_;
  QString adres_;
  QProcess surec_;
  QDBusConnection baglanti_{QString()};
};

// Two owners of the media-keys service, as the audio player and the viewer are.
struct Sahipler {
  QObject ses, goruntuleyici;
  QStringList sesTuslari, goruntuleyiciTuslari;
  void sesKaydol() {
    MedyaTuslariServisi::ornek().kaydol(&ses, [this](const QString &t) { sesTuslari << t; });
    MedyaTuslariServisi::ornek().durumBildir(&ses, true);
  }
  void goruntuleyiciKaydol() {
    MedyaTuslariServisi::ornek().kaydol(&goruntuleyici, [this](const QString &t) { goruntuleyiciTuslari << t; });
  }
  ~Sahipler() {
    MedyaTuslariServisi::ornek().birak(&ses);
    MedyaTuslariServisi::ornek().birak(&goruntuleyici);
  }
};

class MedyaTuslariKanaliTesti : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(veriyolu.baglanti().isConnected());
    kanal = std::make_unique<MedyaTuslariKanaliMpris>([this] { ++oneGetirme; }, veriyolu.baglanti());
    MedyaTuslariServisi::ornek().kanalAyarla(kanal.get());
  }
  void TearDown() override {
    MedyaTuslariServisi::ornek().kanalAyarla(nullptr);
    kanal.reset();
  }
  bool adBekle(bool var) {
    return test::bekleKadar([&] { return veriyolu.adVar(kAd) == var; }, 10000);
  }

  SahteSaat saat_;
  SaatKapsami kapsam_{saat_};
  OzelVeriyolu veriyolu;
  std::unique_ptr<MedyaTuslariKanaliMpris> kanal;
  int oneGetirme = 0;
};

} // namespace

// Each method with each owner on top: audio (playing), the viewer (never reported: paused).
TEST_F(MedyaTuslariKanaliTesti, YontemlerUstSahibeGider) {
  struct Durum {
    const char *yontem;
    const char *sesIcin;         // what the playing audio gets, "" for nothing
    const char *goruntuleyiciIcin; // what the viewer (paused) gets
  };
  const Durum durumlar[] = {
      {"PlayPause", "oynatDuraklat", "oynatDuraklat"}, {"Play", "", "oynatDuraklat"},
      {"Pause", "oynatDuraklat", ""},                  {"Stop", "durdur", "durdur"},
      {"Next", "sonraki", "sonraki"},                  {"Previous", "onceki", "onceki"},
  };
  for (bool goruntuleyiciUstte : {false, true}) {
    Sahipler s;
    s.sesKaydol();
    if (goruntuleyiciUstte)
      s.goruntuleyiciKaydol();
    ASSERT_TRUE(adBekle(true));
    for (const Durum &d : durumlar) {
      SCOPED_TRACE(std::string(d.yontem) + (goruntuleyiciUstte ? " görüntüleyici" : " ses"));
      s.sesTuslari.clear();
      s.goruntuleyiciTuslari.clear();
      saat_.ilerlet(500);
      const auto r = veriyolu.oynaticiCagir(QString::fromLatin1(d.yontem));
      EXPECT_EQ(r.kod, 0) << r.hata.toStdString();
      const QString bekle = QString::fromLatin1(goruntuleyiciUstte ? d.goruntuleyiciIcin : d.sesIcin);
      const QStringList beklenen = bekle.isEmpty() ? QStringList{} : QStringList{bekle};
      EXPECT_EQ(goruntuleyiciUstte ? s.goruntuleyiciTuslari : s.sesTuslari, beklenen);
      EXPECT_TRUE((goruntuleyiciUstte ? s.sesTuslari : s.goruntuleyiciTuslari).isEmpty());
    }
  }
  // No owner: the name is gone, a call finds no player.
  ASSERT_TRUE(adBekle(false));
  const auto r = veriyolu.oynaticiCagir(QStringLiteral("PlayPause"));
  EXPECT_NE(r.kod, 0);
  EXPECT_TRUE(r.hata.contains(QStringLiteral("ServiceUnknown"))) << r.hata.toStdString();
}

// The owner stack through the real channel: the viewer over playing audio takes the keys and
// gives them back without a new name; one name for two "kaydet"; "birak" with none.
TEST_F(MedyaTuslariKanaliTesti, SahipYiginiVeTekAd) {
  auto &m = MedyaTuslariServisi::ornek();
  {
    Sahipler s;
    s.sesKaydol();
    s.goruntuleyiciKaydol();
    ASSERT_TRUE(adBekle(true));
    EXPECT_EQ(veriyolu.mprisAdlari(), QStringList{kAd});
    EXPECT_EQ(veriyolu.calistir(QStringLiteral("playerctl"), {QStringLiteral("-p"), QStringLiteral("kavilo"),
                                                               QStringLiteral("status")})
                  .cikti,
              QStringLiteral("Paused"));
    EXPECT_EQ(veriyolu.calistir(QStringLiteral("playerctl"), {QStringLiteral("-p"), QStringLiteral("kavilo"),
                                                               QStringLiteral("play-pause")})
                  .kod,
              0);
    EXPECT_EQ(s.goruntuleyiciTuslari, QStringList{QStringLiteral("oynatDuraklat")});
    // The viewer closes: the audio has the keys again, under the same name.
    m.birak(&s.goruntuleyici);
    EXPECT_EQ(veriyolu.calistir(QStringLiteral("playerctl"), {QStringLiteral("-p"), QStringLiteral("kavilo"),
                                                               QStringLiteral("status")})
                  .cikti,
              QStringLiteral("Playing"));
    saat_.ilerlet(500);
    veriyolu.calistir(QStringLiteral("playerctl"), {QStringLiteral("-p"), QStringLiteral("kavilo"), QStringLiteral("next")});
    EXPECT_EQ(s.sesTuslari, QStringList{QStringLiteral("sonraki")});
    EXPECT_TRUE(veriyolu.adVar(kAd));
    // The audio stops: nothing holds the keys, the name goes.
    m.birak(&s.ses);
    EXPECT_TRUE(adBekle(false));
  }
  // "birak" of an object that never registered, nothing held: the name stays away, no error.
  QObject yabanci;
  m.birak(&yabanci);
  EXPECT_FALSE(veriyolu.adVar(kAd));
  // A key while no owner exists is ignored.
  m.gelen(QStringLiteral("tus"), QStringLiteral("oynatDuraklat"));
  // A later owner takes the name again.
  Sahipler s;
  s.goruntuleyiciKaydol();
  EXPECT_TRUE(adBekle(true));
}

// What a client of the session may ask and what it gets: the name in another's hands, bad
// method names, addresses and seeks refused, writes refused, a held key counted once, the
// metadata without file names, the status announced.
TEST_F(MedyaTuslariKanaliTesti, IstemcilereKarsiKorunur) {
  QDBusConnection baska = QDBusConnection::connectToBus(veriyolu.adres(), QStringLiteral("mpris_baska"));
  ASSERT_TRUE(baska.registerService(kAd));
  Sahipler s;
  s.goruntuleyiciKaydol();
  const QString ornekAdi = kAd + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
  ASSERT_TRUE(test::bekleKadar([&] { return veriyolu.adVar(ornekAdi); }, 10000));
  EXPECT_EQ(kanal->oynatici().ad(), ornekAdi);

  struct Red {
    QStringList arguman;
    const char *hata;
  };
  const Red redler[] = {
      {{QStringLiteral("org.mpris.MediaPlayer2.Player.playpause")}, "UnknownMethod"},
      {{QStringLiteral("org.mpris.MediaPlayer2.Player.OpenUri"), QStringLiteral("string:file:///etc/passwd")},
       "NotSupported"},
      {{QStringLiteral("org.mpris.MediaPlayer2.Player.Seek"), QStringLiteral("int64:1000000")}, "NotSupported"},
      {{QStringLiteral("org.mpris.MediaPlayer2.Player.SetPosition"),
        QStringLiteral("objpath:/org/mpris/MediaPlayer2/kavilo/parca"), QStringLiteral("int64:0")},
       "NotSupported"},
      {{QStringLiteral("org.freedesktop.DBus.Properties.Set"), QStringLiteral("string:org.mpris.MediaPlayer2.Player"),
        QStringLiteral("string:Volume"), QStringLiteral("variant:double:0.1")},
       "NotSupported"},
      {{QStringLiteral("org.mpris.MediaPlayer2.Quit")}, "NotSupported"},
  };
  for (const Red &r : redler) {
    SCOPED_TRACE(r.arguman.join(u' ').toStdString());
    const auto y = veriyolu.gonder(ornekAdi, r.arguman);
    EXPECT_NE(y.kod, 0);
    EXPECT_TRUE(y.hata.contains(QString::fromLatin1(r.hata))) << y.hata.toStdString();
  }
  EXPECT_TRUE(s.goruntuleyiciTuslari.isEmpty());

  // A key held down: calls within 100 ms count once.
  veriyolu.gonder(ornekAdi, {QStringLiteral("org.mpris.MediaPlayer2.Player.Next")});
  saat_.ilerlet(50);
  veriyolu.gonder(ornekAdi, {QStringLiteral("org.mpris.MediaPlayer2.Player.Next")});
  saat_.ilerlet(150);
  veriyolu.gonder(ornekAdi, {QStringLiteral("org.mpris.MediaPlayer2.Player.Next")});
  EXPECT_EQ(s.goruntuleyiciTuslari, (QStringList{QStringLiteral("sonraki"), QStringLiteral("sonraki")}));

  // Raise brings the window forward.
  veriyolu.gonder(ornekAdi, {QStringLiteral("org.mpris.MediaPlayer2.Raise")});
  EXPECT_EQ(oneGetirme, 1);

  // What panels get to see.
  const auto meta = veriyolu.calistir(QStringLiteral("playerctl"),
                                      {QStringLiteral("-p"), ornekAdi.mid(23), QStringLiteral("metadata")});
  EXPECT_TRUE(meta.cikti.contains(QStringLiteral("KAVILO"))) << meta.cikti.toStdString();
  EXPECT_FALSE(meta.cikti.contains(QStringLiteral("xesam:url")));
  const auto kimlik = veriyolu.gonder(ornekAdi, {QStringLiteral("org.freedesktop.DBus.Properties.GetAll"),
                                                 QStringLiteral("string:org.mpris.MediaPlayer2")});
  EXPECT_TRUE(kimlik.cikti.contains(QStringLiteral("\"KAVILO\""))) << kimlik.cikti.toStdString();
  EXPECT_TRUE(kimlik.cikti.contains(QStringLiteral("\"kavilo\"")));

  // PlaybackStatus follows the owner on top, announced: playerctl --follow hears each change.
  QProcess izleyen;
  QProcessEnvironment o = QProcessEnvironment::systemEnvironment();
  o.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), veriyolu.adres());
  izleyen.setProcessEnvironment(o);
  izleyen.start(QStringLiteral("playerctl"), {QStringLiteral("-p"), ornekAdi.mid(23), QStringLiteral("--follow"),
                                              QStringLiteral("status")});
  QString duyulan;
  auto duydu = [&](const QString &satir) {
    return test::bekleKadar([&] {
      duyulan += QString::fromUtf8(izleyen.readAllStandardOutput());
      return duyulan.split(u'\n').contains(satir);
    }, 15000);
  };
  EXPECT_TRUE(duydu(QStringLiteral("Paused"))) << duyulan.toStdString();
  s.sesKaydol();
  EXPECT_TRUE(duydu(QStringLiteral("Playing"))) << duyulan.toStdString();
  duyulan.clear();
  MedyaTuslariServisi::ornek().birak(&s.ses);
  EXPECT_TRUE(duydu(QStringLiteral("Paused"))) << duyulan.toStdString();
  ::kill(static_cast<pid_t>(izleyen.processId()), SIGTERM);
  izleyen.waitForFinished(5000);
  QDBusConnection::disconnectFromBus(QStringLiteral("mpris_baska"));
}

// No session bus: "kaydet" answers false with one line, again without a second one.
TEST(MprisOynatici, VeriyoluYokkenYanlisVeTekSatir) {
  _mprisSatirlari.clear();
  const QtMessageHandler eski = qInstallMessageHandler(_mprisYakala);
  {
    MprisOynatici o({}, QDBusConnection::connectToBus(QStringLiteral("unix:path=/yok/veriyolu"),
                                                      QStringLiteral("mpris_yok")));
    EXPECT_FALSE(o.kaydet());
    EXPECT_FALSE(o.kaydet());
    EXPECT_FALSE(o.kayitli());
  }
  qInstallMessageHandler(eski);
  QDBusConnection::disconnectFromBus(QStringLiteral("mpris_yok"));
  EXPECT_EQ(_mprisSatirlari.filter(QStringLiteral("Mpris:")).size(), 1) << _mprisSatirlari.join(u'\n').toStdString();
}
