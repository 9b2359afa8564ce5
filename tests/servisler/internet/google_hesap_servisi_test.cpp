// Sign-in through the browser against an independent OpenID provider (oauth2-mock-server,
// pinned by tests/google/package-lock.json, run by node) with the test's own browser
// (tests/google/tarayici.py) in place of the desktop's: the code flow and its page, and
// what the loopback listener does with a wrong state, no code, a second request, an icon
// request, a 64 KiB line, another sign-in, and a person who never comes back. Beside it
// the pure rules (user-name proposal, photo address, token payload, PKCE) and the photo
// download against nginx. Without node or the installed package the provider's tests
// skip with one line.

#include "cekirdek/saat.h"
#include "destek/google_saglayici.h"
#include "destek/test_ortami.h"
#include "servisler/indirme_sunuculari.h"
#include "servisler/internet/google_hesap_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavilo;
using kavilo::test::tamamla;

namespace {

// Checks the sign-in rules as plain functions, then whole sign-ins, then the photo download. A
// sign-in is steered through environment variables: they are set before girisYap is called, the
// test's browser acts on them and writes one JSON line for each answer it got, and sayfalar reads
// those lines back. The environment and the listener's port belong to the whole process, so the
// GoogleGiris fixture removes its variables after each test. tamamla drives a coroutine to its
// result; where a sign-in has to stay pending, the test keeps the task and pumps events itself.
TEST(GoogleHesapKurallari, KullaniciAdiOnerisi) {
  // The name is what stands before the first @, in lower case, without the characters a user name
  // can't hold, cut to 20. So + and Ç fall out while the dot and the underscore stay, and the 25
  // letters a to y end at t. Cutting at the last @ would have given a_b.cx in the last row.
  const std::vector<std::pair<QString, QString>> tablo{
      {QStringLiteral("Ali.Veli+test@x"), QStringLiteral("ali.velitest")},
      {QStringLiteral("abcdefghijklmnopqrstuvwxy@x"), QStringLiteral("abcdefghijklmnopqrst")},
      {QString(), QString()},
      {QStringLiteral("ÇAĞLA@x"), QStringLiteral("ala")},
      {QStringLiteral("a_b.c@x@y"), QStringLiteral("a_b.c")},
  };
  for (const auto &[eposta, oneri] : tablo)
    EXPECT_EQ(GoogleHesapServisi::kullaniciAdiOnerisi(eposta), oneri) << eposta.toStdString();
}

// fotoAdresiBuyut changes a size only at the very end of the address: =s96 and =s96-c both become
// =s512-c, but the same text followed by /b.jpg stays as it is.
TEST(GoogleHesapKurallari, FotoAdresiVeBelirtecYuku) {
  const std::vector<std::pair<QString, QString>> tablo{
      {QStringLiteral("https://x/a=s96-c"), QStringLiteral("https://x/a=s512-c")},
      {QStringLiteral("https://x/a=s96"), QStringLiteral("https://x/a=s512-c")},
      {QStringLiteral("https://x/a=s96-c/b.jpg"), QStringLiteral("https://x/a=s96-c/b.jpg")},
      {QStringLiteral("https://x/a.jpg"), QStringLiteral("https://x/a.jpg")},
  };
  for (const auto &[adres, beklenen] : tablo)
    EXPECT_EQ(GoogleHesapServisi::fotoAdresiBuyut(adres), beklenen) << adres.toStdString();
  // A payload needs three parts and Base64url JSON in the middle (padding supplied).
  const QByteArray yuk = QByteArray(R"({"nonce":"n","email":"a@b"})").toBase64(QByteArray::Base64UrlEncoding |
                                                                              QByteArray::OmitTrailingEquals);
  // e30 is {} in Base64url, a header with nothing in it; only the middle part is looked at here.
  const auto y = GoogleHesapServisi::jwtYuku(QStringLiteral("e30.") + QString::fromLatin1(yuk) + QStringLiteral(".imza"));
  ASSERT_TRUE(y);
  EXPECT_EQ(y->value(QStringLiteral("nonce")).toString(), QStringLiteral("n"));
  EXPECT_FALSE(GoogleHesapServisi::jwtYuku(QStringLiteral("a.b")));
  // The middle part is the good one from above, so the fourth part alone is the reason for the
  // refusal.
  EXPECT_FALSE(GoogleHesapServisi::jwtYuku(QStringLiteral("a.") + QString::fromLatin1(yuk) + QStringLiteral(".c.d")));
  EXPECT_FALSE(GoogleHesapServisi::jwtYuku(QStringLiteral("a.W10.c"))); // [] is no object
  // RFC 7636, appendix B.
  EXPECT_EQ(GoogleHesapServisi::pkceMeydanOkumasi("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

class GoogleGiris : public ::testing::Test {
protected:
  test::GeciciEv ev;
  test::GoogleSaglayici saglayici;
  QTemporaryDir dir;

  // GoogleTest runs TearDown even after a skip here, so the cleanup can't rely on anything below
  // the skip having happened.
  void SetUp() override {
    if (!saglayici.var())
      GTEST_SKIP() << "node ya da oauth2-mock-server yok (npm ci olmadı): Google girişi testleri atlandı";
    saglayici.ortamiKur();
    qputenv("KAVILO_TARAYICI_SAYFA", QFile::encodeName(sayfaYolu()));
    saglayici.iddialar({{"sub", "g-1"}, {"email", "ali@ornek.com"}, {"email_verified", true},
                        {"picture", "http://127.0.0.1:9/a=s96-c"}});
  }
  // What stays in the environment would steer the browser of the next test. A new browser variable
  // set by a test of this fixture belongs in this list too.
  void TearDown() override {
    test::GoogleSaglayici::ortamiKaldir();
    for (const char *a : {"KAVILO_TARAYICI_SAYFA", "KAVILO_TARAYICI_KIPI", "KAVILO_TARAYICI_DIL"})
      qunsetenv(a);
  }
  QString sayfaYolu() const { return dir.filePath(QStringLiteral("sayfalar.jsonl")); }
  // The listener's answers the browser saw, in order, once it has written `n` of them (the
  // sign-in ends as its page goes out, before the browser has read it) or 5 s passed.
  std::vector<QJsonObject> sayfalar(std::size_t n) const {
    // The outcome of the wait is dropped on purpose: after 5 s with too few pages the list comes
    // back short, and the caller's check of its size fails.
    test::bekleKadar([&] { return sayfalar().size() >= n; }, 5000);
    test::olaylariIsle(200); // nothing more comes
    return sayfalar();
  }
  // No file yet means no page yet, so the list is empty and not an error.
  std::vector<QJsonObject> sayfalar() const {
    std::vector<QJsonObject> l;
    QFile f(sayfaYolu());
    if (f.open(QIODevice::ReadOnly))
      for (const QByteArray &s : f.readAll().split('\n'))
        if (!s.isEmpty())
          l.push_back(QJsonDocument::fromJson(s).object());
    return l;
  }
};

TEST_F(GoogleGiris, KodAkisiBelirteciVeSayfayiVerir) {
  // The page follows the browser's language: Turkish here, while the tests that leave this
  // variable unset look for English texts.
  qputenv("KAVILO_TARAYICI_DIL", "tr-TR,tr;q=0.9");
  const std::optional<GoogleGirisSonucu> g = tamamla(GoogleHesapServisi::girisYap(), 60000);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->email, QStringLiteral("ali@ornek.com"));
  // The address comes back with its small size: a sign-in hands it on unchanged, and only
  // fotoIndir asks for the larger picture.
  EXPECT_EQ(g->picture.value_or(QString()), QStringLiteral("http://127.0.0.1:9/a=s96-c"));
  const auto yuk = GoogleHesapServisi::jwtYuku(g->idToken);
  ASSERT_TRUE(yuk);
  EXPECT_EQ(yuk->value(QStringLiteral("sub")).toString(), QStringLiteral("g-1"));
  EXPECT_EQ(yuk->value(QStringLiteral("aud")).toString(), QStringLiteral("kavilo-test-istemcisi"));
  const auto s = sayfalar(1);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].value("durum").toInt(), 200);
  EXPECT_TRUE(s[0].value("govde").toString().contains(QStringLiteral("Giriş tamamlandı")));
  EXPECT_FALSE(s[0].value("govde").toString().contains(QStringLiteral("<script")));
  EXPECT_EQ(GoogleHesapServisi::dinleyiciPortu(), 0); // the sign-in is over; its listener goes 2 s later
}

// Each row: the browser's behaviour, whether a token comes back, and the pages it saw.
TEST_F(GoogleGiris, DinleyiciKotuGirdiTablosu) {
  struct Satir {
    const char *kip;
    bool belirtec;
    std::vector<std::pair<int, QString>> sayfalar; // status and a text of the body
  };
  // The pages are counted exactly. Row "iki" therefore needs two full answers to two requests, and
  // row "favicon" shows that a 404 for the icon does not use up the sign-in, since the token still
  // comes after it.
  const std::vector<Satir> tablo{
      {"state", false, {{200, QStringLiteral("Verification failed")}}},
      {"kodsuz", false, {{200, QStringLiteral("Google sign-in was not completed")}}},
      {"iki", true, {{200, QStringLiteral("Sign-in complete")}, {200, QStringLiteral("Sign-in complete")}}},
      {"favicon", true, {{404, QString()}, {200, QStringLiteral("Sign-in complete")}}},
      {"uzun", true, {{0, QString()}, {200, QStringLiteral("Sign-in complete")}}},
  };
  for (const Satir &r : tablo) {
    SCOPED_TRACE(r.kip);
    // Without this the pages of the earlier rows would be counted again.
    QFile::remove(sayfaYolu());
    qputenv("KAVILO_TARAYICI_KIPI", r.kip);
    const std::optional<GoogleGirisSonucu> g = tamamla(GoogleHesapServisi::girisYap(), 60000);
    EXPECT_EQ(g.has_value(), r.belirtec);
    const auto s = sayfalar(r.sayfalar.size());
    ASSERT_EQ(s.size(), r.sayfalar.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      const int durum = s[i].value("durum").toInt();
      // A request line over the listener's memory is refused or cut, never served.
      if (r.sayfalar[i].first == 0)
        EXPECT_TRUE(durum == 0 || durum >= 400) << durum;
      else
        EXPECT_EQ(durum, r.sayfalar[i].first);
      // An empty expected text is found in every body, so the rows that give none check the status
      // alone.
      EXPECT_TRUE(s[i].value("govde").toString().contains(r.sayfalar[i].second)) << s[i].value("govde").toString().toStdString();
    }
  }
}

// The provider puts a nonce of its own into the token. The state and the code are in order, yet
// the sign-in ends with none, and the page carries the same text as for a wrong state.
TEST_F(GoogleGiris, BaskaNonceDusurulur) {
  saglayici.iddialar({{"sub", "g-1"}, {"nonce", "baskasinin"}});
  EXPECT_FALSE(tamamla(GoogleHesapServisi::girisYap(), 60000));
  const auto s = sayfalar(1);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_TRUE(s[0].value("govde").toString().contains(QStringLiteral("Verification failed")));
}

TEST_F(GoogleGiris, IkinciGirisIlkininDinleyicisiniKapatirSureDolunca240Sn) {
  SahteSaat saat;
  // Put in place before the first sign-in, so that its 240 s run on saat and can be passed without
  // waiting.
  SaatKapsami kapsam(saat);
  // A person who never comes back: the first sign-in waits, the second takes its place.
  qputenv("KAVILO_TARAYICI_KIPI", "hic");
  // The outer optional says whether the sign-in has ended, the inner one whether it brought a
  // result; ended with none is the case looked for below.
  std::optional<std::optional<GoogleGirisSonucu>> ilk;
  // The lambda captures nothing and gets its target as an argument: the closure dies at the end of
  // this statement while the coroutine still waits, so a captured variable would be gone when it
  // resumes.
  auto ilkGorev = [](std::optional<std::optional<GoogleGirisSonucu>> &r) -> QCoro::Task<void> {
    auto g = GoogleHesapServisi::girisYap();
    r = co_await g;
  }(ilk);
  ASSERT_TRUE(test::bekleKadar([] { return GoogleHesapServisi::dinleyiciPortu() != 0; }, 20000));
  // Noted before the second sign-in starts, because dinleyiciPortu then no longer speaks of the
  // first listener.
  const quint16 ilkPort = GoogleHesapServisi::dinleyiciPortu();
  qputenv("KAVILO_TARAYICI_KIPI", "normal");
  const std::optional<GoogleGirisSonucu> ikinci = tamamla(GoogleHesapServisi::girisYap(), 60000);
  EXPECT_TRUE(ikinci);
  ASSERT_TRUE(test::bekleKadar([&] { return ilk.has_value(); }));
  EXPECT_FALSE(*ilk);
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, ilkPort);
  // The first listener must be gone without saat having moved, so it is the second sign-in that
  // closed it and not a time limit.
  EXPECT_FALSE(s.waitForConnected(500));
  // Alone, it ends after 240 s with none.
  qputenv("KAVILO_TARAYICI_KIPI", "hic");
  std::optional<std::optional<GoogleGirisSonucu>> yalniz;
  auto yalnizGorev = [](std::optional<std::optional<GoogleGirisSonucu>> &r) -> QCoro::Task<void> {
    auto g = GoogleHesapServisi::girisYap();
    r = co_await g;
  }(yalniz);
  ASSERT_TRUE(test::bekleKadar([] { return GoogleHesapServisi::dinleyiciPortu() != 0; }, 20000));
  const quint16 port = GoogleHesapServisi::dinleyiciPortu();
  // One millisecond short of the limit nothing may have ended; the single millisecond added below
  // reaches it exactly.
  saat.ilerlet(GoogleHesapServisi::kBeklemeMs - 1);
  test::olaylariIsle(50);
  EXPECT_FALSE(yalniz.has_value());
  saat.ilerlet(1);
  ASSERT_TRUE(test::bekleKadar([&] { return yalniz.has_value(); }));
  EXPECT_FALSE(*yalniz);
  // The listener closes 2 s later.
  QTcpSocket acik;
  acik.connectToHost(QHostAddress::LocalHost, port);
  // The sign-in has its result, but the port still answers, which leaves time for the last page to
  // go out.
  EXPECT_TRUE(acik.waitForConnected(2000));
  acik.abort();
  saat.ilerlet(GoogleHesapServisi::kKapanisMs);
  test::olaylariIsle(100);
  QTcpSocket kapali;
  kapali.connectToHost(QHostAddress::LocalHost, port);
  EXPECT_FALSE(kapali.waitForConnected(500));
}

// One of the two variables is not enough, and without them girisYap ends with none by itself.
TEST(GoogleHesap, AyarsizKullanilamaz) {
  test::GeciciEv ev;
  qunsetenv("KAVILO_OIDC_SAGLAYICI");
  qunsetenv("KAVILO_OIDC_ISTEMCI");
  EXPECT_FALSE(GoogleHesapServisi::kullanilabilirMi());
  qputenv("KAVILO_OIDC_SAGLAYICI", "https://giris.ornek");
  EXPECT_FALSE(GoogleHesapServisi::kullanilabilirMi());
  qputenv("KAVILO_OIDC_ISTEMCI", "c");
  EXPECT_TRUE(GoogleHesapServisi::kullanilabilirMi());
  qunsetenv("KAVILO_OIDC_SAGLAYICI");
  qunsetenv("KAVILO_OIDC_ISTEMCI");
  EXPECT_FALSE(tamamla(GoogleHesapServisi::girisYap()));
}

// The picture served and later compared byte for byte, so the download has to store what it got
// without encoding it again.
QByteArray _jpeg() {
  QImage r(64, 64, QImage::Format_RGB32);
  r.fill(Qt::blue);
  QByteArray b;
  QBuffer t(&b);
  t.open(QIODevice::WriteOnly);
  r.save(&t, "JPG");
  return b;
}

TEST(GoogleHesap, FotoIndirmeTablosu) {
  test::GeciciEv ev;
  QTemporaryDir calisma;
  // A null value means the variable was unset and an empty one that it was set to nothing; the
  // guard below puts back whichever it was, also when an ASSERT or the skip leaves the test early.
  const QByteArray eskiOnbellek = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(calisma.path()));
  const auto geriAl = qScopeGuard([&] {
    if (eskiOnbellek.isNull())
      qunsetenv("XDG_CACHE_HOME");
    else
      qputenv("XDG_CACHE_HOME", eskiOnbellek);
  });
  // The address redirects to itself, so a download that followed redirects without a bound would
  // not end.
  test::NginxSunucusu n(QStringLiteral("127.0.0.1"), 0, QStringLiteral("location /dongu { return 302 /dongu; }"));
  if (!n.calisiyor())
    GTEST_SKIP() << "nginx yok";
  const QByteArray jpeg = _jpeg();
  QDir().mkpath(n.dosyalar() + QStringLiteral("/c=s96-c"));
  // Only the names with s512 exist for a and b. Their rows ask for s96 and succeed only if the
  // address was enlarged before the request, while c must be asked for unchanged.
  n.dosyaKoy(QStringLiteral("a=s512-c"), jpeg);
  n.dosyaKoy(QStringLiteral("b=s512-c"), jpeg);
  n.dosyaKoy(QStringLiteral("c=s96-c/x.jpg"), jpeg);
  n.dosyaKoy(QStringLiteral("buyuk.jpg"), QByteArray(300'000, 'b'));
  n.dosyaKoy(QStringLiteral("metin.jpg"), "bir resim değil");
  const QString taban = QStringLiteral("http://127.0.0.1:%1").arg(n.port());
  // Where the photo goes, someone placed a link to a file of theirs beforehand.
  const QString klasor = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/google");
  QDir().mkpath(klasor);
  const QString kurban = calisma.filePath(QStringLiteral("kurban.txt"));
  {
    QFile f(kurban);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("dokunulmamali");
  }
  // Made after XDG_CACHE_HOME was set, so klasor lies in the temporary folder and not in the
  // user's cache.
  ASSERT_TRUE(QFile::link(kurban, klasor + QStringLiteral("/google_profil.jpg")));

  // The host in the last row is from a range reserved for documentation, so no server is there to
  // answer.
  const std::vector<std::pair<QString, bool>> tablo{
      {taban + QStringLiteral("/medya/a=s96-c"), true},
      {taban + QStringLiteral("/medya/b=s96"), true},
      {taban + QStringLiteral("/medya/c=s96-c/x.jpg"), true},
      {QString(), false},
      {taban + QStringLiteral("/medya/buyuk.jpg"), false},
      {taban + QStringLiteral("/dongu"), false},
      {taban + QStringLiteral("/medya/metin.jpg"), false},
      {QStringLiteral("http://192.0.2.10/a=s96-c"), false},
  };
  for (const auto &[adres, indi] : tablo) {
    SCOPED_TRACE(adres.toStdString());
    const std::optional<QString> yol = tamamla(GoogleHesapServisi::fotoIndir(adres), 60000);
    ASSERT_EQ(yol.has_value(), indi);
    if (!yol)
      continue;
    // Each success lands at the same path, so the second and the third also have to replace the
    // photo before them.
    EXPECT_EQ(*yol, klasor + QStringLiteral("/google_profil.jpg"));
    const QFileInfo b(*yol);
    // The link itself must have been replaced by a plain file; writing through it would have
    // changed kurban, which is read again at the end.
    EXPECT_FALSE(b.isSymLink());
    EXPECT_EQ(b.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    QFile f(*yol);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), jpeg);
  }
  QFile k(kurban);
  ASSERT_TRUE(k.open(QIODevice::ReadOnly));
  EXPECT_EQ(k.readAll(), QByteArray("dokunulmamali"));
}

} // namespace
