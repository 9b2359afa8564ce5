// File operations: numbered renaming in date order with gaps, the base-name rules, moves
// under free names that never replace anything, and folder renames with their result
// codes; rows follow the files.

#include "destek/test_ortami.h"
#include "turev/dosya_islem_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

void yaz(const QString &yol, const QByteArray &veri) {
  QDir().mkpath(QFileInfo(yol).absolutePath());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(veri);
}

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<yok>");
}

QStringList liste(const QString &klasor) {
  return QDir(klasor).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

struct IslemOrtami {
  test::GeciciEv ev;
  Veritabani db{ev.yol() + "/kavilo.sqlite"};
  QString kok = ev.yol() + "/Resimler";
  DosyaIslemServisi servis{db};

  IslemOrtami() {
    QDir().mkpath(kok);
    auto c = KlasorlerCompanion::insert(kok);
    c.aktif = true;
    test::tamamla(db.klasorler().klasorEkle(c));
  }
  // A local item for `goreli` under the root (the file holds its relative path), taken
  // on day `gun`.
  Oge oge(const QString &uuid, const QString &goreli, int gun, const QString &cihazId = {}) {
    if (cihazId.isEmpty())
      yaz(kok + "/" + goreli, goreli.toUtf8());
    const QDateTime t(QDate(2024, 5, 1).addDays(gun), QTime(12, 0));
    auto c = OgelerCompanion::insert(uuid, kok, QFileInfo(goreli).fileName(), "resim", t, t);
    c.goreliYol = goreli;
    c.cihazId = cihazId;
    test::tamamla(db.ogeler().ogeKaydet(c));
    return *test::tamamla(db.ogeler().ogeGetir(uuid));
  }
  Oge satir(const QString &uuid) { return *test::tamamla(db.ogeler().ogeGetir(uuid)); }
};

} // namespace

TEST(DosyaIslem, AdKurallari) {
  struct Durum {
    const char *ad;
    bool klasor, taban;
  };
  const QString nul = QString("a") + QChar(0) + "b";
  for (const auto &[ad, klasor, taban] :
       {Durum{"tatil", true, true}, Durum{"Yaz 2024", true, true}, Durum{"a/b", false, false},
        Durum{"..\\x", false, false}, Durum{"..", false, false}, Durum{".", false, false}, Durum{".x", true, false},
        Durum{"   ", false, false}, Durum{"", false, false}, Durum{"a:b", false, false}, Durum{"ne?", false, false},
        Durum{"a\tb", false, false}}) {
    EXPECT_EQ(dosya_islem::klasorAdiGecerli(ad), klasor) << ad;
    EXPECT_EQ(dosya_islem::adlandirmaTabaniGecerli(ad), taban) << ad;
  }
  EXPECT_FALSE(dosya_islem::adlandirmaTabaniGecerli(nul));
  EXPECT_EQ(dosya_islem::govdeVeUzanti("foto.JPG"), std::make_pair(QString("foto"), QString(".JPG")));
  EXPECT_EQ(dosya_islem::govdeVeUzanti(".gizli"), std::make_pair(QString(".gizli"), QString()));
  EXPECT_EQ(dosya_islem::govdeVeUzanti("Yaz.2020"), std::make_pair(QString("Yaz"), QString(".2020")));
  EXPECT_EQ(dosya_islem::numaraliAd("Tatil", 7, "a.mp4"), "Tatil-007.mp4");
  EXPECT_EQ(dosya_islem::numaraliAd("Tatil", 1000, "a.jpg"), "Tatil-1000.jpg");
}

TEST(DosyaIslem, NumaraliAdTarihSirasindaBosluklu) {
  IslemOrtami o;
  // Selected newest first; the numbers follow the dates. The remote one leaves a gap.
  const Oge c = o.oge("c", "gun3.jpg", 3);
  const Oge a = o.oge("a", "alt/gun1.png", 1);
  const Oge uzak = o.oge("u", "uzak.jpg", 2, "esli");
  const Oge b = o.oge("b", "gun4.JPG", 4);
  EXPECT_EQ(test::tamamla(o.servis.ogeleriYenidenAdlandir({c, b, uzak, a}, "tatil")), 3);
  EXPECT_EQ(oku(o.kok + "/alt/tatil-001.png"), "alt/gun1.png");
  EXPECT_EQ(oku(o.kok + "/tatil-003.jpg"), "gun3.jpg");
  EXPECT_EQ(oku(o.kok + "/tatil-004.JPG"), "gun4.JPG");
  EXPECT_EQ(o.satir("a").goreliYol, "alt/tatil-001.png");
  EXPECT_EQ(o.satir("a").dosyaAdi, "tatil-001.png");
  EXPECT_EQ(o.satir("u").dosyaAdi, "uzak.jpg");
  // Again: every item already bears its name and is counted untouched.
  EXPECT_EQ(
      test::tamamla(o.servis.ogeleriYenidenAdlandir({o.satir("a"), o.satir("b"), o.satir("c"), o.satir("u")}, "tatil")),
      3);

  // Bad bases change nothing at all.
  const QStringList once = liste(o.kok);
  for (const QString &taban :
       {QString("a/b"), QString("..\\x"), QString(".."), QString(".x"), QString("a") + QChar(0), QString("   ")})
    EXPECT_EQ(test::tamamla(o.servis.ogeleriYenidenAdlandir({o.satir("b"), o.satir("c")}, taban)), 0)
        << taban.toStdString();
  EXPECT_EQ(liste(o.kok), once);

  // An existing target skips the item, whose file and row stay.
  yaz(o.kok + "/yaz-002.jpg", "baskasi");
  EXPECT_EQ(test::tamamla(o.servis.ogeleriYenidenAdlandir({o.satir("a"), o.satir("c")}, "yaz")), 1);
  EXPECT_EQ(oku(o.kok + "/yaz-002.jpg"), "baskasi");
  EXPECT_EQ(oku(o.kok + "/tatil-003.jpg"), "gun3.jpg");
  EXPECT_EQ(o.satir("c").dosyaAdi, "tatil-003.jpg");
}

TEST(DosyaIslem, TasimaBosAdla) {
  IslemOrtami o;
  const QString hedef = o.kok + "/Hedef";
  yaz(hedef + "/foto.jpg", "eski");
  yaz(hedef + "/foto (1).jpg", "eski1");
  const Oge f = o.oge("f", "foto.jpg", 0);
  const Oge ic = o.oge("ic", "Hedef/zaten.jpg", 0);
  EXPECT_EQ(test::tamamla(o.servis.ogeleriTasi({f, ic}, hedef)), 1);
  EXPECT_EQ(oku(hedef + "/foto (2).jpg"), "foto.jpg");
  EXPECT_EQ(oku(hedef + "/foto.jpg"), "eski");
  EXPECT_FALSE(QFile::exists(o.kok + "/foto.jpg"));
  const Oge s = o.satir("f");
  EXPECT_EQ(s.klasorYolu, o.kok);
  EXPECT_EQ(s.goreliYol, "Hedef/foto (2).jpg");
  EXPECT_EQ(s.dosyaAdi, "foto (2).jpg");
  EXPECT_EQ(o.satir("ic").goreliYol, "Hedef/zaten.jpg");

  // A copy writes no row and the original stays.
  const QString kopyaYeri = o.ev.yol() + "/Kopya";
  EXPECT_EQ(test::tamamla(o.servis.ogeleriTasi({o.satir("ic")}, kopyaYeri, true)), 1);
  EXPECT_EQ(oku(kopyaYeri + "/zaten.jpg"), "Hedef/zaten.jpg");
  EXPECT_TRUE(QFile::exists(hedef + "/zaten.jpg"));
  EXPECT_EQ(o.satir("ic").goreliYol, "Hedef/zaten.jpg");
  EXPECT_FALSE(QFileInfo(kopyaYeri + "/zaten.jpg").permissions() & QFile::ExeOwner);

  // All names up to 999 taken: the item fails, nothing is replaced.
  const QString dolu = o.ev.yol() + "/Dolu";
  yaz(dolu + "/x.jpg", "0");
  for (int n = 1; n <= 999; ++n)
    yaz(dolu + QStringLiteral("/x (%1).jpg").arg(n), "n");
  const Oge x = o.oge("x", "x.jpg", 0);
  EXPECT_EQ(test::tamamla(o.servis.ogeleriTasi({x}, dolu)), 0);
  EXPECT_EQ(oku(o.kok + "/x.jpg"), "x.jpg");
  EXPECT_EQ(oku(dolu + "/x.jpg"), "0");
}

TEST(DosyaIslem, KlasorYenidenAdlandirma) {
  IslemOrtami o;
  o.oge("t1", "Tatil/2019/a.jpg", 0);
  o.oge("t2", "Tatil/2019/alt/b.jpg", 0);
  QDir().mkpath(o.kok + "/Tatil/Kis");
  QDir().mkpath(o.kok + "/Tatil/kis");
  const QString d = o.kok + "/Tatil/2019";
  struct Durum {
    QString ad;
    std::optional<QString> kod;
  };
  for (const auto &[ad, kod] : {Durum{"a/b", "gecersiz"}, Durum{"..", "gecersiz"}, Durum{"", "gecersiz"},
                                Durum{"Kis", "var"}, Durum{"2019", std::nullopt}})
    EXPECT_EQ(test::tamamla(o.servis.klasoruYenidenAdlandir(d, ad)), kod) << ad.toStdString();
  EXPECT_EQ(test::tamamla(o.servis.klasoruYenidenAdlandir(o.kok, "Baska")), "kok");
  EXPECT_EQ(test::tamamla(o.servis.klasoruYenidenAdlandir(o.ev.yol(), "Baska")), "kok");
  EXPECT_EQ(test::tamamla(o.servis.klasoruYenidenAdlandir(o.kok + "/Yok", "Baska")), "hata");
  // A case-only rename onto another entry that exists here: taken, never replaced.
  yaz(o.kok + "/Tatil/kis/icinde.txt", "k");
  EXPECT_EQ(test::tamamla(o.servis.klasoruYenidenAdlandir(o.kok + "/Tatil/Kis", "kis")), "var");
  EXPECT_TRUE(QFileInfo(o.kok + "/Tatil/Kis").isDir());
  EXPECT_EQ(oku(o.kok + "/Tatil/kis/icinde.txt"), "k");

  EXPECT_EQ(test::tamamla(o.servis.klasoruYenidenAdlandir(d, " Yaz ")), std::nullopt);
  EXPECT_FALSE(QFileInfo(d).exists());
  EXPECT_EQ(oku(o.kok + "/Tatil/Yaz/alt/b.jpg"), "Tatil/2019/alt/b.jpg");
  EXPECT_EQ(o.satir("t1").goreliYol, "Tatil/Yaz/a.jpg");
  EXPECT_EQ(o.satir("t2").goreliYol, "Tatil/Yaz/alt/b.jpg");
  EXPECT_EQ(*OgeSorgulari::yerelDosyaYolu(o.satir("t2")), o.kok + "/Tatil/Yaz/alt/b.jpg");
}
