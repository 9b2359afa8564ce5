/*
 * Enciphers and opens payloads laid out as a 12-byte nonce, the ciphertext and a 16-byte tag,
 * under a key that is the SHA-256 of a shared token. The whole-payload functions are held to a
 * published example first, and then serve as the measure for the chunked form. The last test
 * covers the token itself: its written form and how a presented one is matched against a stored
 * list.
 */
#include "cekirdek/lan_tel_sifreleme.h"

#include <QBuffer>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

const QString kToken = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
// Differs from kToken in the first digit only, so its refusal shows that a single digit matters.
const QString kBaskaToken = QStringLiteral("1f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");

// Makes repeatable noise: the state starts from a fixed non-zero number, since zero would stay
// zero under these shifts, and the same length gives the same bytes on every run.
QByteArray ornekVeri(qint64 n) {
  QByteArray b(n, Qt::Uninitialized);
  quint32 x = 2463534242u;
  for (qint64 i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b[i] = char(x);
  }
  return b;
}

} // namespace

// RFC 8439, section 2.8.2: the AEAD construction with its published key, nonce and
// additional data gives the published ciphertext and tag, and opens back.
TEST(LanTelSifreleme, Rfc8439OrneginiVerir) {
  QByteArray anahtar;
  // Bytes 0x80 to 0x9f, which are the 32 bytes the cipher's key needs.
  for (int i = 0x80; i < 0xa0; ++i)
    anahtar += char(i);
  const QByteArray nonce = QByteArray::fromHex("070000004041424344454647");
  const QByteArray ek = QByteArray::fromHex("50515253c0c1c2c3c4c5c6c7");
  const QByteArray duz("Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
                       "sunscreen would be it.");
  const QByteArray beklenen = QByteArray::fromHex(
      "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
      "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
      "3ff4def08e4b7a9de576d26586cec64b6116"
      "1ae10b594f09e26a7e902ecbd0600691");

  // The result begins with the nonce, which is why opening it takes only the key, the payload and
  // the additional data.
  const QByteArray yuk = LanTelSifreleme::anahtarlaSifrele(anahtar, nonce, duz, ek);
  EXPECT_EQ(yuk, nonce + beklenen);
  EXPECT_EQ(LanTelSifreleme::anahtarlaCoz(anahtar, yuk, ek), std::optional<QByteArray>(duz));
  EXPECT_EQ(LanTelSifreleme::anahtarlaCoz(anahtar, yuk), std::nullopt) << "the additional data is authenticated";
}

TEST(LanTelSifreleme, AnahtarTokeninSha256si) {
  // SHA-256 of the token's 64 characters, as `printf %s TOKEN | sha256sum` gives it.
  EXPECT_EQ(LanTelSifreleme::anahtar(QStringLiteral("ab")).toHex(),
            QByteArray("fb8e20fc2e4c3f248c60c39bd652f3c1347298bb977b8b4d5903b85055620603"));
}

// What deciphering gives for payloads made with the pair's token and then damaged.
TEST(LanTelSifreleme, CozmeTablosu) {
  const QByteArray duz = ornekVeri(1000);
  const QByteArray yuk = LanTelSifreleme::sifrele(kToken, duz);
  // The extra 28 bytes are the 12 of the nonce and the 16 of the tag.
  ASSERT_EQ(yuk.size(), duz.size() + 28);
  // Flips one bit in a copy, so the good payload stays whole for the other rows.
  const auto degistir = [&](qsizetype i) {
    QByteArray b = yuk;
    b[i] = char(b[i] ^ 0x01);
    return b;
  };
  struct Durum {
    const char *ad;
    QString token;
    QByteArray yuk;
    // No value means refused, while a value holding no bytes is a valid empty message; callers
    // must tell the two apart.
    std::optional<QByteArray> beklenen;
  };
  const QByteArray bos = LanTelSifreleme::sifrele(kToken, {});
  // In the 1028-byte payload the ciphertext fills places 12 to 1011, so the flips at 0, 500 and
  // 1027 hit the nonce, the ciphertext and the tag in turn.
  const Durum durumlar[] = {
      {"dogru token", kToken, yuk, duz},
      {"bos duz metin 28 bayt", kToken, bos, QByteArray()},
      {"27 bayt", kToken, bos.left(27), std::nullopt},
      {"bos yuk", kToken, QByteArray(), std::nullopt},
      {"baska token", kBaskaToken, yuk, std::nullopt},
      {"nonce baytı", kToken, degistir(0), std::nullopt},
      {"sifreli bayt", kToken, degistir(500), std::nullopt},
      {"etiket baytı", kToken, degistir(yuk.size() - 1), std::nullopt},
      {"kesik", kToken, yuk.left(yuk.size() - 1), std::nullopt},
  };
  EXPECT_EQ(bos.size(), 28);
  for (const auto &d : durumlar)
    EXPECT_EQ(LanTelSifreleme::coz(d.token, d.yuk), d.beklenen) << d.ad;
}

TEST(LanTelSifreleme, HerSifrelemeYeniNonceAlir) {
  // Same token and same text, so only the nonce can differ; using one twice under a key would
  // expose how the two texts relate.
  const QByteArray a = LanTelSifreleme::sifrele(kToken, "x");
  const QByteArray b = LanTelSifreleme::sifrele(kToken, "x");
  EXPECT_NE(a.left(12), b.left(12));
}

// The streamed form equals, chunk by chunk, the whole payload cut into 524,288-byte
// chunks, at the sizes where the nonce, the ciphertext and the tag meet a chunk edge.
TEST(LanTelSifreleme, ParcaliSifrelemeButunYukleAyni) {
  // Fixed, since the two forms can be compared byte for byte only under the same nonce.
  const QByteArray nonce = QByteArray::fromHex("000102030405060708090a0b");
  const QByteArray anahtar = LanTelSifreleme::anahtar(kToken);
  // 524,260 bytes plus 28 fill one chunk exactly; one byte more pushes the last byte of the tag
  // into a second chunk.
  for (const qint64 n :
       {qint64(0), qint64(1), qint64(524'260), qint64(524'261), qint64(524'288), qint64(5 * 1024 * 1024 + 7)}) {
    const QByteArray duz = ornekVeri(n);
    const QByteArray butun = LanTelSifreleme::anahtarlaSifrele(anahtar, nonce, duz);
    QByteArray kaynakVerisi = duz + "artık"; // bytes past the announced length are not read
    QBuffer kaynak(&kaynakVerisi);
    ASSERT_TRUE(kaynak.open(QIODevice::ReadOnly));
    ParcaliSifreleyici s(kToken, n, nonce);
    // Division rounded up: 5 MiB + 7 gives 5,242,915 bytes with the extra 28, which is ten full
    // chunks and 35 bytes, so 11.
    const qint64 beklenenParca = (n + 28 + 524'287) / 524'288;
    ASSERT_EQ(s.toplamParca(), beklenenParca) << n;
    QByteArray birlesik;
    while (!s.bittiMi()) {
      const QByteArray p = s.sonrakiParca(kaynak);
      // Asked again after the call, because only the final chunk may be shorter than the full
      // size.
      if (!s.bittiMi()) {
        EXPECT_EQ(p.size(), 524'288) << n;
      }
      EXPECT_GT(p.size(), 0) << n;
      birlesik += p;
    }
    EXPECT_EQ(kaynak.pos(), n);
    EXPECT_TRUE(birlesik == butun) << n;
    EXPECT_EQ(LanTelSifreleme::coz(kToken, birlesik), std::optional<QByteArray>(duz)) << n;
  }
  EXPECT_EQ(LanTelSifreleme::parcaSayisi(0), 1);
  EXPECT_EQ(LanTelSifreleme::parcaSayisi(524'260), 1);
  EXPECT_EQ(LanTelSifreleme::parcaSayisi(524'261), 2);
}

TEST(LanTelSifreleme, KisaKaynakHataVerir) {
  QByteArray veri = ornekVeri(100);
  QBuffer kaynak(&veri);
  ASSERT_TRUE(kaynak.open(QIODevice::ReadOnly));
  // Announces 101 bytes where the source holds 100; running dry must throw, not yield a shortened
  // payload.
  ParcaliSifreleyici s(kToken, 101, QByteArray(12, '\0'));
  EXPECT_THROW(s.sonrakiParca(kaynak), std::runtime_error);
  // A nonce of 11 bytes is refused on construction, before any source is read.
  EXPECT_THROW(ParcaliSifreleyici(kToken, 1, QByteArray(11, '\0')), std::invalid_argument);
}

TEST(GuvenToken, BicimVeKabul) {
  const QRegularExpression bicim(QStringLiteral("^[0-9a-f]{64}$"));
  for (int i = 0; i < 200; ++i) { // 200 tokens hold a byte below 16 with near certainty
    // If a small byte lost its leading zero the token would have fewer than 64 digits, and the
    // pattern would catch it.
    const QString t = rastgeleGuvenToken();
    ASSERT_TRUE(bicim.match(t).hasMatch()) << t.toStdString();
    ASSERT_TRUE(guvenTokenBicimindeMi(t));
  }
  EXPECT_FALSE(guvenTokenBicimindeMi(kToken.toUpper()));
  EXPECT_FALSE(guvenTokenBicimindeMi(kToken.left(63)));

  // The empty entry stands first to show that it neither matches an empty token nor stops the
  // search before the later ones.
  const QStringList kabul{QString(), kBaskaToken, kToken};
  EXPECT_TRUE(guvenTokenKabulEdilirMi(kabul, kToken));
  EXPECT_TRUE(guvenTokenKabulEdilirMi(kabul, kBaskaToken));
  EXPECT_FALSE(guvenTokenKabulEdilirMi(kabul, QString())) << "an empty stored token accepts nothing";
  EXPECT_FALSE(guvenTokenKabulEdilirMi(kabul, kToken.left(63)));
  EXPECT_FALSE(guvenTokenKabulEdilirMi({}, kToken));
}
