// The kavilo program as real processes: two copies and the hand-off between them, an
// older copy taken over, a port held by a silent program or by another user's, the
// hand-off under floods of another user and of the same one, the launcher that maps no
// library of the application for a hand-off and fails plainly without its full program,
// and the window under the offscreen platform and under Xvfb.

#include "baslangic/baslangic_yardimcisi.h"

#include "servisler/uygulama/tekil_calisma_servisi.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace kavilo;

namespace {

const QString kHazir = QStringLiteral("Kavilo: pencere gösterildi");

// The object of the first "devir alındı (<komut>): {…}" line after `sonra` characters.
std::optional<QJsonObject> devir(const QString &cikti, const QString &komut, qsizetype sonra = 0) {
  const QString bas = QStringLiteral("TekilCalisma: devir alındı (%1): ").arg(komut);
  const qsizetype i = cikti.indexOf(bas, sonra);
  if (i < 0)
    return std::nullopt;
  const qsizetype son = cikti.indexOf('\n', i);
  const QString json = cikti.mid(i + bas.size(), son < 0 ? -1 : son - i - bas.size());
  return QJsonDocument::fromJson(json.toUtf8()).object();
}

void dosyaYap(const QString &yol) {
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

class KaviloSurecTesti : public ::testing::Test {
protected:
  QTemporaryDir ev_;
  quint16 port_ = test::bosPort();
};

TEST_F(KaviloSurecTesti, IkinciKopyaDevrederVeCikar) {
  test::KaviloSureci ilk(ev_.path(), port_);
  ilk.baslat({}, ev_.path());
  ASSERT_TRUE(ilk.bekle(kHazir)) << ilk.cikti().toStdString();

  dosyaYap(ev_.filePath("a.jpg"));
  test::KaviloSureci ikinci(ev_.path(), port_);
  ikinci.baslat({"a.jpg", "--kisi", "Ali"}, ev_.path());
  EXPECT_EQ(ikinci.bitisiBekle(), 0) << ikinci.cikti().toStdString();
  std::printf("[ bilgi    ] ikinci başlangıç %lld ms içinde çıktı\n", static_cast<long long>(ikinci.gecenMs()));
  EXPECT_TRUE(ikinci.cikti().contains("aynı/yeni kopya çalışıyor (sürüm 417)"));
  EXPECT_FALSE(ikinci.cikti().contains(kHazir)); // a refused start never shows its window

  ASSERT_TRUE(ilk.bekle("devir alındı (KISIAD)"));
  const auto k = devir(ilk.cikti(), "KISIAD");
  ASSERT_TRUE(k);
  // The log counts; the paths themselves are checked against our own server below.
  EXPECT_EQ((*k)["dosya"].toInt(), 1);
  EXPECT_EQ((*k)["kisi"].toBool(), true);
  EXPECT_FALSE(ilk.cikti().contains("Ali"));
  EXPECT_EQ((*k)["hemen"].toBool(true), false);
  EXPECT_EQ((*k)["kisiye"].toBool(), true);

  // Folders, missing files, arguments that are not UTF-8 and an empty --kisi= hand over
  // nothing of themselves: only c.jpg goes, as a plain GONDER.
  QDir(ev_.path()).mkdir("klasor");
  dosyaYap(ev_.filePath("c.jpg"));
  const QByteArray hamAd = QFile::encodeName(ev_.path()) + "/b\xff.jpg";
  const int fd = ::open(hamAd.constData(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  test::KaviloSureci ucuncu(ev_.path(), port_);
  ucuncu.bashIleBaslat(R"sh(exec "$0" "$(printf 'b\377.jpg')" klasor eksik.jpg c.jpg --kisi= --hemen)sh", ev_.path());
  EXPECT_EQ(ucuncu.bitisiBekle(), 0) << ucuncu.cikti().toStdString();
  ASSERT_TRUE(ilk.bekle("devir alındı (GONDER)"));
  const auto g = devir(ilk.cikti(), "GONDER");
  ASSERT_TRUE(g);
  EXPECT_EQ((*g)["dosya"].toInt(), 1);
  EXPECT_EQ((*g)["kisiye"].toBool(true), false);

  // A start without files only brings the window forward, and a hand-off maps none of
  // the application's libraries: the launcher loads the full program only to run.
  test::KaviloSureci dorduncu(ev_.path(), port_);
  dorduncu.ortam().insert("LD_DEBUG", "files");
  dorduncu.baslat({}, ev_.path());
  EXPECT_EQ(dorduncu.bitisiBekle(), 0);
  const QString yuklenenler = dorduncu.cikti();
  EXPECT_TRUE(yuklenenler.contains("file=libQt6Network.so.6")) << yuklenenler.toStdString();
  for (const char *ad : {"kavilo_tam.so", "libkavilo_app.so", "libQt6Widgets.so", "libmpv.so"})
    EXPECT_FALSE(yuklenenler.contains(QLatin1String(ad))) << ad;

  EXPECT_EQ(test::hamIstek(port_, "PING\n"), QByteArray("VERSION 417\n"));
  EXPECT_EQ(test::hamIstek(port_, "QUIT\n"), QByteArray("OK\n"));
  EXPECT_EQ(ilk.bitisiBekle(), 0);
  EXPECT_TRUE(ilk.cikti().contains("TekilCalisma: QUIT alındı → kapanıyor."));
}

TEST_F(KaviloSurecTesti, GizliBaslangicIlkKaredenSonraGizlerShowGeriGetirir) {
  test::KaviloSureci k(ev_.path(), port_);
  k.baslat({"--gizli"}, ev_.path());
  // The offscreen platform has no system tray: the window is minimised, not hidden.
  ASSERT_TRUE(k.bekle("Baslangic: gizli başlangıç → tepsi yok, pencere küçültüldü.")) << k.cikti().toStdString();
  EXPECT_TRUE(k.cikti().contains(kHazir));
  EXPECT_EQ(test::hamIstek(port_, "SHOW\n"), QByteArray("OK\n"));
  EXPECT_TRUE(k.bekle("Baslangic: pencere öne getirildi."));
  EXPECT_EQ(test::hamIstek(port_, "QUIT\n"), QByteArray("OK\n"));
  EXPECT_EQ(k.bitisiBekle(), 0);
}

// An older build of our own server (it answers PING with 416), and a copy without a window
// (it answers the hand-off with "BASIZ"), in this process: each is told to quit and the
// port is taken over.
TEST_F(KaviloSurecTesti, EskiYaDaPenceresizKopyaKapatilipPortDevralinir) {
  struct Durum {
    const char *ad;
    int surum;
    bool basiz;
    const char *satir;
  } durumlar[] = {
      {"eski", 416, false, "TekilCalisma: eski kopya (sürüm 416) tespit edildi → QUIT gönderiliyor."},
      {"penceresiz", 417, true, "TekilCalisma: penceresiz kopya (BASIZ) çalışıyor → QUIT gönderiliyor."},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    bool cikti = false;
    TekilSunucu *eskiPtr = nullptr;
    // Its "exit" stops listening, as a process that ends frees the port.
    TekilSunucu eskiKopya(TekilSunucu::Secenekler{d.surum,
                                                  [&cikti, &eskiPtr] {
                                                    cikti = true;
                                                    eskiPtr->kapat();
                                                  },
                                                  d.basiz});
    eskiPtr = &eskiKopya;
    ASSERT_TRUE(eskiKopya.dinle(port_));
    TekilCalismaServisi::erkenGelenDosyalar.clear();

    dosyaYap(ev_.filePath("a.jpg"));
    test::KaviloSureci yeni(ev_.path(), port_);
    yeni.baslat({"a.jpg"}, ev_.path());
    ASSERT_TRUE(yeni.bekle(kHazir, 20000)) << yeni.cikti().toStdString();
    EXPECT_TRUE(cikti);
    EXPECT_TRUE(yeni.cikti().contains(QString::fromUtf8(d.satir))) << yeni.cikti().toStdString();
    EXPECT_TRUE(QRegularExpression("TekilCalisma: port devralındı \\(\\d+ ms\\)\\.").match(yeni.cikti()).hasMatch());
    // The new copy's share receiver takes its own file; the old one was handed nothing.
    EXPECT_TRUE(yeni.bekle("PaylasimAlici: 1 öğe geldi (kişiye=false).", 20000)) << yeni.cikti().toStdString();
    EXPECT_TRUE(TekilCalismaServisi::erkenGelenDosyalar.isEmpty());

    EXPECT_EQ(test::hamIstek(port_, "PING\n"), QByteArray("VERSION 417\n"));
    EXPECT_EQ(test::hamIstek(port_, "QUIT\n"), QByteArray("OK\n"));
    EXPECT_EQ(yeni.bitisiBekle(), 0);
  }
}

TEST_F(KaviloSurecTesti, YeniKopyayaDevredilir) {
  TekilSunucu yeniSurum(TekilSunucu::Secenekler{500, {}});
  ASSERT_TRUE(yeniSurum.dinle(port_));
  TekilCalismaServisi::erkenGelenDosyalar.clear();
  TekilCalismaServisi::erkenKisiye = false;
  dosyaYap(ev_.filePath("a.jpg"));
  test::KaviloSureci ikinci(ev_.path(), port_);
  ikinci.baslat({"--kisiye", "a.jpg"}, ev_.path());
  EXPECT_EQ(ikinci.bitisiBekle(), 0) << ikinci.cikti().toStdString();
  EXPECT_TRUE(ikinci.cikti().contains("aynı/yeni kopya çalışıyor (sürüm 500)"));
  EXPECT_TRUE(test::bekleKadar([] { return !TekilCalismaServisi::erkenGelenDosyalar.isEmpty(); }));
  EXPECT_EQ(TekilCalismaServisi::erkenGelenDosyalar, QStringList({ev_.filePath("a.jpg")}));
  EXPECT_TRUE(TekilCalismaServisi::erkenKisiye);
  TekilCalismaServisi::erkenGelenDosyalar.clear();
  TekilCalismaServisi::erkenKisiye = false;
}

// A silent program of the same user on the port: it is never told to quit; the start
// says it could not reach the running copy, within the bounded waits, and fails.
TEST_F(KaviloSurecTesti, SessizProgramPortuTutuyorsaHataylaCikar) {
  QTcpServer sessiz; // accepts and never answers
  ASSERT_TRUE(sessiz.listen(QHostAddress(QHostAddress::LocalHost), port_));
  QList<QTcpSocket *> gelenler;
  QByteArray alinan;
  QObject::connect(&sessiz, &QTcpServer::newConnection, [&] {
    while (QTcpSocket *s = sessiz.nextPendingConnection()) {
      gelenler << s;
      QObject::connect(s, &QTcpSocket::readyRead, [s, &alinan] { alinan += s->readAll(); });
    }
  });
  dosyaYap(ev_.filePath("a.jpg"));
  test::KaviloSureci ikinci(ev_.path(), port_);
  ikinci.baslat({"a.jpg"}, ev_.path());
  const std::optional<int> kod = ikinci.bitisiBekle(20000);
  ASSERT_TRUE(kod.has_value()) << ikinci.cikti().toStdString();
  EXPECT_NE(*kod, 0);
  EXPECT_LT(ikinci.gecenMs(), 12000);
  const QString c = ikinci.cikti();
  EXPECT_TRUE(c.contains(QStringLiteral("TekilCalisma: port %1 üzerindeki çalışan kopyaya ulaşılamadı (yanıt vermedi) "
                                        "→ bu kopya çıkıyor; 1 dosya devredilmedi.")
                             .arg(port_)))
      << c.toStdString();
  EXPECT_FALSE(c.contains("QUIT"));
  EXPECT_FALSE(c.contains(kHazir));
  EXPECT_EQ(alinan, QByteArray("PING\n"));
}

// Another user holds thousands of loopback sockets and connects in a loop, sending QUIT:
// the running copy stays up, answers, and takes the hand-off of the user's own start.
TEST_F(KaviloSurecTesti, BaskaKullanicininSeliAltindaDevirUlasir) {
  YABANCI_GEREKIR();
  test::KaviloSureci ilk(ev_.path(), port_);
  ilk.baslat({}, ev_.path());
  ASSERT_TRUE(ilk.bekle(kHazir)) << ilk.cikti().toStdString();
  test::YabanciKullanici sel({"sel", QString::number(port_), "5000"});
  ASSERT_TRUE(sel.bekle("dongu 1000", 60000)) << sel.cikti().toStdString();

  dosyaYap(ev_.filePath("a.jpg"));
  test::KaviloSureci ikinci(ev_.path(), port_);
  ikinci.baslat({"a.jpg"}, ev_.path());
  EXPECT_EQ(ikinci.bitisiBekle(), 0) << ikinci.cikti().toStdString();
  std::printf("[ bilgi    ] sel altında ikinci başlangıç %lld ms içinde çıktı\n",
              static_cast<long long>(ikinci.gecenMs()));
  EXPECT_TRUE(ikinci.cikti().contains("aynı/yeni kopya çalışıyor (sürüm 417)"));
  ASSERT_TRUE(ilk.bekle("devir alındı (GONDER)")) << ilk.cikti().toStdString();
  EXPECT_EQ((*devir(ilk.cikti(), "GONDER"))["dosya"].toInt(), 1);
  const qsizetype once = sel.cikti().count("dongu");
  EXPECT_EQ(test::hamIstek(port_, "PING\n", 2000), QByteArray("VERSION 417\n"));
  ASSERT_TRUE(sel.bekle(QStringLiteral("dongu %1").arg((once + 2) * 500), 30000)); // still flooding
  EXPECT_TRUE(ilk.cikti().contains("başka bir kullanıcının (uid 65534) bağlantısı reddedildi."));
  EXPECT_FALSE(ilk.cikti().contains("QUIT alındı"));
  EXPECT_FALSE(ilk.bitisiBekle(100).has_value()); // still running
  EXPECT_EQ(test::hamIstek(port_, "QUIT\n"), QByteArray("OK\n"));
  EXPECT_EQ(ilk.bitisiBekle(), 0);
}

// The user's own client holds 1,100 connections open, a byte each, past the soft limit of
// 1,024 open files the copy was started with, and a few nearly full lines: a hand-off
// still lands, at once.
TEST_F(KaviloSurecTesti, AyniKullanicininSinirlariAsanBaglantilariDeviriEngellemez) {
  test::KaviloSureci ilk(ev_.path(), port_);
  ilk.bashIleBaslat(R"sh(ulimit -Sn 1024 && exec "$0")sh", ev_.path());
  ASSERT_TRUE(ilk.bekle(kHazir)) << ilk.cikti().toStdString();
  std::vector<std::unique_ptr<QTcpSocket>> sel;
  for (int i = 0; i < 1100; ++i) {
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress(QHostAddress::LocalHost), port_);
    sel.push_back(std::move(s));
  }
  ASSERT_TRUE(test::bekleKadar([&] {
    return std::all_of(sel.begin(), sel.end(), [](auto &s) { return s->state() != QAbstractSocket::ConnectingState; });
  }));
  for (auto &s : sel)
    s->write("P");
  const QByteArray iri(TekilCalismaServisi::kIstekSiniri - 1, 'A');
  for (int i = 0; i < 8; ++i) {
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress(QHostAddress::LocalHost), port_);
    s->write(iri);
    sel.push_back(std::move(s));
  }
  test::olaylariIsle(2000);

  dosyaYap(ev_.filePath("a.jpg"));
  test::KaviloSureci ikinci(ev_.path(), port_);
  ikinci.baslat({"a.jpg"}, ev_.path());
  EXPECT_EQ(ikinci.bitisiBekle(), 0) << ikinci.cikti().toStdString();
  EXPECT_LT(ikinci.gecenMs(), 5000);
  ASSERT_TRUE(ilk.bekle("devir alındı (GONDER)")) << ilk.cikti().toStdString();
  sel.clear();
  EXPECT_EQ(test::hamIstek(port_, "QUIT\n"), QByteArray("OK\n"));
  EXPECT_EQ(ilk.bitisiBekle(), 0);
}

// Another user's program listens on the port: it receives nothing, not even the request,
// and the start runs on its own.
TEST_F(KaviloSurecTesti, BaskaKullanicininDinleyicisiHicbirSeyAlmaz) {
  YABANCI_GEREKIR();
  test::YabanciKullanici dinleyici({"dinle", QString::number(port_)});
  ASSERT_TRUE(dinleyici.bekle("hazir")) << dinleyici.cikti().toStdString();
  dosyaYap(ev_.filePath("a.jpg"));
  test::KaviloSureci k(ev_.path(), port_);
  k.baslat({"a.jpg", "--kisi", "Ali"}, ev_.path());
  ASSERT_TRUE(k.bekle(kHazir)) << k.cikti().toStdString();
  EXPECT_TRUE(k.cikti().contains(QStringLiteral("TekilCalisma: port %1 başka bir kullanıcının (uid 65534) "
                                                "programında → bu kopya kendi başına açılıyor")
                                     .arg(port_)));
  EXPECT_TRUE(k.bekle("PaylasimAlici: 1 öğe geldi (kişiye=true).", 20000)) << k.cikti().toStdString();
  test::olaylariIsle(300);
  EXPECT_TRUE(dinleyici.cikti().contains("baglanti"));
  EXPECT_FALSE(dinleyici.cikti().contains("alindi")) << dinleyici.cikti().toStdString();
}

// The launcher without its full program beside it: a start that would run says so and
// fails; the hand-off needs nothing of it.
TEST_F(KaviloSurecTesti, TamProgramYoksaBaslangicHataylaBiter) {
  QTemporaryDir klasor;
  const QString yalniz = klasor.filePath("kavilo");
  ASSERT_TRUE(QFile::copy(test::kaviloProgrami(), yalniz));
  test::KaviloSureci k(ev_.path(), port_);
  k.bashIleBaslat(QStringLiteral("exec '%1'").arg(yalniz), ev_.path());
  EXPECT_EQ(k.bitisiBekle(), 1) << k.cikti().toStdString();
  EXPECT_TRUE(k.cikti().contains("Kavilo: tam program yüklenemedi: ")) << k.cikti().toStdString();
  EXPECT_FALSE(k.cikti().contains(kHazir));
}

// Starts the program alone on `platform`, checks its database and saves its window.
void pencereyiDene(const QString &ev, quint16 port, const QString &platform, const QString &ekran,
                   const QString &goruntuAdi) {
  const QString goruntu = QDir(test::ciktiKlasoru()).filePath(goruntuAdi);
  QFile::remove(goruntu);
  test::KaviloSureci k(ev, port);
  k.ortam().insert("QT_QPA_PLATFORM", platform);
  if (!ekran.isEmpty())
    k.ortam().insert("DISPLAY", ekran);
  k.ortam().insert("KAVILO_PENCERE_GORUNTUSU", goruntu);
  k.baslat({}, ev);
  ASSERT_TRUE(k.bekle("Kavilo: pencere görüntüsü kaydedildi", 30000)) << k.cikti().toStdString();
  EXPECT_TRUE(k.cikti().contains("Kavilo: pencere gösterildi (1280×720)."));

  const QString vt = ev + "/.local/share/kavilo/kavilo.sqlite";
  ASSERT_TRUE(QFile::exists(vt));
  {
    SQLite::Database d(vt.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(d.execAndGet("PRAGMA user_version").getInt(), 30);
  }
  // The steps put after the first frame still run: the file manager's entry is written.
  EXPECT_TRUE(test::bekleKadar([&] { return QFile::exists(ev + "/.local/share/applications/kavilo.desktop"); }))
      << k.cikti().toStdString();
  const QImage resim(goruntu);
  ASSERT_FALSE(resim.isNull());
  EXPECT_EQ(resim.size(), QSize(1280, 720));
  // Something is drawn: the text differs from the background.
  const QRgb zemin = resim.pixel(5, 5);
  bool farkli = false;
  for (int y = 0; y < resim.height() && !farkli; y += 2)
    for (int x = 0; x < resim.width() && !farkli; x += 2)
      farkli = resim.pixel(x, y) != zemin;
  EXPECT_TRUE(farkli);

  EXPECT_EQ(test::hamIstek(port, "QUIT\n"), QByteArray("OK\n"));
  EXPECT_EQ(k.bitisiBekle(), 0);
}

TEST_F(KaviloSurecTesti, OffscreenAltindaPencereVeVeritabani) {
  pencereyiDene(ev_.path(), port_, "offscreen", {}, "kavilo_offscreen.png");
}

TEST_F(KaviloSurecTesti, XvfbAltindaPencereVeVeritabani) {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  // The install script brings the xvfb package: a missing server is a fault of the setup.
  ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb kurulu değil (scripts/bagimliliklari_kur.sh kurar)";
  QProcess x;
  // The server picks a free display and writes its number on descriptor 1.
  x.start(xvfb, {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
  QByteArray numara;
  ASSERT_TRUE(test::bekleKadar(
      [&] {
        numara += x.readAllStandardOutput();
        return numara.contains('\n');
      },
      15000))
      << x.readAllStandardError().toStdString();
  const QString ekran = ":" + QString::fromLatin1(numara.trimmed());
  pencereyiDene(ev_.path(), port_, "xcb", ekran, "kavilo_xvfb.png");
  x.terminate();
  x.waitForFinished(5000);
}

} // namespace

// `kavilo --basiz` without a display: with a window running, the window takes the wake-up
// and the start ends with 0; without setup the run ends at once with one line, leaving the
// preferences file as it was, byte for byte.
TEST_F(KaviloSurecTesti, BasizBaslangic) {
  {
    test::KaviloSureci pencere(ev_.path(), port_);
    pencere.baslat({}, ev_.path());
    ASSERT_TRUE(pencere.bekle(kHazir)) << pencere.cikti().toStdString();
    test::KaviloSureci basiz(ev_.path(), port_);
    basiz.ortam().remove(QStringLiteral("DISPLAY"));
    basiz.ortam().remove(QStringLiteral("QT_QPA_PLATFORM"));
    basiz.baslat({QStringLiteral("--basiz")}, ev_.path());
    EXPECT_EQ(basiz.bitisiBekle(), 0) << basiz.cikti().toStdString();
    EXPECT_TRUE(basiz.cikti().contains(QStringLiteral("çalışan kopya uyandırmayı aldı")))
        << basiz.cikti().toStdString();
    EXPECT_EQ(test::hamIstek(port_, "QUIT\n"), QByteArray("OK\n"));
    EXPECT_EQ(pencere.bitisiBekle(), 0);
  }
  const QString tercihYolu = ev_.filePath(QStringLiteral(".local/share/kavilo/tercihler.json"));
  QFile f(tercihYolu);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << tercihYolu.toStdString();
  const QByteArray once = f.readAll();
  f.close();
  test::KaviloSureci basiz(ev_.path(), port_);
  basiz.ortam().remove(QStringLiteral("DISPLAY"));
  basiz.ortam().remove(QStringLiteral("QT_QPA_PLATFORM"));
  basiz.baslat({QStringLiteral("--basiz")}, ev_.path());
  EXPECT_EQ(basiz.bitisiBekle(), 0) << basiz.cikti().toStdString();
  EXPECT_EQ(basiz.cikti().count(QStringLiteral("Başsız uyandırma:")), 1) << basiz.cikti().toStdString();
  EXPECT_TRUE(basiz.cikti().contains(QStringLiteral("kurulum, hesap ya da sözleşme yok")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), once);
}
