// The kavilo program as real processes: two copies and the hand-off between them, an
// older copy taken over, a port held by a silent program, and the window under the
// offscreen platform and under Xvfb.

#include "baslangic/baslangic_yardimcisi.h"

#include "servisler/tekil_calisma_servisi.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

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
  EXPECT_EQ((*k)["dosyalar"].toArray(), QJsonArray({ev_.filePath("a.jpg")}));
  EXPECT_EQ((*k)["kisi"].toString(), "Ali");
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
  EXPECT_EQ((*g)["dosyalar"].toArray(), QJsonArray({ev_.filePath("c.jpg")}));
  EXPECT_EQ((*g)["kisiye"].toBool(true), false);

  // A start without files only brings the window forward.
  test::KaviloSureci dorduncu(ev_.path(), port_);
  dorduncu.baslat({}, ev_.path());
  EXPECT_EQ(dorduncu.bitisiBekle(), 0);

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

TEST_F(KaviloSurecTesti, EskiKopyaKapatilipPortDevralinir) {
  // An older build of our own server (it answers PING with 416) in this process.
  bool cikti = false;
  TekilSunucu *eskiPtr = nullptr;
  // Its "exit" stops listening, as a process that ends frees the port.
  TekilSunucu eskiKopya(TekilSunucu::Secenekler{416, [&cikti, &eskiPtr] {
                          cikti = true;
                          eskiPtr->kapat();
                        }});
  eskiPtr = &eskiKopya;
  ASSERT_TRUE(eskiKopya.dinle(port_));
  TekilCalismaServisi::erkenGelenDosyalar.clear();

  dosyaYap(ev_.filePath("a.jpg"));
  test::KaviloSureci yeni(ev_.path(), port_);
  yeni.baslat({"a.jpg"}, ev_.path());
  ASSERT_TRUE(yeni.bekle(kHazir, 20000)) << yeni.cikti().toStdString();
  EXPECT_TRUE(cikti);
  EXPECT_TRUE(yeni.cikti().contains("TekilCalisma: eski kopya (sürüm 416) tespit edildi → QUIT gönderiliyor."));
  EXPECT_TRUE(QRegularExpression("TekilCalisma: port devralındı \\(\\d+ ms\\)\\.").match(yeni.cikti()).hasMatch());
  // The new copy keeps its own file; the old one was handed nothing.
  EXPECT_TRUE(yeni.cikti().contains("paylaşım alıcısı yok → 1 dosya bekletiliyor."));
  EXPECT_TRUE(TekilCalismaServisi::erkenGelenDosyalar.isEmpty());

  EXPECT_EQ(test::hamIstek(port_, "PING\n"), QByteArray("VERSION 417\n"));
  EXPECT_EQ(test::hamIstek(port_, "QUIT\n"), QByteArray("OK\n"));
  EXPECT_EQ(yeni.bitisiBekle(), 0);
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

TEST_F(KaviloSurecTesti, SessizYabanciProgramPortuTutuyorsaVazgecer) {
  QTcpServer yabanci; // accepts and never answers
  ASSERT_TRUE(yabanci.listen(QHostAddress(QHostAddress::LocalHost), port_));
  test::KaviloSureci ikinci(ev_.path(), port_);
  ikinci.baslat({}, ev_.path());
  EXPECT_EQ(ikinci.bitisiBekle(60000), 0) << ikinci.cikti().toStdString();
  const QString c = ikinci.cikti();
  EXPECT_TRUE(c.contains("TekilCalisma: eski kopya (sürüm null) tespit edildi → QUIT gönderiliyor."));
  EXPECT_TRUE(c.contains("TekilCalisma: port devralınamadı → eski kopya öne getirilip bu kopya çıkıyor."));
  EXPECT_FALSE(c.contains(kHazir));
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
  if (xvfb.isEmpty())
    GTEST_SKIP() << "Xvfb kurulu değil";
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
