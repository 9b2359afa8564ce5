#include "destek/test_ortami.h"
#include "platform/atomik_dosya.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kavilo;
using kavilo::test::sinirliCocuktaCalistir;

namespace {

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void yaz(const QString &yol, const QByteArray &veri) {
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(veri), veri.size());
}

// The folder's entries other than `hedef`: temporaries that stayed behind.
QStringList artiklar(const QString &klasor, const QString &hedef) {
  QStringList l = QDir(klasor).entryList(QDir::Files | QDir::Hidden | QDir::System);
  l.removeAll(hedef);
  return l;
}

} // namespace

// Every way a write can go wrong keeps the old content and leaves no temporary file.
TEST(AtomikDosya, BasarisizYazimEskiDosyayiVeKlasoruTemizBirakir) {
  struct Durum {
    const char *ad;
    std::function<bool(QIODevice &)> yazici;
  };
  const Durum durumlar[] = {
      {"yazıcı vazgeçer", [](QIODevice &c) { return c.write("yarım") > 0 && false; }},
      {"yazıcı atar",
       [](QIODevice &c) -> bool {
         c.write("yarım");
         throw std::runtime_error("kodlayıcı bozuldu");
       }},
  };
  for (const Durum &d : durumlar) {
    test::GeciciEv ev;
    const QString yol = ev.yol() + "/t.json";
    yaz(yol, "eski");
    QString hata;
    EXPECT_FALSE(atomikYaz(yol, d.yazici, false, &hata)) << d.ad;
    EXPECT_FALSE(hata.isEmpty()) << d.ad;
    EXPECT_EQ(oku(yol), "eski") << d.ad;
    EXPECT_EQ(artiklar(ev.yol(), "t.json"), QStringList()) << d.ad;
  }
  test::GeciciEv ev;
  QString hata;
  EXPECT_FALSE(atomikYaz(ev.yol() + "/yok/t.json", QByteArray("x"), false, &hata));
  EXPECT_FALSE(hata.isEmpty());
}

TEST(AtomikDosya, IkiBicimdeYazarIzinleriVeBaglantiyiKorur) {
  test::GeciciEv ev;
  const QString yol = ev.yol() + "/t.bin";
  ASSERT_TRUE(atomikYaz(yol, QByteArray("bir"), true));
  EXPECT_EQ(oku(yol), "bir");
  EXPECT_EQ(QFileInfo(yol).permissions() & 0x0077, QFile::Permissions()); // nothing for group, others

  // Another mode set by the user survives a rewrite; the callback form streams pieces.
  ASSERT_TRUE(QFile::setPermissions(yol, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  const QByteArray buyuk(300'000, 'k');
  ASSERT_TRUE(atomikYaz(
      yol,
      [&](QIODevice &c) {
        for (qsizetype i = 0; i < buyuk.size(); i += 4096)
          if (c.write(buyuk.mid(i, 4096)) < 0)
            return false;
        return true;
      },
      false));
  EXPECT_EQ(oku(yol), buyuk);
  EXPECT_EQ(QFileInfo(yol).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

  // A link is followed: its target gets the content, the link stays a link.
  const QString baglanti = ev.yol() + "/baglanti";
  ASSERT_TRUE(QFile::link(yol, baglanti));
  ASSERT_TRUE(atomikYaz(baglanti, QByteArray("üç"), false));
  EXPECT_TRUE(QFileInfo(baglanti).isSymLink());
  EXPECT_EQ(oku(yol), QByteArray("üç"));
  EXPECT_EQ(artiklar(ev.yol(), "t.bin"), QStringList{"baglanti"});
}

// A write that outgrows the room left (here a file-size limit, which fails the write
// with EFBIG as a full disk does with ENOSPC) fails in both forms, also when the encoder
// does not look at what its writes return, and the old file stays whole.
TEST(AtomikDosya, YerKalmayincaYazimBasarisizEskiDosyaKalir) {
  test::GeciciEv ev;
  const QString yol = ev.yol() + "/t.bin";
  yaz(yol, "eski");
  const QByteArray buyuk(64 * 1024, 'b');
  EXPECT_EQ(sinirliCocuktaCalistir(16 * 1024, [&] { return !atomikYaz(yol, buyuk, true); }), 0);
  EXPECT_EQ(oku(yol), "eski");
  EXPECT_EQ(sinirliCocuktaCalistir(16 * 1024,
                                   [&] {
                                     return !atomikYaz(
                                         yol,
                                         [&](QIODevice &c) {
                                           for (int i = 0; i < 16; ++i)
                                             c.write(buyuk.left(4096)); // results ignored
                                           return true;
                                         },
                                         false);
                                   }),
            0);
  EXPECT_EQ(oku(yol), "eski");
  EXPECT_EQ(artiklar(ev.yol(), "t.bin"), QStringList());
  // What fits under the limit still goes through.
  EXPECT_EQ(sinirliCocuktaCalistir(16 * 1024, [&] { return atomikYaz(yol, buyuk.left(8000), false); }), 0);
  EXPECT_EQ(oku(yol), buyuk.left(8000));
}
