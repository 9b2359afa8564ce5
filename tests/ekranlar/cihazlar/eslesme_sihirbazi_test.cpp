// The pairing wizard's loading with a stand-in page: the stored settings of the peer
// (the higher row id wins, unknown words read as two-way and "all", albums shared with
// "yok" are not shared), this device's albums without the sharing-mode ones, the peer's
// folder list from a second real instance's sync port (on an address pair of its own) (none without a token), and what
// a saved or a dismissed wizard runs afterwards.

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/eslesme_sihirbazi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// The same id has to be used in the stored settings rows, in es() and in the runner's --kimlik
// argument; otherwise the wizard and its peer would not match.
const QString kEs = QStringLiteral("e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5");
const QString kBiz = QStringLiteral("a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1");
const QString kToken = QString(64, u'7');

// Runs the helper program to its end and returns what it printed. The checks are EXPECT, so a
// failed run is reported with its error output but the calling test goes on.
QString kosucu(const QStringList &arglar) {
  QProcess p;
  p.start(QStringLiteral(KAVILO_SENKRON_KOSUCU), arglar);
  EXPECT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Shared set-up of the tests. The page factory and the backup flow are static hooks that outlive a
// test, so the destructor clears both. The window is declared after the database and therefore
// destroyed first, which takes any wizard still parented to it away while the database exists.
struct Ortam {
  GeciciEv ev;
  Veritabani vt;
  QWidget pencere;
  Ortam() {
    EslesmeSihirbazi::sayfaFabrikasiAyarla([](EslesmeSihirbazi &s) { return new QLabel(s.es().ad); });
    pencere.resize(400, 300);
    pencere.show();
  }
  ~Ortam() {
    EslesmeSihirbazi::sayfaFabrikasiAyarla({});
    EslesmeSihirbazi::yedekAkisiAyarla({});
  }
};

Cihaz es(const QString &token = {}, const QString &ip = {}) {
  Cihaz c;
  c.cihazId = kEs;
  c.ad = QStringLiteral("Eş");
  c.katman = 1;
  c.guvenToken = token;
  c.sonIp = ip;
  return c;
}

} // namespace

TEST(EslesmeSihirbazi, YuklemeSatirlariOkur) {
  Ortam o;
  // Writes one settings row for kEs, for a folder or for an album. Each write is waited for, so
  // the order of the calls is the order of the rows.
  auto ayar = [&](std::optional<qint64> klasor, std::optional<qint64> album, const char *yon, const char *izin,
                  bool oto) {
    SenkronAyarlariCompanion c = SenkronAyarlariCompanion::insert(kEs);
    if (klasor)
      c.klasorId = *klasor;
    if (album)
      c.albumId = *album;
    c.senkronTuru = QString::fromLatin1(yon);
    c.izinTuru = QString::fromLatin1(izin);
    c.otomatikYedek = oto;
    tamamla(o.vt.cihazlar().senkronAyariKaydet(c));
  };
  ayar(1, {}, "sadece_giden", "goruntuleme", true);
  ayar(2, {}, "sadece_gelen", "yok", true);
  ayar(1, {}, "bilinmeyen", "baska", false); // later: replaces the first
  // Albums 5 and 6 differ only in the permission word: "yok" keeps 5 out of the shared set, "tumu"
  // puts 6 in.
  ayar({}, 5, "cift_yonlu", "yok", false);
  ayar({}, 6, "cift_yonlu", "tumu", false);
  tamamla(
      o.vt.klasorler().albumOlustur(AlbumlerCompanion::insert(QStringLiteral("Tatil"), QDateTime::currentDateTime())));
  AlbumlerCompanion paylasim = AlbumlerCompanion::insert(QStringLiteral("Ortak"), QDateTime::currentDateTime());
  paylasim.paylasimModu = true;
  tamamla(o.vt.klasorler().albumOlustur(paylasim));

  auto *s = new EslesmeSihirbazi(o.vt, es(), kBiz, QStringLiteral("Biz"), &o.pencere);
  ASSERT_TRUE(bekleKadar([&] { return s->veri().yuklendi; }));
  const SihirbazVerisi &v = s->veri();
  // Folder 1 has two rows. The later one holds two unknown words and no backup, so the defaults
  // and false are expected here, not the first row's sadece_giden, goruntuleme and true.
  EXPECT_EQ(v.yon.value(1), SenkronTuru::ciftYonlu);
  EXPECT_EQ(v.izin.value(1), IzinTuru::tumu);
  EXPECT_FALSE(v.otomatikYedek.value(1));
  EXPECT_EQ(v.yon.value(2), SenkronTuru::sadeceGelen);
  EXPECT_EQ(v.izin.value(2), IzinTuru::yok);
  EXPECT_EQ(v.paylasilanAlbumler, QSet<qint64>{6});
  EXPECT_EQ(v.albumSecimi, v.paylasilanAlbumler);
  ASSERT_EQ(v.albumler.size(), 1u);
  EXPECT_EQ(v.albumler.front().ad, QStringLiteral("Tatil"));
  // No token: no peer list is asked for.
  olaylariIsle(100);
  EXPECT_FALSE(v.karsiKlasorler);
  delete s;
}

TEST(EslesmeSihirbazi, KarsiKlasorleriEsinSenkronPortundan) {
  Ortam o;
  QTemporaryDir bEv, klasor;
  QDir(klasor.path()).mkpath(QStringLiteral("Tatil"));
  const QString yol = QDir(klasor.path()).filePath(QStringLiteral("Tatil"));
  // The second instance is prepared in two runs over the same home: the first gives it the
  // identity kEs and the folder, the second enters this device with the token and the address that
  // the wizard uses below.
  kosucu({QStringLiteral("kurulum"), QStringLiteral("--ev"), bEv.path(), QStringLiteral("--kimlik"), kEs,
          QStringLiteral("--ad"), QStringLiteral("Eş"), QStringLiteral("--klasor"), yol});
  kosucu({QStringLiteral("hazirla"), QStringLiteral("--ev"), bEv.path(), QStringLiteral("--cihaz"), kBiz,
          QStringLiteral("--token"), kToken, QStringLiteral("--katman"), QStringLiteral("1"), QStringLiteral("--ad"),
          QStringLiteral("Biz"), QStringLiteral("--klasor"), yol, QStringLiteral("--ip"),
          QStringLiteral("127.0.0.40")});
  QProcess sun;
  QString cikti;
  // Connected before the start so that no output is missed. The text is collected because the
  // ready word may arrive in pieces.
  QObject::connect(&sun, &QProcess::readyReadStandardOutput,
                   [&] { cikti += QString::fromUtf8(sun.readAllStandardOutput()); });
  sun.start(QStringLiteral(KAVILO_SENKRON_KOSUCU),
            {QStringLiteral("sun"), QStringLiteral("--ev"), bEv.path(), QStringLiteral("--adres"),
             QStringLiteral("127.0.0.41"), QStringLiteral("--medyasiz")});
  ASSERT_TRUE(bekleKadar([&] { return cikti.contains(QStringLiteral("HAZIR")); }, 30000)) << cikti.toStdString();
  // Must be the address entered for kBiz with --ip above, and must be set before the wizard is
  // made.
  qputenv("KAVILO_LAN_ADRESI", "127.0.0.40");
  auto *s =
      new EslesmeSihirbazi(o.vt, es(kToken, QStringLiteral("127.0.0.41")), kBiz, QStringLiteral("Biz"), &o.pencere);
  // EXPECT and not ASSERT: a timeout must still reach the line that removes the variable, or later
  // tests in this process would inherit it.
  EXPECT_TRUE(bekleKadar([&] { return s->veri().karsiKlasorler.has_value(); }, 20000));
  qunsetenv("KAVILO_LAN_ADRESI");
  ASSERT_TRUE(s->veri().karsiKlasorler);
  ASSERT_EQ(s->veri().karsiKlasorler->size(), 1);
  EXPECT_EQ(s->veri().karsiKlasorler->at(0).toObject().value(QStringLiteral("ad")).toString(), QStringLiteral("Tatil"));
  delete s;
  // The serving process has no end of its own here. It is waited for so that it is gone before its
  // temporary home is removed.
  sun.kill();
  sun.waitForFinished(5000);
}

TEST(EslesmeSihirbazi, KaydedilinceSessizYedek) {
  Ortam o;
  std::vector<QString> yedekler;
  EslesmeSihirbazi::yedekAkisiAyarla([&](Cihaz c, QPointer<QObject>, Veritabani &) -> QCoro::Task<void> {
    yedekler.push_back(c.cihazId);
    co_return;
  });
  // Dismissing comes first because both rounds share the list: it must still be empty after
  // reject() and hold one entry after accept().
  for (const bool kaydet : {false, true}) {
    SCOPED_TRACE(kaydet);
    bool bitti = false;
    // The lambda captures nothing and takes references as parameters, since those are kept in the
    // coroutine's frame. Captures would belong to the temporary lambda, which is gone before the
    // coroutine resumes.
    arkaPlandaBaslat(
        [](Ortam &o, bool &son) -> QCoro::Task<void> {
          co_await EslesmeSihirbazi::goster(QStringLiteral("Biz"), kBiz, es(), &o.pencere, o.vt);
          son = true;
        }(o, bitti),
        QStringLiteral("test"));
    EslesmeSihirbazi *s = nullptr;
    ASSERT_TRUE(bekleKadar([&] { return (s = o.pencere.findChild<EslesmeSihirbazi *>()) && s->isVisible(); }));
    if (kaydet)
      s->accept();
    else
      s->reject();
    ASSERT_TRUE(bekleKadar([&] { return bitti; }));
    EXPECT_EQ(yedekler.size(), kaydet ? 1u : 0u);
  }
  EXPECT_EQ(yedekler.front(), kEs);
}
