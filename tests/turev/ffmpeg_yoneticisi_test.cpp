/*
 * Tests how a static manager class finds an ffmpeg program, fetches one as an archive when none is
 * found, and runs it under time limits. Archives are built in memory, served by a loopback HTTP
 * server and matched to the digest that the fixture writes into the preference store. The manager
 * keeps its state between calls, so tests reset it to begin a fresh run, and the fixture detaches
 * its store before that store is destroyed. Waiting results finish only while the event loop runs,
 * and the timeout tests move a fake clock instead of sleeping.
 */
#include "cekirdek/kripto.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "turev/ffmpeg_windows_bicim.h"
#include "turev/ffmpeg_yoneticisi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

using namespace kavilo;
using Y = FfmpegYoneticisi;

namespace {

// PATH for the lifetime of the scope.
class PathKapsami {
public:
  // The initialiser reads the old value before the body overwrites it; the destructor depends on
  // that order.
  explicit PathKapsami(const QString &yol) : eski_(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(yol)); }
  ~PathKapsami() { qputenv("PATH", eski_); }

private:
  QByteArray eski_;
};

// Creates the parent folder and replaces old content, so a test can rewrite the same path. A
// failed ASSERT here leaves only this helper, and the calling test goes on.
void calistirilabilirYaz(const QString &yol, const QByteArray &icerik) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(icerik);
  f.close();
  // Replaces the whole permission set, so a file that had lost its execute bit gets it back when
  // it is rewritten.
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A missing file and an empty one both give an empty array, which lets a caller poll for content
// without checking for the file first.
QByteArray dosyaOku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One archive member: a regular file, or a symbolic link to `bag` when that is set.
struct Uye {
  // Goes into the archive unchanged, so it may hold "..", an absolute path or backslashes.
  QString yol;
  // Ignored when `bag` is set, because a link is written with size 0.
  QByteArray veri;
  QString bag;
};

enum class Bicim {
  tarXz,
  zip
};

// Write callback of libarchive. `kullanici` is the byte array handed to archive_write_open, and
// the return value reports how many bytes were taken; returning n says the whole block was stored.
la_ssize_t _ekle(archive *, void *kullanici, const void *tampon, size_t n) {
  static_cast<QByteArray *>(kullanici)->append(static_cast<const char *>(tampon), static_cast<qsizetype>(n));
  return static_cast<la_ssize_t>(n);
}

// Builds the archive in memory, keeping the members in the given order. That order matters to
// tests in which several members could match.
QByteArray arsivYap(Bicim bicim, const std::vector<Uye> &uyeler) {
  QByteArray cikti;
  archive *a = archive_write_new();
  if (bicim == Bicim::tarXz) {
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_xz(a);
  } else {
    archive_write_set_format_zip(a);
  }
  // Without this, libarchive pads the last block with zero bytes up to the full block size.
  archive_write_set_bytes_in_last_block(a, 1);
  EXPECT_EQ(archive_write_open(a, &cikti, nullptr, _ekle, nullptr), ARCHIVE_OK) << archive_error_string(a);
  for (const Uye &u : uyeler) {
    archive_entry *e = archive_entry_new();
    archive_entry_set_pathname_utf8(e, u.yol.toUtf8().constData());
    if (u.bag.isEmpty()) {
      archive_entry_set_filetype(e, AE_IFREG);
      // The size has to be known before the header is written, since libarchive accepts only that
      // many data bytes for the entry.
      archive_entry_set_size(e, u.veri.size());
    } else {
      archive_entry_set_filetype(e, AE_IFLNK);
      archive_entry_set_symlink_utf8(e, u.bag.toUtf8().constData());
      archive_entry_set_size(e, 0);
    }
    archive_entry_set_perm(e, 0755);
    EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
    if (u.bag.isEmpty() && !u.veri.isEmpty())
      archive_write_data(a, u.veri.constData(), static_cast<size_t>(u.veri.size()));
    archive_entry_free(e);
  }
  // Closing flushes the filter and writes the end of the archive, so `cikti` is complete only from
  // here on.
  archive_write_close(a);
  archive_write_free(a);
  return cikti;
}

// A small HTTP/1.1 server on loopback: answers every GET with `durum` and `govde`, or
// keeps the answers back while `bekletiyor` until birak().
class ArsivSunucusu {
public:
  // This, `govde` and `yonlendirme` are read when an answer is sent, so a test may change them
  // after the server has begun to listen.
  int durum = 200;
  QByteArray govde;
  QByteArray yonlendirme; // Location of a redirect answer
  bool bekletiyor = false;
  // Counts a connection once its request header is complete, even if the answer is then held back.
  // Tests use it to know that a fetch is under way.
  int istekSayisi = 0;

  ArsivSunucusu() {
    // Port 0 lets the system choose a free port, which adres() reads back, so servers of different
    // tests do not collide.
    EXPECT_TRUE(sunucu_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&sunucu_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *s = sunucu_.nextPendingConnection()) {
        // One buffer per connection, held by the lambda below, because a request header may arrive
        // in several pieces.
        auto tampon = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, tampon] {
          tampon->append(s->readAll());
          // Waits for the blank line that ends the header. The property stops a second answer if
          // more bytes arrive on the same connection.
          if (!tampon->contains("\r\n\r\n") || s->property("okundu").toBool())
            return;
          s->setProperty("okundu", true);
          ++istekSayisi;
          if (bekletiyor)
            bekleyenler_.push_back(s);
          else
            cevapla(s);
        });
        // The socket can vanish while its answer is held back, which is why the waiting list
        // stores QPointer and not plain pointers.
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }

  QString adres(const QString &yol = QStringLiteral("/ffmpeg-static.tar.xz")) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(sunucu_.serverPort()).arg(yol);
  }

  // Clears the flag first, so requests arriving later are answered at once, then answers the held
  // ones. Sockets that have closed and been deleted meanwhile are null and skipped.
  void birak() {
    bekletiyor = false;
    for (auto &s : bekleyenler_)
      if (s)
        cevapla(s);
    bekleyenler_.clear();
  }

private:
  // Sends the whole answer in one write. `govde` goes out with error and redirect codes too, so a
  // client must judge the status and not just the body.
  void cevapla(QTcpSocket *s) {
    const QByteArray neden = durum == 200 ? "OK" : "Hata";
    const QByteArray konum = yonlendirme.isEmpty() ? QByteArray() : "Location: " + yonlendirme + "\r\n";
    s->write("HTTP/1.1 " + QByteArray::number(durum) + ' ' + neden + "\r\nContent-Type: application/octet-stream\r\n" +
             konum + "Content-Length: " + QByteArray::number(govde.size()) + "\r\nConnection: close\r\n\r\n" + govde);
    // Closes only after the pending bytes are written, so the body is not cut short.
    s->disconnectFromHost();
  }

  QTcpServer sunucu_;
  std::vector<QPointer<QTcpSocket>> bekleyenler_;
};

class FfmpegYoneticisiTesti : public ::testing::Test {
protected:
  // Must stay the first member: the two paths below are initialised from it, and the folders have
  // to outlive the store and the PATH scope.
  test::GeciciEv ev;
  QString bosYol = ev.yol() + QStringLiteral("/bos-path");
  QString yan = ev.yol() + QStringLiteral("/uygulama");
  std::unique_ptr<PathKapsami> path;
  std::unique_ptr<TercihDeposu> depo;

  void SetUp() override {
    QDir().mkpath(bosYol);
    QDir().mkpath(yan);
    // PATH now names one empty folder, which hides any ffmpeg installed on the machine. A test
    // puts a program "on PATH" by writing it into `bosYol`.
    path = std::make_unique<PathKapsami>(bosYol);
    depo = std::make_unique<TercihDeposu>(ev.yol() + QStringLiteral("/tercihler.json"));
    Y::depoAyarla(depo.get());
    Y::testIcinSifirla(yan);
  }
  void TearDown() override {
    // Runs before the members are destroyed, so the manager does not keep a pointer to a deleted
    // store.
    Y::depoAyarla(nullptr);
    Y::testIcinSifirla();
  }

  // Where a fetched program ends up, and the last place searched.
  QString hedef() const { return ev.destek() + QStringLiteral("/ffmpeg"); }

  // Waits for both writes to finish, so a fetch started afterwards sees the new address and digest
  // together.
  void ayarla(const QString &adres, const QString &ozet) {
    ASSERT_TRUE(test::tamamla(depo->metinYaz(Y::kAdresAnahtari, adres)));
    ASSERT_TRUE(test::tamamla(depo->metinYaz(Y::kOzetAnahtari, ozet)));
  }
  // Sets up a fetch that should succeed: the digest is taken from the very bytes served. Failure
  // cases call this first and then spoil one part.
  void sunucuyaBagla(ArsivSunucusu &s, const QByteArray &arsiv) {
    s.govde = arsiv;
    ayarla(s.adres(), kripto::sha256Hex(arsiv).toUpper()); // letter case does not matter
  }
};

TEST_F(FfmpegYoneticisiTesti, YoldaYanindaVeDestekKlasorundeBulur) {
  const QByteArray betik = "#!/bin/sh\nexit 0\n";
  const QString yoldaki = bosYol + QStringLiteral("/ffmpeg");
  const QString yandaki = yan + QStringLiteral("/ffmpeg");
  // Nothing anywhere (and no address set, so the one fetch ends with none at once).
  EXPECT_EQ(test::tamamla(Y::ffmpegYoluBekle()), std::nullopt);
  EXPECT_EQ(Y::ffprobeYolu(), std::nullopt);

  // A file that is not executable does not count.
  calistirilabilirYaz(hedef(), betik);
  QFile::setPermissions(hedef(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_EQ(test::tamamla(Y::ffmpegYolu()), std::nullopt);

  // Until found, every call looks again; the search order is PATH, beside, support.
  calistirilabilirYaz(hedef(), betik);
  calistirilabilirYaz(yandaki, betik);
  calistirilabilirYaz(yoldaki, betik);
  calistirilabilirYaz(bosYol + QStringLiteral("/ffprobe"), betik);
  // Three copies exist now, so the answer shows the priority and not just that something was
  // found.
  EXPECT_EQ(test::tamamla(Y::ffmpegYolu()), yoldaki);
  EXPECT_EQ(Y::ffprobeYolu(), bosYol + QStringLiteral("/ffprobe"));

  // Once found, the path is kept for the run.
  QFile::remove(yoldaki);
  EXPECT_EQ(test::tamamla(Y::ffmpegYolu()), yoldaki);

  // Resetting forgets the kept path but leaves the files. The PATH copy is already gone, so the
  // copy beside the program is next; once that is removed too, the support folder is left.
  Y::testIcinSifirla(yan);
  EXPECT_EQ(test::tamamla(Y::ffmpegYolu()), yandaki);
  QFile::remove(yandaki);
  Y::testIcinSifirla(yan);
  EXPECT_EQ(test::tamamla(Y::ffmpegYoluBekle()), hedef());
}

// Scheme and host are judged together: https with any named host, plain http only for loopback.
// The rows cover near misses, such as a host that merely begins with the loopback address, a
// private network address, ftp on loopback and https with no host.
TEST(FfmpegAdresi, YalnizHttpsVeGeriDongu) {
  const struct {
    const char *adres;
    bool izinli;
  } durumlar[] = {
      {"https://indirme.example.org/ffmpeg.tar.xz", true},
      {"HTTPS://indirme.example.org/ffmpeg.zip", true},
      {"http://127.0.0.1:8080/ffmpeg.tar.xz", true},
      {"http://[::1]:8080/ffmpeg.tar.xz", true},
      {"http://localhost/ffmpeg.tar.xz", true},
      {"http://indirme.example.org/ffmpeg.tar.xz", false},
      {"http://127.0.0.1.example.org/ffmpeg.tar.xz", false},
      {"http://10.0.0.1/ffmpeg.tar.xz", false},
      {"ftp://127.0.0.1/ffmpeg.tar.xz", false},
      {"file:///tmp/ffmpeg.tar.xz", false},
      {"https:///ffmpeg.tar.xz", false},
      {"", false},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(Y::adresIzinli(QUrl(QString::fromUtf8(d.adres))), d.izinli) << d.adres;
}

// Members are chosen by exact base name, whatever folder they claim, and the first regular file
// called ffmpeg wins. In the last row the link "ffmpeg" and the file "ffmpeg.txt" are passed over
// and "x/ffmpeg" is written. `kotu` marks the content that must not be picked.
TEST_F(FfmpegYoneticisiTesti, ArsivdenYalnizProgramBaytlariHedefeYazilir) {
  const QByteArray program = "#!/bin/sh\necho gercek\n";
  const QByteArray kotu = "#!/bin/sh\necho kotu\n";
  // An absolute path, but inside the temporary home, so even a wrong write would stay within the
  // test's own folder.
  const QString disari = ev.yol() + QStringLiteral("/mutlak/ffmpeg");
  const struct {
    const char *ad;
    Bicim bicim;
    std::vector<Uye> uyeler;
  } durumlar[] = {
      {"iç içe klasör (zip)",
       Bicim::zip,
       {{"ffmpeg-7.0-static/ffprobe", kotu, {}}, {"ffmpeg-7.0-static/bin/ffmpeg", program, {}}}},
      {"üst klasöre çıkan yol", Bicim::tarXz, {{"../ffmpeg", program, {}}, {"../../ffmpeg", kotu, {}}}},
      {"bin klasörü", Bicim::tarXz, {{"bin/ffmpeg", program, {}}}},
      {"mutlak yol", Bicim::tarXz, {{disari, program, {}}}},
      {"ters bölü (zip)", Bicim::zip, {{"ffmpeg\\bin\\ffmpeg", program, {}}}},
      {"önce bağlantı",
       Bicim::tarXz,
       {{"ffmpeg", {}, QStringLiteral("/bin/sh")}, {"ffmpeg.txt", kotu, {}}, {"x/ffmpeg", program, {}}}},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    // The path found for the previous row is kept and its file still exists; without both steps
    // this row would be answered with no fetch at all.
    Y::testIcinSifirla(yan);
    QFile::remove(hedef());
    ArsivSunucusu sunucu;
    sunucuyaBagla(sunucu, arsivYap(d.bicim, d.uyeler));

    EXPECT_EQ(test::tamamla(Y::ffmpegYoluBekle()), hedef());
    EXPECT_EQ(dosyaOku(hedef()), program);
    EXPECT_TRUE(QFileInfo(hedef()).isExecutable());
    EXPECT_FALSE(QFileInfo(hedef()).isSymLink());
    // Nothing but the program is left in the folder, and nothing outside it.
    EXPECT_EQ(QDir(ev.destek()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("ffmpeg")});
    // These two are where the "../ffmpeg" and "../../ffmpeg" members would land if their paths
    // were followed from the support folder.
    EXPECT_FALSE(QFileInfo::exists(ev.destek() + QStringLiteral("/../ffmpeg")));
    EXPECT_FALSE(QFileInfo::exists(ev.destek() + QStringLiteral("/../../ffmpeg")));
    EXPECT_FALSE(QFileInfo::exists(disari));
    // The path is kept; no second fetch.
    EXPECT_EQ(test::tamamla(Y::ffmpegYolu()), hedef());
    EXPECT_EQ(sunucu.istekSayisi, 1);
  }
}

// Each row starts from a working setup and breaks one thing, so the failure has a single cause.
// The expected count is 0 where the address alone is enough to refuse, and 1 where the server must
// be asked first.
TEST_F(FfmpegYoneticisiTesti, BasarisizIndirmeHicbirSeyCikarmaz) {
  const QByteArray arsiv = arsivYap(Bicim::tarXz, {{"bin/ffmpeg", "#!/bin/sh\n", {}}});
  enum class Kurulum {
    yanlisOzet,
    http404,
    uzakHttp,
    ftp,
    ayarYok,
    bozukArsiv,
    programYok,
    uzagaYonlendirme
  };
  const struct {
    const char *ad;
    Kurulum kurulum;
    int beklenenIstek;
  } durumlar[] = {
      {"özet uyuşmuyor", Kurulum::yanlisOzet, 1},      {"HTTP 404", Kurulum::http404, 1},
      {"uzak http adresi", Kurulum::uzakHttp, 0},      {"ftp adresi", Kurulum::ftp, 0},
      {"adres ayarlı değil", Kurulum::ayarYok, 0},     {"arşiv değil", Kurulum::bozukArsiv, 1},
      {"arşivde program yok", Kurulum::programYok, 1}, {"http adrese yönlendirme", Kurulum::uzagaYonlendirme, 1},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    Y::testIcinSifirla(yan);
    ArsivSunucusu sunucu;
    sunucuyaBagla(sunucu, arsiv);
    switch (d.kurulum) {
    case Kurulum::yanlisOzet:
      ayarla(sunucu.adres(), kripto::sha256Hex("baska bir arsiv"));
      break;
    case Kurulum::http404:
      // The body is still the valid archive with a matching digest, so only the status can cause
      // the refusal.
      sunucu.durum = 404;
      break;
    case Kurulum::uzakHttp:
      ayarla(QStringLiteral("http://192.0.2.1/ffmpeg.tar.xz"), kripto::sha256Hex(arsiv));
      break;
    case Kurulum::ftp:
      ayarla(QStringLiteral("ftp://127.0.0.1/ffmpeg.tar.xz"), kripto::sha256Hex(arsiv));
      break;
    case Kurulum::ayarYok:
      ASSERT_TRUE(test::tamamla(depo->sil(Y::kAdresAnahtari)));
      break;
    case Kurulum::bozukArsiv:
      // The digest is computed from this text and therefore matches; the failure has to come from
      // unpacking.
      sunucuyaBagla(sunucu, "bu bir arsiv degil");
      break;
    case Kurulum::uzagaYonlendirme:
      sunucu.durum = 302;
      // The one expected request is the one to loopback that receives this redirect.
      sunucu.yonlendirme = "http://192.0.2.1/ffmpeg.tar.xz";
      break;
    case Kurulum::programYok:
      // Both names only resemble the wanted one: "ffmpeg.exe" has an extension and "ffmpegx" an
      // extra letter, so an exact comparison rejects them.
      sunucuyaBagla(sunucu, arsivYap(Bicim::zip, {{"bin/ffmpeg.exe", "MZ", {}}, {"ffmpegx", "x", {}}}));
      break;
    }

    EXPECT_EQ(test::tamamla(Y::ffmpegYoluBekle()), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(hedef()));
    EXPECT_TRUE(QDir(ev.destek()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // A later wait in the same run answers at once and fetches nothing.
    auto sonra = Y::ffmpegYoluBekle();
    // Checked before the event loop runs again, which proves that the answer was there at once.
    EXPECT_TRUE(sonra.isReady());
    EXPECT_EQ(test::tamamla(std::move(sonra)), std::nullopt);
    EXPECT_EQ(sunucu.istekSayisi, d.beklenenIstek);
  }
}

// Callers join the fetch at two moments: `a` and `b` before the server has seen the request, `d`
// while its answer is held back. All three must get the path from one request.
TEST_F(FfmpegYoneticisiTesti, EsZamanliBekleyenlerTekIndirmeyiPaylasir) {
  const QByteArray program = "#!/bin/sh\necho tek\n";
  ArsivSunucusu sunucu;
  sunucu.bekletiyor = true;
  sunucuyaBagla(sunucu, arsivYap(Bicim::tarXz, {{"ffmpeg/ffmpeg", program, {}}}));

  auto a = Y::ffmpegYoluBekle();
  auto b = Y::ffmpegYoluBekle();
  auto c = Y::ffmpegYolu(); // does not wait
  EXPECT_TRUE(c.isReady());
  EXPECT_EQ(test::tamamla(std::move(c)), std::nullopt);
  ASSERT_TRUE(test::bekleKadar([&] { return sunucu.istekSayisi == 1; }));
  auto d = Y::ffmpegYoluBekle();
  // Runs the event loop so that a wait ending too early would show up before the answer is
  // released.
  test::olaylariIsle(50);
  EXPECT_FALSE(a.isReady());
  sunucu.birak();

  EXPECT_EQ(test::tamamla(std::move(a)), hedef());
  EXPECT_EQ(test::tamamla(std::move(b)), hedef());
  EXPECT_EQ(test::tamamla(std::move(d)), hedef());
  EXPECT_EQ(dosyaOku(hedef()), program);
  EXPECT_EQ(sunucu.istekSayisi, 1);
}

TEST_F(FfmpegYoneticisiTesti, BeklemeAltmisSaniyeyleSinirli) {
  // The fake clock has to be in place before the wait starts, or the limit would be measured on
  // the real one.
  SahteSaat s;
  SaatKapsami kapsam(s);
  ArsivSunucusu sunucu;
  sunucu.bekletiyor = true;
  sunucuyaBagla(sunucu, arsivYap(Bicim::tarXz, {{"ffmpeg", "#!/bin/sh\n", {}}}));

  auto bekleyen = Y::ffmpegYoluBekle();
  ASSERT_TRUE(test::bekleKadar([&] { return sunucu.istekSayisi == 1; }));
  // Stops one millisecond short of the limit, where the wait must still be open; the single step
  // further on must end it. Together they pin the exact boundary.
  s.ilerlet(Y::kBeklemeMs - 1);
  test::olaylariIsle(50);
  EXPECT_FALSE(bekleyen.isReady());
  s.ilerlet(1);
  EXPECT_EQ(test::tamamla(std::move(bekleyen)), std::nullopt);

  // The fetch goes on; once it is done the next call has the path.
  sunucu.birak();
  ASSERT_TRUE(test::bekleKadar([&] { return QFileInfo::exists(hedef()); }));
  // The file can appear before the manager has finished its own bookkeeping, so the loop runs a
  // little longer before asking.
  test::olaylariIsle(50);
  EXPECT_EQ(test::tamamla(Y::ffmpegYolu()), hedef());
  EXPECT_EQ(sunucu.istekSayisi, 1);
}

TEST_F(FfmpegYoneticisiTesti, ZamanAsimindaCocukOldurulur) {
  const QString pidDosyasi = ev.yol() + QStringLiteral("/pid");
  // The script writes its process id to the file named by its first argument. `exec` then replaces
  // the shell with sleep under the same id, so the recorded id is that of the process to be
  // killed. The full path to sleep is needed because PATH holds only the test folder.
  calistirilabilirYaz(bosYol + QStringLiteral("/ffmpeg"), "#!/bin/sh\necho $$ > \"$1\"\nexec /bin/sleep 120\n");
  const auto ffmpeg = test::tamamla(Y::ffmpegYolu());
  ASSERT_TRUE(ffmpeg);

  const struct {
    const char *ad;
    qint64 sinir;
    bool kare;
  } durumlar[] = {{"probe", Y::kProbeSuresiMs, false}, {"kare", Y::kKareSuresiMs, true}};
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Otherwise the second row could read the process id left by the first.
    QFile::remove(pidDosyasi);
    SahteSaat s;
    SaatKapsami kapsam(s);
    auto gorev = d.kare ? Y::kareCalistir(*ffmpeg, {pidDosyasi}) : Y::probeCalistir(*ffmpeg, {pidDosyasi});
    // The shell creates the file before it writes to it, so the test waits for content and not
    // just for the file.
    ASSERT_TRUE(test::bekleKadar([&] { return !dosyaOku(pidDosyasi).trimmed().isEmpty(); }));
    const pid_t pid = dosyaOku(pidDosyasi).trimmed().toInt();
    // A failed conversion gives 0, and kill with id 0 addresses the test's own process group,
    // which would make the checks below meaningless.
    ASSERT_GT(pid, 0);
    s.ilerlet(d.sinir - 1);
    test::olaylariIsle(50);
    EXPECT_FALSE(gorev.isReady());
    // Signal 0 delivers nothing and only tests whether the process exists.
    EXPECT_EQ(::kill(pid, 0), 0);
    s.ilerlet(1);
    const ProgramSonucu sonuc = test::tamamla(std::move(gorev));
    EXPECT_EQ(sonuc.durum, ProgramSonucu::Durum::zamanAsimi);
    EXPECT_FALSE(sonuc.basarili());
    // A killed child that has not been waited for still exists as a zombie and would answer 0
    // here.
    EXPECT_NE(::kill(pid, 0), 0); // killed and reaped
  }
}

// Uses the ffmpeg installed on the machine, so it stays outside the fixture, which would hide
// PATH.
TEST(FfmpegGercek, TireTirnakVeBoslukluAdlar) {
  test::GeciciEv ev;
  Y::testIcinSifirla();
  const auto ffmpeg = test::tamamla(Y::ffmpegYolu());
  ASSERT_TRUE(ffmpeg) << "ffmpeg kurulu değil (kurulum betiği kurar)";
  const QString eskiKlasor = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(ev.yol()));
  // Restores the working folder on every way out, including a failed ASSERT. Being declared after
  // `ev`, it runs before the temporary folder is removed.
  struct Geri {
    QString k;
    ~Geri() { QDir::setCurrent(k); }
  } geri{eskiKlasor};

  // Relative names that begin with "-" and hold quotes, spaces and a colon.
  const QString video = QStringLiteral("-i \"çift\" 'tek' a:b.mp4");
  const QString kare = QStringLiteral("-y 'kare' \"1\".jpg");
  // File names pass through dosyaArgumani because ffmpeg would otherwise take a leading "-" for an
  // option and could read the text before a colon as a protocol.
  auto yap =
      Y::kareCalistir(*ffmpeg, {"-y", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=2",
                                "-pix_fmt", "yuv420p", Y::dosyaArgumani(video)});
  const ProgramSonucu yapildi = test::tamamla(std::move(yap), 60000);
  ASSERT_TRUE(yapildi.basarili()) << yapildi.hataCiktisi.toStdString();
  ASSERT_TRUE(QFileInfo(ev.yol() + u'/' + video).isFile());

  auto al = Y::kareCalistir(*ffmpeg, {"-ss", "1.0", "-y", "-v", "error", "-threads", "1", "-i", Y::dosyaArgumani(video),
                                      "-frames:v", "1", "-vf", "scale=480:-2", "-q:v", "5", Y::dosyaArgumani(kare)});
  const ProgramSonucu alindi = test::tamamla(std::move(al), 60000);
  ASSERT_TRUE(alindi.basarili()) << alindi.hataCiktisi.toStdString();
  // Width 480 from a 320x240 source gives a height of 480 * 240 / 320 = 360; the -2 in the scale
  // filter keeps the ratio and rounds to an even number.
  const QImage resim(ev.yol() + u'/' + kare);
  EXPECT_EQ(resim.size(), QSize(480, 360));

  // With an input but no output, ffmpeg prints the file's details to stderr and exits with an
  // error, so the text is checked and not basarili().
  auto sor = Y::probeCalistir(*ffmpeg, {"-i", Y::dosyaArgumani(video)});
  const ProgramSonucu bilgi = test::tamamla(std::move(sor), 60000);
  EXPECT_TRUE(bilgi.hataCiktisi.contains("Duration: 00:00:02.00")) << bilgi.hataCiktisi.toStdString();
  // Only the two files were made, under their own names.
  EXPECT_EQ(QDir(ev.yol()).entryList({"*.mp4", "*.jpg"}, QDir::Files).size(), 2);
  Y::testIcinSifirla();
}

// These helpers only build and parse text, so the Windows forms can be checked without running any
// Windows program.
TEST(FfmpegWindowsBicim, AdlarWhereVePowershellMetni) {
  EXPECT_EQ(ffmpeg_windows_bicim::programAdi(), "ffmpeg.exe");
  EXPECT_EQ(ffmpeg_windows_bicim::arsivYolu("C:\\Kullanici\\AppData\\ffmpeg.exe"),
            "C:\\Kullanici\\AppData\\ffmpeg.exe.zip");
  // `where` may list several matches, one per line; the first is taken with its surrounding blanks
  // and line ending removed. Blank output gives an empty string.
  EXPECT_EQ(ffmpeg_windows_bicim::whereIlkYol("  C:\\a\\ffmpeg.exe\r\nD:\\b\\ffmpeg.exe\r\n"), "C:\\a\\ffmpeg.exe");
  EXPECT_EQ(ffmpeg_windows_bicim::whereIlkYol(" \r\n"), "");
  // Inside a single-quoted PowerShell string a quote is written twice, so O'Brien's becomes
  // O''Brien''s.
  EXPECT_EQ(ffmpeg_windows_bicim::powershellMetni("C:\\O'Brien's\\x"), "'C:\\O''Brien''s\\x'");
  // The order matters: unpack into a temporary folder, move the first match out of it, and only
  // then delete that folder and the archive. The quote in the folder name shows that each path is
  // escaped.
  EXPECT_EQ(
      ffmpeg_windows_bicim::cikarmaBetigi("C:\\D'a\\ffmpeg.exe.zip", "C:\\D'a\\ffmpeg_temp", "C:\\D'a\\ffmpeg.exe"),
      "Expand-Archive -Path 'C:\\D''a\\ffmpeg.exe.zip' -DestinationPath 'C:\\D''a\\ffmpeg_temp' -Force; "
      "Get-ChildItem 'C:\\D''a\\ffmpeg_temp' -Recurse -Filter 'ffmpeg.exe' | Select-Object -First 1 | "
      "Move-Item -Destination 'C:\\D''a\\ffmpeg.exe' -Force; "
      "Remove-Item 'C:\\D''a\\ffmpeg_temp' -Recurse -Force; Remove-Item 'C:\\D''a\\ffmpeg.exe.zip' -Force");
}

} // namespace
