// Saving files into the gallery on a real database, indexer and preference store in a
// temporary home, on a fake clock: the root folder's roads, safe names, the names of
// one, three and clashing files, two saves within one second, and the folder's
// registration as a watched one.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "indeks/indeksleyici_servisi.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/kamera_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// 2024-03-05 14:07:09 local time.
const qint64 kAn = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)).toMSecsSinceEpoch();

struct Ortam {
  test::GeciciEv ev;
  SahteSaat saat{kAn};
  SaatKapsami kapsam{saat};
  TercihDeposu depo{ev.yol() + "/tercihler.json"};
  AyarlarServisi ayar{depo};
  Veritabani vt{ev.yol() + "/kavilo.sqlite"};
  IndeksleyiciServisi ind{vt, depo, nullptr};
  Veritabani *eskiDb = db;
  IndeksleyiciServisi *eskiInd = indeksleyici;
  AyarlarServisi *eskiAyar = ayarlar;
  QTemporaryDir kaynaklar;

  Ortam() {
    db = &vt;
    indeksleyici = &ind;
    ayarlar = &ayar;
  }
  ~Ortam() {
    db = eskiDb;
    indeksleyici = eskiInd;
    ayarlar = eskiAyar;
  }
  QString resim(const QString &ad) {
    const QString yol = kaynaklar.path() + u'/' + ad;
    QImage r(4, 4, QImage::Format_RGB32);
    r.fill(Qt::red);
    r.save(yol, "JPEG");
    return yol;
  }
  void klasor(const QString &yol, bool aktif = true) {
    QDir().mkpath(yol);
    auto k = KlasorlerCompanion::insert(yol);
    k.aktif = aktif;
    test::tamamla(vt.klasorler().klasorEkle(k));
  }
  QStringList adlar(const QString &klasor) { return QDir(klasor).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
  QStringList aktifYollar() {
    QStringList l;
    for (const Klasor &k : test::tamamla(vt.klasorler().aktifKlasorler()))
      l << k.yol;
    return l;
  }
};

} // namespace

TEST(KameraServisi, GuvenliAd) {
  struct Durum {
    QString ad, beklenen;
  } durumlar[] = {
      {"a/b:c", "a_b_c"},
      {"Tatil *2024*?", "Tatil _2024__"},
      {"   ", "Albüm"},
      {"", "Albüm"},
      {"..", "Albüm"},
      {" ... ", "Albüm"},
      {".gizli", ".gizli"},
      {QStringLiteral("a\u0001b\tc"), "abc"},
      {"  Yaz  ", "Yaz"},
      {QString(300, 'x'), QString(200, 'x')},
      {QString(200, QChar(0x11F)), QString(100, QChar(0x11F))},
      {"\x01x", "x"},
      {QString(u'a') + QChar(0) + u'b' + QChar(0x7f) + QChar(0x85) + u'c', "abc"},
      {" . ", "Albüm"},
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(KameraServisi::guvenliAd(d.ad), d.beklenen) << d.ad.toStdString();
}

TEST(KameraServisi, KokKlasorYollari) {
  Ortam o;
  const QString belgeler = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  EXPECT_EQ(test::tamamla(KameraServisi::genelKok(false)), belgeler + "/KAVILO Kamera");
  EXPECT_EQ(test::tamamla(KameraServisi::genelKok(true)), belgeler + "/KAVILO Belgeler");
  o.klasor(o.ev.yol() + "/Resimler");
  EXPECT_EQ(test::tamamla(KameraServisi::genelKok(false)), o.ev.yol() + "/Resimler/KAVILO Kamera");
  test::tamamla(o.ayar.eslesmeKlasoruAyarla("   "));
  EXPECT_EQ(test::tamamla(KameraServisi::genelKok(true)), o.ev.yol() + "/Resimler/KAVILO Belgeler");
  test::tamamla(o.ayar.eslesmeKlasoruAyarla(o.ev.yol() + "/Esleme"));
  EXPECT_EQ(test::tamamla(KameraServisi::genelKok(false)), o.ev.yol() + "/Esleme/Kavilo-Camera");
  EXPECT_EQ(test::tamamla(KameraServisi::genelKok(true)), o.ev.yol() + "/Esleme/Kavilo-Belge");
}

TEST(KameraServisi, AdlarVeCakismalar) {
  Ortam o;
  const QString kamera = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/KAVILO Kamera";
  // Three under a name; a missing source uses up no number.
  const auto uc = test::tamamla(KameraServisi::cekimleriKaydet(
      {{o.resim("a.jpg"), "resim"}, {o.resim("b.jpg"), "resim"}, {o.resim("c.jpg"), "resim"}}, {.ad = "Gezi/Yaz"}));
  EXPECT_EQ(o.adlar(kamera), (QStringList{"Gezi_Yaz_1.jpg", "Gezi_Yaz_2.jpg", "Gezi_Yaz_3.jpg"}));
  EXPECT_EQ(uc.size(), 3u); // the folder became a watched one: every copy is indexed
  EXPECT_TRUE(o.aktifYollar().contains(kamera));
  // One under a name whose first and "_(2)" forms are taken.
  QFile::copy(o.resim("x.jpg"), kamera + "/Tek.jpg");
  QFile::copy(o.resim("x.jpg"), kamera + "/Tek_(2).jpg");
  test::tamamla(KameraServisi::cekimleriKaydet({{o.resim("d.jpg"), "resim"}}, {.ad = "Tek"}));
  EXPECT_TRUE(QFile::exists(kamera + "/Tek_(3).jpg"));
  // Without a name, from the time; a missing source is skipped without a number.
  std::vector<std::pair<QString, QString>> eslesmeler;
  KayitSecenekleri s;
  s.eslesme = [&](const QString &k, const QString &h) { eslesmeler.emplace_back(k, h); };
  const QString e = o.resim("e.jpg");
  test::tamamla(KameraServisi::cekimleriKaydet({{o.kaynaklar.path() + "/yok.jpg", "resim"}, {e, "resim"}}, s));
  ASSERT_EQ(eslesmeler.size(), 1u);
  EXPECT_EQ(eslesmeler[0], (std::pair{e, kamera + "/KAVILO_20240305_140709_0.jpg"}));
  // A second save within the same second never overwrites the first.
  test::tamamla(KameraServisi::cekimleriKaydet({{o.resim("f.jpg"), "resim"}}));
  EXPECT_TRUE(QFile::exists(kamera + "/KAVILO_20240305_140709_0_(2).jpg"));
  EXPECT_TRUE(QFile::exists(e)); // the source stays
  // No temporary is left beside the copies.
  for (const QString &ad : o.adlar(kamera))
    EXPECT_FALSE(ad.startsWith('.')) << ad.toStdString();

  // Endings by kind, documents in their folder, an album's sub-folder made safe.
  for (const QString &ad : {QStringLiteral("klip"), QStringLiteral("belge"), QStringLiteral("foto")}) {
    QFile f(o.kaynaklar.path() + u'/' + ad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  test::tamamla(
      KameraServisi::cekimleriKaydet({{o.kaynaklar.path() + "/klip", "video"}, {o.kaynaklar.path() + "/foto", "resim"}},
                                     {.ad = "Uzantı", .albumAdi = ".."}));
  EXPECT_EQ(o.adlar(kamera + "/Albüm"), (QStringList{"Uzantı_1.mp4", "Uzantı_2.jpg"}));
  test::tamamla(KameraServisi::cekimleriKaydet({{o.kaynaklar.path() + "/belge", "dokuman"}},
                                               {.albumAdi = "a/b", .dokuman = true}));
  EXPECT_EQ(o.adlar(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/KAVILO Belgeler/a_b"),
            QStringList{"KAVILO_Belge_20240305_140709_0.pdf"});
  // An empty list still makes and registers the folder.
  EXPECT_TRUE(test::tamamla(KameraServisi::cekimleriKaydet({}, {.albumAdi = "Boş"})).empty());
  EXPECT_TRUE(QDir(kamera + "/Boş").exists());
  // An album folder that is a link out of the save folder is refused; nothing lands there.
  const QString dis = o.ev.yol() + "/Dis";
  QDir().mkpath(dis);
  ASSERT_TRUE(QFile::link(dis, kamera + "/Bağlantı"));
  EXPECT_THROW(test::tamamla(KameraServisi::cekimleriKaydet({{o.resim("g.jpg"), "resim"}}, {.albumAdi = "Bağlantı"})),
               std::runtime_error);
  EXPECT_TRUE(o.adlar(dis).isEmpty());
}

// More captures than copies run at once and than one part writes before syncing: the
// names and the copies follow the capture order, each copy holds its own source; a source
// that cannot be read stops the save, in the first part or a later one, and nothing of a
// later capture (nor a hidden temporary) is left behind.
TEST(KameraServisi, BirdenCokKopyaSiraliVeHatadaDurur) {
  Ortam o;
  const QString kamera = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/KAVILO Kamera";
  const int n = int(KameraServisi::kPartiBoyu + KameraServisi::kAyniAndaKopya) + 1;
  std::vector<KameraCekim> cekimler;
  for (int i = 0; i < n; ++i) {
    const QString yol = o.kaynaklar.path() + QStringLiteral("/k%1.jpg").arg(i);
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100'000 + i, char('a' + i % 26)));
    cekimler.push_back({yol, "resim"});
  }
  std::vector<std::pair<QString, QString>> eslesmeler;
  KayitSecenekleri s{.ad = "Seri"};
  s.eslesme = [&](const QString &k, const QString &h) { eslesmeler.emplace_back(k, h); };
  const std::vector<Oge> satirlar = test::tamamla(KameraServisi::cekimleriKaydet(cekimler, s));
  ASSERT_EQ(int(eslesmeler.size()), n);
  ASSERT_EQ(int(satirlar.size()), n);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(eslesmeler[i].first, cekimler[i].yol);
    EXPECT_EQ(eslesmeler[i].second, kamera + QStringLiteral("/Seri_%1.jpg").arg(i + 1));
    EXPECT_EQ(QFileInfo(eslesmeler[i].second).size(), 100'000 + i);
    EXPECT_EQ(satirlar[i].dosyaAdi, QStringLiteral("Seri_%1.jpg").arg(i + 1));
  }
  EXPECT_EQ(o.adlar(kamera).size(), n) << "no hidden temporary left";

  // one capture cannot be read (a folder in its place): the save fails, the later ones stay out
  const struct {
    const char *album;
    int bozuk;
  } hatalar[] = {{"Hata", 4}, {"Sonraki parca", int(KameraServisi::kPartiBoyu) + 2}};
  for (const auto &h : hatalar) {
    SCOPED_TRACE(h.album);
    const KameraCekim bozuk = cekimler[std::size_t(h.bozuk)];
    ASSERT_TRUE(QFile::rename(bozuk.yol, bozuk.yol + ".yedek") && QDir().mkpath(bozuk.yol));
    EXPECT_THROW(test::tamamla(KameraServisi::cekimleriKaydet(cekimler, {.ad = "Seri", .albumAdi = h.album})),
                 std::runtime_error);
    QStringList beklenen;
    for (int i = 0; i < h.bozuk; ++i)
      beklenen << QStringLiteral("Seri_%1.jpg").arg(i + 1);
    beklenen.sort();
    const QStringList kalan = o.adlar(kamera + u'/' + h.album);
    EXPECT_EQ(kalan, beklenen) << kalan.join(' ').toStdString();
    ASSERT_TRUE(QDir(bozuk.yol).removeRecursively() && QFile::rename(bozuk.yol + ".yedek", bozuk.yol));
  }
}

TEST(KameraServisi, KlasoruAktifYap) {
  Ortam o;
  const QString ust = o.ev.yol() + "/Ust";
  const QString alt = ust + "/Alt";
  o.klasor(alt);
  const QString uuid(32, 'a');
  test::tamamla(
      o.vt.ogeler().ogeKaydet(OgelerCompanion::insert(uuid, alt, "x.jpg", "resim", o.saat.simdi(), o.saat.simdi())));
  // Registered on its own: its row stays; a second call adds nothing.
  test::tamamla(KameraServisi::klasoruAktifYap(alt));
  EXPECT_EQ(o.aktifYollar(), QStringList{alt});
  // Once a watched ancestor covers it, its own row and its items go, nothing is added.
  o.klasor(ust);
  test::tamamla(KameraServisi::klasoruAktifYap(alt));
  EXPECT_EQ(o.aktifYollar(), QStringList{ust});
  EXPECT_FALSE(test::tamamla(o.vt.ogeler().ogeGetir(uuid)));
  // An inactive row stays inactive, and the files saved there are not indexed.
  const QString kapali = o.ev.yol() + "/Kapali";
  test::tamamla(o.ayar.eslesmeKlasoruAyarla(kapali));
  o.klasor(kapali + "/Kavilo-Camera", false);
  EXPECT_TRUE(test::tamamla(KameraServisi::cekimleriKaydet({{o.resim("g.jpg"), "resim"}})).empty());
  EXPECT_FALSE(o.aktifYollar().contains(kapali + "/Kavilo-Camera"));
}

TEST(KameraServisi, Albumler) {
  Ortam o;
  const Album a = test::tamamla(KameraServisi::albumOlustur(" Tatil/2024 "));
  EXPECT_EQ(a.ad, "Tatil_2024");
  EXPECT_EQ(test::tamamla(KameraServisi::albumOlustur("..")).ad, "Albüm");
  o.klasor(o.ev.yol() + "/R");
  const auto ogeler =
      test::tamamla(KameraServisi::cekimleriKaydet({{o.resim("h.jpg"), "resim"}, {o.resim("i.jpg"), "resim"}}));
  ASSERT_EQ(ogeler.size(), 2u);
  test::tamamla(KameraServisi::albumeBagla(a.id, ogeler));
  EXPECT_EQ(test::tamamla(o.vt.klasorler().albumOgeUuidleri(a.id)).size(), 2);
}
