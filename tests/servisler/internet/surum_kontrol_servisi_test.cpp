// The update check and download: the answers of /surum read field by field, the check
// against a real kavilo-sunucu serving its --surum-dosyasi, and the download from nginx
// over TLS (our own certificate) and from a python server that stalls or announces too
// much; the file lands beside nothing it replaces, checked, never executable.

#include "destek/python_sunucusu.h"
#include "destek/sinyal_sunucusu_sureci.h"
#include "destek/test_ortami.h"
#include "servisler/indirme_sunuculari.h"

#include "cekirdek/kripto.h"
#include "cekirdek/saat.h"
#include "servisler/internet/surum_kontrol_servisi.h"
#include "servisler/internet/surum_kontrol_windows_bicim.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavilo;

namespace {

// Qt's message handler is a plain function pointer with no room for state, so the captured lines
// live in this variable of the file.
QStringList _surumSatirlari;
void _surumYakala(QtMsgType, const QMessageLogContext &, const QString &m) { _surumSatirlari << m; }

// Takes over Qt's message handler for its own lifetime. The list is cleared on construction, so
// each capture starts at zero, and the earlier handler comes back on destruction. While one is
// alive, messages land in the list and are not passed on to the earlier handler.
struct SurumSatirYakalayici {
  QtMessageHandler eski;
  SurumSatirYakalayici() : eski(qInstallMessageHandler(_surumYakala)) { _surumSatirlari.clear(); }
  ~SurumSatirYakalayici() { qInstallMessageHandler(eski); }
  // Counts just the lines that contain the service's prefix, so that other Qt messages logged in
  // the same span do not disturb the expected number.
  int sayi() const { return int(_surumSatirlari.filter(QStringLiteral("SurumKontrol:")).size()); }
};

// Well formed as a digest, 64 hex digits, but not the digest of the served package. It therefore
// passes the reading of an answer and also serves as the wrong digest in the download test.
const QString kOzet = QString(64, u'a');

// Puts the fields under the "linux" member, the one these tests expect to be read. The table below
// shows that an answer with a "windows" member alone offers nothing.
QByteArray _cevap(const QJsonObject &bu) {
  return QJsonDocument(QJsonObject{{QStringLiteral("linux"), bu}}).toJson(QJsonDocument::Compact);
}

// The default configuration plus the test certificate as an authority. Passing the default
// configuration alone is how a test gets a server that the client does not trust.
QSslConfiguration _tls() {
  QSslConfiguration c = QSslConfiguration::defaultConfiguration();
  c.addCaCertificates(QSslCertificate::fromPath(test::sinyalSertifikasi()));
  return c;
}

// Hidden files are listed as well, because a running download keeps its bytes in a hidden
// temporary and a leftover would otherwise go unseen. Sorting by name lets two listings be
// compared directly.
QStringList _klasordekiler(const QString &k) {
  return QDir(k).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(SurumKontrolServisi, CevapOkuma) {
  const QString l = QStringLiteral("https://indir.example/kavilo_418.deb");
  // teklif says whether an offer comes back and satir whether a reason is filled in. The two are
  // separate: an answer with nothing to offer is quiet, while a malformed or refused one gives no
  // offer and a reason.
  struct Durum {
    const char *ad;
    QByteArray govde;
    bool teklif;
    bool satir;
  };
  // Adds a valid link and digest where the case has not set them, so a row differs from a good
  // answer in the field it names. Rows that need a field to be absent call _cevap directly.
  auto j = [&](QJsonObject o) {
    if (!o.contains(QStringLiteral("indirmeLinki")))
      o.insert(QStringLiteral("indirmeLinki"), l);
    if (!o.contains(QStringLiteral("sha256")))
      o.insert(QStringLiteral("sha256"), kOzet);
    return _cevap(o);
  };
  // Code 417 offers nothing and 418.9 does, since it is cut to 418. An empty or missing link is
  // quiet, but a link of a refused kind gives a reason; plain http passes for the loopback address
  // and not for a remote host.
  const Durum durumlar[] = {
      {"aynı yapı", j({{QStringLiteral("kod"), 417}}), false, false},
      {"418.9", j({{QStringLiteral("kod"), 418.9}}), true, false},
      {"kod metin", j({{QStringLiteral("kod"), QStringLiteral("418")}}), false, true},
      {"boş link", j({{QStringLiteral("kod"), 418}, {QStringLiteral("indirmeLinki"), QString()}}), false, false},
      {"link yok", _cevap({{QStringLiteral("kod"), 418}, {QStringLiteral("sha256"), kOzet}}), false, false},
      {"http uzak", j({{QStringLiteral("kod"), 418}, {QStringLiteral("indirmeLinki"), QStringLiteral("http://example/x.deb")}}),
       false, true},
      {"file", j({{QStringLiteral("kod"), 418}, {QStringLiteral("indirmeLinki"), QStringLiteral("file:///etc/passwd")}}),
       false, true},
      {"http loopback", j({{QStringLiteral("kod"), 418}, {QStringLiteral("indirmeLinki"), QStringLiteral("http://127.0.0.1:9/x.deb")}}),
       true, false},
      {"özet 63", j({{QStringLiteral("kod"), 418}, {QStringLiteral("sha256"), QString(63, u'a')}}), false, true},
      {"özet yok", _cevap({{QStringLiteral("kod"), 418}, {QStringLiteral("indirmeLinki"), l}}), false, true},
      {"linux liste", QByteArrayLiteral(R"({"linux":[{"kod":418}]})"), false, false},
      {"yalnız windows",
       QJsonDocument(QJsonObject{{QStringLiteral("windows"),
                                  QJsonObject{{QStringLiteral("kod"), 500}, {QStringLiteral("indirmeLinki"), l},
                                              {QStringLiteral("sha256"), kOzet}}}})
           .toJson(),
       false, false},
      {"JSON değil", QByteArrayLiteral("<html>"), false, true},
      {"64 KiB üstü", QByteArray(64 * 1024 + 1, ' '), false, true},
      {"UTF-8 değil", QByteArrayLiteral("{\"linux\":{\"ad\":\"\xff\"}}"), false, true},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    QString neden;
    const auto t = SurumKontrolServisi::cevabiCoz(d.govde, &neden);
    EXPECT_EQ(t.has_value(), d.teklif);
    EXPECT_EQ(!neden.isEmpty(), d.satir) << neden.toStdString();
  }
  // The defaults and the truncated code; an upper-case digest is kept in lower case.
  const auto t = SurumKontrolServisi::cevabiCoz(
      j({{QStringLiteral("kod"), 418.9}, {QStringLiteral("sha256"), QString(64, u'B')}}));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kod, 418);
  EXPECT_EQ(t->ad, QStringLiteral("beta 418"));
  EXPECT_FALSE(t->zorunlu);
  EXPECT_EQ(t->sha256, QString(64, u'b'));
  const auto z = SurumKontrolServisi::cevabiCoz(
      j({{QStringLiteral("kod"), 420}, {QStringLiteral("ad"), QStringLiteral("beta 420")}, {QStringLiteral("zorunlu"), true}}));
  ASSERT_TRUE(z);
  EXPECT_TRUE(z->zorunlu);
}

TEST(SurumKontrolServisi, DosyaAdiVeYonlendirme) {
  struct Ad {
    const char *link, *ad;
  };
  // The path is decoded before the name is cut out, so an encoded separator cannot carry a folder
  // into the name. For the last row, a%5Cb%3A%2A%3F.deb becomes a\b:*?.deb; what follows the
  // backslash is kept and the characters : * ? are dropped, which leaves b.deb. A path with no
  // name gets the fixed one.
  const Ad adlar[] = {
      {"https://h/indir/..%2F..%2Fx.deb", "x.deb"},
      {"https://h/indir/kavilo_418.deb?imza=1", "kavilo_418.deb"},
      {"https://h/.gizli", "gizli"},
      {"https://h/", "kavilo-guncelleme"},
      {"https://h/a%5Cb%3A%2A%3F.deb", "b.deb"},
  };
  for (const Ad &a : adlar)
    EXPECT_EQ(SurumKontrolServisi::dosyaAdi(QUrl(QString::fromLatin1(a.link))), QString::fromUtf8(a.ad)) << a.link;
  // A redirect may go from http to https but not back, not even to the loopback address that is
  // accepted as a first link.
  const QUrl https(QStringLiteral("https://a/x")), yerel(QStringLiteral("http://127.0.0.1/x"));
  EXPECT_FALSE(SurumKontrolServisi::yonlendirmeIzinli(https, yerel));
  EXPECT_TRUE(SurumKontrolServisi::yonlendirmeIzinli(yerel, https));
  EXPECT_FALSE(SurumKontrolServisi::yonlendirmeIzinli(https, QUrl(QStringLiteral("file:///etc/passwd"))));
  EXPECT_FALSE(SurumKontrolServisi::yonlendirmeIzinli(https, QUrl(QStringLiteral("ftp://a/x"))));
  // The Windows installer's arguments, kept as they are.
  EXPECT_EQ(windowsKurulumArgumanlari(QStringLiteral("C:\\Users\\a\\AppData\\kavilo_kurulum.exe")),
            (QStringList{QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
                         QStringLiteral("/LOG=C:\\Users\\a\\AppData\\guncelleme_kurulum.log")}));
}

// The check against our server: the file's offer, none without the file.
TEST(SurumKontrolServisi, SunucununSurumDosyasi) {
  QTemporaryDir k;
  const QString dosya = k.filePath(QStringLiteral("surum.json"));
  // The server is started with the path of a file that does not exist yet. The file is written
  // while it runs, so the second check also shows that no restart is needed to publish an offer.
  test::SinyalSunucusuSureci sunucu({QStringLiteral("--surum-dosyasi"), dosya});
  ASSERT_TRUE(sunucu.baslat()) << sunucu.cikti().toStdString();
  const QString taban = QStringLiteral("https://127.0.0.1:%1/").arg(sunucu.port());
  SurumSatirYakalayici y;
  // No file yet: 404, nothing offered.
  EXPECT_FALSE(test::tamamla(SurumKontrolServisi::yeniSurumVarMi(taban, _tls())));
  EXPECT_EQ(y.sayi(), 1);
  {
    // The inner scope closes the file before the next check; until then the bytes may still sit in
    // QFile's buffer and the server could read an empty file. No "ad" is written, which is why the
    // default name is expected below.
    QFile f(dosya);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(_cevap({{QStringLiteral("kod"), 418},
                    {QStringLiteral("indirmeLinki"), QStringLiteral("https://127.0.0.1:9/kavilo_418.deb")},
                    {QStringLiteral("sha256"), kOzet.toUpper()},
                    {QStringLiteral("zorunlu"), true}}));
  }
  const auto t = test::tamamla(SurumKontrolServisi::yeniSurumVarMi(taban, _tls()));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kod, 418);
  EXPECT_EQ(t->ad, QStringLiteral("beta 418"));
  EXPECT_TRUE(t->zorunlu);
  EXPECT_EQ(t->sha256, kOzet);
  // A certificate the client does not trust: nothing.
  EXPECT_FALSE(test::tamamla(SurumKontrolServisi::yeniSurumVarMi(taban, QSslConfiguration::defaultConfiguration())));
}

// The download from nginx over TLS, and every way it ends without a file.
TEST(SurumKontrolServisi, IndirmeNginxUzerinden) {
  const QString k = test::sinyalSertifikaKlasoru();
  const quint16 tlsPort = test::bosPort(QStringLiteral("127.0.0.1"));
  // Both listeners belong to one server block, so the same locations answer with and without TLS.
  // Each arg call replaces every occurrence of the lowest marker left: first both %1 with the
  // port, then both %2 with the certificate folder.
  test::NginxSunucusu nginx(
      QStringLiteral("127.0.0.1"), 0,
      QStringLiteral("listen 127.0.0.1:%1 ssl; ssl_certificate %2/sertifika.pem; ssl_certificate_key %2/anahtar.pem;\n"
                     "    location = /duz { return 302 http://127.0.0.1:$server_port/medya/kavilo_418.deb; }\n"
                     "    location = /guvenli { return 302 https://127.0.0.1:%1/medya/kavilo_418.deb; }")
          .arg(tlsPort)
          .arg(k));
  ASSERT_TRUE(nginx.calisiyor());
  // 3145745 bytes: the odd 17 at the end keep the size off a round block, so a short last piece
  // has to be written too.
  const QByteArray icerik = test::ornekVeri(3 * 1024 * 1024 + 17);
  nginx.dosyaKoy(QStringLiteral("kavilo_418.deb"), icerik);
  QTemporaryDir indirilenler;
  const QString https = QStringLiteral("https://127.0.0.1:%1").arg(tlsPort);
  GuncellemeTeklifi t;
  t.kod = 418;
  t.ad = QStringLiteral("beta 418");
  t.sha256 = kripto::sha256Hex(icerik);
  t.indirmeLinki = https + QStringLiteral("/medya/kavilo_418.deb");

  // These keep the last progress report. Both must equal the full size at the end, so the final
  // report has to cover the last bytes.
  qint64 sonAlinan = 0, sonToplam = 0;
  auto ilerleme = [&](qint64 a, qint64 b) {
    sonAlinan = a;
    sonToplam = b;
  };
  auto r = test::tamamla(SurumKontrolServisi::apkIndir(t, ilerleme, _tls(), indirilenler.path()));
  ASSERT_EQ(r.sonuc, SurumKontrolServisi::Sonuc::tamam);
  EXPECT_EQ(r.yol, indirilenler.filePath(QStringLiteral("kavilo_418.deb")));
  EXPECT_EQ(sonAlinan, icerik.size());
  EXPECT_EQ(sonToplam, icerik.size());
  QFile f(r.yol);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), icerik);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(r.yol).constData(), &st), 0);
  // The mask drops the file type and keeps the permission bits together with setuid, setgid and
  // sticky. 0644 has no execute bit for anyone.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // A second download replaces nothing; a redirect to https is followed.
  t.indirmeLinki = https + QStringLiteral("/guvenli");
  r = test::tamamla(SurumKontrolServisi::apkIndir(t, ilerleme, _tls(), indirilenler.path()));
  ASSERT_EQ(r.sonuc, SurumKontrolServisi::Sonuc::tamam);
  // The name comes from the link in the offer and not from the address the redirect leads to,
  // hence "guvenli" and not kavilo_418.deb.
  EXPECT_EQ(r.yol, indirilenler.filePath(QStringLiteral("guvenli")));
  t.indirmeLinki = https + QStringLiteral("/medya/kavilo_418.deb");
  r = test::tamamla(SurumKontrolServisi::apkIndir(t, ilerleme, _tls(), indirilenler.path()));
  // The first download still holds the plain name, so the number goes before the extension.
  EXPECT_EQ(r.yol, indirilenler.filePath(QStringLiteral("kavilo_418 (1).deb")));
  // Three successful downloads are the baseline. Each failure below must leave exactly this
  // listing, hidden files included.
  const QStringList oncekiler = _klasordekiler(indirilenler.path());
  EXPECT_EQ(oncekiler.size(), 3);

  struct Basarisiz {
    const char *ad;
    QString link;
    QString ozet;
    SurumKontrolServisi::Sonuc sonuc;
  };
  // In the last row the transfer itself succeeds and just the digest differs, which separates
  // dogrulanamadi from indirilemedi.
  const Basarisiz basarisizlar[] = {
      {"404", https + QStringLiteral("/medya/yok.deb"), t.sha256, SurumKontrolServisi::Sonuc::indirilemedi},
      {"http'ye yönlendirme", https + QStringLiteral("/duz"), t.sha256, SurumKontrolServisi::Sonuc::indirilemedi},
      {"yanlış özet", t.indirmeLinki, kOzet, SurumKontrolServisi::Sonuc::dogrulanamadi},
  };
  for (const Basarisiz &b : basarisizlar) {
    SCOPED_TRACE(b.ad);
    GuncellemeTeklifi u = t;
    u.indirmeLinki = b.link;
    u.sha256 = b.ozet;
    // Created anew for each case, so the count below is one line per failure and not a running
    // total.
    SurumSatirYakalayici y;
    r = test::tamamla(SurumKontrolServisi::apkIndir(u, {}, _tls(), indirilenler.path()));
    EXPECT_EQ(r.sonuc, b.sonuc);
    EXPECT_EQ(_klasordekiler(indirilenler.path()), oncekiler);
    EXPECT_EQ(y.sayi(), 1);
  }
}

// A server that announces more than 2 GiB, and one that stops sending: no file, and the
// stall ends after 60 s of the clock without bytes.
TEST(SurumKontrolServisi, DurganVeBuyukSunucu) {
  // Port 0 lets the system choose, and the printed line tells the fixture which port it got.
  // /buyuk announces 2147483649 bytes, one more than 2 GiB; other paths promise 100000 and send
  // 10. The long sleep keeps the connection open, so the client sees a silence and not a
  // disconnect.
  test::PythonSunucusu py({QStringLiteral("-c"), QStringLiteral(R"(
import socket, sys, time, threading
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0)); s.listen(8)
print("port", s.getsockname()[1], flush=True)
def hizmet(c):
    istek = c.recv(4096).decode()
    if " /buyuk " in istek:
        c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2147483649\r\n\r\n" + b"x" * 1000)
    else:
        c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + b"y" * 10)
    time.sleep(600)
while True:
    c, _ = s.accept()
    threading.Thread(target=hizmet, args=(c,), daemon=True).start()
)")},
                          QStringLiteral("port (\\d+)"));
  ASSERT_NE(py.port(), 0);
  SahteSaat saat;
  // The code under test now reads this clock, which moves when the test advances it, so the 60 s
  // limit needs no real minute.
  SaatKapsami kapsam(saat);
  QTemporaryDir indirilenler;
  GuncellemeTeklifi t;
  t.kod = 418;
  t.sha256 = kOzet;

  t.indirmeLinki = py.adres(QStringLiteral("/buyuk"));
  auto r = test::tamamla(SurumKontrolServisi::apkIndir(t, {}, QSslConfiguration::defaultConfiguration(),
                                                       indirilenler.path()));
  // The clock has not been advanced yet, so this end comes from the announced size and not from
  // the stall limit.
  EXPECT_EQ(r.sonuc, SurumKontrolServisi::Sonuc::indirilemedi);
  EXPECT_TRUE(_klasordekiler(indirilenler.path()).isEmpty());

  t.indirmeLinki = py.adres(QStringLiteral("/durgun"));
  qint64 alinan = 0;
  // Empty while the download runs, which tells "still waiting" from "ended with a failure". The
  // task is not awaited to its end here, because the test has to move the clock in the meantime.
  std::optional<SurumKontrolServisi::Indirilen> sonuc;
  auto gorev = [&]() -> QCoro::Task<void> {
    auto g = SurumKontrolServisi::apkIndir(t, [&](qint64 a, qint64) { alinan = a; },
                                           QSslConfiguration::defaultConfiguration(), indirilenler.path());
    sonuc = co_await std::move(g);
  }();
  // The 10 bytes must have arrived before the clock moves, since the silence is measured from the
  // last bytes received.
  ASSERT_TRUE(test::bekleKadar([&] { return alinan == 10; }, 20000));
  EXPECT_EQ(_klasordekiler(indirilenler.path()).size(), 1); // the hidden temporary
  saat.ilerlet(59'000);
  // Gives the event loop a chance to deliver an end that comes too early; without it the check
  // below could pass merely because nothing had run.
  test::olaylariIsle(50);
  EXPECT_FALSE(sonuc);
  // 59000 + 1001 = 60001 ms without bytes, just past the limit.
  saat.ilerlet(1'001);
  ASSERT_TRUE(test::bekleKadar([&] { return sonuc.has_value(); }, 20000));
  EXPECT_EQ(sonuc->sonuc, SurumKontrolServisi::Sonuc::indirilemedi);
  // The hidden temporary seen above has to be gone as well.
  EXPECT_TRUE(_klasordekiler(indirilenler.path()).isEmpty());
}
