// The cleanup pass on a real tree in a temporary home, with a database and a fake clock:
// what goes and what stays (protected thumbnails, offline copies, links that are neither
// followed nor deleted, a file gone before its deletion), the rows it updates, a pass that
// fails half-way still clearing the rows of what it deleted, and the schedule of start-up
// and of kontrolEtVeTemizle; ending offline keeping.

#include "cekirdek/buyuyen_akis_kaynagi.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "servisler/ag_yardim.h"
#include "servisler/yedek/uzak_onbellek_yoneticisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

using namespace kavilo;

namespace {

constexpr qint64 kGun = 24LL * 3600 * 1000;

struct TemizlikOrtami {
  test::GeciciEv ev;
  SahteSaat saat;
  SaatKapsami kapsam{saat};
  QTemporaryDir dir;
  Veritabani db{dir.filePath("kavilo.sqlite")};
  QString destek;

  TemizlikOrtami() {
    UzakOnbellekYoneticisi::testIcinSifirla();
    test::tamamla(UzakOnbellekYoneticisi::hazirla());
    destek = *UzakOnbellekYoneticisi::destekKlasoru();
    test::tamamla(db.cihazlar().cihazKaydet(CihazlarCompanion::insert("c1", "c1")));
  }
  ~TemizlikOrtami() { UzakOnbellekYoneticisi::testIcinSifirla(); }

  // A file `goreli` under the support folder (or an absolute path), last modified
  // `yasMs` before the fake now.
  QString dosya(const QString &goreli, qint64 yasMs, qint64 boyut = 16) {
    const QString yol = goreli.startsWith(u'/') ? goreli : destek + u'/' + goreli;
    QDir().mkpath(QFileInfo(yol).absolutePath());
    QFile f(yol);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(boyut, 'o'));
    f.close();
    zamanAyarla(yol, yasMs);
    return yol;
  }
  void zamanAyarla(const QString &yol, qint64 yasMs) {
    const qint64 ms = saat.simdiMs() - yasMs;
    const timespec t{time_t(ms / 1000), long(ms % 1000) * 1'000'000};
    const timespec iki[2] = {t, t};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(yol).constData(), iki, AT_SYMLINK_NOFOLLOW), 0)
        << yol.toStdString();
  }
  QString baglanti(const QString &goreli, const QString &hedef) {
    const QString yol = destek + u'/' + goreli;
    QDir().mkpath(QFileInfo(yol).absolutePath());
    EXPECT_EQ(::symlink(QFile::encodeName(hedef).constData(), QFile::encodeName(yol).constData()), 0);
    zamanAyarla(yol, 20 * kGun);
    return yol;
  }
  // A row of device c1; `tarihGun` days before the fake now.
  void oge(const QString &uuid, qint64 tarihGun, const QString &thumb, const QString &onbellek = {},
           bool cevrimdisi = false) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(saat.simdiMs() - tarihGun * kGun);
    auto c = OgelerCompanion::insert(uuid, "/uzak", uuid + ".jpg", "resim", t, t);
    c.cihazId = QStringLiteral("c1");
    c.thumbnailYolu = thumb;
    c.yerelOnbellekYolu = onbellek;
    c.cevrimdisiKayitli = cevrimdisi;
    test::tamamla(db.ogeler().ogeKaydet(c));
  }
  Oge satir(const QString &uuid) { return *test::tamamla(db.ogeler().ogeGetir(uuid)); }
  bool var(const QString &yol) { return QFileInfo(yol).exists() || QFileInfo(yol).isSymLink(); }
};

} // namespace

TEST(UzakOnbellekTemizlik, GercekAgac_KalanlarGidenlerVeSatirlar) {
  TemizlikOrtami o;
  test::LogYakalayici log;
  // The 60 newest items of c1 are protected; "kapak" is one of them, the others are older.
  for (int i = 0; i < 59; ++i)
    o.oge(QStringLiteral("yeni%1").arg(i), 1, {});
  const QString kapak = o.dosya("thumbs/uzak/kapak.jpg", 8 * kGun);
  o.oge("kapak", 1, kapak);
  const QString eski = o.dosya("thumbs/uzak/eski.jpg", 8 * kGun);
  o.oge("eski", 30, eski);
  const QString gider = o.dosya("thumbs/uzak/gider.jpg", 8 * kGun);
  o.oge("gider", 30, gider);
  const QString acik = o.dosya("uzak_medya/c1/acik.pdf", 8 * kGun);
  o.oge("acik", 30, {}, acik);
  const QString kayitli = o.dosya("uzak_medya/c1/kayitli.mov", 30 * kGun);
  o.oge("kayitli", 30, {}, kayitli, true);
  const QString gecici = o.dosya("uzak_gecici/c1/g.jpg", 8 * kGun);
  const QString taze = o.dosya("ses_akis_indirilen/yeni.m4a", kGun);
  // Stream files: old ones go from every stream folder; those in use stay (a growing
  // stream the player follows, a sparse cache a page holds).
  const QString eskiHd = o.dosya("video_hd_indirilen/c1/eski.mkv", 8 * kGun);
  const QString eskiParca = o.dosya("video_parca_indirilen/c1/eski.parca", 8 * kGun);
  QDir().mkpath(o.destek + "/video_hd_indirilen/c1");
  const auto buyuyen = BuyuyenAkisKaynagi::olustur(o.destek + "/video_hd_indirilen/c1/oynayan.mkv");
  ASSERT_TRUE(buyuyen);
  o.zamanAyarla(buyuyen->yol(), 8 * kGun);
  const QString seyrek = o.dosya("video_parca_indirilen/c1/oynayan.parca", 30 * kGun);
  const KullanimdakiAkisDosyasi seyrekKullanimda(seyrek);
  const QString sesAkis = o.dosya("ses_akis_indirilen/c1/calan.m4a", 8 * kGun);
  const KullanimdakiAkisDosyasi sesKullanimda(sesAkis);
  // Links into a folder outside the caches, old as well: neither followed nor deleted.
  const QString dis = o.dir.filePath("dis");
  const QString hedef = o.dosya(dis + "/hedef.mp4", 30 * kGun);
  o.dosya(dis + "/klasor/ic.jpg", 30 * kGun);
  const QString dosyaBag = o.baglanti("video_proxy_indirilen/bag.mp4", hedef);
  const QString klasorBag = o.baglanti("resim_sd_indirilen/c1", dis + "/klasor");

  // "gider.jpg" vanishes between the listing and its deletion.
  UzakOnbellekYoneticisi::silmeIslemiAyarla([](const QString &yol) {
    if (yol.endsWith("/gider.jpg"))
      QFile::remove(yol);
    return ::unlink(QFile::encodeName(yol).constData()) == 0;
  });
  test::tamamla(UzakOnbellekYoneticisi::temizle(o.db));

  EXPECT_FALSE(o.var(eski));
  EXPECT_FALSE(o.var(acik));
  EXPECT_FALSE(o.var(gecici));
  EXPECT_FALSE(o.var(gider));
  EXPECT_FALSE(o.var(eskiHd));
  EXPECT_FALSE(o.var(eskiParca));
  for (const QString &y :
       {kapak, kayitli, taze, hedef, dis + "/klasor/ic.jpg", dosyaBag, klasorBag, buyuyen->yol(), seyrek, sesAkis})
    EXPECT_TRUE(o.var(y)) << y.toStdString();
  EXPECT_TRUE(QFileInfo(dosyaBag).isSymLink());
  EXPECT_TRUE(QFileInfo(klasorBag).isSymLink());

  EXPECT_EQ(o.satir("eski").thumbnailYolu, "");
  EXPECT_EQ(o.satir("eski").guncelleme.toMSecsSinceEpoch() / 1000, o.saat.simdiMs() / 1000);
  EXPECT_EQ(o.satir("kapak").thumbnailYolu, kapak);
  EXPECT_EQ(o.satir("gider").thumbnailYolu, gider); // not deleted by the pass: not cleared
  EXPECT_EQ(o.satir("acik").yerelOnbellekYolu, "");
  EXPECT_EQ(o.satir("kayitli").yerelOnbellekYolu, kayitli);
  EXPECT_EQ(log.say("UzakOnbellek: 5 dosya silindi (0.0 MB)."), 1) << log.satirlar.join('\n').toStdString();
  EXPECT_EQ(log.say("temizleme hatası"), 0);
  EXPECT_FALSE(UzakOnbellekYoneticisi::temizlikSuruyorMu());
}

// The pass fails on its third deletion: the rows of the two files it deleted are cleared
// all the same, the others keep theirs, the error is logged and the next pass runs.
TEST(UzakOnbellekTemizlik, YaridaKalanGecisSilinenlerinSatirlariniYazar) {
  TemizlikOrtami o;
  test::LogYakalayici log;
  QStringList yollar;
  for (int i = 0; i < 3; ++i) {
    const QString u = QStringLiteral("t%1").arg(i);
    yollar << o.dosya("thumbs/uzak/" + u + ".jpg", 8 * kGun);
    o.oge(u, 1, yollar.back());
  }
  yollar << o.dosya("uzak_medya/c1/m.bin", 8 * kGun);
  o.oge("m", 1, {}, yollar.back());
  for (int i = 0; i < 60; ++i) // newer items take the 60 protected places
    o.oge(QStringLiteral("yeni%1").arg(i), 0, {});

  auto kilit = std::make_shared<QMutex>();
  auto silinenler = std::make_shared<QStringList>();
  UzakOnbellekYoneticisi::silmeIslemiAyarla([kilit, silinenler](const QString &yol) {
    QMutexLocker k(kilit.get());
    if (silinenler->size() == 2)
      throw std::runtime_error("G/Ç hatası");
    if (::unlink(QFile::encodeName(yol).constData()) == 0)
      *silinenler << yol;
    return true;
  });
  test::tamamla(UzakOnbellekYoneticisi::temizle(o.db));

  ASSERT_EQ(silinenler->size(), 2);
  const QStringList anahtarlar{"t0", "t1", "t2", "m"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(yollar[i].toStdString());
    const Oge s = o.satir(anahtarlar[i]);
    const QString kalan = i < 3 ? s.thumbnailYolu : s.yerelOnbellekYolu;
    EXPECT_EQ(kalan, silinenler->contains(yollar[i]) ? QString() : yollar[i]);
    EXPECT_EQ(o.var(yollar[i]), !silinenler->contains(yollar[i]));
  }
  EXPECT_EQ(log.say("UzakOnbellek temizleme hatası: G/Ç hatası"), 1) << log.satirlar.join('\n').toStdString();
  EXPECT_EQ(log.say("UzakOnbellek: 2 dosya silindi"), 1);
  EXPECT_FALSE(UzakOnbellekYoneticisi::temizlikSuruyorMu());

  UzakOnbellekYoneticisi::silmeIslemiAyarla(nullptr);
  test::tamamla(UzakOnbellekYoneticisi::temizle(o.db));
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(o.var(yollar[i]));
  EXPECT_EQ(o.satir("t0").thumbnailYolu, "");
  EXPECT_EQ(o.satir("m").yerelOnbellekYolu, "");
}

// One pass at a time; kontrolEtVeTemizle starts at most one per 20 s; start-up cleans
// after 20 s and then every 3,600 s. Passes are counted by the deletions of a file that
// is made old again before each.
TEST(UzakOnbellekTemizlik, TekGecisVeZamanlama) {
  TemizlikOrtami o;
  auto sayac = std::make_shared<std::atomic<int>>(0);
  UzakOnbellekYoneticisi::silmeIslemiAyarla([sayac](const QString &yol) {
    ++*sayac;
    return ::unlink(QFile::encodeName(yol).constData()) == 0;
  });
  auto eskiDosya = [&] { o.dosya("video_proxy_indirilen/v.mp4", 8 * kGun); };

  eskiDosya();
  auto ilk = UzakOnbellekYoneticisi::temizle(o.db);
  EXPECT_TRUE(UzakOnbellekYoneticisi::temizlikSuruyorMu());
  test::tamamla(UzakOnbellekYoneticisi::temizle(o.db)); // returns at once
  test::tamamla(std::move(ilk));
  EXPECT_EQ(sayac->load(), 1);

  eskiDosya();
  UzakOnbellekYoneticisi::kontrolEtVeTemizle(o.db);
  ASSERT_TRUE(test::bekleKadar([&] { return !UzakOnbellekYoneticisi::temizlikSuruyorMu(); }));
  eskiDosya();
  o.saat.ilerlet(19'999);
  UzakOnbellekYoneticisi::kontrolEtVeTemizle(o.db);
  test::olaylariIsle(50);
  EXPECT_FALSE(UzakOnbellekYoneticisi::temizlikSuruyorMu());
  EXPECT_EQ(sayac->load(), 2);
  o.saat.ilerlet(1);
  UzakOnbellekYoneticisi::kontrolEtVeTemizle(o.db);
  ASSERT_TRUE(test::bekleKadar([&] { return sayac->load() == 3 && !UzakOnbellekYoneticisi::temizlikSuruyorMu(); }));

  UzakOnbellekYoneticisi::baslat(o.db);
  eskiDosya();
  o.saat.ilerlet(19'999);
  test::olaylariIsle(50);
  EXPECT_EQ(sayac->load(), 3);
  o.saat.ilerlet(1);
  ASSERT_TRUE(test::bekleKadar([&] { return sayac->load() == 4 && !UzakOnbellekYoneticisi::temizlikSuruyorMu(); }));
  eskiDosya();
  o.saat.ilerlet(3'599'999);
  test::olaylariIsle(50);
  EXPECT_EQ(sayac->load(), 4);
  o.saat.ilerlet(1);
  ASSERT_TRUE(test::bekleKadar([&] { return sayac->load() == 5 && !UzakOnbellekYoneticisi::temizlikSuruyorMu(); }));
}

TEST(UzakOnbellekTemizlik, SdYoluVeVideoProxy) {
  test::GeciciEv ev;
  UzakOnbellekYoneticisi::testIcinSifirla();
  EXPECT_FALSE(UzakOnbellekYoneticisi::sdDosyaYolu("c1", "u1"));
  EXPECT_FALSE(UzakOnbellekYoneticisi::sdOnizlemeVarMi("c1", "u1"));
  test::tamamla(UzakOnbellekYoneticisi::hazirla());
  const QString destek = *UzakOnbellekYoneticisi::destekKlasoru();
  const auto yol = UzakOnbellekYoneticisi::sdDosyaYolu("c1", "u1");
  ASSERT_TRUE(yol);
  EXPECT_EQ(*yol, destek + "/resim_sd_indirilen/c1/u1.jpg");
  EXPECT_FALSE(UzakOnbellekYoneticisi::sdOnizlemeVarMi("c1", "u1"));
  QDir().mkpath(QFileInfo(*yol).absolutePath());
  QFile f(*yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_TRUE(UzakOnbellekYoneticisi::sdOnizlemeVarMi("c1", "u1"));
  for (const char *kotu : {"", ".", "..", "a/b", "a\\b"}) {
    EXPECT_FALSE(UzakOnbellekYoneticisi::sdDosyaYolu(kotu, "u1")) << kotu;
    EXPECT_FALSE(UzakOnbellekYoneticisi::sdDosyaYolu("c1", kotu)) << kotu;
  }
  test::tamamla(UzakOnbellekYoneticisi::videoProxySil(*yol));
  EXPECT_FALSE(QFileInfo::exists(*yol));
  test::tamamla(UzakOnbellekYoneticisi::videoProxySil(*yol)); // gone: ignored
  UzakOnbellekYoneticisi::testIcinSifirla();
}

// Ending offline keeping: the copy is deleted, its local row marked deleted, and the
// remote item is left with no cache path and not offline. A copy already gone changes
// nothing but the remote item.
TEST(UzakOnbellekTemizlik, CevrimdisiKaldir) {
  TemizlikOrtami o;
  const QString kopya = o.dosya("uzak_medya/c1/a.jpg", kGun);
  o.oge("r1", 1, {}, kopya, true);
  const QDateTime an = QDateTime::fromMSecsSinceEpoch(o.saat.simdiMs());
  auto yerel = OgelerCompanion::insert("y1", QFileInfo(kopya).absolutePath(), "a.jpg", "resim", an, an);
  yerel.cihazId = QString();
  yerel.goreliYol = QStringLiteral("a.jpg");
  yerel.kaynakCihazId = QStringLiteral("c1");
  yerel.kaynakUuid = QStringLiteral("r1");
  test::tamamla(o.db.ogeler().ogeKaydet(yerel));

  test::tamamla(UzakOnbellekYoneticisi::cevrimdisiKaldir(o.db, o.satir("r1")));
  EXPECT_FALSE(o.var(kopya));
  EXPECT_TRUE(o.satir("y1").silindi);
  EXPECT_EQ(o.satir("r1").yerelOnbellekYolu, "");
  EXPECT_FALSE(o.satir("r1").cevrimdisiKayitli);

  o.oge("r2", 1, {}, o.destek + "/uzak_medya/c1/yok.jpg", true);
  test::tamamla(UzakOnbellekYoneticisi::cevrimdisiKaldir(o.db, o.satir("r2")));
  EXPECT_EQ(o.satir("r2").yerelOnbellekYolu, "");
  EXPECT_FALSE(o.satir("r2").cevrimdisiKayitli);
}
