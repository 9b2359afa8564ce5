// The secret store: in the Secret Service when a session bus with one answers (a private
// bus and gnome-keyring-daemon of the test's own), in the owner-only file without a bus,
// with one log line; a write the service answers late moves into it from the file, and
// one it refuses stays in the file with one line.

#include "destek/test_ortami.h"
#include "platform/gizli_depo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavilo;

namespace {

QStringList _satirlar;
void _yakala(QtMsgType, const QMessageLogContext &, const QString &m) { _satirlar << m; }

// Whether any file under `kok` holds `metin` in the clear.
bool _dosyadaVar(const QString &kok, const QByteArray &metin) {
  QDirIterator it(kok, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(metin))
      return true;
  }
  return false;
}

TEST(GizliDepo, DBusYokkenSahibineOzelDosyaVeTekSatir) {
  test::GeciciEv ev;
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  qunsetenv("DISPLAY");
  _satirlar.clear();
  auto onceki = qInstallMessageHandler(_yakala);
  GizliDepo d;
  EXPECT_TRUE(test::tamamla(d.yaz(QStringLiteral("oturum_anahtari"), QStringLiteral("anahtar-1"))));
  EXPECT_TRUE(test::tamamla(d.yaz(QStringLiteral("oturum_anahtari"), QStringLiteral("anahtar-2"))));
  const std::optional<QString> okunan = test::tamamla(d.oku(QStringLiteral("oturum_anahtari")));
  qInstallMessageHandler(onceki);
  EXPECT_EQ(d.sonYazilanYer(), GizliDepo::Yer::dosya);
  EXPECT_EQ(okunan, QStringLiteral("anahtar-2"));
  EXPECT_EQ(d.dosyaYolu(), ev.destek() + QStringLiteral("/gizli_depo.json"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(d.dosyaYolu()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const QStringList depo = _satirlar.filter(QStringLiteral("GizliDepo:"));
  ASSERT_EQ(depo.size(), 1) << _satirlar.join(u'\n').toStdString();
  EXPECT_TRUE(depo.front().contains(QStringLiteral("şifrelenmemiş")));
  EXPECT_FALSE(_satirlar.join(u'\n').contains(QStringLiteral("anahtar-")));
  EXPECT_EQ(test::tamamla(d.oku(QStringLiteral("yok"))), std::nullopt);
}

TEST(GizliDepo, OzelOturumVeriyolundaSecretServiceDosyaYok) {
  test::GeciciEv ev;
  QProcess veriyolu;
  veriyolu.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                  QStringLiteral("--print-address=1")});
  ASSERT_TRUE(veriyolu.waitForStarted(5000));
  ASSERT_TRUE(test::bekleKadar([&] { return veriyolu.canReadLine(); }, 10000));
  const QByteArray adres = veriyolu.readLine().trimmed();
  qputenv("DBUS_SESSION_BUS_ADDRESS", adres);
  qunsetenv("DISPLAY");
  QProcess anahtarlik;
  QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
  ortam.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(adres));
  anahtarlik.setProcessEnvironment(ortam);
  anahtarlik.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
  ASSERT_TRUE(anahtarlik.waitForStarted(5000));
  anahtarlik.write("test-parolasi");
  anahtarlik.closeWriteChannel();
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(adres), QStringLiteral("gizli_depo_testi"));
  ASSERT_TRUE(test::bekleKadar(
      [&] { return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(); }, 15000));

  const QString anahtar = QStringLiteral("gizli-oturum-anahtari-7f3a");
  {
    GizliDepo d;
    EXPECT_TRUE(test::tamamla(d.yaz(QStringLiteral("oturum_anahtari"), anahtar)));
    EXPECT_EQ(d.sonYazilanYer(), GizliDepo::Yer::gizliServis);
    EXPECT_FALSE(QFile::exists(d.dosyaYolu()));
  }
  EXPECT_FALSE(_dosyadaVar(ev.yol(), anahtar.toUtf8()));
  GizliDepo yeni;
  EXPECT_EQ(test::tamamla(yeni.oku(QStringLiteral("oturum_anahtari"))), anahtar);
  EXPECT_TRUE(test::tamamla(yeni.sil(QStringLiteral("oturum_anahtari"))));
  EXPECT_EQ(test::tamamla(yeni.oku(QStringLiteral("oturum_anahtari"))), std::nullopt);

  QDBusConnection::disconnectFromBus(QStringLiteral("gizli_depo_testi"));
  anahtarlik.terminate();
  anahtarlik.waitForFinished(5000);
  veriyolu.terminate();
  veriyolu.waitForFinished(5000);
}

// A private session bus with gnome-keyring-daemon of the test's own on it; `kilidiAc`
// gives it the login password, so that its default collection exists and is open. One
// a test: the Secret Service client keeps its first bus and session for the whole
// process, and ctest runs each test in a process of its own.
struct OzelAnahtarlik {
  QProcess veriyolu, anahtarlik;
  bool hazir = false;
  // `ekran`: the X server stays, so that the keyring's prompts show on it.
  explicit OzelAnahtarlik(bool kilidiAc, bool ekran = false) {
    veriyolu.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                    QStringLiteral("--print-address=1")});
    if (!veriyolu.waitForStarted(5000) || !test::bekleKadar([&] { return veriyolu.canReadLine(); }, 10000))
      return;
    const QByteArray adres = veriyolu.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", adres);
    if (!ekran)
      qunsetenv("DISPLAY");
    anahtarlik.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    QStringList arg{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
    if (kilidiAc)
      arg << QStringLiteral("--unlock");
    anahtarlik.start(QStringLiteral("gnome-keyring-daemon"), arg);
    if (!anahtarlik.waitForStarted(5000))
      return;
    if (kilidiAc)
      anahtarlik.write("test-parolasi");
    anahtarlik.closeWriteChannel();
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(adres), QStringLiteral("ozel_anahtarlik"));
    hazir = test::bekleKadar(
        [&] { return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(); }, 15000);
  }
  ~OzelAnahtarlik() {
    QDBusConnection::disconnectFromBus(QStringLiteral("ozel_anahtarlik"));
    anahtarlik.terminate();
    anahtarlik.waitForFinished(5000);
    veriyolu.terminate();
    veriyolu.waitForFinished(5000);
    GizliDepo::servisSuresiMs = GizliDepo::kServisSuresiMs;
  }
};

// A Secret Service that answers after the wait was given up (the user was answering the
// keyring's prompt): the key waits in the file meanwhile, then moves into the service,
// and the file's copy goes; nothing says the key is unencrypted.
TEST(GizliDepo, GecYanitlayanServisDosyadakiAnahtariAlir) {
  test::GeciciEv ev;
  OzelAnahtarlik a(true);
  ASSERT_TRUE(a.hazir);
  _satirlar.clear();
  auto onceki = qInstallMessageHandler(_yakala);
  const QString anahtar = QStringLiteral("gec-gelen-anahtar-51c2");
  GizliDepo::servisSuresiMs = 0;
  GizliDepo d;
  EXPECT_TRUE(test::tamamla(d.yaz(QStringLiteral("oturum_anahtari"), anahtar)));
  EXPECT_EQ(d.sonYazilanYer(), GizliDepo::Yer::dosya) << "not answered within the wait";
  EXPECT_TRUE(_dosyadaVar(ev.yol(), anahtar.toUtf8())) << "kept meanwhile";
  EXPECT_TRUE(test::bekleKadar([&] { return !_dosyadaVar(ev.yol(), anahtar.toUtf8()); }, 15000))
      << "the late answer moves it out of the file";
  GizliDepo::servisSuresiMs = GizliDepo::kServisSuresiMs;
  GizliDepo yeni(QStringLiteral("kavilo"), QStringLiteral("/nonexistent/gizli_depo.json"));
  EXPECT_EQ(test::tamamla(yeni.oku(QStringLiteral("oturum_anahtari"))), anahtar) << "in the Secret Service";
  qInstallMessageHandler(onceki);
  EXPECT_TRUE(_satirlar.filter(QStringLiteral("şifrelenmemiş")).isEmpty()) << _satirlar.join(u'\n').toStdString();
  EXPECT_FALSE(_satirlar.join(u'\n').contains(anahtar));
}

// A keyring without its default collection, whose prompt cannot be answered (no display
// for it: as a cancelled one): the key stays in the file, and one plain line says so.
TEST(GizliDepo, IstemiReddedilenAnahtarlikDosyadaBirakirTekSatir) {
  test::GeciciEv ev;
  OzelAnahtarlik a(false);
  ASSERT_TRUE(a.hazir);
  _satirlar.clear();
  auto onceki = qInstallMessageHandler(_yakala);
  const QString anahtar = QStringLiteral("reddedilen-anahtar-9d04");
  GizliDepo::servisSuresiMs = 0;
  GizliDepo d;
  EXPECT_TRUE(test::tamamla(d.yaz(QStringLiteral("oturum_anahtari"), anahtar)));
  EXPECT_TRUE(test::bekleKadar([&] { return !_satirlar.filter(QStringLiteral("GizliDepo:")).isEmpty(); }, 30000));
  test::olaylariIsle(200);
  qInstallMessageHandler(onceki);
  const QStringList satirlar = _satirlar.filter(QStringLiteral("GizliDepo:"));
  ASSERT_EQ(satirlar.size(), 1) << _satirlar.join(u'\n').toStdString();
  EXPECT_TRUE(satirlar.front().contains(QStringLiteral("şifrelenmemiş")));
  EXPECT_FALSE(satirlar.front().contains(anahtar));
  EXPECT_EQ(test::tamamla(d.oku(QStringLiteral("oturum_anahtari"))), anahtar) << "the file keeps it";
}

// ---- The keyring's real prompt, answered by a script ----------------------------------

// The prompter's window on the test's X server (the desktop's gcr-prompter, which the
// keyring starts through the bus), or empty.
QString _istemPenceresi() {
  QProcess p;
  p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--class"), QStringLiteral("gcr-prompter")});
  p.waitForFinished(5000);
  return QString::fromLatin1(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).value(0);
}

void _xdotool(const QStringList &arg) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), arg);
  p.waitForFinished(10000);
}

// A keyring without its default collection, with an X server (only under xvfb-run, from
// the ctest entries gizli_depo_istemi_*): a write makes the keyring ask for a new
// keyring's password in a window; the write does not take the wait's end for a refusal,
// the key waits in the file meanwhile. `kabul`: the script types a password twice and
// confirms; the collection is made, the key moves into it and leaves the file, and no
// line says it is unencrypted. Else the script cancels: the file keeps the key, one
// plain line says so.
void _istemiYanitla(bool kabul) {
  if (qgetenv("KAVILO_ISTEM_DENEME") != "1" || qgetenv("DISPLAY").isEmpty())
    GTEST_SKIP() << "yalnız xvfb-run altında (ctest gizli_depo_istemi_*)";
  test::GeciciEv ev;
  OzelAnahtarlik a(false, true);
  ASSERT_TRUE(a.hazir);
  _satirlar.clear();
  auto onceki = qInstallMessageHandler(_yakala);
  const QString anahtar = QStringLiteral("istem-anahtari-7e31");
  GizliDepo::servisSuresiMs = 1000;
  GizliDepo d;
  QCoro::Task<bool> yazma = d.yaz(QStringLiteral("oturum_anahtari"), anahtar);
  QString pencere;
  ASSERT_TRUE(test::bekleKadar([&] { return !(pencere = _istemPenceresi()).isEmpty(); }, 20000))
      << "the keyring asks in a window";
  // The user takes longer than the wait: the write goes on meanwhile.
  EXPECT_TRUE(test::tamamla(std::move(yazma)));
  EXPECT_EQ(d.sonYazilanYer(), GizliDepo::Yer::dosya);
  EXPECT_TRUE(_dosyadaVar(ev.yol(), anahtar.toUtf8())) << "kept meanwhile";
  EXPECT_TRUE(_satirlar.filter(QStringLiteral("şifrelenmemiş")).isEmpty()) << "a prompt showing is no refusal";
  _xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), pencere});
  test::olaylariIsle(300);
  if (kabul) {
    _xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("istem-parolasi")});
    _xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    _xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("istem-parolasi")});
    _xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(test::bekleKadar([&] { return !_dosyadaVar(ev.yol(), anahtar.toUtf8()); }, 20000))
        << "moved out of the file once the keyring holds it";
    EXPECT_TRUE(QFile::exists(ev.yol() + QStringLiteral("/.local/share/keyrings/default")))
        << "the answer made the default collection";
    GizliDepo::servisSuresiMs = GizliDepo::kServisSuresiMs;
    GizliDepo yeni(QStringLiteral("kavilo"), QStringLiteral("/nonexistent/gizli_depo.json"));
    EXPECT_EQ(test::tamamla(yeni.oku(QStringLiteral("oturum_anahtari"))), anahtar) << "in the keyring";
    qInstallMessageHandler(onceki);
    EXPECT_TRUE(_satirlar.filter(QStringLiteral("şifrelenmemiş")).isEmpty()) << _satirlar.join(u'\n').toStdString();
  } else {
    _xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(test::bekleKadar([&] { return !_satirlar.filter(QStringLiteral("şifrelenmemiş")).isEmpty(); }, 20000));
    test::olaylariIsle(300);
    qInstallMessageHandler(onceki);
    const QStringList satirlar = _satirlar.filter(QStringLiteral("GizliDepo:"));
    ASSERT_EQ(satirlar.size(), 1) << _satirlar.join(u'\n').toStdString();
    EXPECT_FALSE(satirlar.front().contains(anahtar));
    EXPECT_TRUE(_dosyadaVar(ev.yol(), anahtar.toUtf8())) << "the file keeps it";
  }
  EXPECT_FALSE(_satirlar.join(u'\n').contains(anahtar));
}

TEST(GizliDepoIstemi, YanitlananIstemAnahtariAnahtarligaTasir) { _istemiYanitla(true); }

TEST(GizliDepoIstemi, IptalEdilenIstemDosyadaBirakirTekSatir) { _istemiYanitla(false); }

} // namespace
