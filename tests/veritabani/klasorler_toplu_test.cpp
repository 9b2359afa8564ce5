// Folder rows written together: all in one transaction, an existing path updated.

#include "destek/test_ortami.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;

TEST(KlasorlerToplu, HepsiYaDaHicbiri) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  auto satir = [](const QString &yol, bool otomatik) {
    KlasorlerCompanion c = KlasorlerCompanion::insert(yol);
    c.kategorizeEt = false;
    c.otomatikSiniflandir = otomatik;
    return c;
  };
  // A row without its path fails in the middle: the first row is not kept.
  KlasorlerCompanion bozuk;
  bozuk.kategorizeEt = true;
  EXPECT_ANY_THROW(test::tamamla(v.klasorler().klasorlerEkle({satir("/a", false), bozuk, satir("/b", false)})));
  EXPECT_TRUE(test::tamamla(v.klasorler().tumKlasorler()).empty());
  test::tamamla(v.klasorler().klasorlerEkle({satir("/a", false), satir("/b", false)}));
  // Again with one changed column: updated, not duplicated.
  test::tamamla(v.klasorler().klasorlerEkle({satir("/a", true), satir("/b", false)}));
  const auto satirlar = test::tamamla(v.klasorler().tumKlasorler());
  ASSERT_EQ(satirlar.size(), 2u);
  EXPECT_EQ(satirlar[0].yol, "/a");
  EXPECT_TRUE(satirlar[0].otomatikSiniflandir);
  EXPECT_EQ(satirlar[1].yol, "/b");
}
