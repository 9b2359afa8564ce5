// The selected-folders page against a real database in a temporary home: a refused
// folder writes nothing and says why; removing a folder marks its items (sub-folders'
// too, filed under the watched path) deleted and drops its row in one go, leaving other
// folders' items alone.

#include "destek/test_ortami.h"
#include "ekranlar/ayarlar/secilen_klasorler_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Returns the first column of the query's row as a number, or 0 when there is no row. The lambda
// holds its own copy of the query text.
qint64 say(Veritabani &db, const QString &sql) {
  return test::tamamla(db.calistir([sql](vt::SqlBaglantisi &b) {
    qint64 n = 0;
    b.sorgu(sql, {}, [&](const auto &s) { n = s.tamsayi(0); });
    return n;
  }));
}

} // namespace

TEST(SecilenKlasorler, EklemeReddiVeSilmeTekIslem) {
  test::GeciciEv ev;
  // The language has its own store, apart from the one the folder settings are kept in.
  TercihDeposu dilDeposu(ev.yol() + "/dil.json");
  test::tamamla(AppL10n::baslat(dilDeposu));
  TercihDeposu depo(ev.yol() + "/t.json");
  AyarlarServisi ayar(depo);
  Veritabani db(ev.yol() + "/kavilo.sqlite");
  const QString resimler = ev.yol() + "/Pictures";
  // "Pictures-eski" starts with the same letters as "Pictures" without being inside it, and
  // "Pictures/Tatil" really is inside; the checks below tell the two apart.
  for (const char *alt : {"Pictures/Tatil", "Pictures-eski", "Videolar"})
    ASSERT_TRUE(QDir().mkpath(ev.yol() + "/" + alt));
  ASSERT_TRUE(QFile::link(resimler, ev.yol() + "/baglanti"));
  {
    // The inner block destroys the page before the texts are reset at the end and before the
    // database and settings it refers to go away.
    SecilenKlasorlerEkrani e(ayar, db, nullptr);
    e.resize(520, 900);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    EXPECT_TRUE(test::tamamla(e.klasorEkle(resimler)));
    EXPECT_TRUE(test::tamamla(e.klasorEkle(ev.yol() + "/Videolar")));
    ASSERT_EQ(e.klasorler().size(), 2u);
    struct Ret {
      QString yol;
      const char *mesaj;
    };
    // Two folders are watched by now. Refused are the root, a folder inside a watched one, a link
    // that leads to a watched one, and the home that contains both; each has its own message.
    for (const Ret &r : {Ret{QStringLiteral("/"), "ayar_klasor_kok"}, Ret{resimler + "/Tatil", "ayar_klasor_icinde"},
                         Ret{ev.yol() + "/baglanti", "ayar_klasor_zaten"}, Ret{ev.yol(), "ayar_klasor_kapsiyor"}}) {
      EXPECT_FALSE(test::tamamla(e.klasorEkle(r.yol))) << r.yol.toStdString();
      ASSERT_NE(KisaBildirim::gorunen(&e), nullptr);
      EXPECT_EQ(KisaBildirim::gorunen(&e)->text(), AppL10n::t(QString::fromLatin1(r.mesaj)));
    }
    EXPECT_EQ(say(db, QStringLiteral("SELECT count(*) FROM klasorler")), 2);
    // Accepted, because the path goes on with "-" and not with "/" after "Pictures": containment
    // goes by whole path parts.
    EXPECT_TRUE(test::tamamla(e.klasorEkle(ev.yol() + "/Pictures-eski")));
    EXPECT_EQ(e.klasorler().size(), 3u);

    // Items: two of the watched folder (one from its sub-folder), one of another.
    test::tamamla(db.calistir([&](vt::SqlBaglantisi &b) {
      // The folder column holds the watched folder for sub-folder files too; "Tatil" appears just
      // in the relative path of o2.
      const char *sql = "INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, goreli_yol, tur, tarih, guncelleme) "
                        "VALUES (?, ?, 'a.jpg', ?, 'resim', 0, 0)";
      b.calistir(QString::fromLatin1(sql), {QStringLiteral("o1"), resimler, QStringLiteral("a.jpg")},
                 {QStringLiteral("ogeler")});
      b.calistir(QString::fromLatin1(sql), {QStringLiteral("o2"), resimler, QStringLiteral("Tatil/a.jpg")},
                 {QStringLiteral("ogeler")});
      b.calistir(QString::fromLatin1(sql), {QStringLiteral("o3"), ev.yol() + "/Videolar", QStringLiteral("a.jpg")},
                 {QStringLiteral("ogeler")});
    }));
    const auto it =
        std::find_if(e.klasorler().begin(), e.klasorler().end(), [&](const Klasor &k) { return k.yol == resimler; });
    ASSERT_NE(it, e.klasorler().end());
    test::tamamla(e.klasoruSil(*it));
    EXPECT_EQ(e.klasorler().size(), 2u);
    // Rows o1 and o2 stay in the table with their deleted mark set, while the folder's own row is
    // really removed: 3 folders become 2.
    EXPECT_EQ(say(db, QStringLiteral("SELECT count(*) FROM ogeler WHERE silindi = 1")), 2);
    EXPECT_EQ(say(db, QStringLiteral("SELECT count(*) FROM ogeler WHERE uuid = 'o3' AND silindi = 0")), 1);
    EXPECT_EQ(say(db, QStringLiteral("SELECT count(*) FROM klasorler")), 2);
    EXPECT_TRUE(QDir(resimler).exists()); // nothing on disk is touched
  }
  AppL10n::sifirla();
}
