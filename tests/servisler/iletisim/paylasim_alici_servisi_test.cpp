/*
 * Exercises the share receiver at two levels: the service that gathers incoming paths and web
 * addresses into batches, and the pb functions that check, classify and sort them. The service
 * tests add input, move a fake clock, wait for the worker to finish, then read the head of the
 * queue and clear it by its batch number. Input added less than 800 ms after the previous input
 * joins the same batch. The PaylasimBicim tests need no service and run on literal strings, mostly
 * as tables of cases.
 */
#include "servisler/iletisim/paylasim_alici_servisi.h"

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "turev/arsiv_servisi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kavilo;
using namespace kavilo::test;
using namespace Qt::StringLiterals;
namespace pb = kavilo::paylasim_bicim;

namespace {

// Members are built top to bottom and destroyed in reverse, so keep their order: saat_ must exist
// before kapsam_ is built from it, and s_ is gone before both.
class PaylasimAliciTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed ASSERT in SetUp makes googletest skip the test body, so no test runs without its
    // temporary folder.
    ASSERT_TRUE(dir_.isValid());
    s_.sifirla();
  }
  void TearDown() override { s_.sifirla(); }

  // Returns the full path of a new file in the temporary folder. It uses EXPECT because ASSERT
  // only compiles in functions returning void. The QFile closes on return, so the bytes are on
  // disk before a check reads the size. A folder named inside `ad` must already exist.
  QString dosya(const QString &ad, const QByteArray &icerik = "x") {
    const QString y = dir_.filePath(ad);
    QFile f(y);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(icerik);
    return y;
  }
  // Moves the clock and waits for the worker's check to publish.
  void ilerlet(qint64 ms) {
    saat_.ilerlet(ms);
    // This ASSERT only leaves the helper: after a timeout the test is marked failed but its body
    // goes on. Tests that call saat_.ilerlet directly move time without this wait.
    ASSERT_TRUE(bekleKadar([this] { return !s_.denetliyor(); }, 10000));
  }
  std::vector<QString> adlar(const PaylasimPartisi &p) {
    std::vector<QString> a;
    for (const PaylasilanOge &o : p.ogeler)
      a.push_back(o.ad);
    return a;
  }

  QTemporaryDir dir_;
  SahteSaat saat_;
  SaatKapsami kapsam_{saat_};
  PaylasimAliciServisi s_;
};

TEST_F(PaylasimAliciTest, BeklemeTekrarlariVeAraliklar) {
  const QString a = dosya(QStringLiteral("a.jpg"), "12345");
  const QString b = dosya(QStringLiteral("b.mp4"));

  // The same path twice within 800 ms: one item.
  s_.dosyalariEkle({a});
  saat_.ilerlet(300);
  s_.dosyalariEkle({a});
  // The second add restarted the wait: 300 + 799 = 1099 ms have passed since the first add, but
  // only 799 since the last, so nothing is published until one more millisecond.
  ilerlet(799);
  EXPECT_EQ(s_.kuyrukUzunlugu(), 0);
  ilerlet(1);
  ASSERT_EQ(s_.kuyrukUzunlugu(), 1);
  // A copy, so its number and items can still be used after the batch is cleared.
  PaylasimPartisi p = *s_.siradaki();
  ASSERT_EQ(p.ogeler.size(), 1u);
  EXPECT_EQ(p.ogeler[0].ad, u"a.jpg");
  EXPECT_EQ(p.ogeler[0].boyut, 5);
  EXPECT_EQ(p.ogeler[0].uzanti, u".jpg");
  EXPECT_EQ(p.ogeler[0].tur, u"resim");
  EXPECT_FALSE(p.kisiyeGonder);
  s_.temizle(p.no);

  // 500 ms apart: one batch; 900 ms apart: two.
  s_.dosyalariEkle({a});
  ilerlet(500);
  s_.dosyalariEkle({b});
  ilerlet(800);
  ASSERT_EQ(s_.kuyrukUzunlugu(), 1);
  // Items keep the order in which they were added, across separate calls too.
  EXPECT_EQ(adlar(*s_.siradaki()), (std::vector<QString>{u"a.jpg"_s, u"b.mp4"_s}));
  s_.temizle(s_.siradaki()->no);

  s_.dosyalariEkle({a});
  // 900 ms is past the 800 ms limit, so the first file's batch is published before the second file
  // is added, which then starts its own.
  ilerlet(900);
  s_.dosyalariEkle({b});
  ilerlet(900);
  EXPECT_EQ(s_.kuyrukUzunlugu(), 2);
}

TEST_F(PaylasimAliciTest, KisiBayragiBirlesirVeKuyrukKorunur) {
  const QString a = dosya(QStringLiteral("a.jpg"));
  const QString b = dosya(QStringLiteral("b.jpg"));
  // One add with the flag set is enough for the whole batch: true followed 200 ms later by false
  // still gives true.
  s_.dosyalariEkle({a}, true);
  saat_.ilerlet(200);
  s_.dosyalariEkle({b}, false);
  ilerlet(800);
  ASSERT_EQ(s_.kuyrukUzunlugu(), 1);
  const PaylasimPartisi ilk = *s_.siradaki();
  EXPECT_TRUE(ilk.kisiyeGonder);

  // A batch arriving while the first is routed waits; clearing the first does not
  // clear it, and it becomes the head (the listener hears it).
  int degisim = 0;
  QObject baglam;
  // The counter and the context object are declared before the subscription, so they outlive it;
  // the lambda holds the counter by reference.
  Abonelik ab = s_.dinle(&baglam, [&] { ++degisim; });
  s_.dosyalariEkle({b});
  ilerlet(800);
  EXPECT_EQ(s_.kuyrukUzunlugu(), 2);
  EXPECT_EQ(degisim, 0); // the head did not change
  EXPECT_EQ(s_.siradaki()->no, ilk.no);
  s_.temizle(ilk.no);
  EXPECT_EQ(degisim, 1);
  ASSERT_EQ(s_.kuyrukUzunlugu(), 1);
  // The flag belongs to one batch and does not carry over to the next.
  EXPECT_FALSE(s_.siradaki()->kisiyeGonder);
  EXPECT_EQ(adlar(*s_.siradaki()), std::vector<QString>{u"b.jpg"_s});
  // Clearing goes by number, not by position: a stale number must not remove the batch that has
  // since become the head.
  s_.temizle(ilk.no); // twice: nothing
  EXPECT_EQ(s_.kuyrukUzunlugu(), 1);
}

TEST_F(PaylasimAliciTest, BaslangicDosyalariBirKezVerilir) {
  const QString a = dosya(QStringLiteral("a.jpg"));
  // These fields are static, so they are filled before baslat() is called; it takes them over and
  // empties them, and the files then wait 800 ms like other input.
  PaylasimAliciServisi::baslangicDosyalari = {a};
  PaylasimAliciServisi::baslangicKisiye = true;
  s_.baslat();
  EXPECT_TRUE(PaylasimAliciServisi::baslangicDosyalari.isEmpty());
  EXPECT_FALSE(PaylasimAliciServisi::baslangicKisiye);
  ilerlet(800);
  ASSERT_EQ(s_.kuyrukUzunlugu(), 1);
  EXPECT_TRUE(s_.siradaki()->kisiyeGonder);
}

TEST_F(PaylasimAliciTest, KotuYollarBirakilir) {
  const QString a = dosya(QStringLiteral("a.jpg"));
  const QString fifo = dir_.filePath(QStringLiteral("boru"));
  // Opening a FIFO for reading normally blocks until a writer appears, so a check that simply
  // opened it would hang here.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString bag = dir_.filePath(QStringLiteral("bag.jpg"));
  ASSERT_EQ(::symlink(QFile::encodeName(a).constData(), QFile::encodeName(bag).constData()), 0);
  QDir(dir_.path()).mkdir(QStringLiteral("klasor"));

  int atilan = 0;
  QStringList girdi{QStringLiteral("rel/a.jpg"), QStringLiteral("/dev/zero"), fifo, dir_.filePath(u"klasor"_s),
                    QString(), dir_.filePath(u"yok.jpg"_s), bag};
  // Repeats merge into the one item and are not counted as dropped.
  for (int i = 0; i < 10'000; ++i)
    girdi << a;
  const std::vector<PaylasilanOge> o = pb::yollariDenetle(girdi, &atilan);
  ASSERT_EQ(o.size(), 1u); // the link and the file itself are one item
  // The link comes before the file in the input, so this shows that the item carries the resolved
  // path and not the first spelling seen.
  EXPECT_EQ(o[0].yol, QFileInfo(a).canonicalFilePath());
  // The six are the relative path, the device, the FIFO, the folder, the empty string and the
  // missing file.
  EXPECT_EQ(atilan, 6);

  // Nothing left: nothing published.
  s_.dosyalariEkle({u"rel/a.jpg"_s, u"/dev/zero"_s, fifo});
  ilerlet(800);
  EXPECT_EQ(s_.kuyrukUzunlugu(), 0);
}

// The folder part is resolved once per folder: a file reached through a linked folder,
// a ".." or "." inside the path, a doubled "/" or a link to it is the same item; a link to a folder, a link that
// leads nowhere and a path ending in ".." or "/" are dropped.
TEST_F(PaylasimAliciTest, KlasorBaglantilariCozulur) {
  const QString a = dosya(QStringLiteral("a.jpg"));
  QDir(dir_.path()).mkdir(QStringLiteral("alt"));
  const QByteArray kok = QFile::encodeName(dir_.path());
  // alt/geri points back to the root folder, so alt/geri/a.jpg is a.jpg itself, and
  // klasor_bag/geri/a.jpg reaches it through two links.
  ASSERT_EQ(::symlink((kok).constData(), (kok + "/alt/geri").constData()), 0);
  ASSERT_EQ(::symlink((kok + "/alt").constData(), (kok + "/klasor_bag").constData()), 0);
  ASSERT_EQ(::symlink((kok + "/yok").constData(), (kok + "/kirik.jpg").constData()), 0);
  int atilan = 0;
  const std::vector<PaylasilanOge> o = pb::yollariDenetle(
      {dir_.filePath(u"alt/geri/a.jpg"_s), dir_.filePath(u"alt/../a.jpg"_s), dir_.filePath(u"klasor_bag/geri/a.jpg"_s),
       a, dir_.filePath(u"klasor_bag"_s), dir_.filePath(u"kirik.jpg"_s), dir_.filePath(u"alt/.."_s), a + u'/',
       // Folders written in another form than their resolved one.
       dir_.path() + u"//a.jpg"_s, dir_.path() + u"/./a.jpg"_s, dir_.path() + u"/alt/./../a.jpg"_s},
      &atilan);
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].yol, QFileInfo(a).canonicalFilePath());
  EXPECT_EQ(o[0].boyut, 1);
  // Of eleven paths, seven lead to the same file and four are dropped: klasor_bag, kirik.jpg,
  // "alt/.." and the file path with a trailing slash.
  EXPECT_EQ(atilan, 4);

  // More folders than the check holds open: the ones past the bound are read by path.
  QStringList cok;
  for (int i = 0; i < 300; ++i) {
    QDir(dir_.path()).mkdir(u"k%1"_s.arg(i));
    // Each file has its own size, from 1 byte in k0 to 300 in k299, so a result read from the
    // wrong folder would show.
    cok << dosya(u"k%1/f.jpg"_s.arg(i), QByteArray(i + 1, 'x'));
  }
  const std::vector<PaylasilanOge> hepsi = pb::yollariDenetle(cok, &atilan);
  ASSERT_EQ(hepsi.size(), 300u);
  // The counter still held 4 from the call above: yollariDenetle sets it anew rather than adding
  // to it.
  EXPECT_EQ(atilan, 0);
  EXPECT_EQ(hepsi.back().boyut, 300);
  EXPECT_EQ(hepsi.back().yol, QFileInfo(cok.back()).canonicalFilePath());
}

TEST_F(PaylasimAliciTest, AdresYalnizcaWeb) {
  // Only the https address survives. Addresses go through the same 800 ms wait as files, and the
  // address itself is stored in yol.
  s_.adresleriEkle({u"javascript:alert(1)"_s, u"file:///etc/passwd"_s, u"data:text/html,x"_s, u"https://ornek.com/a"_s});
  ilerlet(800);
  ASSERT_EQ(s_.kuyrukUzunlugu(), 1);
  const PaylasimPartisi p = *s_.siradaki();
  ASSERT_EQ(p.ogeler.size(), 1u);
  EXPECT_EQ(p.ogeler[0].tur, u"baglanti");
  EXPECT_EQ(p.ogeler[0].yol, u"https://ornek.com/a");
}

TEST(PaylasimBicim, UzantiVeTur) {
  struct Durum {
    QString yol, uzanti;
    std::optional<QString> tur;
  };
  // The extension is the lower-cased part from the last dot of the file name, so b.tar.gz gives
  // .gz, while a name whose only dot comes first has none. An unknown type is nullopt, not an
  // empty string.
  const std::vector<Durum> durumlar{
      {u"/a/b.JPG"_s, u".jpg"_s, u"resim"_s},
      {u"/a/b.tar.gz"_s, u".gz"_s, std::nullopt},
      {u"/a/.bashrc"_s, QString(), std::nullopt},
      {u"/a/liste.m3u8"_s, u".m3u8"_s, u"liste"_s},
      {u"/a/b.pdf"_s, u".pdf"_s, u"dokuman"_s},
      {u"/a/x.qwe"_s, u".qwe"_s, std::nullopt},
      {u"/a/sarki.mp3"_s, u".mp3"_s, u"ses"_s},
      // Playlists by the whole path's ending: a name that is only a dot and an ending,
      // an address-like start that turns ".m3u8" away, the other separator.
      {u"/a/.M3U"_s, QString(), u"liste"_s},
      {u"/a/.m3u8"_s, QString(), u"liste"_s},
      {u"httpd/x.M3U8"_s, u".m3u8"_s, std::nullopt},
      {u"C:\\a\\b.Pls"_s, u".pls"_s, u"liste"_s},
      {u"/a/b.xspf/c.GIF"_s, u".gif"_s, u"video"_s},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.yol.toStdString());
    EXPECT_EQ(pb::uzanti(d.yol), d.uzanti);
    EXPECT_EQ(pb::turBul(d.yol), d.tur);
    // An item made from the path says the same.
    const PaylasilanOge o = pb::dosyaOgesi(d.yol, 7);
    // These paths need not exist: the item is built from the string and the size passed in.
    EXPECT_EQ(o, (PaylasilanOge{d.yol, pb::ad(d.yol), d.uzanti, 7, d.tur}));
  }
  // The router's archive set is the archive service's.
  for (const QString &y : {u"a.zip"_s, u"a.ZST"_s, u"a.7z"_s, u"a.jar"_s, u"a.txt"_s, u"a"_s, u"a.tbz2"_s})
    EXPECT_EQ(pb::arsivMi(y), ArsivServisi::arsivMi(y)) << y.toStdString();
}

TEST(PaylasimBicim, BirakmaVeYapistirma) {
  using G = pb::GelenIcerik;
  struct Durum {
    QByteArray metin;
    G beklenen;
  };
  // Expected values list local paths first, then web addresses. Lines may end in CRLF or LF,
  // percent escapes are decoded, "#" lines are skipped, and a file URI counts only with an empty
  // host or localhost.
  const std::vector<Durum> urilistesi{
      {"file:///tmp/a%20b.jpg\r\nfile:///tmp/c.jpg\r\n", G{{u"/tmp/a b.jpg"_s, u"/tmp/c.jpg"_s}, {}}},
      {"# yorum\nhttps://ornek.com/x?y=1\n", G{{}, {u"https://ornek.com/x?y=1"_s}}},
      {"file://baskahost/x\n", G{}},
      {"file://localhost/tmp/d.jpg\n", G{{u"/tmp/d.jpg"_s}, {}}},
      {"javascript:alert(1)\ndata:text/plain,x\nftp://a/b\n", G{}},
      {"", G{}},
  };
  for (const Durum &d : urilistesi) {
    SCOPED_TRACE(d.metin.toStdString());
    EXPECT_EQ(pb::uriListesiCoz(d.metin), d.beklenen);
  }
  // The first line names the clipboard action and must not be taken for a path.
  EXPECT_EQ(pb::gnomeKopyalananCoz("copy\nfile:///tmp/a.jpg\nfile:///tmp/b.jpg"),
            (G{{u"/tmp/a.jpg"_s, u"/tmp/b.jpg"_s}, {}}));
  EXPECT_EQ(pb::duzMetinCoz(u"  https://ornek.com/a  "_s), (G{{}, {u"https://ornek.com/a"_s}}));
  EXPECT_TRUE(pb::duzMetinCoz(u"javascript:alert(1)"_s).bosMu());
  EXPECT_TRUE(pb::duzMetinCoz(u"merhaba dünya"_s).bosMu());
  // Plain text counts only when, once trimmed, the whole of it is a single web address; two
  // separated by a space give nothing.
  EXPECT_TRUE(pb::duzMetinCoz(u"https://a.com https://b.com"_s).bosMu());
}

TEST(PaylasimBicim, Planlama) {
  auto o = [](const QString &y) { return pb::dosyaOgesi(y, 1); };
  struct Durum {
    const char *ad;
    std::vector<PaylasilanOge> girdi;
    int web, taninmayan, liste, adres, dosya;
  };
  // The numbers follow the field order web, taninmayan, liste, adres, dosya. They add up to the
  // number of items in each row, so an item lands in exactly one group: two images and a page give
  // 1 web and 2 dosya. An archive counts as a file, not as unrecognised.
  const std::vector<Durum> durumlar{
      {"resimler ve sayfa", {o(u"/a/1.jpg"_s), o(u"/a/page.html"_s), o(u"/a/2.png"_s)}, 1, 0, 0, 0, 2},
      {"sayfa ve liste", {o(u"/a/page.html"_s), o(u"/a/a.m3u"_s)}, 1, 0, 1, 0, 0},
      {"arşiv", {o(u"/a/a.zip"_s)}, 0, 0, 0, 0, 1},
      {"tanınmayan", {o(u"/a/x.qwe"_s)}, 0, 1, 0, 0, 0},
      {"adres", {pb::adresOgesi(u"https://a.com"_s)}, 0, 0, 0, 1, 0},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const pb::YonlendirmePlani p = pb::planla(d.girdi);
    EXPECT_EQ(int(p.webSayfalari.size()), d.web);
    EXPECT_EQ(int(p.taninmayanlar.size()), d.taninmayan);
    EXPECT_EQ(int(p.listeler.size()), d.liste);
    EXPECT_EQ(int(p.adresler.size()), d.adres);
    EXPECT_EQ(int(p.dosyalar.size()), d.dosya);
  }
}

} // namespace
