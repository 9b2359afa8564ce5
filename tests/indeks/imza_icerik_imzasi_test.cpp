// Content signatures: the fixed vectors, the sampled ranges around the 64 KiB and
// 128 KiB edges (checked against Qt's own SHA-256, an implementation apart from the
// OpenSSL one the signature uses), and files that cannot give a signature.

#include "indeks/icerik_imzasi.h"

#include "destek/test_ortami.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Bytes that differ from one offset to the next, so that a range off by one shows.
QByteArray desen(qint64 uzunluk, quint32 tohum = 1) {
  QByteArray b(qsizetype(uzunluk), Qt::Uninitialized);
  quint32 x = tohum * 2654435761u + 1;
  for (qsizetype i = 0; i < b.size(); ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b[i] = char(x);
  }
  return b;
}

QString yaz(const QTemporaryDir &d, const QString &ad, const QByteArray &veri) {
  const QString yol = d.filePath(ad);
  QFile f(yol);
  if (!f.open(QIODevice::WriteOnly) || f.write(veri) != veri.size())
    ADD_FAILURE() << "yazılamadı: " << yol.toStdString();
  return yol;
}

QString beklenen(qint64 uzunluk, const QByteArray &ornek) {
  return QString::number(uzunluk) + u'-' +
         QString::fromLatin1(QCryptographicHash::hash(ornek, QCryptographicHash::Sha256).toHex().left(24));
}

TEST(IcerikImzasi, SabitOrnekler) {
  QTemporaryDir d;
  EXPECT_EQ(IcerikImzasi::hesaplaEszamanli(yaz(d, QStringLiteral("bos"), {})),
            QStringLiteral("0-e3b0c44298fc1c149afbf4c8"));
  EXPECT_EQ(IcerikImzasi::hesaplaEszamanli(yaz(d, QStringLiteral("abc"), "abc")),
            QStringLiteral("3-ba7816bf8f01cfea414140de"));
}

struct Aralik {
  qint64 uzunluk;
  qint64 kuyrukBasi; // where the sampled tail starts (the length itself: no tail)
};

class IcerikImzasiAralik : public testing::TestWithParam<Aralik> {};

TEST_P(IcerikImzasiAralik, BasVeKuyrukOrneklenir) {
  const auto [uzunluk, kuyrukBasi] = GetParam();
  QTemporaryDir d;
  const QByteArray veri = desen(uzunluk);
  const QByteArray ornek = veri.left(qMin<qint64>(uzunluk, 65536)) + veri.mid(qsizetype(kuyrukBasi));
  EXPECT_EQ(IcerikImzasi::hesaplaEszamanli(yaz(d, QStringLiteral("f"), veri)), beklenen(uzunluk, ornek));
}

INSTANTIATE_TEST_SUITE_P(Kenarlar, IcerikImzasiAralik,
                         testing::Values(Aralik{1, 1}, Aralik{4096, 4096}, Aralik{65535, 65535}, Aralik{65536, 65536},
                                         Aralik{65537, 65536}, Aralik{100000, 65536}, Aralik{131071, 65536},
                                         Aralik{131072, 65536}, Aralik{131073, 65537}, Aralik{1000000, 934464},
                                         Aralik{3 * 1048576 + 7, 3 * 1048576 + 7 - 65536}));

TEST(IcerikImzasi, OrtasiFarkliAyniBoyutAyniImza) {
  QTemporaryDir d;
  QByteArray a = desen(1000000), b = a;
  b[500000] = char(~b[500000]);
  const auto ia = IcerikImzasi::hesaplaEszamanli(yaz(d, QStringLiteral("a"), a));
  ASSERT_TRUE(ia);
  EXPECT_EQ(IcerikImzasi::hesaplaEszamanli(yaz(d, QStringLiteral("b"), b)), ia);
  // A byte inside the sampled head, inside the tail, or one byte more: another signature.
  QByteArray bas = a, kuyruk = a;
  bas[65535] = char(~bas[65535]);
  kuyruk[934464] = char(~kuyruk[934464]);
  EXPECT_NE(IcerikImzasi::hesaplaEszamanli(yaz(d, QStringLiteral("bas"), bas)), ia);
  EXPECT_NE(IcerikImzasi::hesaplaEszamanli(yaz(d, QStringLiteral("kuyruk"), kuyruk)), ia);
  EXPECT_NE(IcerikImzasi::hesaplaEszamanli(yaz(d, QStringLiteral("uzun"), a + '\0')), ia);
  // Same sampled bytes, different size: zeros in the middle of a longer file.
  QByteArray uzun = a.left(65536) + QByteArray(2000000, '\0') + a.right(65536);
  QByteArray kisa = a.left(65536) + QByteArray(1000000, '\0') + a.right(65536);
  EXPECT_NE(IcerikImzasi::hesaplaEszamanli(yaz(d, QStringLiteral("u"), uzun)),
            IcerikImzasi::hesaplaEszamanli(yaz(d, QStringLiteral("k"), kisa)));
}

// A file that cannot be read gives no signature rather than a made-up one.
TEST(IcerikImzasi, OkunamayanDosyaYok) {
  QTemporaryDir d;
  EXPECT_EQ(IcerikImzasi::hesaplaEszamanli(d.filePath(QStringLiteral("yok"))), std::nullopt);
  EXPECT_EQ(IcerikImzasi::hesaplaEszamanli(d.path()), std::nullopt); // a folder
  EXPECT_EQ(IcerikImzasi::hesaplaEszamanli(QString()), std::nullopt);
  // A length that does not tell the content (a kernel file reports 0 bytes): no
  // signature, not the empty file's.
  if (QFile::exists(QStringLiteral("/proc/self/status"))) {
    EXPECT_EQ(IcerikImzasi::hesaplaEszamanli(QStringLiteral("/proc/self/status")), std::nullopt);
  }
}

// The worker form: a file deleted between queueing and work reads as absent.
TEST(IcerikImzasi, IscideHesaplanir) {
  QTemporaryDir d;
  const QString var = yaz(d, QStringLiteral("var"), "abc");
  const QString silinen = yaz(d, QStringLiteral("silinen"), desen(200000));
  auto g1 = IcerikImzasi::hesapla(var);
  ASSERT_TRUE(QFile::remove(silinen));
  auto g2 = IcerikImzasi::hesapla(silinen);
  EXPECT_EQ(test::tamamla(std::move(g1)), QStringLiteral("3-ba7816bf8f01cfea414140de"));
  EXPECT_EQ(test::tamamla(std::move(g2)), std::nullopt);
}

} // namespace
