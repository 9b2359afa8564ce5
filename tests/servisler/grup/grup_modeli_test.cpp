// The signed group state: exact bytes, keys and signatures, reading, and the acceptance
// rules as one table of literal states from fixed seeds.

#include "servisler/grup/grup_imza.h"
#include "servisler/grup/grup_kurali.h"
#include "servisler/grup/grup_modeli.h"
#include "servisler/grup/grup_ornekleri.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

QString metinOf(const QByteArray &utf8) { return QString::fromUtf8(utf8); }

// Collects what metinYaz appends, quotes included. The third argument is left at its default,
// which gives the canonical form; the stored form is asked for elsewhere by passing true.
QByteArray yazilan(const QString &s) {
  QByteArray o;
  grup_json::metinYaz(o, s);
  return o;
}

// The group of most cases: founder F, admin M, member U; X is a key nobody lists.
struct Grup3 {
  // The key numbers matter beyond this struct: the openssl check writes 32 bytes of value 2 as the
  // private key and expects it to be the one behind m.
  GrupAnahtari f = sabitAnahtar(1), m = sabitAnahtar(2), u = sabitAnahtar(3), x = sabitAnahtar(4);
  // Tests index this list directly: 0 is the founder, 1 the admin, 2 the member. It is also
  // already in device id order, so a state that is written and read back, which sorts the members,
  // still compares equal.
  std::vector<GrupUyesiDurum> uyeler() const {
    return {ornekUye("f1", GrupUyesiDurum::kKurucu, f), ornekUye("m1", GrupUyesiDurum::kYonetici, m),
            ornekUye("u1", GrupUyesiDurum::kUye, u)};
  }
  // Only names the signer. Nothing is signed here, so the caller has to pick the key that goes
  // with imzalayan, or on purpose another one.
  GrupDurumu surum(qint64 n, const QString &imzalayan) const { return ornekDurum("f1_k1", n, uyeler(), imzalayan); }
};

} // namespace

// Pins the raw functions to a published vector first, then checks both directions against the
// openssl program. Without openssl the test is reported as skipped, but the checks above that
// point have already run.
TEST(GrupImza, Rfc8032Test1VeOpenssl) {
  // RFC 8032 §7.1, TEST 1: the empty message.
  const QByteArray tohum = hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  // tohumdan takes the seed as Base64 text and hands the public key back as Base64, while
  // hamImzala and hamDogrula work on raw bytes; hence the conversions around them.
  const GrupAnahtari a = GrupImza::tohumdan(QString::fromLatin1(tohum.toBase64()));
  EXPECT_EQ(QByteArray::fromBase64(a.acikAnahtar.toLatin1()).toHex(),
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // Ed25519 signing is deterministic, so the same seed and message must give these exact 64 bytes
  // and the result can be compared literally.
  const QByteArray imza = GrupImza::hamImzala(tohum, {});
  EXPECT_EQ(imza.toHex(),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46b"
            "d25bf5f0595bbe24655141438e7a100b");
  EXPECT_TRUE(GrupImza::hamDogrula(QByteArray::fromBase64(a.acikAnahtar.toLatin1()), {}, imza));
  QByteArray bozuk = imza;
  // One flipped bit is enough: byte 5 lies in the first half of the signature, and the check must
  // fail rather than tolerate it.
  bozuk[5] = char(bozuk[5] ^ 1);
  EXPECT_FALSE(GrupImza::hamDogrula(QByteArray::fromBase64(a.acikAnahtar.toLatin1()), {}, bozuk));
  // A seed is exactly 32 bytes. "AAAA" decodes to 3 and the next one to 33, so both sides of the
  // length are refused, by exception and not by an empty key.
  EXPECT_THROW(GrupImza::tohumdan(QStringLiteral("AAAA")), std::runtime_error);
  EXPECT_THROW(GrupImza::tohumdan(QString::fromLatin1(QByteArray(33, 'x').toBase64())), std::runtime_error);
  const GrupAnahtari y1 = GrupImza::yeniAnahtar(), y2 = GrupImza::yeniAnahtar();
  EXPECT_NE(y1.tohum, y2.tohum);
  // The stored seed alone must restore the whole key, public half included.
  EXPECT_EQ(GrupImza::tohumdan(y1.tohum), y1);

  // openssl accepts our signature over a state's canonical bytes, and we accept its own
  // made from the same seed (PKCS#8 DER of the seed).
  const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
  if (openssl.isEmpty())
    GTEST_SKIP() << "openssl yok";
  QTemporaryDir k;
  Grup3 g;
  const GrupDurumu d = g.surum(4, "m1");
  const ImzaliGrupDurumu bizim = GrupImza::imzalaEszamanli(d, g.m);
  // ASSERT_TRUE returns from this lambda only. If a file can't be opened the failure is recorded
  // and the test body still goes on.
  auto yaz = [&](const QString &ad, const QByteArray &veri) {
    QFile f(k.filePath(ad));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(veri);
  };
  yaz("anahtar.der", hex("302e020100300506032b657004220420") + QByteArray(32, 2));
  yaz("veri", d.kanonik());
  // The i field holds Base64 text, but openssl expects the raw signature bytes in the file.
  yaz("imza", QByteArray::fromBase64(bizim.i.toLatin1()));
  // Runs inside the temporary folder, so the bare file names in the arguments resolve there. Both
  // output streams are joined to show openssl's own message when an exit code is wrong.
  auto calistir = [&](const QStringList &args) {
    QProcess p;
    p.setWorkingDirectory(k.path());
    p.start(openssl, args);
    EXPECT_TRUE(p.waitForFinished(60'000));
    return std::pair(p.exitCode(), p.readAllStandardOutput() + p.readAllStandardError());
  };
  // With -rawin openssl takes the message itself and not a digest of it, as Ed25519 needs. The one
  // private key file serves both runs, since it also yields the public key for -verify.
  const QStringList ortak{"pkeyutl", "-rawin", "-inkey", "anahtar.der", "-keyform", "DER", "-in", "veri"};
  auto [dogrulaKod, dogrulaCikti] = calistir(QStringList{ortak} << "-verify"
                                                                << "-sigfile"
                                                                << "imza");
  EXPECT_EQ(dogrulaKod, 0) << dogrulaCikti.toStdString();
  auto [imzaKod, imzaCikti] = calistir(QStringList{ortak} << "-sign"
                                                          << "-out"
                                                          << "onun");
  // Stops here on failure, because the next lines read the file this run should have written.
  ASSERT_EQ(imzaKod, 0) << imzaCikti.toStdString();
  QFile onun(k.filePath("onun"));
  ASSERT_TRUE(onun.open(QIODevice::ReadOnly));
  const ImzaliGrupDurumu onunki{d, QString::fromLatin1(onun.readAll().toBase64())};
  EXPECT_TRUE(GrupImza::dogrulaEszamanli(onunki, g.m.acikAnahtar));
  EXPECT_FALSE(GrupImza::dogrulaEszamanli(onunki, g.f.acikAnahtar));
  // Malformed public keys must give false and not throw: empty, 3 bytes long, 44 characters
  // outside the Base64 alphabet, and a 44-character key whose closing "=" became "A", so that it
  // decodes to 33 bytes instead of 32.
  for (const QString &kotu : {QString(), QStringLiteral("AAAA"), QString(44, u'!'), g.f.acikAnahtar.left(43) + u'A'})
    EXPECT_FALSE(GrupImza::dogrulaEszamanli(onunki, kotu)) << kotu.toStdString();
  EXPECT_FALSE(GrupImza::dogrulaEszamanli(ImzaliGrupDurumu{d, QString()}, g.m.acikAnahtar));
}

TEST(GrupModeli, KanonikMetinler) {
  const std::vector<std::pair<QString, QByteArray>> durumlar{
      {GrupDurumu::kVarsayilanSimge, "\"\xF0\x9F\x91\xA5\""},
      {metinOf("\xC5\x9F"), "\"\xC5\x9F\""},
      {QStringLiteral("\b\t\n\f\r"), R"("\b\t\n\f\r")"},
      {QString(QChar(0x01)), R"("\u0001")"},
      {QString(QChar(0x1F)), R"("\u001f")"},
      {QString(QChar(0x7F)), "\"\x7F\""},
      {QStringLiteral("a/b"), R"("a/b")"},
      {QStringLiteral("\"q\""), R"("\"q\"")"},
      {QStringLiteral("a\\b"), R"("a\\b")"},
      {QString(QChar(0xFEFF)) + u'x', "\"\xEF\xBB\xBFx\""},
      {QString(QChar(0xD83D)), R"("\ud83d")"},
      {QString(QChar(0xDC00)) + u'a' + QChar(0xD83D), R"("\udc00a\ud83d")"},
      {QString(QChar(0xD83D)) + QChar(0xDE00), "\"\xF0\x9F\x98\x80\""},
      // Longer texts: what needs escaping or encoding inside and across runs of four.
      {QStringLiteral("abc\"defgh\\ijklm"), R"("abc\"defgh\\ijklm")"},
      {QStringLiteral("abcdefg") + QChar(0x1F) + QStringLiteral("hijk"), R"("abcdefg\u001fhijk")"},
      {QStringLiteral("abcd\x7F ~!") + QChar(0x20), "\"abcd\x7F ~! \""},
      {QStringLiteral("abc") + QChar(0xE9) + QStringLiteral("defgh") + QChar(0x800), "\"abc\xC3\xA9"
                                                                                     "defgh\xE0\xA0\x80\""},
      {QStringLiteral("abcd") + QChar(0xD83D) + QStringLiteral("efgh"), R"("abcd\ud83defgh")"},
      {QStringLiteral("abcdefgh") + QChar(0xD83D) + QChar(0xDE00), "\"abcdefgh\xF0\x9F\x98\x80\""},
  };
  for (const auto &[girdi, beklenen] : durumlar) {
    EXPECT_EQ(yazilan(girdi), beklenen) << beklenen.toStdString();
    // Qt reads every one back to the same text but the raw leading U+FEFF, which the
    // stored form escapes.
    QByteArray saklanan;
    // Passing true selects the stored form. It may differ from the canonical bytes, but must parse
    // to the same text.
    grup_json::metinYaz(saklanan, girdi, true);
    // The brackets are there because QJsonDocument reads a document whose top level is an array or
    // an object, not a bare string.
    EXPECT_EQ(QJsonDocument::fromJson("[" + saklanan + "]").array().at(0).toString(), girdi);
  }

  // A whole state: fixed key order, members sorted by device id whatever the list's order.
  GrupDurumu d;
  // simge and durum are left unset on purpose: the expected bytes below then also pin their
  // defaults.
  d.kume = "ab12cd34_k1";
  d.surum = 3;
  d.ad = metinOf("Ayşe\xE2\x80\x99s");
  d.tur = "aile";
  // The fields are in the order c, k, u, a, r, p, the same order in which they are written. b2
  // stands before a1 so that the sorting shows.
  d.uyeler = {{"b2", "kb", "ub", "Masa", "uye", "PB"}, {"a1", "ka", "ua", "", "kurucu", "PA"}};
  d.imzalayan = "a1";
  d.zaman = 1'700'000'000'123;
  // The literal is broken before the "e" because a \x escape swallows all hex digits that follow
  // it; "\x9Fe" would be read as one oversized escape.
  const QByteArray beklenen =
      "{\"kume\":\"ab12cd34_k1\",\"surum\":3,\"ad\":\"Ay\xC5\x9F"
      "e\xE2\x80\x99s\",\"simge\":\"\xF0\x9F\x91\xA5\","
      "\"tur\":\"aile\",\"durum\":\"aktif\",\"uyeler\":[{\"c\":\"a1\",\"k\":\"ka\",\"u\":\"ua\",\"a\":\"\","
      "\"r\":\"kurucu\",\"p\":\"PA\"},{\"c\":\"b2\",\"k\":\"kb\",\"u\":\"ub\",\"a\":\"Masa\",\"r\":\"uye\","
      "\"p\":\"PB\"}],\"imzalayan\":\"a1\",\"zaman\":1700000000123}";
  EXPECT_EQ(d.kanonik(), beklenen);
  EXPECT_EQ(d.uyeler.front().c, "b2"); // the state's own list keeps its order
  GrupDurumu ters = d;
  std::reverse(ters.uyeler.begin(), ters.uyeler.end());
  // The digest follows the sorted canonical form, so two devices holding the members in different
  // orders still agree on it.
  EXPECT_EQ(ters.ozet(), d.ozet());
  EXPECT_EQ(d.ozet().size(), 64);
  // UTF-16 order: a surrogate pair (U+1F600) sorts before U+FF21, unlike code points.
  GrupDurumu s;
  // The first UTF-16 unit of the pair, D83D, is below FF21, although the code point 1F600 is above
  // it. Sorting by UTF-8 bytes would also turn the two around, since F0 is above EF, and the
  // signed bytes would change.
  s.uyeler = {{QString(QChar(0xD83D)) + QChar(0xDE00), "", "", "", "uye", ""},
              {QString(QChar(0xFF21)), "", "", "", "uye", ""}};
  EXPECT_TRUE(s.kanonik().contains("[{\"c\":\"\xF0\x9F\x98\x80\""));
}

TEST(GrupModeli, OkumaVeSinirlar) {
  Grup3 g;
  const ImzaliGrupDurumu i = GrupImza::imzalaEszamanli(g.surum(2, "f1"), g.f);
  const QByteArray json = i.json();
  const auto geri = ImzaliGrupDurumu::coz(json);
  ASSERT_TRUE(geri);
  EXPECT_EQ(*geri, i);
  // coz takes three shapes: raw bytes, a JSON string holding the text, and a JSON object. All must
  // lead to the same state.
  EXPECT_EQ(ImzaliGrupDurumu::coz(QJsonValue(QString::fromUtf8(json))), geri);
  EXPECT_EQ(ImzaliGrupDurumu::coz(QJsonValue(i.toJson())), geri);
  EXPECT_EQ(geri->json(), json);

  // Normalised on reading: roles, kind, status, missing icon and member order.
  const auto n = GrupDurumu::fromJson(QJsonDocument::fromJson(R"({"kume":"k","surum":1,"tur":"AILE","durum":"x",
      "uyeler":[{"c":"b","r":"admin"},7,{"c":"a","r":"kurucu"}]})")
                                          .object());
  // Unknown values are replaced here, not refused: "AILE" is not "aile" and becomes "arkadas", "x"
  // becomes "aktif". A wrong JSON type in a field, further down, makes the whole state unreadable
  // instead.
  ASSERT_TRUE(n);
  EXPECT_EQ(n->simge, GrupDurumu::kVarsayilanSimge);
  EXPECT_EQ(n->tur, "arkadas");
  EXPECT_EQ(n->durum, "aktif");
  // The bare 7 in the list is dropped without failing the read; the two objects remain and are
  // sorted.
  ASSERT_EQ(n->uyeler.size(), 2u);
  EXPECT_EQ(n->uyeler[0].c, "a");
  // An unknown role such as "admin" falls to the lowest one. The canonical bytes then differ from
  // those signed, which the acceptance table relies on in its "rol admin" row.
  EXPECT_EQ(n->uyeler[1].r, "uye");
  // An absent text field reads as empty, while one that is present as null or a number is refused.
  EXPECT_EQ(n->uyeler[1].k, "");

  // What does not read at all (each would be judged `bozuk`).
  auto d = [&](const QByteArray &alanlar) {
    // Wraps the given fields into an otherwise readable state. Cases that bring their own "uyeler"
    // repeat a key and count on the later one being used. The signature is borrowed from another
    // state and does not fit, which is fine because coz reads without verifying.
    return QByteArray(R"({"d":{"kume":"k","uyeler":[{"c":"a","r":"kurucu"}],"imzalayan":"a",)") + alanlar +
           R"(},"i":")" + i.i.toLatin1() + "\"}";
  };
  // The largest accepted integer, 2^53 − 1. Up to there a double holds every integer exactly; 2^53
  // and 2^53 + 1 are in the refused list, the latter having no exact double of its own.
  EXPECT_TRUE(ImzaliGrupDurumu::coz(d(R"("surum":9007199254740991,"zaman":0)")));
  // Covers versions that are text, fractional, too large or negative, fields of the wrong type, a
  // device id listed twice, unusable signatures, and input that is no JSON object at all. The last
  // entry is an empty buffer.
  for (const QByteArray &kotu :
       {d(R"("surum":"2")"), d(R"("surum":2.5)"), d(R"("surum":9007199254740992)"), d(R"("surum":9007199254740993)"),
        d(R"("surum":-1)"), d(R"("surum":1,"zaman":1e300)"), d(R"("surum":1,"ad":5)"), d(R"("surum":1,"simge":{})"),
        d(R"("surum":1,"uyeler":{})"), d(R"("surum":1,"uyeler":[{"c":"a","r":"kurucu"},{"c":"a"}])"),
        d(R"("surum":1,"uyeler":[{"c":5}])"), d(R"("surum":1,"uyeler":[{"c":"a","p":null}])"),
        QByteArray(R"({"d":{"kume":"k","surum":1},"i":"AAAA"})"), QByteArray(R"({"d":{"kume":"k","surum":1}})"),
        QByteArray(R"({"d":[],"i":""})"), QByteArray("[1]"), QByteArray("{"), QByteArray()})
    EXPECT_FALSE(ImzaliGrupDurumu::coz(kotu)) << kotu.toStdString();
  EXPECT_FALSE(ImzaliGrupDurumu::coz(QJsonValue(5)));

  // 256 members read, 257 do not; nor does a state over 256 KiB.
  GrupDurumu buyuk = g.surum(2, "f1");
  buyuk.uyeler.clear();
  // Zero-padded ids keep the members distinct and in order, and only the first is founder, so the
  // count is what decides the next two checks.
  for (int j = 0; j < 257; ++j)
    buyuk.uyeler.push_back({QStringLiteral("c%1").arg(j, 3, 10, QChar('0')), "", "", "", j ? "uye" : "kurucu", ""});
  EXPECT_FALSE(GrupDurumu::fromJson(buyuk.toJson()));
  buyuk.uyeler.pop_back();
  EXPECT_TRUE(GrupDurumu::fromJson(buyuk.toJson()));
  buyuk.ad = QString(1100, u'x');
  // This name alone fills 256 KiB, so whatever is written around it puts the state over the limit
  // while the member count stays allowed.
  buyuk.uyeler[0].a = QString(256 * 1024, u'y');
  EXPECT_FALSE(GrupDurumu::fromJson(buyuk.toJson()));

  // The next version: one higher, this signer, the given fields; none at 2^53 − 1.
  const auto y = g.surum(2, "f1").yeniSurum("m1", {.ad = QStringLiteral("Yeni"), .uyeler = {}});
  ASSERT_TRUE(y);
  EXPECT_EQ(y->surum, 3);
  EXPECT_EQ(y->imzalayan, "m1");
  EXPECT_EQ(y->ad, "Yeni");
  // The empty braces given for uyeler mean "unchanged", not "no members".
  EXPECT_EQ(y->uyeler, g.uyeler());
  // One more would pass the largest integer that can be read back, so the call returns nothing
  // instead of a version others would refuse.
  GrupDurumu tavan = g.surum(GrupDurumu::kEnBuyukTamsayi, "f1");
  EXPECT_FALSE(tavan.yeniSurum("f1", {}));
}

// Runs each row through the same rule twice, with and without asking for the digest. A row differs
// from an acceptable state in as little as possible, so that the verdict has one cause.
TEST(GrupKurali, KabulTablosu) {
  Grup3 g;
  const GrupDurumu v2 = g.surum(2, "f1");
  const ImzaliGrupDurumu v2i = imzaliOrnek(v2, g.f);
  // The key is chosen apart from d.imzalayan, which lets a row claim one signer and sign with
  // another's key.
  auto imzali = [](GrupDurumu d, const GrupAnahtari &a) { return imzaliOrnek(d, a); };
  // Applies the change before signing, so the signature covers it and a refusal comes from the
  // rule under test rather than from stale bytes.
  auto ile = [&](qint64 surum, const QString &imzalayan, auto degistir) {
    GrupDurumu d = g.surum(surum, imzalayan);
    degistir(d);
    return d;
  };
  // Two states of version 3, ordered by digest.
  GrupDurumu a3 = ile(3, "m1", [](GrupDurumu &d) { d.ad = "A"; });
  GrupDurumu b3 = ile(3, "f1", [](GrupDurumu &d) { d.ad = "B"; });
  // Which digest is smaller can't be told from the source. After this a3 has the smaller one, and
  // either state may now be m1's or f1's, which is why the keys are looked up from the signer
  // below.
  if (b3.ozet() < a3.ozet())
    std::swap(a3, b3);
  const GrupAnahtari &a3anahtar = a3.imzalayan == "m1" ? g.m : g.f;
  const GrupAnahtari &b3anahtar = b3.imzalayan == "m1" ? g.m : g.f;
  // Two held states in which m1 may not sign: here it is no longer listed, and in mUye it is a
  // plain member.
  GrupDurumu mSiz = v2;
  mSiz.uyeler.erase(mSiz.uyeler.begin() + 1);
  GrupDurumu mUye = v2;
  mUye.uyeler[1].r = "uye";

  struct Durum {
    const char *ad;
    ImzaliGrupDurumu gelen;
    // The state already held, or nothing on first contact. When there is one, its member list
    // decides who may sign and with which key; the incoming list has no say in that.
    std::optional<GrupDurumu> mevcut;
    // Whether the incoming state is vouched for. It decides the first contact: the same v2i is
    // yetkisiz with false and kabul with true. Once a state is held, a rightful successor is
    // accepted with false as well.
    bool guvenilir;
    GrupKabulSonucu beklenen;
  };
  using S = GrupKabulSonucu;
  // At equal versions the smaller digest wins, so a3 replaces b3 but b3 does not replace a3, and
  // devices that saw them in different orders end on the same state. Trust comes from the held
  // list: u1 naming itself yonetici in version 3 stays yetkisiz, because version 2 has it as uye,
  // and an m1 entry carrying x's key does not make x's signature count.
  const std::vector<Durum> tablo{
      {"ilk, kefilsiz", v2i, std::nullopt, false, S::yetkisiz},
      {"ilk, kefilli", v2i, std::nullopt, true, S::kabul},
      {"ilk, listelenen baska anahtar",
       imzali(ile(2, "f1", [&](GrupDurumu &d) { d.uyeler[0].p = g.x.acikAnahtar; }), g.f), std::nullopt, true,
       S::imzaGecersiz},
      {"sonraki, yonetici", imzali(g.surum(3, "m1"), g.m), v2, false, S::kabul},
      {"ayni surum yeniden", v2i, v2, true, S::eskiSurum},
      {"eski surum", imzali(g.surum(1, "f1"), g.f), v2, true, S::eskiSurum},
      {"esit surum, kucuk ozet", imzali(a3, a3anahtar), b3, true, S::kabul},
      {"esit surum, buyuk ozet", imzali(b3, b3anahtar), a3, true, S::eskiSurum},
      {"uye imzalar", imzali(g.surum(3, "u1"), g.u), v2, true, S::yetkisiz},
      {"listede olmayan", imzali(g.surum(3, "z9"), g.x), v2, true, S::yetkisiz},
      {"yalniz gelende yonetici", imzali(ile(3, "u1", [](GrupDurumu &d) { d.uyeler[2].r = "yonetici"; }), g.u), v2,
       true, S::yetkisiz},
      {"tutulanda cikarilmis", imzali(g.surum(3, "m1"), g.m), mSiz, true, S::yetkisiz},
      {"tutulanda uye", imzali(g.surum(3, "m1"), g.m), mUye, true, S::yetkisiz},
      {"baska anahtar, listelense de",
       imzali(ile(3, "m1", [&](GrupDurumu &d) { d.uyeler[1].p = g.x.acikAnahtar; }), g.x), v2, true, S::imzaGecersiz},
      {"iki kurucu", imzali(ile(3, "f1", [](GrupDurumu &d) { d.uyeler[1].r = "kurucu"; }), g.f), v2, true, S::bozuk},
      {"kurucusuz", imzali(ile(3, "m1", [](GrupDurumu &d) { d.uyeler[0].r = "yonetici"; }), g.m), v2, true, S::bozuk},
      {"surum 0", imzali(g.surum(0, "f1"), g.f), std::nullopt, true, S::bozuk},
      {"bos kume", imzali(ile(3, "f1", [](GrupDurumu &d) { d.kume.clear(); }), g.f), std::nullopt, true, S::bozuk},
      {"uyesiz", imzali(ile(3, "f1", [](GrupDurumu &d) { d.uyeler.clear(); }), g.f), std::nullopt, true, S::bozuk},
      {"baska kume", imzali(ile(3, "f1", [](GrupDurumu &d) { d.kume = "f1_k2"; }), g.f), v2, true, S::bozuk},
      // Signed over "admin", read as "uye": the bytes differ.
      {"rol admin", imzali(ile(3, "f1", [](GrupDurumu &d) { d.uyeler[2].r = "admin"; }), g.f), v2, true,
       S::imzaGecersiz},
      {"kapali tutulan yine de yenisini alir", imzali(g.surum(3, "f1"), g.f),
       ile(2, "f1", [](GrupDurumu &d) { d.durum = "kapali"; }), false, S::kabul},
      {"uyeler baska sirada",
       imzali(ile(3, "f1", [](GrupDurumu &d) { std::reverse(d.uyeler.begin(), d.uyeler.end()); }), g.f), v2, true,
       S::kabul},
  };
  for (const Durum &d : tablo) {
    // Compared as text so that a failure shows the names of the two verdicts; d.ad tells which row
    // it was.
    EXPECT_EQ(metin(GrupKurali::degerlendirEszamanli(d.guvenilir, d.gelen, d.mevcut)), metin(d.beklenen)) << d.ad;
    // Asked for the digest, the verdict is the same, and the digest is the state's own.
    QString ozet;
    EXPECT_EQ(metin(GrupKurali::degerlendirEszamanli(d.guvenilir, d.gelen, d.mevcut, &ozet)), metin(d.beklenen))
        << d.ad;
    // On acceptance the digest must be filled in. A refusal may leave it empty, but if something
    // was written it has to be right.
    if (d.beklenen == S::kabul || !ozet.isEmpty()) {
      EXPECT_EQ(ozet, d.gelen.d.ozet()) << d.ad;
    }
  }
}

// Covers the one change the ordinary rule can't accept, a member replacing its own key, and then
// the choice of a new founder.
TEST(GrupKurali, YenilemeVeKurucu) {
  Grup3 g;
  const GrupDurumu v2 = g.surum(2, "f1");
  // Builds m1's move to a new key: its entry lists x, and x itself signs. The time is shifted as
  // well, since a renewal may carry a new zaman along with the new key.
  auto yenileme = [&](qint64 surum, auto degistir) {
    GrupDurumu d = g.surum(surum, "m1");
    d.uyeler[1].p = g.x.acikAnahtar;
    d.zaman += 77;
    degistir(d);
    return imzaliOrnek(d, g.x);
  };
  auto hic = [](GrupDurumu &) {};
  EXPECT_TRUE(GrupKurali::yenilemeBicimiUygun("m1", yenileme(3, hic), v2));
  // The form and the signature are checked by separate calls here, and the signature is checked
  // against the new key, not the held one.
  EXPECT_TRUE(GrupImza::dogrulaEszamanli(yenileme(3, hic), g.x.acikAnahtar));
  // The ordinary rule refuses it: the held key does not check it.
  EXPECT_EQ(GrupKurali::degerlendirEszamanli(true, yenileme(3, hic), v2), GrupKabulSonucu::imzaGecersiz);
  EXPECT_FALSE(GrupKurali::yenilemeBicimiUygun("f1", yenileme(3, hic), v2)); // signed by another
  EXPECT_FALSE(GrupKurali::yenilemeBicimiUygun("m1", yenileme(2, hic), v2)); // equal version
  EXPECT_FALSE(GrupKurali::yenilemeBicimiUygun("m1", yenileme(4, hic), v2)); // held + 2
  // Nothing but the signer's own key and the time may change along with a renewal; a new group
  // name is enough to refuse it.
  EXPECT_FALSE(GrupKurali::yenilemeBicimiUygun("m1", yenileme(3, [](GrupDurumu &d) { d.ad = "X"; }), v2));
  EXPECT_FALSE(GrupKurali::yenilemeBicimiUygun(
      "m1", yenileme(3, [&](GrupDurumu &d) { d.uyeler[2].p = g.x.acikAnahtar; }), v2)); // another's key
  GrupDurumu mUye = v2;
  mUye.uyeler[1].r = "uye";
  // Both states give m1 the role uye, so the lists agree apart from the key. What remains as the
  // reason to refuse is that a plain member may not sign a new state.
  EXPECT_FALSE(GrupKurali::yenilemeBicimiUygun("m1", yenileme(3, [](GrupDurumu &d) { d.uyeler[1].r = "uye"; }), mUye));

  // Founder succession.
  GrupDurumu tek = ornekDurum("k", 1, {ornekUye("f", "kurucu", g.f)}, "f");
  // The founder who leaves is not a candidate, so a group of one has no successor.
  EXPECT_FALSE(GrupKurali::yeniKurucu(tek, "f"));
  GrupDurumu iki = ornekDurum(
      "k", 1, {ornekUye("a", "uye", g.u), ornekUye("b", "yonetici", g.m), ornekUye("f", "kurucu", g.f)}, "f");
  // An admin goes before a plain member, even though a stands earlier in the list and sorts first.
  EXPECT_EQ(GrupKurali::yeniKurucu(iki, "f"), QString("b"));
  iki.uyeler[1].r = "uye";
  // With no admin left, a plain member takes over: a, the first of the two.
  EXPECT_EQ(GrupKurali::yeniKurucu(iki, "f"), QString("a"));
}

TEST(GrupImza, BagimsizDenetim) {
  // 200 random states (names with control characters, quotes, "/", U+007F, a leading
  // U+FEFF, lone surrogates, pairs, non-ASCII, between plain runs of every length, so that
  // escapes fall at every place of the writer's wide steps), signed here, checked by
  // libsodium over the bytes of the script's own canonical writer.
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
  if (python.isEmpty())
    GTEST_SKIP() << "python3 yok";
  // A fixed seed, so every run builds the same 200 states and a failure can be repeated.
  QRandomGenerator r(67);
  // The two lone surrogates are separate pieces; when D83D happens to be followed by DC00 they
  // join into a valid pair, which the writer must then encode and not escape.
  const std::vector<QString> parcalar{"a",
                                      "Z",
                                      "0123456789abcdef",
                                      "plain text",
                                      "/",
                                      "\"",
                                      "\\",
                                      QString(QChar(0x7F)),
                                      QString(QChar(0x01)),
                                      QString(QChar(0x1F)),
                                      "\b\t\n\f\r",
                                      QString::fromUtf8("\xC5\x9F"),
                                      QString(QChar(0xD83D)),
                                      QString(QChar(0xDC00)),
                                      QString(QChar(0xD83D)) + QChar(0xDE00),
                                      QString(QChar(0xFF21)),
                                      QString(QChar(0xFEFF))};
  // Joins 0 to 11 pieces, so empty names occur too.
  auto rastgele = [&] {
    QString s;
    const int n = int(r.bounded(12));
    for (int j = 0; j < n; ++j)
      s += parcalar[r.bounded(int(parcalar.size()))];
    return s;
  };
  QTemporaryDir k;
  QFile f(k.filePath("durumlar.jsonl"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  for (int j = 0; j < 200; ++j) {
    QByteArray tohum(32, Qt::Uninitialized);
    // The key seeds come from the same generator, not from yeniAnahtar, which would make each run
    // different.
    for (char &b : tohum)
      b = char(r.bounded(256));
    const GrupAnahtari a = GrupImza::tohumdan(QString::fromLatin1(tohum.toBase64()));
    GrupDurumu d;
    d.kume = rastgele() + "_k";
    d.surum = qint64(r.bounded(1000)) + 1;
    d.ad = rastgele();
    d.simge = rastgele();
    d.tur = r.bounded(2) ? "aile" : "arkadas";
    d.durum = r.bounded(2) ? "aktif" : "kapali";
    const int uyeSayisi = int(r.bounded(8)) + 1;
    // The index at the end keeps device ids distinct even when the random parts match, as a state
    // with a repeated id can't be read. It is a single digit, there being at most 8 members.
    // Member 0 is the one founder and also the signer.
    for (int u = 0; u < uyeSayisi; ++u)
      d.uyeler.push_back(
          {rastgele() + QString::number(u), rastgele(), rastgele(), rastgele(), u ? "uye" : "kurucu", a.acikAnahtar});
    d.imzalayan = d.uyeler[0].c;
    // The remainder keeps the time below 2^53 − 1, inside the range that reads back.
    d.zaman = qint64(r.generate64() % quint64(GrupDurumu::kEnBuyukTamsayi));
    const ImzaliGrupDurumu i = GrupImza::imzalaEszamanli(d, a);
    // The stored form reads back to the same state and bytes.
    const auto geri = ImzaliGrupDurumu::coz(i.json());
    ASSERT_TRUE(geri) << i.json().toStdString();
    // Compares canonical bytes rather than the states themselves: reading sorts the members, while
    // d keeps the random order in which they were added.
    EXPECT_EQ(geri->d.kanonik(), d.kanonik());
    // One object to a line. This works because line breaks inside names are written as escapes, so
    // they can't split a record.
    f.write("{\"s\":" + i.json() + ",\"pk\":\"" + a.acikAnahtar.toLatin1() + "\",\"ozet\":\"" + d.ozet().toLatin1() +
            "\"}\n");
  }
  // Flushes the buffered tail to disk before the script opens the file.
  f.close();
  QProcess p;
  p.start(python, {QStringLiteral(KAVILO_SERVISLER_TEST_KLASORU "/grup/grup_nacl_denetimi.py"), f.fileName()});
  ASSERT_TRUE(p.waitForFinished(120'000));
  const QByteArray cikti = p.readAllStandardOutput() + p.readAllStandardError();
  // Exit code 77 is taken to mean that the nacl module is absent. It has to be looked at before
  // the check for 0, or a machine without it would fail instead of skipping.
  if (p.exitCode() == 77)
    GTEST_SKIP() << "python3-nacl yok";
  EXPECT_EQ(p.exitCode(), 0) << cikti.toStdString();
  // The count is checked besides the exit code, so a run that stopped early or read no states does
  // not pass.
  EXPECT_TRUE(cikti.contains("200 durum, 0 hata")) << cikti.toStdString();
}
