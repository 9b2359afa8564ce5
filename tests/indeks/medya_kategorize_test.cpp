#include "agac_yardim.h"
#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "indeks/indeksleyici_servisi.h"
#include "indeks/medya_kategorize_servisi.h"
#include "indeksleyici_yardim.h"
#include "platform/tercih_deposu.h"
#include "platform/yazmadan_tasima.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/gun_etiketi_anahtari.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"
#include "yetkisiz_calistirma.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

TEST(MedyaKategorize, UzakGunEtiketleri) {
  GeciciEv ev;
  Veritabani db;
  const QString id = QStringLiteral("es");
  const qint64 simdi = QDateTime::currentMSecsSinceEpoch();
  tamamla(MedyaKategorizeServisi::senkronGunEtiketleriniUygula(
      db, id,
      {{QStringLiteral("C:\\Users\\a\\Camera"), QStringLiteral("2024-05-01"), QStringLiteral(" Tatil "), 1},
       {QStringLiteral("/sd/DCIM/"), QStringLiteral("2024-05-02"), QStringLiteral("Doğum günü"), 1},
       {QStringLiteral("/"), QStringLiteral("2024-05-03"), QStringLiteral("adsız klasör"), 1},
       {QStringLiteral("/x/Y"), QString(), QStringLiteral("günsüz"), 1},
       {QStringLiteral("/x/Y"), QStringLiteral("2024-05-04"), QStringLiteral("  "), 1}}));
  const auto etiket = [&](const QString &klasor, const QString &gun) {
    const auto e = tamamla(db.gunEtiketleri().gunEtiketiGetir(uzakEtiketAnahtari(id, klasor), gun));
    return e ? e->etiket : QString();
  };
  EXPECT_EQ(uzakEtiketAnahtari(id, klasorSonAd(QStringLiteral("a\\b/Camera/"))), u"uzak:es/Camera");
  EXPECT_EQ(etiket(QStringLiteral("Camera"), QStringLiteral("2024-05-01")), u"Tatil");
  EXPECT_EQ(etiket(QStringLiteral("DCIM"), QStringLiteral("2024-05-02")), u"Doğum günü");
  EXPECT_EQ(tamamla(db.gunEtiketleri().tumGunEtiketleri()).size(), 2u);

  // A label older than the stored one is left out; a newer one replaces it.
  tamamla(MedyaKategorizeServisi::senkronGunEtiketleriniUygula(
      db, id, {{QStringLiteral("Camera"), QStringLiteral("2024-05-01"), QStringLiteral("eski"), 2}}));
  EXPECT_EQ(etiket(QStringLiteral("Camera"), QStringLiteral("2024-05-01")), u"Tatil");
  tamamla(MedyaKategorizeServisi::senkronGunEtiketleriniUygula(
      db, id, {{QStringLiteral("Camera"), QStringLiteral("2024-05-01"), QStringLiteral("yeni"), simdi + 60'000}}));
  EXPECT_EQ(etiket(QStringLiteral("Camera"), QStringLiteral("2024-05-01")), u"yeni");
}

// ---- The date tree on disk ----

namespace {

const QDateTime k0907(QDate(2023, 9, 7), QTime(12, 0));

struct HookTemizle {
  ~HookTemizle() {
    tasima_test::oncesi = nullptr;
    kategorize_test::parkOncesi = nullptr;
  }
};

} // namespace

TEST(MedyaKategorizeAgac, KlasoruTariheGoreTasir) {
  IzlenenKlasor f;
  HookTemizle temizle;
  // Items are taken newest first.
  const QString a = f.oge("a/IMG_0042.jpg", k0907.addSecs(60), "bir");
  const QString b = f.oge("b/IMG_0042.jpg", k0907, "iki");
  const QString c = f.oge("c.jpg", QDateTime(QDate(2024, 2, 29), QTime(8, 0)));
  const QString album = f.oge(QStringLiteral("Albümler/Tatil/y.jpg"), k0907);
  const QString albumEn = f.oge("Albums/z.jpg", k0907);
  const QString agacta = f.oge("2023/09-September/07-Thursday/t.jpg", QDateTime(QDate(2020, 1, 1), QTime(1, 0)));
  const QString belge = f.oge("notlar.pdf", k0907);
  const QString kopya = f.oge("k.jpg", k0907);
  tamamla(f.db.ogeler().ogeYedekleyenIsaretle(kopya, QStringLiteral("es")));
  QDir().mkpath(f.kok + "/Tatil 2019/gün 1/boş");
  QDir().mkpath(f.kok + "/Tatil 2019/gün 2");
  dosyaYaz(f.kok + "/Dolu/alt/indekslenmemis.txt");
  QDir().mkpath(f.kok + "/2021");
  QDir().mkpath(f.kok + "/Sonradan");
  // A file put at the chosen name just before the move, and one arriving in a folder
  // after it was found empty.
  tasima_test::oncesi = [](const QString &aday) {
    if (aday.endsWith("/29-Perşembe/c.jpg"))
      dosyaYaz(aday, "araya giren");
  };
  kategorize_test::parkOncesi = [](const QString &klasor) {
    if (klasor.endsWith("/Sonradan"))
      dosyaYaz(klasor + "/yeni.txt", "sonradan");
  };

  EXPECT_EQ(tamamla(MedyaKategorizeServisi::klasoruKategorizeEt(f.db, f.klasor)), 4);

  const QString gun = QStringLiteral("2023/09-Eylül/07-Perşembe/");
  EXPECT_EQ(f.satir(a).goreliYol, gun + "IMG_0042.jpg");
  EXPECT_EQ(f.satir(b).goreliYol, gun + "IMG_0042 (2).jpg");
  EXPECT_EQ(f.satir(c).goreliYol, QStringLiteral("2024/02-Şubat/29-Perşembe/c (2).jpg"));
  EXPECT_EQ(f.satir(belge).goreliYol, gun + "notlar.pdf");
  EXPECT_EQ(f.satir(album).goreliYol, QStringLiteral("Albümler/Tatil/y.jpg"));
  EXPECT_EQ(f.satir(albumEn).goreliYol, "Albums/z.jpg");
  EXPECT_EQ(f.satir(agacta).goreliYol, "2023/09-September/07-Thursday/t.jpg");
  EXPECT_EQ(f.satir(kopya).goreliYol, "k.jpg");
  EXPECT_EQ(dosyaOku(f.kok + "/" + gun + "IMG_0042.jpg"), "bir");
  EXPECT_EQ(dosyaOku(f.kok + "/" + gun + "IMG_0042 (2).jpg"), "iki");
  EXPECT_EQ(dosyaOku(f.kok + QStringLiteral("/2024/02-Şubat/29-Perşembe/c.jpg")), "araya giren");
  // Emptied folders went to (Old); one holding a file, a year folder and the file that
  // came after the check stayed.
  EXPECT_TRUE(QFileInfo(f.kok + "/2021").isDir());
  EXPECT_EQ(f.dosyalar(),
            (QStringList{QStringLiteral("(Old)/Sonradan/yeni.txt"), "2023/09-Eylül/07-Perşembe/IMG_0042 (2).jpg",
                         "2023/09-Eylül/07-Perşembe/IMG_0042.jpg", "2023/09-Eylül/07-Perşembe/notlar.pdf",
                         "2023/09-September/07-Thursday/t.jpg", "2024/02-Şubat/29-Perşembe/c (2).jpg",
                         "2024/02-Şubat/29-Perşembe/c.jpg", "Albums/z.jpg", QStringLiteral("Albümler/Tatil/y.jpg"),
                         "Dolu/alt/indekslenmemis.txt", "k.jpg"}));
  EXPECT_TRUE(QFileInfo(f.kok + "/(Old)/Tatil 2019/gün 1/boş").isDir());
  EXPECT_TRUE(QFileInfo(f.kok + "/(Old)/a").isDir());
  // A second run finds nothing to move.
  EXPECT_EQ(tamamla(MedyaKategorizeServisi::klasoruKategorizeEt(f.db, f.klasor)), 0);
}

// A link to a folder elsewhere never takes a file out of the watched folder, nor into
// it: a row whose file lies behind one stays, and so does a file whose day folder would
// be made behind a year folder that is a link. Nothing outside changes.
TEST(MedyaKategorizeAgac, BaglantiKlasorDisinaTasimaz) {
  IzlenenKlasor f;
  const QString disari = f.ev.yol() + "/Disari", yil = f.ev.yol() + "/BaskaYil";
  QDir().mkpath(disari);
  QDir().mkpath(yil);
  ASSERT_TRUE(QFile::link(disari, f.kok + "/bag"));
  ASSERT_TRUE(QFile::link(yil, f.kok + "/2023"));
  const QString arkada = f.oge("bag/x.jpg", k0907, "dis");
  const QString yolda = f.oge("y.jpg", k0907, "ic");
  const QStringList disariOnce = agactakiDosyalar(disari);
  EXPECT_EQ(tamamla(MedyaKategorizeServisi::klasoruKategorizeEt(f.db, f.klasor)), 0);
  EXPECT_EQ(f.satir(arkada).goreliYol, "bag/x.jpg");
  EXPECT_EQ(f.satir(yolda).goreliYol, "y.jpg");
  EXPECT_EQ(agactakiDosyalar(disari), disariOnce);
  EXPECT_EQ(dosyaOku(disari + "/x.jpg"), "dis");
  EXPECT_TRUE(agactakiDosyalar(yil).isEmpty());
  EXPECT_EQ(dosyaOku(f.kok + "/y.jpg"), "ic");
}

TEST(MedyaKategorizeAgac, EtiketliGunVeUzunEtiket) {
  IzlenenKlasor f;
  tamamla(MedyaKategorizeServisi::gunEtiketiAta(f.db, f.kok, k0907.date(), QStringLiteral("Okul: ilk gün")));
  const QDate uzunGun(2023, 9, 8);
  tamamla(MedyaKategorizeServisi::gunEtiketiAta(f.db, f.kok, uzunGun, QString(300, QChar(0x5B57)) + "\t\u0007"));
  const QString a = f.oge("IMG_1.jpg", k0907);
  const QString b = f.oge("IMG_2.jpg", QDateTime(uzunGun, QTime(9, 0)));
  EXPECT_EQ(tamamla(MedyaKategorizeServisi::klasoruKategorizeEt(f.db, f.klasor)), 2);
  EXPECT_EQ(f.satir(a).goreliYol, QStringLiteral("2023/09-Eylül/07-Perşembe (Okul_ ilk gün)/IMG_1.jpg"));
  EXPECT_TRUE(f.satir(b).goreliYol.startsWith(QStringLiteral("2023/09-Eylül/08-Cuma (字字")));
  EXPECT_TRUE(QFileInfo::exists(f.kok + "/" + f.satir(b).goreliYol));
  // The stored label is as it was given.
  EXPECT_EQ(tamamla(f.db.gunEtiketleri().gunEtiketiGetir(f.kok, "2023-09-07"))->etiket,
            QStringLiteral("Okul: ilk gün"));
}

// A row write that fails after the move: the files go back, so each row still names
// its file.
TEST(MedyaKategorizeAgac, SatirYazilamazsaDosyaGeriDoner) {
  IzlenenKlasor f;
  const QString a = f.oge("a/x.jpg", k0907);
  tamamla(f.db.calistir([](vt::SqlBaglantisi &b) {
    b.calistir(
        QStringLiteral("CREATE TRIGGER kilit BEFORE UPDATE ON ogeler BEGIN SELECT RAISE(ABORT, 'kilitli'); END"));
  }));
  EXPECT_EQ(tamamla(MedyaKategorizeServisi::klasoruKategorizeEt(f.db, f.klasor)), 0);
  EXPECT_EQ(f.satir(a).goreliYol, "a/x.jpg");
  EXPECT_EQ(f.dosyalar(), QStringList{"a/x.jpg"});
}

// Row transactions are written while later batches move: a transaction that fails
// sends back its own files only, and the others' rows name their new places.
TEST(MedyaKategorizeAgac, SatirIslemleriTasimalarlaSirayla) {
  IzlenenKlasor f;
  constexpr qint64 ilk = MedyaKategorizeServisi::kTopluSatir;
  const qint64 n = ilk + 2 * qint64(MedyaKategorizeServisi::kTopluTasima);
  std::vector<OgelerCompanion> kayitlar;
  QStringList anahtarlar;
  for (qint64 i = 0; i < n; ++i) {
    const QString ad = QStringLiteral("f%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
    dosyaYaz(f.kok + u'/' + ad);
    // Newest first: the order of the moves is the order of i.
    auto c = OgelerCompanion::insert(OgeSorgulari::yerelUuidAdayi(f.kok + u'/' + ad, 0), f.kok, ad,
                                     QStringLiteral("resim"), k0907.addSecs(-i), QDateTime::currentDateTime());
    c.goreliYol = ad;
    anahtarlar << *c.uuid;
    kayitlar.push_back(std::move(c));
  }
  tamamla(f.db.ogeler().ogeleriTopluKaydet(std::move(kayitlar)));
  // Only the first transaction holds f00010.
  tamamla(f.db.calistir([](vt::SqlBaglantisi &b) {
    b.calistir(QStringLiteral("CREATE TRIGGER kilit BEFORE UPDATE ON ogeler WHEN NEW.goreli_yol LIKE '%/f00010.jpg' "
                              "BEGIN SELECT RAISE(ABORT, 'kilitli'); END"));
  }));
  EXPECT_EQ(tamamla(MedyaKategorizeServisi::klasoruKategorizeEt(f.db, f.klasor)), n - ilk);
  const QString gun = QStringLiteral("2023/09-Eylül/07-Perşembe/");
  for (const qint64 i : {qint64(0), qint64(10), ilk - 1, ilk, n - 1}) {
    SCOPED_TRACE(i);
    const QString ad = QStringLiteral("f%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
    const QString beklenen = i < ilk ? ad : gun + ad;
    EXPECT_EQ(f.satir(anahtarlar[i]).goreliYol, beklenen);
    EXPECT_TRUE(QFileInfo::exists(f.kok + u'/' + beklenen));
  }
  EXPECT_EQ(f.dosyalar().size(), n);
}

// A folder the user may not write to: nothing moves and nothing changes.
TEST(MedyaKategorizeAgac, SaltOkunurKlasor) {
  if (yetkisizKopyadaCalistir())
    return;
  IzlenenKlasor f;
  const QString a = f.oge("x.jpg", k0907);
  ASSERT_EQ(::chmod(QFile::encodeName(f.kok).constData(), 0555), 0);
  EXPECT_EQ(tamamla(MedyaKategorizeServisi::klasoruKategorizeEt(f.db, f.klasor)), 0);
  ::chmod(QFile::encodeName(f.kok).constData(), 0755);
  EXPECT_EQ(f.satir(a).goreliYol, "x.jpg");
  EXPECT_EQ(f.dosyalar(), QStringList{"x.jpg"});
}

// The indexer's forced restart stops the sort before the next file, and nothing is
// parked afterwards.
TEST(MedyaKategorizeAgac, ZorlaYenidenBaslatmaSonrakiOgedenOnceDurdurur) {
  IzlenenKlasor f;
  HookTemizle temizle;
  TercihDeposu tercihler(f.ev.yol() + "/tercihler.json");
  IndeksleyiciServisi servis(f.db, tercihler, nullptr);
  indeksleyici = &servis;
  for (int i = 0; i < 3; ++i)
    f.oge(QStringLiteral("eski/%1.jpg").arg(i), k0907.addSecs(i));
  QDir().mkpath(f.kok + "/bos");
  bool yenidenBasladi = false, bitti = false;
  tasima_test::oncesi = [&](const QString &) {
    if (std::exchange(yenidenBasladi, true))
      return;
    QMetaObject::invokeMethod(
        qApp,
        [&] { arkaPlandaBaslat(bittigindeIsaretle(servis.zorlaDurdurVeYenidenBaslat("deneme"), &bitti), "deneme"); },
        Qt::BlockingQueuedConnection);
  };
  EXPECT_EQ(tamamla(MedyaKategorizeServisi::klasoruKategorizeEt(f.db, f.klasor)), 1);
  tasima_test::oncesi = nullptr;
  EXPECT_TRUE(bekleKadar([&] { return bitti && servis.bosta(); }, 20000));
  EXPECT_FALSE(QFileInfo::exists(f.kok + "/(Old)"));
  EXPECT_TRUE(QFileInfo(f.kok + "/bos").isDir());
  EXPECT_EQ(f.dosyalar().size(), 3); // one moved, two where they were
  indeksleyici = nullptr;
}

TEST(MedyaKategorizeAgac, GunKlasoruYenidenAdlandirilir) {
  IzlenenKlasor f;
  const QString ay = QStringLiteral("2023/09-Eylül/");
  const QString a = f.oge(ay + "07-Perşembe (Tatil)/a.jpg", k0907);
  const QString b = f.oge(ay + "07-Perşembe (Tatil)/alt/b.jpg", k0907);
  const QString baska = f.oge(ay + "07-Perşembe (Tatilx)/c.jpg", k0907);
  EXPECT_TRUE(tamamla(MedyaKategorizeServisi::gunKlasorunuYenidenAdlandir(f.db, QStringLiteral("Tatil"), f.kok,
                                                                          k0907.date(), QStringLiteral("Deniz"))));
  EXPECT_EQ(f.satir(a).goreliYol, ay + "07-Perşembe (Deniz)/a.jpg");
  EXPECT_EQ(f.satir(b).goreliYol, ay + "07-Perşembe (Deniz)/alt/b.jpg");
  EXPECT_EQ(f.satir(baska).goreliYol, ay + "07-Perşembe (Tatilx)/c.jpg");
  // Onto a name that is taken: the next number.
  const QString d = f.oge(ay + "07-Perşembe (Yaz)/d.jpg", k0907);
  EXPECT_TRUE(tamamla(MedyaKategorizeServisi::gunKlasorunuYenidenAdlandir(f.db, QStringLiteral("Yaz"), f.kok,
                                                                          k0907.date(), QStringLiteral("Deniz"))));
  EXPECT_EQ(f.satir(d).goreliYol, ay + "07-Perşembe (Deniz) (2)/d.jpg");
  // No such folder, or the same name: nothing.
  EXPECT_FALSE(tamamla(MedyaKategorizeServisi::gunKlasorunuYenidenAdlandir(f.db, QStringLiteral("Yok"), f.kok,
                                                                           k0907.date(), QStringLiteral("Deniz"))));
  for (const QString &y : f.dosyalar())
    EXPECT_TRUE(QFileInfo::exists(f.kok + "/" + y));
  EXPECT_EQ(f.dosyalar().size(), 4);
}

// A newer label of a paired device renames the day folder of its local copy; peers'
// names never reach beyond the pairing folder.
TEST(MedyaKategorizeAgac, EsinEtiketiYedekKopyasininGunKlasorunuAdlandirir) {
  IzlenenKlasor f;
  const QString kok = f.ev.yol() + "/KAVILO";
  tamamla(f.db.cihazlar().cihazKaydet(CihazlarCompanion::insert("tel", "Telefon")));
  tamamla(f.db.cihazlar().cihazKaydet(CihazlarCompanion::insert("kotu", "..")));
  const QString gunYolu = kok + QStringLiteral("/Telefon/Camera/2023/09-Eylül/07-Perşembe");
  const QString kopya = f.oge("x.jpg", k0907, "x", gunYolu);
  // What a device named ".." would reach: the pairing folder's parent.
  const QString disari = f.ev.yol() + QStringLiteral("/Camera/2023/09-Eylül/07-Perşembe");
  dosyaYaz(disari + "/y.jpg");
  const qint64 simdi = QDateTime::currentMSecsSinceEpoch();
  const QString gun = "2023-09-07";
  const auto uygula = [&](const QString &cihaz, const QList<UzakGunEtiketi> &l) {
    tamamla(MedyaKategorizeServisi::senkronGunEtiketleriniUygula(f.db, cihaz, l, kok));
  };
  uygula("tel", {{"DCIM/Camera", gun, "Deniz", simdi + 60'000},
                 {"..", gun, "kacak", simdi + 60'000},
                 {"a/..", gun, "kacak", simdi + 60'000},
                 {"C:\\x\\..", gun, "kacak", simdi + 60'000},
                 {"Camera", "2023-09-08", "  ", simdi + 60'000}});
  const QString yeni = kok + QStringLiteral("/Telefon/Camera/2023/09-Eylül/07-Perşembe (Deniz)");
  EXPECT_EQ(f.satir(kopya).klasorYolu, yeni);
  EXPECT_TRUE(QFileInfo::exists(yeni + "/x.jpg"));
  EXPECT_EQ(tamamla(f.db.gunEtiketleri().gunEtiketiGetir(kok + "/Telefon/Camera", gun))->etiket, "Deniz");
  // Older or equal: skipped.
  uygula("tel", {{"Camera", gun, "Eski", 1}});
  EXPECT_EQ(f.satir(kopya).klasorYolu, yeni);
  EXPECT_EQ(tamamla(f.db.gunEtiketleri().gunEtiketiGetir(kok + "/Telefon/Camera", gun))->etiket, "Deniz");
  // A device named "..": nothing beside the pairing folder changes.
  uygula("kotu", {{"Camera", gun, "Deniz", simdi + 120'000}});
  EXPECT_TRUE(QFileInfo::exists(disari + "/y.jpg"));
  EXPECT_EQ(agactakiDosyalar(f.ev.yol() + "/Camera"), QStringList{QStringLiteral("2023/09-Eylül/07-Perşembe/y.jpg")});
  // (Remote keys are only keys, never paths.)
  for (const GunEtiketi &e : tamamla(f.db.gunEtiketleri().tumGunEtiketleri()))
    if (!e.klasorYolu.startsWith("uzak:")) {
      EXPECT_FALSE(e.etiket == "kacak" || e.klasorYolu.contains("..")) << e.klasorYolu.toStdString();
    }
}

// The one-off repair: a stored date 23.5 hours from the name's keeps; 24 hours is
// replaced, and in a categorised folder the item moves to its new day.
TEST(MedyaKategorizeAgac, TarihOnarimi) {
  IzlenenKlasor f;
  const QDateTime saklanan(QDate(2023, 1, 1), QTime(10, 0));
  const QString yakin = f.oge("IMG_20230102_093000.jpg", saklanan);
  const QString uzak = f.oge("IMG_20230102_100000.jpg", saklanan);
  EXPECT_EQ(tamamla(MedyaKategorizeServisi::tarihleriOnar(f.db)), 1);
  EXPECT_EQ(f.satir(yakin).tarih, saklanan);
  EXPECT_EQ(f.satir(uzak).tarih, QDateTime(QDate(2023, 1, 2), QTime(10, 0)));
  EXPECT_EQ(f.satir(uzak).goreliYol, QStringLiteral("2023/01-Ocak/02-Pazartesi/IMG_20230102_100000.jpg"));
  EXPECT_EQ(f.satir(yakin).goreliYol, "IMG_20230102_093000.jpg");
  EXPECT_EQ(tamamla(MedyaKategorizeServisi::tarihleriOnar(f.db)), 0);
}
