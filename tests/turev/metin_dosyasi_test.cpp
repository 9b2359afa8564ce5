// The text page's reading: strict UTF-8, the first 8 MiB at most, cut on a character,
// regular files only.

#include "turev/metin_dosyasi.h"

#include "destek/test_ortami.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

bool yaz(const QString &yol, const QByteArray &b) {
  QFile f(yol);
  return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

} // namespace

TEST(MetinDosyasi, KotuGirdiler) {
  QTemporaryDir d;
  struct Durum {
    const char *ad;
    QByteArray icerik;
    std::optional<QString> metin;
    QString hata;
    qint64 sinir = MetinDosyasi::kSinir;
    bool kesildi = false;
  };
  const std::vector<Durum> durumlar{
      {"latin1.txt", "caf\xe9 \xfc", std::nullopt, QStringLiteral("geçerli UTF-8 metin değil")},
      {"bos.txt", "", QString(), {}},
      {"bom.md", "\xEF\xBB\xBF# Başlık\n", QStringLiteral("# Başlık\n"), {}},
      {"yalniz_bom.txt", "\xEF\xBB\xBF", QString(), {}},
      // é is two bytes: a cut after its first keeps the text before it, without error.
      {"kesik.log", "a\xC3\xA9z", QStringLiteral("a"), {}, 2, true},
      {"kesik3.log", "ab\xE2\x82\xAC!", QStringLiteral("ab"), {}, 4, true},
      {"kesik4.log", "\xF0\x9F\x98\x80x", QString::fromUtf8("\xF0\x9F\x98\x80"), {}, 4, true},
      {"tam.csv", "a;b\n1;2\n", QStringLiteral("a;b\n1;2\n"), {}, 8, false},
      {"yarim_utf8.txt", "ab\xC3", std::nullopt, QStringLiteral("geçerli UTF-8 metin değil")},
  };
  for (const Durum &c : durumlar) {
    SCOPED_TRACE(c.ad);
    const QString yol = d.filePath(QString::fromLatin1(c.ad));
    ASSERT_TRUE(yaz(yol, c.icerik));
    const MetinDosyasi::Okuma o = MetinDosyasi::oku(yol, c.sinir);
    EXPECT_EQ(o.metin, c.metin);
    EXPECT_EQ(o.hata, c.hata);
    EXPECT_EQ(o.kesildi, c.kesildi);
  }
  const QString fifo = d.filePath(QStringLiteral("boru.log"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  EXPECT_EQ(MetinDosyasi::oku(fifo).hata, QStringLiteral("düz bir dosya değil"));
  EXPECT_EQ(MetinDosyasi::oku(d.path()).hata, QStringLiteral("düz bir dosya değil"));
  EXPECT_EQ(MetinDosyasi::oku(d.filePath(QStringLiteral("yok.txt"))).hata, QStringLiteral("dosya bulunamadı"));
}

// A 2 GB sparse log: the worker reads its first 8 MiB and says the rest was left out.
TEST(MetinDosyasi, BuyukDosyaninIlk8MiBi) {
  QTemporaryDir d;
  const QString yol = d.filePath(QStringLiteral("buyuk.log"));
  {
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.write("satır 1\n") > 0);
    ASSERT_TRUE(f.resize(2LL << 30));
  }
  const MetinDosyasi::Okuma o = test::tamamla(MetinDosyasi::okuArkada(yol));
  ASSERT_TRUE(o.metin);
  EXPECT_TRUE(o.kesildi);
  EXPECT_TRUE(o.metin->startsWith(QStringLiteral("satır 1\n")));
  EXPECT_EQ(o.metin->toUtf8().size(), MetinDosyasi::kSinir);
}
