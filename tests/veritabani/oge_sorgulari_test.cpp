/*
 * Checks how item rows are keyed, written, cleaned up, searched, watched and summed, against an
 * SQLite file in a temporary directory. The database tests share a fixture whose clock stands
 * still until a test moves it, so stamps and waiting times can be compared exactly. Data goes in
 * through the batch save and comes back either from a finished task or from a watch that delivers
 * to a listener. Expectations are mostly key lists in order, so a wrong sort fails as well as a
 * wrong selection. Where a watch must not run, the test advances the clock, lets the event loop
 * turn and then compares the count of runs.
 */
#include "cekirdek/saat.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/tablo_isleri.h"
#include "veritabani/tarama_satirlari.h"
#include "vt_yardim.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>

using namespace kavilo;
using namespace kavilo::vt;

namespace {

// Turns whole seconds into a date; the stamps in these tests are compared in seconds, not
// milliseconds.
QDateTime sn(qint64 s) { return QDateTime::fromSecsSinceEpoch(s); }

// Builds a live picture row. An empty device id makes the row local, any other id makes it a
// peer's. Its stamp is second 1, far from the fake clock's time, so a row that some write has
// stamped is easy to tell from one left alone.
OgelerCompanion kayit(const QString &uuid, const QString &klasor, const QString &dosya, qint64 tarih = 1000,
                      const QString &cihaz = {}) {
  auto c = OgelerCompanion::insert(uuid, klasor, dosya, "resim", sn(tarih), sn(1));
  c.cihazId = cihaz;
  return c;
}

// Keeps the order of the list, so comparing the result checks the sorting of a query together with
// its selection.
QStringList uuidler(const std::vector<Oge> &l) {
  QStringList u;
  for (const auto &o : l)
    u << o.uuid;
  return u;
}

// Listens until one value has come and returns that one; a later delivery during the wait does not
// replace it. If nothing comes in time the expectation fails, but an empty value is returned so
// that the test can go on. The callback writes into a local variable, so the subscription must not
// outlive this call.
template <typename T>
T ilkDeger(const SonDegerAkisi<T> &akis) {
  std::optional<T> d;
  auto a = akis.dinle(nullptr, [&](const T &v) {
    if (!d)
      d = v;
  });
  EXPECT_TRUE(test::bekleKadar([&] { return d.has_value(); }));
  return d.value_or(T{});
}

// The order of the members matters: the directory must exist before the database file is opened in
// it, and the clock must be in place before the database starts. Destruction runs backwards, so
// the database goes first, then the clock, and the directory last.
class OgeTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  // Starts at 1,700,000,000,000 ms, which is second 1,700,000,000 in the stamps.
  SahteSaat sahte{1'700'000'000'000};
  SaatKapsami kapsam{sahte};
  Veritabani v{dir.filePath("kavilo.sqlite")};

  // Saves through the batch write and waits for it to finish, so the rows can be read on the next
  // line of a test.
  void kaydet(std::vector<OgelerCompanion> l) { test::tamamla(v.ogeler().ogeleriTopluKaydet(std::move(l))); }
  // Finds deleted rows too, which lets tests look at the deleted mark. A missing key fails the
  // expectation and gives an empty item instead of stopping the test.
  Oge getir(const QString &u) {
    auto o = test::tamamla(v.ogeler().ogeGetir(u));
    EXPECT_TRUE(o.has_value()) << u.toStdString();
    return o.value_or(Oge{});
  }
  qint64 damga(const QString &u) { return getir(u).guncelleme.toSecsSinceEpoch(); }
  // Division drops the milliseconds, as the stamps are compared in whole seconds.
  qint64 simdiSn() const { return sahte.simdiMs() / 1000; }
};

} // namespace

// ---- Keys ----

TEST(OgeAnahtari, SabitVektorlerleAyniBaytlar) {
  // Expected values: printf '<text>' | sha256sum, first 32 characters.
  struct Durum {
    QString yol;
    // Number of the candidate: 0 is the first key tried for a path, and a higher number gives
    // another key when the earlier ones are taken.
    qint64 n;
    QString beklenen;
  } durumlar[] = {
      {"/home/u/Resimler/a.jpg", 0, "c2319754320ba102b205a997eadee089"},
      {"/home/u/Resimler/a.jpg", 1, "42d8f005876e41fa649b9c8c42f087d4"},
      {"/home/u/Resimler/a.jpg", 2, "6decc0dd2ffa718d39a8ea38e5aeb0d2"},
      {QString::fromUtf8("/home/ü/Şehir/İstanbul.jpg"), 0, "ab2b3e0d7aac4ef16c6e98c16997e7f0"},
      {"", 0, "cbe5cfdf7c2118a9c3d78ef1d684f3af"},
  };
  // The fixed values pin the key format: a changed prefix, separator or text encoding would give
  // the same file a different key. The non-ASCII path and the empty path are pinned as well.
  for (const auto &d : durumlar) {
    EXPECT_EQ(OgeSorgulari::yerelUuidAdayi(d.yol, d.n), d.beklenen) << d.yol.toStdString() << " " << d.n;
    // The same input twice must give the same key, so no counter or random part may enter it.
    EXPECT_EQ(OgeSorgulari::yerelUuidAdayi(d.yol, d.n), OgeSorgulari::yerelUuidAdayi(d.yol, d.n));
  }
}

// Follows one path through the three answers of the key assignment: the first candidate while it
// is free, the next free one when peers hold the earlier ones, and the stored key once a local row
// names the file.
TEST_F(OgeTest, UuidAtaVarOlanSatiriVeBosAdayiVerir) {
  const QString yol = "/foto/2024/a.jpg";
  const QString k0 = OgeSorgulari::yerelUuidAdayi(yol, 0);
  EXPECT_EQ(test::tamamla(v.ogeler().yerelUuidAta(yol)), k0);

  // A paired device's row holds the first candidates: the next free one is handed out.
  kaydet(
      {kayit(k0, "/uzak", "x.jpg", 1, "c1"), kayit(OgeSorgulari::yerelUuidAdayi(yol, 1), "/uzak", "y.jpg", 1, "c2")});
  // Candidates 0 and 1 now belong to rows of c1 and c2, so number 2 is the first free one.
  const QString k2 = OgeSorgulari::yerelUuidAdayi(yol, 2);
  EXPECT_EQ(test::tamamla(v.ogeler().yerelUuidAta(yol)), k2);

  // Once a local row exists, its key comes back, also while it is deleted; saving it
  // again under that key revives it.
  auto c = kayit(k2, "/foto", "a.jpg");
  // Folder and relative path together must give the path asked for: "/foto" and "2024/a.jpg" make
  // "/foto/2024/a.jpg".
  c.goreliYol = QString("2024/a.jpg");
  kaydet({c});
  test::tamamla(v.ogeler().ogeSil(k2));
  EXPECT_EQ(test::tamamla(v.ogeler().yerelUuidAta(yol)), k2);
  // A "." segment does not change which file is meant, so the path is brought to one form before
  // the look-up and the same key comes back.
  EXPECT_EQ(test::tamamla(v.ogeler().yerelUuidAta("/foto/2024/./a.jpg")), k2);
  // A save leaves columns that were not given as they are, so the mark has to be set to false
  // explicitly; otherwise the row would stay deleted.
  c.silindi = false;
  test::tamamla(v.ogeler().ogeKaydet(c));
  EXPECT_FALSE(getir(k2).silindi);

  // Letter case matters on this platform, in the file name and in the folders.
  EXPECT_EQ(test::tamamla(v.ogeler().yerelUuidAta("/foto/2024/A.jpg")),
            OgeSorgulari::yerelUuidAdayi("/foto/2024/A.jpg", 0));
  EXPECT_EQ(test::tamamla(v.ogeler().yerelUuidAta("/Foto/2024/a.jpg")),
            OgeSorgulari::yerelUuidAdayi("/Foto/2024/a.jpg", 0));
  EXPECT_FALSE(test::tamamla(v.ogeler().yerelOgeYoldan("/foto/2024/A.jpg")).has_value());

  // Many at once answer as one at a time does.
  const QStringList yollar{yol, "/foto/2024/A.jpg", "/uzak/x.jpg", "/yeni/b.jpg"};
  // The list mixes a path with a row, one that differs in letter case, one that only a peer's row
  // names, and one that is new. The batch must give the same keys in the order of the paths.
  QStringList tekTek;
  for (const QString &y : yollar)
    tekTek << test::tamamla(v.ogeler().yerelUuidAta(y));
  EXPECT_EQ(test::tamamla(v.ogeler().yerelUuidlariAta(yollar)), tekTek);
}

// Covers the choice between several rows of one file. A live row wins over a deleted one, and
// among live rows the earlier one stays.
TEST_F(OgeTest, YoldanBulmaCanliEslesmeyiSilinmiseTercihEder) {
  // Three rows name the same file; only local rows count.
  auto silinmis = kayit("s", "/a", "x.jpg");
  // Folder "/a" with "b/x.jpg" names the same file as folder "/a/b" with "x.jpg", so this row
  // competes with the others although its folder differs.
  silinmis.goreliYol = QString("b/x.jpg");
  silinmis.silindi = true;
  auto canli = kayit("c", "/a/b", "x.jpg");
  // The slash at the end of the folder must not make this a different file.
  auto ikinci = kayit("d", "/a/b/", "x.jpg");
  kaydet({kayit("uzak", "/a/b", "x.jpg", 1, "c1"), silinmis, canli, ikinci});
  auto o = test::tamamla(v.ogeler().yerelOgeYoldan("/a/b/x.jpg"));
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->uuid, "c"); // the deleted first match yields, the later live one stays
  // Many paths in one job, by the same rule; paths without a row are left out.
  const QHash<QString, Oge> hepsi =
      test::tamamla(v.ogeler().yerelOgelerYoldan({"/a/b/x.jpg", "/a/b/y.jpg", "/a/b/x.jpg"}));
  // Three paths were asked: one twice, which gives a single entry under its path, and one without
  // a row, which gives none.
  ASSERT_EQ(hepsi.size(), 1);
  EXPECT_EQ(hepsi.value("/a/b/x.jpg").uuid, "c");

  // Both spellings of the folder are removed, which takes away "c" and "d". The row "s" is stored
  // under folder "/a" and stays, although its file lies inside "/a/b": removal goes by the stored
  // folder, not by the joined path.
  test::tamamla(v.ogeler().yerelKlasorOgeleriniSil("/a/b"));
  test::tamamla(v.ogeler().yerelKlasorOgeleriniSil("/a/b/"));
  o = test::tamamla(v.ogeler().yerelOgeYoldan("/a/b/x.jpg"));
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->uuid, "s"); // a deleted row is still found
  EXPECT_FALSE(test::tamamla(v.ogeler().yerelOgeYoldan("/a/b/y.jpg")).has_value());
}

TEST_F(OgeTest, BaskaSatirinYollariCanliYerelSatirlariSayar) {
  // Who else names a file: local rows by folder and relative path, cache copies,
  // thumbnails; deleted rows, a peer's rows and the excluded keys never.
  auto goreli = kayit("g", "/a", "x.jpg");
  // This row makes "/a/b/x.jpg" count as used: the row "kendi" names it too, but is among the
  // excluded keys.
  goreli.goreliYol = QString("b/x.jpg");
  auto onbellek = kayit("o", "/uzak", "y.jpg", 1000, "c1");
  // A peer's row counts through its cached copy here, while its own folder and file name, as in
  // row "u", do not.
  onbellek.yerelOnbellekYolu = QString("/onb/y.jpg");
  auto thumb = kayit("t", "/a/b", "z.jpg");
  thumb.thumbnailYolu = QString("/thumbs/z.jpg");
  auto silinmis = kayit("s", "/a/b", "w.jpg");
  silinmis.silindi = true;
  kaydet({goreli, onbellek, thumb, silinmis, kayit("u", "/a/b", "v.jpg", 1, "c1"), kayit("k", "/a/b", "k.jpg"),
          kayit("kendi", "/a/b", "x.jpg")});
  // The first three paths have a counted owner. The other four must be missing from the answer: a
  // deleted row, a peer's row, an excluded key, and a folder that differs only in letter case.
  const QStringList yollar{"/a/b/x.jpg", "/onb/y.jpg", "/thumbs/z.jpg", "/a/b/w.jpg",
                           "/a/b/v.jpg", "/a/b/k.jpg", "/a/B/x.jpg"};
  EXPECT_EQ(test::tamamla(v.ogeler().baskaSatirinYollari(yollar, {"kendi", "k"})),
            (QSet<QString>{"/a/b/x.jpg", "/onb/y.jpg", "/thumbs/z.jpg"}));
  // Only the copy itself names its file.
  EXPECT_TRUE(test::tamamla(v.ogeler().baskaSatirinYollari({"/a/b/k.jpg"}, {"k"})).isEmpty());
  // Many paths: runs of 500, each found.
  QStringList cok;
  std::vector<OgelerCompanion> kayitlar;
  // Rows exist for 0, 300, 600 and 900, which gives four hits. With runs of 500 the first holds 0
  // and 300, the second 600 and 900, and the last, shorter one none.
  for (int i = 0; i < 1200; ++i) {
    cok << QString("/c/%1.jpg").arg(i);
    if (i % 300 == 0)
      kayitlar.push_back(kayit(QString("c%1").arg(i), "/c", QString("%1.jpg").arg(i)));
  }
  kaydet(kayitlar);
  EXPECT_EQ(test::tamamla(v.ogeler().baskaSatirinYollari(cok, {})).size(), 4);
}

TEST_F(OgeTest, CanliYerelMiTaramadaVeAnahtarAramasindaAyni) {
  // Live own rows answer true; a deleted row, a peer's row and an unknown key false; a
  // key asked twice answers in both places; a non-ASCII key compares by its bytes.
  auto silinmis = kayit("sil", "/a", "s.jpg");
  silinmis.silindi = true;
  kaydet({kayit("k1", "/a", "1.jpg"), kayit("k2", "/a", "2.jpg"), kayit("çğ-ü", "/a", "3.jpg"), silinmis,
          kayit("uzak", "/u", "u.jpg", 1000, "c1")});
  // The answers stand in the order of the questions, one for each, the repeated "k2" included.
  // "çğ" is only the beginning of a stored key and must be false.
  const QStringList sorulan{"k2", "yok", "sil", "çğ-ü", "uzak", "k2", "k1", "çğ"};
  const std::vector<bool> beklenen{true, false, false, true, false, true, true, false};
  // Few rows: the question names a good share of them, one pass over the table.
  EXPECT_EQ(test::tamamla(v.ogeler().canliYerelMi(sorulan)), beklenen);
  // Many more rows: look-ups by key in runs.
  std::vector<OgelerCompanion> dolgu;
  // Now 205 rows stand against eight questions, so the share asked for is small and the other way
  // of searching is taken. The expected answers stay the same, since the choice of way must not
  // show.
  for (int i = 0; i < 200; ++i)
    dolgu.push_back(kayit(QString("d%1").arg(i), "/d", QString("%1.jpg").arg(i)));
  kaydet(std::move(dolgu));
  EXPECT_EQ(test::tamamla(v.ogeler().canliYerelMi(sorulan)), beklenen);
  // No questions give an empty answer, not an error.
  EXPECT_TRUE(test::tamamla(v.ogeler().canliYerelMi({})).empty());
}

// Sets two functions side by side: one joins a path for display and leaves it as it is, the other
// gives a path for opening a file and returns nothing when the path leads out of the folder or the
// cache.
TEST(OgeYolu, TamYolGosterimIcin_YerelDosyaYoluYalnizGuvenliYollar) {
  const QString onbellek = "/ev/.local/share/kavilo/uzak_medya";
  auto oge = [](QString cihaz, QString klasor, QString goreli, QString dosya, QString onb) {
    // Without a relative path the file name is joined to the folder; with one, the relative path
    // takes its place.
    Oge o;
    o.cihazId = cihaz;
    o.klasorYolu = klasor;
    o.goreliYol = goreli;
    o.dosyaAdi = dosya;
    o.yerelOnbellekYolu = onb;
    return o;
  };
  struct Durum {
    Oge o;
    QString tamYol;
    // Empty when no file may be opened: an absolute relative path, ".." steps with either kind of
    // slash, a folder that is not absolute, or a peer's item without a copy inside the cache.
    std::optional<QString> dosyaYolu;
  } durumlar[] = {
      {oge("", "/foto", "", "a.jpg", ""), "/foto/a.jpg", "/foto/a.jpg"},
      {oge("", "/foto", "2024/a.jpg", "a.jpg", ""), "/foto/2024/a.jpg", "/foto/2024/a.jpg"},
      {oge("", "/foto", "/etc/passwd", "a.jpg", ""), "/etc/passwd", std::nullopt},
      {oge("", "/foto", "../../etc/passwd", "a.jpg", ""), "/foto/../../etc/passwd", std::nullopt},
      {oge("", "/foto", "alt\\..\\..\\x", "x", ""), "/foto/alt\\..\\..\\x", std::nullopt},
      {oge("", "foto", "a.jpg", "a.jpg", ""), "foto/a.jpg", std::nullopt},
      {oge("c1", "/telefon/DCIM", "a.jpg", "a.jpg", ""), "/telefon/DCIM/a.jpg", std::nullopt},
      {oge("c1", "/telefon/DCIM", "a.jpg", "a.jpg", onbellek + "/c1/a.jpg"), onbellek + "/c1/a.jpg",
       onbellek + "/c1/a.jpg"},
      {oge("c1", "/t", "a.jpg", "a.jpg", onbellek + "/../../x"), onbellek + "/../../x", std::nullopt},
      {oge("c1", "/t", "a.jpg", "a.jpg", "/etc/passwd"), "/etc/passwd", std::nullopt},
      {oge("c1", "/t", "a.jpg", "a.jpg", onbellek + "_baska/a.jpg"), onbellek + "_baska/a.jpg", std::nullopt},
  };
  for (const auto &d : durumlar) {
    EXPECT_EQ(OgeSorgulari::ogeTamYol(d.o), d.tamYol);
    // The cache root is compared as a directory, not as the beginning of a text:
    // "uzak_medya_baska" starts with the same letters as the cache but is another directory, so it
    // is refused.
    EXPECT_EQ(OgeSorgulari::yerelDosyaYolu(d.o, onbellek), d.dosyaYolu) << d.tamYol.toStdString();
  }
}

// ---- Writes ----

TEST_F(OgeTest, YazimlarDamgalarVeyaDamgalamaz) {
  kaydet({kayit("a", "/foto", "a.jpg"), kayit("b", "/foto", "b.jpg")});
  // Holds the required columns and the size, and nothing else, so this save shows what happens to
  // columns that are left out.
  auto kismi = OgelerCompanion::insert("a", "/foto", "a2.jpg", "resim", sn(1000), sn(1));
  kismi.boyut = qint64(42);
  test::tamamla(v.ogeler().ogeKaydet(kismi)); // an existing key keeps the columns not given
  EXPECT_EQ(getir("a").boyut, 42);
  EXPECT_EQ(getir("a").dosyaAdi, "a2.jpg");
  // Neither save gave this column, so the value is the one a new row starts with and the second
  // save did not touch it.
  EXPECT_EQ(getir("a").faststart, -1);

  // The cases build on each other: the size 42 written above must survive the first updates, and
  // the deletion has to come last. The first case changes no field at all, yet it still stamps the
  // row and counts it as changed.
  struct Durum {
    const char *ad;
    // Held as a function and not as a started task, so the write begins after the loop has moved
    // the clock.
    std::function<QCoro::Task<qint64>()> yaz;
    // False for the backup mark and the thumbnail path: these two writes change the row but must
    // leave its stamp alone.
    bool damgalar;
    std::function<bool(const Oge &)> sonuc;
  } durumlar[] = {
      {"ogeGuncelle bos", [&] { return v.ogeler().ogeGuncelle("a", {}); }, true,
       [](const Oge &o) { return o.boyut == 42; }},
      {"ogeGuncelle konum", [&] { return v.ogeler().ogeGuncelle("a", {.sonKonumMs = 1234}); }, true,
       [](const Oge &o) { return o.sonKonumMs == 1234 && o.boyut == 42; }},
      {"ogeGuncelle alanlar",
       [&] { return v.ogeler().ogeGuncelle("a", {.codec = "h264", .genislik = 1920, .yerelOnbellekYolu = ""}); }, true,
       [](const Oge &o) { return o.codec == "h264" && o.genislik == 1920 && o.yukseklik == 0; }},
      {"ogeYenidenKonumla", [&] { return v.ogeler().ogeYenidenKonumla("a", "alt/a2.jpg"); }, true,
       [](const Oge &o) { return o.goreliYol == "alt/a2.jpg"; }},
      {"ogeYoluTasi", [&] { return v.ogeler().ogeYoluTasi("a", "/yeni", "b/a2.jpg"); }, true,
       [](const Oge &o) { return o.klasorYolu == "/yeni" && o.goreliYol == "b/a2.jpg"; }},
      {"ogeTarihGuncelle", [&] { return v.ogeler().ogeTarihGuncelle("a", sn(5000)); }, true,
       [](const Oge &o) { return o.tarih == sn(5000); }},
      {"ogeYedekleyenIsaretle", [&] { return v.ogeler().ogeYedekleyenIsaretle("a", "c9"); }, false,
       [](const Oge &o) { return o.yedekleyenCihazId == "c9"; }},
      {"ogeThumbnailGuncelle", [&] { return v.ogeler().ogeThumbnailGuncelle("a", "/t/a.jpg"); }, false,
       [](const Oge &o) { return o.thumbnailYolu == "/t/a.jpg"; }},
      {"ogeSil", [&] { return v.ogeler().ogeSil("a"); }, true, [](const Oge &o) { return o.silindi; }},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Ten seconds are enough for a new stamp to differ from the one before, since stamps are
    // compared in whole seconds.
    sahte.ilerlet(10'000);
    const qint64 once = damga("a");
    // The result is the number of rows changed, here one.
    EXPECT_EQ(test::tamamla(d.yaz()), 1);
    const Oge o = getir("a");
    EXPECT_EQ(o.guncelleme.toSecsSinceEpoch(), d.damgalar ? simdiSn() : once);
    EXPECT_TRUE(d.sonuc(o));
  }
  EXPECT_EQ(damga("b"), 1); // the other row never changed
  // An update or deletion of an unknown key reports 0 rows and does not create one.
  EXPECT_EQ(test::tamamla(v.ogeler().ogeGuncelle("yok", {.sure = 5})), 0);
  EXPECT_EQ(test::tamamla(v.ogeler().ogeSil("yok")), 0);
}

TEST_F(OgeTest, TopluKayitYaHepYaHic) {
  std::vector<OgelerCompanion> l{kayit("a", "/f", "a.jpg"), kayit("b", "/f", "b.jpg")};
  // Has a key but none of the other required columns. It stands last, so the two good rows before
  // it would remain if the batch were not undone as a whole.
  OgelerCompanion eksik;
  eksik.uuid = QString("c");
  l.push_back(eksik);
  EXPECT_THROW(test::tamamla(v.ogeler().ogeleriTopluKaydet(l)), KayitHatasi);
  // Reads deleted rows too, so a leftover in any state would be noticed.
  EXPECT_TRUE(test::tamamla(v.ogeler().tumYerelOgelerSilinmisDahil()).empty());
  // An empty batch is allowed and does nothing.
  test::tamamla(v.ogeler().ogeleriTopluKaydet({}));
  l.pop_back();
  kaydet(l);
  EXPECT_EQ(test::tamamla(v.ogeler().tumYerelOgeler()).size(), 2u);
}

TEST_F(OgeTest, ListeyleSilmeVeDamgalamaParcaliTekZamanli) {
  std::vector<OgelerCompanion> l;
  QStringList anahtarlar;
  // 1001 keys are deleted in one call, while "kalan" is left off the list to show that rows
  // outside it keep both mark and stamp.
  for (int i = 0; i < 1001; ++i) {
    l.push_back(kayit(QString("k%1").arg(i), "/f", QString("%1.jpg").arg(i)));
    anahtarlar << QString("k%1").arg(i);
  }
  l.push_back(kayit("kalan", "/f", "kalan.jpg"));
  kaydet(l);
  sahte.ilerlet(7000);
  test::tamamla(v.ogeler().ogeleriSil(anahtarlar));
  const auto hepsi = test::tamamla(v.ogeler().tumYerelOgelerSilinmisDahil());
  ASSERT_EQ(hepsi.size(), 1002u);
  for (const auto &o : hepsi) {
    EXPECT_EQ(o.silindi, o.uuid != "kalan");
    // The deleted rows all carry the same second, however the list was split up.
    EXPECT_EQ(o.guncelleme.toSecsSinceEpoch(), o.uuid == "kalan" ? 1 : simdiSn());
  }

  // 300 000 keys in one call: chunked, no parameter limit reached.
  QStringList cok;
  for (int i = 0; i < 300'000; ++i)
    cok << QString("yok%1").arg(i);
  // The one existing key is the last of 300,001, so it is reached only when the whole list has
  // been worked through.
  cok << "kalan";
  sahte.ilerlet(5000);
  test::tamamla(v.ogeler().ogelerDamgala(cok));
  EXPECT_EQ(damga("kalan"), simdiSn());
  // "k0" got its stamp from the deletion, five seconds before this one. It is not in the new list
  // and so keeps the older time.
  EXPECT_EQ(damga("k0"), simdiSn() - 5);
  EXPECT_EQ(uuidler(test::tamamla(v.ogeler().ogeleriGetir(cok))), QStringList{"kalan"});
  // Empty lists must be accepted by both calls.
  test::tamamla(v.ogeler().ogelerDamgala({}));
  test::tamamla(v.ogeler().ogeleriSil({}));
}

// The clean-up compares the keys seen in a folder with its rows and marks those that are gone from
// it. Each kind of row that it must pass over is present once or more.
TEST_F(OgeTest, KlasorTemizligiYalnizGorulmeyenCanliYerelSatirlar) {
  std::vector<OgelerCompanion> l;
  QSet<QString> gorulen;
  for (int i = 0; i < 401; ++i)
    l.push_back(kayit(QString("g%1").arg(i), "/f", QString("g%1.jpg").arg(i)));
  for (int i = 0; i < 3; ++i) {
    l.push_back(kayit(QString("s%1").arg(i), "/f", QString("s%1.jpg").arg(i)));
    gorulen << QString("s%1").arg(i);
  }
  // Already deleted: it must not be stamped a second time, or it would look freshly changed.
  auto eski = kayit("eski", "/f", "eski.jpg");
  eski.silindi = true;
  l.push_back(eski);
  l.push_back(kayit("baska", "/f2", "b.jpg"));
  // A row of a subfolder belongs to another stored folder and is not touched by the clean-up of
  // its parent.
  l.push_back(kayit("alt", "/f/alt", "b.jpg"));
  l.push_back(kayit("uzak", "/f", "u.jpg", 1000, "c1"));
  kaydet(l);
  sahte.ilerlet(3000);
  test::tamamla(v.ogeler().klasorOgeleriniTemizle("/f", gorulen));
  // Reads the table directly, because the peer's row and the deleted ones have to be checked along
  // with the rest.
  for (const auto &o : test::tamamla(vt::sec<OgelerTable>(v))) {
    const bool silinmeli = o.uuid.startsWith("g");
    EXPECT_EQ(o.silindi, silinmeli || o.uuid == "eski") << o.uuid.toStdString();
    EXPECT_EQ(o.guncelleme.toSecsSinceEpoch(), silinmeli ? simdiSn() : 1) << o.uuid.toStdString();
  }

  // Removing a folder's local rows leaves none of them, live or deleted.
  EXPECT_EQ(test::tamamla(v.ogeler().yerelKlasorOgeleriniSil("/f")), 405);
  // The 405 rows removed are 401 unseen, three seen and the one deleted earlier. The subfolder,
  // the other folder and the peer's row remain.
  EXPECT_EQ(uuidler(test::tamamla(vt::sec<OgelerTable>(v, {}, "uuid"))), (QStringList{"alt", "baska", "uzak"}));
}

// Seen keys are held in two ways: a row of the earlier read by its place, a key without such a row
// by its text. From outside both must behave as one set.
TEST(GorulenAnahtarlar, SatirlariYerindenSatirsizlariAnahtarindanSayar) {
  auto okunan = std::make_shared<TaramaSatirlari>();
  for (const char *u : {"a", "b", "c"}) {
    TaramaSatiri t;
    t.uuid = QString::fromLatin1(u);
    t.klasorYolu = "/f";
    t.dosyaAdi = t.uuid + ".jpg";
    okunan->ekle(t);
  }
  GorulenAnahtarlar g(okunan);
  g.satirGoruldu(0);
  // Marking the same place again must not count twice; the size below is 3 from places 0 and 1 and
  // the key "yeni".
  g.satirGoruldu(0);
  g.satirGoruldu(1);
  g.satirsizEkle("yeni");
  EXPECT_EQ(g.size(), 3);
  EXPECT_EQ(g.kume(), (QSet<QString>{"a", "b", "yeni"}));
  EXPECT_FALSE(g.contains("c"));
  // Equality goes by the keys and not by how they are held: the right side is built from a plain
  // set, without any read behind it.
  EXPECT_EQ(g, GorulenAnahtarlar(QSet<QString>{"a", "b", "yeni"}));

  // Taken back by place, by a row's key and by a key without a row; unknown keys are no-ops.
  g.satirGorulmedi(0);
  g.remove("b");
  g.remove("yeni");
  g.remove("hic");
  // Place 2 was never marked, so taking it back must leave the size alone. A blind decrement would
  // bring it below zero here.
  g.satirGorulmedi(2);
  EXPECT_EQ(g.size(), 0);
  EXPECT_TRUE(g.kume().isEmpty());
  for (qsizetype i = 0; i < okunan->size(); ++i)
    EXPECT_FALSE(g.satirGorulduMu(i)) << i;
  EXPECT_EQ(okunan->dosyaYolu(2), u"/f/c.jpg");
  // A folder's number is the same whether it is asked for by row or by path, and an unknown folder
  // gives -1.
  EXPECT_EQ(okunan->klasorNo(2), okunan->klasorNo(QStringLiteral("/f")));
  EXPECT_EQ(okunan->klasorNo(QStringLiteral("/g")), -1);
}

TEST_F(OgeTest, KlasorTemizligiOkumadanSonraYazilanlariDaGorur) {
  // The seen keys count rows of a read. With nothing written since it, the read tells
  // which rows are live in the folder; a write in between (of this connection or of
  // another program) sends the clean-up to the table, so a row added or revived
  // meanwhile is marked too.
  struct Durum {
    const char *ad;
    std::function<void()> araya; // what happens between the read and the clean-up
    QStringList silinmis;        // deleted afterwards
  };
  const QString dosya = dir.filePath("kavilo.sqlite");
  // Writes from a separate process, which the program's own connection takes no part in. The
  // five-second timeout lets the tool wait for a lock instead of failing at once.
  auto sqlite3 = [&](const QString &sql) {
    QProcess p;
    p.start("sqlite3", {"-cmd", ".timeout 5000", dosya, sql});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  };
  // "eski" is expected among the deleted in each case. Where it was revived after the read, the
  // read still calls it deleted, so a clean-up that trusted the read would leave it live. "g0"
  // never appears, not even when written again, because its key was seen.
  const std::vector<Durum> durumlar = {
      {"nothing written", [] {}, {"eski", "g1"}},
      {"a row added", [&] { kaydet({kayit("yeni", "/f", "yeni.jpg")}); }, {"eski", "g1", "yeni"}},
      {"a deleted row revived", [&] { test::tamamla(v.ogeler().ogeleriCanlandir({"eski"})); }, {"eski", "g1"}},
      {"a seen row written again", [&] { kaydet({kayit("g0", "/f", "g0.jpg")}); }, {"eski", "g1"}},
      {"another program revives a row",
       [&] { sqlite3("UPDATE ogeler SET silindi = 0 WHERE uuid = 'eski'"); },
       {"eski", "g1"}},
      {"another program adds a row",
       [&] {
         // Gives just the required columns; the others take the table's defaults, which make this
         // a live local row.
         sqlite3("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme) "
                 "VALUES ('disaridan', '/f', 'd.jpg', 'resim', 1, 1)");
       },
       {"disaridan", "eski", "g1"}},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Each case starts from an empty table, so rows added by the case before cannot count.
    test::tamamla(vt::sil<OgelerTable>(v));
    auto eski = kayit("eski", "/f", "eski.jpg");
    eski.silindi = true;
    kaydet({kayit("g0", "/f", "g0.jpg"), kayit("g1", "/f", "g1.jpg"), eski, kayit("baska", "/f2", "b.jpg"),
            kayit("uzak", "/f", "u.jpg", 1000, "c1")});
    // Takes the read that the seen keys refer to. It has to happen before the write in between, or
    // there would be no stale read to test.
    auto okuma = v.calistir(
        [](vt::SqlBaglantisi &b) { return std::make_shared<const TaramaSatirlari>(yerelTaramaSatirlariOku(b)); });
    const std::shared_ptr<const TaramaSatirlari> okunan = test::tamamla(std::move(okuma));
    // Five rows were saved; the peer's row is left out of the read.
    ASSERT_EQ(okunan->size(), 4) << "local rows only";
    GorulenAnahtarlar gorulen(okunan);
    for (qsizetype i = 0; i < okunan->size(); ++i)
      if (okunan->uuid(i) == u"g0")
        gorulen.satirGoruldu(i);
    // A seen key without a row in the read counts towards the size but must not disturb the
    // clean-up.
    gorulen.satirsizEkle("hic-satiri-yok");
    EXPECT_TRUE(gorulen.contains("g0"));
    EXPECT_TRUE(gorulen.contains("hic-satiri-yok"));
    EXPECT_FALSE(gorulen.contains("g1"));
    EXPECT_EQ(gorulen.size(), 2);
    d.araya();
    sahte.ilerlet(3000);
    test::tamamla(v.ogeler().klasorOgeleriniTemizle("/f", gorulen));
    QStringList silinmis;
    for (const auto &o : test::tamamla(vt::sec<OgelerTable>(v, {}, "uuid"))) {
      if (o.silindi)
        silinmis << o.uuid;
      // The unseen row must carry the time of the clean-up, whether the read or the table told
      // that it was live.
      if (o.uuid == "g1") {
        EXPECT_EQ(o.guncelleme.toSecsSinceEpoch(), simdiSn());
      }
    }
    EXPECT_EQ(silinmis, d.silinmis);
  }
}

// ---- Reads ----

TEST_F(OgeTest, TekSeferlikOkumalar) {
  auto yedek = kayit("yedek", "/yedekler", "y.jpg", 300);
  yedek.yedekleyenCihazId = QString("c1");
  yedek.kaynakUuid = QString("orijinal");
  auto gelen = kayit("gelen", "/gelen", "g.jpg", 400);
  gelen.kaynakCihazId = QString("c1");
  auto silinmis = kayit("silinmis", "/f", "s.jpg", 500);
  silinmis.silindi = true;
  auto silinmisUzak = kayit("u-sil", "/t", "s.jpg", 900, "c1");
  silinmisUzak.silindi = true;
  auto alti = kayit("alt", "/f", "a.jpg", 600);
  // Stored with backslashes on purpose; the folder queries further down must find it with either
  // kind of slash.
  alti.goreliYol = QString("2024\\Mart\\a.jpg");
  auto benzer = kayit("benzer", "/f", "b.jpg", 650);
  // "2024/Mart2" begins with the same letters as "2024/Mart" but is a different folder, so it must
  // not appear in that folder's list.
  benzer.goreliYol = QString("2024/Mart2/b.jpg");
  kaydet({kayit("yerel", "/f", "y.jpg", 100), yedek, gelen, silinmis, alti, benzer, silinmisUzak,
          kayit("u1", "/t", "1.jpg", 200, "c1"), kayit("u2", "/t", "2.jpg", 800, "c1"),
          kayit("u3", "/t", "3.jpg", 700, "c2")});

  // A look-up by one key returns deleted rows, while the look-up by a list leaves them out.
  EXPECT_TRUE(getir("silinmis").silindi);
  EXPECT_FALSE(test::tamamla(v.ogeler().ogeGetir("yok")).has_value());
  EXPECT_EQ(uuidler(test::tamamla(v.ogeler().ogeleriGetir({"silinmis", "u1", "yok"}))), QStringList{"u1"});
  EXPECT_TRUE(test::tamamla(v.ogeler().ogeleriGetir({})).empty());
  // Newest first: 800 before 200. The deleted row with date 900 would come first if it were
  // counted.
  EXPECT_EQ(uuidler(test::tamamla(v.ogeler().uzakCihazOgeleri("c1"))), (QStringList{"u2", "u1"}));
  EXPECT_EQ(uuidler(test::tamamla(v.ogeler().klasordekiOgeler("/f", "2024/Mart"))), QStringList{"alt"});
  // The second argument may also be the relative path of the file itself, not just a folder above
  // it.
  EXPECT_EQ(uuidler(test::tamamla(v.ogeler().klasordekiOgeler("/f", "2024\\Mart\\a.jpg"))), QStringList{"alt"});
  // Six local rows: five live ones and "silinmis".
  EXPECT_EQ(test::tamamla(v.ogeler().tumYerelOgelerSilinmisDahil()).size(), 6u);
  EXPECT_EQ(uuidler(test::tamamla(v.ogeler().tumYerelOgeler())),
            (QStringList{"benzer", "alt", "gelen", "yedek", "yerel"}));
  EXPECT_EQ(uuidler(test::tamamla(v.ogeler().yerelOgeler())), uuidler(test::tamamla(v.ogeler().tumYerelOgeler())));
  EXPECT_EQ(test::tamamla(v.ogeler().yedeklenmisKopya("orijinal"))->uuid, "yedek");
  // An empty source key finds nothing, rather than some row that has no source.
  EXPECT_FALSE(test::tamamla(v.ogeler().yedeklenmisKopya("")).has_value());
  EXPECT_EQ(uuidler(test::tamamla(v.ogeler().gelenlerBirKez())), QStringList{"gelen"});
  EXPECT_EQ(uuidler(test::tamamla(v.ogeler().yedeklenmisOgeler("c1"))), QStringList{"yedek"});
  EXPECT_EQ(test::tamamla(v.ogeler().kayitliCihazOgeSayisi("c1")), 2);
  EXPECT_EQ(test::tamamla(v.ogeler().kayitliCihazOgeSayisi("yok")), 0);

  std::vector<OgelerCompanion> cok;
  // Numbers are padded to two digits, and the dates rise with them, so "k69" is the newest.
  for (int i = 0; i < 70; ++i)
    cok.push_back(kayit(QString("k%1").arg(i, 2, 10, QChar('0')), "/t", "k.jpg", 10'000 + i, "c3"));
  kaydet(cok);
  // At most 60 keys, newest first: of k00 to k69 the ten oldest drop out, which leaves k69 down to
  // k10.
  const auto kapak = test::tamamla(v.ogeler().uzakKapakUuidleri("c3"));
  ASSERT_EQ(kapak.size(), 60);
  EXPECT_EQ(kapak.front(), "k69");
  EXPECT_EQ(kapak.back(), "k10");
}

TEST_F(OgeTest, KlasorOzetiKlasorVeAltlariJokersiz) {
  auto boyutlu = [](QString u, QString klasor, qint64 b) {
    auto c = kayit(u, klasor, u + ".jpg");
    c.boyut = b;
    return c;
  };
  // The deleted and the peer's row weigh 1000 each, so counting one by mistake would show in the
  // sum.
  auto sil = boyutlu("silinmis", "/foto", 1000);
  sil.silindi = true;
  auto uzak = boyutlu("uzak", "/foto", 1000);
  uzak.cihazId = QString("c1");
  // Sizes are powers of two, so a sum tells exactly which rows went into it. For "/foto" it is 1 +
  // 2 + 4 = 7; "/fotograflar" shares the beginning of the name but adds nothing. For "/" all nine
  // live local rows give 511.
  kaydet({boyutlu("a", "/foto", 1), boyutlu("b", "/foto/alt", 2), boyutlu("c", "/foto/alt/derin", 4),
          boyutlu("d", "/fotograflar", 8), boyutlu("e", "/a%b", 16), boyutlu("f", "/a%b/x", 32),
          boyutlu("g", "/axb", 64), boyutlu("h", "/a_b", 128), boyutlu("i", "/aXb/y", 256), sil, uzak});
  struct Durum {
    const char *klasor;
    // Number of items, then their total size.
    OgeSorgulari::OgeOzeti beklenen;
  } durumlar[] = {
      {"/foto", {3, 7}},  {"/foto/alt", {2, 6}}, {"/a%b", {2, 48}},
      {"/a_b", {1, 128}}, {"/yok", {0, 0}},      {"/", {9, 511}},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(test::tamamla(v.ogeler().klasorYerelOzet(d.klasor)), d.beklenen) << d.klasor;
}

TEST_F(OgeTest, AdlaAramaHarfDuyarsizUnicode) {
  auto sil = kayit("silinmis", "/f", "Deniz.jpg", 900);
  sil.silindi = true;
  // "denizx2.jpg" is here for the wildcards: an underscore taken as "any character" would let
  // "deniz_2" and "z_" match it too. The deleted row has the newest date and would lead the
  // results if it were not left out.
  kaydet({kayit("sehir", "/f", QString::fromUtf8("ŞEHİR_Gezisi.jpg"), 100),
          kayit("moskova", "/f", QString::fromUtf8("МОСКВА 2023.png"), 200), kayit("deniz", "/f", "DENIZ.jpg", 300),
          kayit("deniz2", "/t", "deniz_2.jpg", 400, "c1"), kayit("denizx", "/f", "denizx2.jpg", 500), sil});
  struct Durum {
    QString metin;
    QStringList beklenen;
  } durumlar[] = {
      {QString::fromUtf8("şehİr"), {"sehir"}},
      {QString::fromUtf8("ŞEHİR"), {"sehir"}},
      {QString::fromUtf8("москва"), {"moskova"}},
      {"  deniz ", {"denizx", "deniz2", "deniz"}},
      // "_", "%" and "\\" are matched as themselves, not as wildcards.
      {"deniz_2", {"deniz2"}},
      {"z_", {"deniz2"}},
      {"%", {}},
      {"\\", {}},
      {"   ", {}},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(uuidler(test::tamamla(v.ogeler().ogeAdiIleAra(d.metin))), d.beklenen) << d.metin.toStdString();
  // The limit applies after sorting, so a single result is the newest match.
  EXPECT_EQ(uuidler(test::tamamla(v.ogeler().ogeAdiIleAra("deniz", 1))), QStringList{"denizx"});
}

// ---- Watches ----

TEST_F(OgeTest, IzlemelerinSecimleri) {
  test::tamamla(v.calistir([](SqlBaglantisi &b) {
    // A folder with a source application is kept out of the default list; its rows appear when the
    // folder is asked for by name.
    b.calistir("INSERT INTO klasorler (yol, kaynak_uygulama) VALUES ('/uygulama', 'sohbet')");
    return 0;
  }));
  auto yedek = kayit("yedek", "/yedekler", "y.jpg", 300);
  yedek.yedekleyenCihazId = QString("c1");
  auto esit = kayit("esit", "/gelen", "e.jpg", 350);
  // Source device and source key together make this a synced item; "alinan" below has the device
  // alone and counts as received.
  esit.kaynakCihazId = QString("c1");
  esit.kaynakUuid = QString("u1");
  auto alinan = kayit("alinan", "/gelen", "a.jpg", 360);
  alinan.kaynakCihazId = QString("c1");
  auto video = kayit("video", "/t", "v.mp4", 250, "c1");
  video.tur = QString("video");
  auto uzakYedek = kayit("uyedek", "/t", "y.jpg", 260, "c1");
  uzakYedek.yedekleyenCihazId = QString("c2");
  kaydet({kayit("yerel", "/foto", "a.jpg", 100), kayit("uyg", "/uygulama", "u.jpg", 200), yedek, esit, alinan, video,
          uzakYedek, kayit("u1", "/t", "1.jpg", 150, "c1")});

  auto liste = [](const SonDegerAkisi<std::vector<Oge>> &a) { return uuidler(ilkDeger(a)); };
  // Dates 360, 350 and 100. The backup copy made for a device and the item in the application's
  // folder are left out.
  EXPECT_EQ(liste(v.ozetler().ogeleriIzle()), (QStringList{"alinan", "esit", "yerel"}));
  // For a peer, its backup copies stay in the list, unlike in the local one.
  EXPECT_EQ(liste(v.ozetler().ogeleriIzle({.cihazId = "c1"})), (QStringList{"uyedek", "video", "u1"}));
  EXPECT_EQ(liste(v.ozetler().ogeleriIzle({.cihazId = "c1", .tur = "video"})), QStringList{"video"});
  EXPECT_EQ(liste(v.ozetler().ogeleriIzle({.klasorYolu = "/uygulama"})), QStringList{"uyg"});
  // Two kinds count as synced with a device: the backup copy kept for it and the item that carries
  // its source key.
  EXPECT_EQ(liste(v.ogeler().esitlenenOgeleriIzle("c1")), (QStringList{"esit", "yedek"}));
  EXPECT_EQ(liste(v.ogeler().esitlenenOgeleriIzle("c1", "video")), QStringList{});
  EXPECT_EQ(liste(v.ogeler().uzakCihazOgeleriTurIzle("c1", "resim")), (QStringList{"uyedek", "u1"}));
  EXPECT_EQ(liste(v.ogeler().alinanOgeleriIzle("c1")), QStringList{"alinan"});
  // The order follows the dates and not the list of keys, and the unknown key is skipped.
  EXPECT_EQ(liste(v.ogeler().ogeleriUuidleIzle({"u1", "video", "yok"})), (QStringList{"video", "u1"}));
  EXPECT_EQ(liste(v.ogeler().ogeleriUuidleIzle({})), QStringList{});
  EXPECT_EQ(liste(v.ogeler().tumGelenlerIzle()), (QStringList{"alinan", "esit", "yedek"}));
}

// Items of one capture second come out by file name, then key, whatever order they
// were written in (tiles must not swap between refreshes).
TEST_F(OgeTest, AyniSaniyedekilerAdVeAnahtarSirasinda) {
  const std::vector<std::tuple<QString, QString, qint64>> satirlar = {
      {"k3", "b.jpg", 500}, {"k1", "b.jpg", 500}, {"k2", "a.jpg", 500}, {"k9", "c.jpg", 500},
      {"k0", "z.jpg", 400}, {"k5", "a.jpg", 600}, {"k4", "c.jpg", 500}};
  // 600 comes first. Within 500 the names go a, b, b, c, c and equal names follow their keys,
  // giving k2, k1, k3, k4, k9. The row of 400 ends the list.
  const QStringList beklenen{"k5", "k2", "k1", "k3", "k4", "k9", "k0"};
  std::vector<int> sira{0, 1, 2, 3, 4, 5, 6};
  // Fixed seeds make a failure repeatable. The order is shuffled further from one round to the
  // next, as it is not set back.
  for (unsigned tohum : {1u, 7u, 42u}) {
    test::tamamla(v.calistir([](SqlBaglantisi &b) { return b.calistir("DELETE FROM ogeler", {}, {"ogeler"}); }));
    std::mt19937 rng(tohum);
    std::shuffle(sira.begin(), sira.end(), rng);
    for (int i : sira) { // one insert each, so the row order on disk follows the shuffle
      const auto &[u, ad, t] = satirlar[static_cast<size_t>(i)];
      kaydet({kayit(u, "/foto", ad, t)});
    }
    auto liste = [](const SonDegerAkisi<std::vector<Oge>> &a) { return uuidler(ilkDeger(a)); };
    EXPECT_EQ(liste(v.ozetler().ogeleriIzle()), beklenen) << tohum;
    EXPECT_EQ(uuidler(test::tamamla(v.ogeler().yerelOgeler())), beklenen) << tohum;
    EXPECT_EQ(liste(v.ogeler().ogeleriUuidleIzle({"k0", "k1", "k2", "k3", "k4", "k5", "k9"})), beklenen) << tohum;
    EXPECT_EQ(uuidler(test::tamamla(v.cihazlar().yerelOgelerDelta(0))), beklenen) << tohum;
    // The card's first items must be the same as the start of the full list, so its shorter query
    // needs the same tie-breaking.
    const auto kart = ilkDeger(v.ozetler().kartOzetiIzle({.limit = 4}));
    EXPECT_EQ(uuidler(kart.ilkler), beklenen.mid(0, 4)) << tohum;
  }
}

namespace {

// Counts the runs of one throttled watch: every run delivers once to its one listener.
struct SeyrekSayac {
  // One entry for each run, holding the length of the list delivered. Declared before the
  // subscription, so it exists before the first delivery and is destroyed after the subscription.
  std::vector<std::size_t> boyutlar;
  Abonelik a;
  // The callback holds this object's address, so a counter must stay where it was made and not be
  // copied or moved.
  explicit SeyrekSayac(const SonDegerAkisi<std::vector<Oge>> &akis)
      : a(akis.dinle(nullptr, [this](const std::vector<Oge> &l) { boyutlar.push_back(l.size()); })) {}
  std::size_t calisma() const { return boyutlar.size(); }
};

} // namespace

// The gallery's list is read with one reader over many rows (texts and dates shared with
// the row before, records filled in place, room made for the whole table): every record
// equals the same row read alone, whether neighbours repeat a value, alternate or differ,
// and whether the list holds most of the table or a small part of it.
TEST_F(OgeTest, GaleriListesiTekTekOkunanSatirlarlaAyni) {
  std::vector<OgelerCompanion> l;
  for (int i = 0; i < 40; ++i) {
    // Folder, name, date and device change at different paces: dates repeat in fours, names come
    // round after seven, and the last ten rows belong to c1. Neighbours thus share some values and
    // differ in others.
    auto c = kayit(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), i % 3 == 0 ? "/a" : "/b",
                   QStringLiteral("d%1.jpg").arg(i % 7), 1000 + i / 4, i < 30 ? QString() : QStringLiteral("c1"));
    if (i % 2)
      c.tur = QString("video");
    if (i % 5 == 0)
      c.goreliYol = QString(); // an empty text after a full one
    else
      c.goreliYol = QStringLiteral("alt/%1").arg(i);
    // Two neighbours share a path, the next two have their own, so a text reused from the row
    // before would be noticed when it changes.
    c.thumbnailYolu = i % 4 < 2 ? QStringLiteral("/t/ortak.jpg") : QStringLiteral("/t/%1.jpg").arg(i);
    c.codec = QString::fromUtf8(i % 2 ? "h264 ü" : "");
    c.boyut = i * 1000;
    c.sure = i % 3;
    c.cevrimdisiKayitli = i % 6 == 0;
    c.guncelleme = sn(i % 2 ? 5 : 5 + i);
    l.push_back(c);
  }
  kaydet(l);
  // Of the 30 local rows, ten have a number divisible by three and lie in "/a"; of the ten rows of
  // c1, the five odd ones are videos.
  for (const auto &[f, adet] : std::vector<std::pair<OzetSorgulari::OgeFiltresi, qsizetype>>{
           {{}, 30}, {{.klasorYolu = "/a"}, 10}, {{.cihazId = "c1", .tur = "video"}, 5}}) {
    const auto liste = ilkDeger(v.ozetler().ogeleriIzle(f));
    ASSERT_EQ(qsizetype(liste.size()), adet);
    // Compares whole records, so a field carried over from the row before fails even if no test
    // names that field.
    for (const auto &o : liste)
      EXPECT_EQ(o, getir(o.uuid)) << metin(o).toStdString();
  }
}

TEST_F(OgeTest, SeyrekIzlemeBirCalismaSonrasiAralikBekler) {
  std::vector<OgelerCompanion> l;
  for (int i = 0; i < 100; ++i)
    l.push_back(kayit(QString("k%1").arg(i), "/f", "k.jpg"));
  kaydet(l);
  SeyrekSayac s(v.ozetler().ogeleriIzle());
  ASSERT_TRUE(test::bekleKadar([&] { return s.calisma() == 1; }));
  EXPECT_EQ(s.boyutlar[0], 100u);

  sahte.ilerlet(100);
  // Ten changes within the waiting time must end in a single further run, not ten.
  for (int i = 0; i < 10; ++i)
    test::tamamla(v.ogeler().ogeGuncelle(QString("k%1").arg(i), {.sure = i}));
  test::tamamla(vt::ekle(v, KlasorlerCompanion::insert("/baska"))); // other tables never trigger
  // 100 + 399 ms makes 499, one short of the interval. The event loop then turns for a while, so
  // that a run starting too early would be seen.
  sahte.ilerlet(399);
  test::olaylariIsle(30);
  EXPECT_EQ(s.calisma(), 1u);
  sahte.ilerlet(1); // 500 ms after the end of the first run
  ASSERT_TRUE(test::bekleKadar([&] { return s.calisma() == 2; }));
  // Time alone must not cause a run: with no change since the last one, the count stays at two.
  sahte.ilerlet(5000);
  test::olaylariIsle(30);
  EXPECT_EQ(s.calisma(), 2u);

  // More than the interval since the last run: the next change runs without waiting.
  test::tamamla(v.ogeler().ogeSil("k0"));
  // The clock does not move here, which shows that the run needs no more waiting time.
  sahte.ilerlet(0);
  ASSERT_TRUE(test::bekleKadar([&] { return s.calisma() == 3; }));
  EXPECT_EQ(s.boyutlar[2], 99u);

  // After the listener leaves, changes run nothing.
  s.a.birak();
  test::tamamla(v.ogeler().ogeSil("k1"));
  sahte.ilerlet(10'000);
  test::olaylariIsle(30);
  EXPECT_EQ(s.calisma(), 3u);
}

TEST_F(OgeTest, SeyrekIzlemeAraligiSonSonucunBoyutundan) {
  struct Durum {
    // The interval steps up just above 2000 and just above 8000 rows; each limit is tested with
    // the last size below it and the first one beyond.
    int satir;
    qint64 aralik;
  } durumlar[] = {{2000, 500}, {2001, 2500}, {8000, 2500}, {8001, 6000}};
  std::vector<OgelerCompanion> l;
  int eklenen = 0;
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.satir);
    // Rows are kept between the cases and only the missing ones are added, for example a single
    // one to go from 2000 to 2001.
    for (; eklenen < d.satir; ++eklenen)
      l.push_back(kayit(QString("k%1").arg(eklenen), "/f", "k.jpg"));
    kaydet(l);
    // Emptied so that the next case saves its new rows alone.
    l.clear();
    SeyrekSayac s(v.ozetler().ogeleriIzle({.tur = "resim"}));
    ASSERT_TRUE(test::bekleKadar([&] { return s.calisma() == 1; }));
    EXPECT_EQ(s.boyutlar[0], static_cast<std::size_t>(d.satir));
    test::tamamla(v.ogeler().ogeGuncelle("k0", {.sure = d.aralik}));
    // One millisecond before the interval ends nothing may run; the last millisecond below
    // releases the run.
    sahte.ilerlet(d.aralik - 1);
    test::olaylariIsle(30);
    EXPECT_EQ(s.calisma(), 1u);
    sahte.ilerlet(1);
    ASSERT_TRUE(test::bekleKadar([&] { return s.calisma() == 2; }));
  }
}

TEST_F(OgeTest, SeyrekIzlemeIlkCalismadakiDegisiklikHemenTekrarlatir) {
  kaydet({kayit("a", "/f", "a.jpg")});
  // The write is queued before the first run, so its notice arrives while that run is
  // in flight; the last run still lies at the epoch, so nothing waits.
  auto yazim = v.ogeler().ogeKaydet(kayit("b", "/f", "b.jpg"));
  SeyrekSayac s(v.ozetler().ogeleriIzle());
  test::tamamla(std::move(yazim));
  sahte.ilerlet(0);
  // The first run may or may not have seen the second row, so just the last size is checked. No
  // third run may follow.
  ASSERT_TRUE(test::bekleKadar([&] { return s.calisma() == 2; }));
  EXPECT_EQ(s.boyutlar.back(), 2u);
  test::olaylariIsle(30);
  EXPECT_EQ(s.calisma(), 2u);
}

TEST_F(OgeTest, SeyrekIzlemeHatadanSonraAboneKalir) {
  SeyrekSayac s(v.ozetler().ogeleriIzle());
  ASSERT_TRUE(test::bekleKadar([&] { return s.calisma() == 1; }));
  // Without its folders table the statement fails; the watch reports it and stays.
  int hata = 0;
  // A second listener with an error callback, to learn when the statement has failed; the counter
  // above has none.
  auto h = v.ozetler().ogeleriIzle().dinle(
      nullptr, [](const std::vector<Oge> &) {}, [&](std::exception_ptr) { ++hata; });
  test::tamamla(v.calistir([](SqlBaglantisi &b) { return b.calistir("ALTER TABLE klasorler RENAME TO klasorler_x"); }));
  // Moves past the interval, so the next change is not held back by the throttle.
  sahte.ilerlet(1000);
  test::tamamla(v.ogeler().ogeKaydet(kayit("a", "/f", "a.jpg")));
  sahte.ilerlet(0);
  ASSERT_TRUE(test::bekleKadar([&] { return hata >= 1; }));
  test::tamamla(v.calistir([](SqlBaglantisi &b) { return b.calistir("ALTER TABLE klasorler_x RENAME TO klasorler"); }));
  sahte.ilerlet(1000);
  test::tamamla(v.ogeler().ogeKaydet(kayit("b", "/f", "b.jpg")));
  sahte.ilerlet(0);
  // Two rows: "a" was saved while the statement failed, and the first run that succeeds brings it
  // along with "b".
  ASSERT_TRUE(test::bekleKadar([&] { return !s.boyutlar.empty() && s.boyutlar.back() == 2u; }));
}

// ---- Summaries ----

TEST_F(OgeTest, KartOzetiKosullari) {
  test::tamamla(v.calistir([](SqlBaglantisi &b) {
    return b.calistir("INSERT INTO klasorler (yol, kaynak_uygulama) VALUES ('/uygulama', 'sohbet')");
  }));
  auto boyutlu = [](QString u, QString klasor, qint64 tarih, qint64 b, QString cihaz = {}) {
    // Sizes are again mostly powers of two, so a wrong total shows which row was added or missed.
    // The local card is 1 + 2 + 4 = 7, and both folders together give 31.
    auto c = kayit(u, klasor, u + ".jpg", tarih, cihaz);
    c.boyut = b;
    return c;
  };
  // A backup copy with the newest local date and a size of 1000: if it were counted, it would lead
  // the list and spoil the sum.
  auto yedek = boyutlu("yedek", "/foto", 900, 1000);
  yedek.yedekleyenCihazId = QString("c1");
  auto video = boyutlu("video", "/foto", 50, 4);
  video.tur = QString("video");
  auto uyVideo = boyutlu("uvideo", "/uygulama", 60, 8);
  uyVideo.tur = QString("video");
  kaydet({boyutlu("a", "/foto", 100, 1), boyutlu("b", "/foto", 200, 2), video, uyVideo,
          boyutlu("u", "/uygulama", 300, 16), yedek, boyutlu("r1", "/t", 400, 32, "c1"),
          boyutlu("r2", "/t2", 500, 64, "c1")});
  struct Durum {
    const char *ad;
    OzetSorgulari::KartFiltresi f;
    // Count and size cover all matches; the limit shortens just the list of first items. With two
    // folders and a limit of 3, five items are counted and three are listed. A limit of -1 lists
    // them all.
    qint64 sayi, boyut;
    QStringList ilkler;
  } durumlar[] = {
      {"yerel", {}, 3, 7, {"b", "a", "video"}},
      {"sinirsiz", {.limit = -1}, 3, 7, {"b", "a", "video"}},
      {"iki klasorden", {.klasorYollari = QStringList{"/uygulama", "/foto"}, .limit = 3}, 5, 31, {"u", "b", "a"}},
      {"klasor", {.klasorYolu = "/uygulama"}, 2, 24, {"u", "uvideo"}},
      {"liste klasoru yener",
       {.klasorYollari = QStringList{"/uygulama"}, .klasorYolu = "/foto", .limit = 1},
       2,
       24,
       {"u"}},
      {"bos liste", {.klasorYollari = QStringList{}}, 0, 0, {}},
      {"tur", {.tur = "video"}, 1, 4, {"video"}},
      {"uzak", {.cihazId = "c1"}, 2, 96, {"r2", "r1"}},
      {"eslesme yok", {.cihazId = "c9"}, 0, 0, {}},
  };
  // A list of folders takes precedence over the single folder. A list that is given but empty
  // selects nothing, which differs from giving no list.
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto o = ilkDeger(v.ozetler().kartOzetiIzle(d.f));
    EXPECT_EQ(o.sayi, d.sayi);
    EXPECT_EQ(o.boyut, d.boyut);
    EXPECT_EQ(uuidler(o.ilkler), d.ilkler);
  }
}

// The card's figures come from the connection's own summary, kept by its triggers: after
// every kind of write (and one by another connection, and one rolled back) they equal
// the count and sum that a plain SELECT over the rows gives.
TEST_F(OgeTest, KartOzetiHerYazimdanSonraSatirlarlaAyni) {
  test::tamamla(v.calistir([](SqlBaglantisi &b) {
    return b.calistir("INSERT INTO klasorler (yol, kaynak_uygulama) VALUES ('/uygulama', 'sohbet')");
  }));
  struct Kart {
    const char *ad;
    OzetSorgulari::KartFiltresi f;
    const char *kosul; // the same selection over ogeler
  } kartlar[] = {
      {"yerel",
       {},
       "silindi = 0 AND cihaz_id = '' AND yedekleyen_cihaz_id = '' AND klasor_yolu NOT IN (SELECT yol FROM "
       "klasorler WHERE kaynak_uygulama IS NOT NULL)"},
      {"video",
       {.tur = "video"},
       "silindi = 0 AND cihaz_id = '' AND tur = 'video' AND yedekleyen_cihaz_id = '' AND klasor_yolu NOT IN "
       "(SELECT yol FROM klasorler WHERE kaynak_uygulama IS NOT NULL)"},
      {"klasor",
       {.klasorYolu = "/b"},
       "silindi = 0 AND cihaz_id = '' AND yedekleyen_cihaz_id = '' AND klasor_yolu = '/b'"},
      {"uygulama",
       {.klasorYollari = QStringList{"/uygulama", "/b"}},
       "silindi = 0 AND cihaz_id = '' AND yedekleyen_cihaz_id = '' AND klasor_yolu IN ('/uygulama', '/b')"},
      {"uzak", {.cihazId = "c1"}, "silindi = 0 AND cihaz_id = 'c1'"},
  };
  // The control figures are read over a connection of their own, so they cannot come from the
  // summary kept on the connection under test.
  SQLite::Database d(dir.filePath("kavilo.sqlite").toStdString(), SQLite::OPEN_READWRITE);
  // Waits up to five seconds when the other connection holds a lock, instead of failing at once.
  d.exec("PRAGMA busy_timeout = 5000");
  auto karsilastir = [&](const char *adim) {
    SCOPED_TRACE(adim);
    for (const Kart &k : kartlar) {
      SCOPED_TRACE(k.ad);
      SQLite::Statement s(d, std::string("SELECT count(uuid), ifnull(sum(boyut), 0) FROM ogeler WHERE ") + k.kosul);
      ASSERT_TRUE(s.executeStep());
      auto f = k.f;
      // Keeps the list short, so its length must be two or the count, whichever is smaller, while
      // the figures still cover every match.
      f.limit = 2;
      const auto o = test::tamamla(v.ozetler().kartOzeti(f));
      EXPECT_EQ(o.sayi, s.getColumn(0).getInt64());
      EXPECT_EQ(o.boyut, s.getColumn(1).getInt64());
      EXPECT_EQ(o.ilkler.size(), std::min<std::size_t>(2, std::size_t(o.sayi)));
    }
  };
  auto satir = [](QString u, QString klasor, qint64 boyut, QString tur = "resim", QString cihaz = {}) {
    auto c = kayit(u, klasor, u + ".jpg", 100 + boyut, cihaz);
    c.boyut = boyut;
    c.tur = tur;
    return c;
  };
  karsilastir("bos");
  kaydet({satir("a", "/a", 1), satir("b", "/a", 2), satir("c", "/b", 4, "video"), satir("d", "/uygulama", 8),
          satir("e", "/b", 16), satir("r", "/t", 32, "resim", "c1"), satir("s", "/t", 64, "video", "c1")});
  karsilastir("ekleme");
  auto yaz = [&](const char *sql) {
    test::tamamla(v.calistir([sql = QString(sql)](SqlBaglantisi &b) { return b.calistir(sql); }));
  };
  // The row leaves the figures here and returns with another size in the next step, so the summary
  // has to use the old values for leaving and the new ones for entering.
  yaz("UPDATE ogeler SET silindi = 1 WHERE uuid = 'a'");
  karsilastir("silindi");
  yaz("UPDATE ogeler SET silindi = 0, boyut = 100 WHERE uuid = 'a'");
  karsilastir("geri geldi, boyutu degisti");
  // Moves a row between folders and types in one update, so it must leave one group and join
  // another.
  yaz("UPDATE ogeler SET klasor_yolu = '/b', tur = 'video' WHERE uuid = 'b'");
  karsilastir("klasoru ve turu degisti");
  yaz("UPDATE ogeler SET yedekleyen_cihaz_id = 'c1' WHERE uuid = 'e'");
  karsilastir("yedek kopya oldu");
  // Touches every row but no column the figures depend on, so they must stay the same.
  yaz("UPDATE ogeler SET thumbnail_yolu = '/t.jpg'");
  karsilastir("sayilmayan sutun");
  // "c" had size 4 as a video in "/b"; saving it again must take that out before adding 200 as a
  // picture in "/a".
  kaydet({satir("c", "/a", 200, "resim")}); // the same key again: insert or update
  karsilastir("yeniden kaydedildi");
  yaz("DELETE FROM ogeler WHERE uuid IN ('d', 'r')");
  karsilastir("satir silindi");
  // The change inside the transaction is undone by the exception, and the summary has to go back
  // together with the rows.
  EXPECT_THROW(test::tamamla(v.islem([](SqlBaglantisi &b) {
                 b.calistir("UPDATE ogeler SET silindi = 1");
                 throw std::runtime_error("geri al");
               })),
               std::runtime_error);
  karsilastir("geri alinan islem");
  // Another connection's writes pass by this one's triggers.
  d.exec("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme, boyut) VALUES "
         "('x', '/a', 'x.jpg', 'video', 5, 1, 1000); UPDATE ogeler SET boyut = boyut + 1 WHERE uuid = 'c'");
  karsilastir("baska baglanti");
}

// While the indexer is busy, a watch runs again no sooner than the floor after its last
// run: fifty batches written within it cost each watch one further run, however many
// watches there are; when nothing is busy a write is answered at once again.
TEST_F(OgeTest, IzlemelerMesgulkenTabandanSikCalismaz) {
  bool mesgul = true;
  // The function is asked again whenever the state is needed, so changing the variable later is
  // enough to end the busy phase.
  v.ozetler().mesguliyetAyarla([&] { return mesgul; });
  std::vector<qint64> kart, cihaz;
  std::vector<std::size_t> albumler;
  auto a =
      v.ozetler().kartOzetiIzle({}).dinle(nullptr, [&](const OzetSorgulari::KartOzeti &o) { kart.push_back(o.sayi); });
  auto c = v.ozetler().cihazOzetiIzle("").dinle(nullptr,
                                                [&](const OzetSorgulari::KartOzeti &o) { cihaz.push_back(o.sayi); });
  auto al = v.klasorler().tumAlbumOgeleriIzle().dinle(nullptr,
                                                      [&](const std::vector<Oge> &l) { albumler.push_back(l.size()); });
  // Waits for the first delivery of all three watches, so the starting runs are not counted below.
  ASSERT_TRUE(test::bekleKadar([&] { return kart.size() == 1 && cihaz.size() == 1 && albumler.size() == 1; }));
  const qint64 once = v.ozetler().izlemeCalismaSayisi();
  constexpr int kToplu = 50, kSatir = 20;
  for (int t = 0; t < kToplu; ++t) {
    std::vector<OgelerCompanion> l;
    for (int i = 0; i < kSatir; ++i)
      l.push_back(kayit(QString("t%1_%2").arg(t).arg(i), "/f", QString("%1_%2.jpg").arg(t).arg(i), 1000 + t));
    kaydet(std::move(l));
  }
  // The condition never holds, so this simply lets 200 ms of real time pass while the fake clock
  // stands still.
  test::bekleKadar([] { return false; }, 200); // what would run now has run
  // The first batch found every watch idle and ran it once; the rest wait for the floor.
  EXPECT_LE(v.ozetler().izlemeCalismaSayisi() - once, 3);
  EXPECT_LE(kart.size(), 2u);
  sahte.ilerlet(OzetSorgulari::kMesgulTabanMs);
  // The run after the floor must show the final state, 50 × 20 = 1000 items, and not the state of
  // some batch in between.
  ASSERT_TRUE(test::bekleKadar([&] { return !kart.empty() && kart.back() == kToplu * kSatir; }));
  ASSERT_TRUE(test::bekleKadar([&] { return !cihaz.empty() && cihaz.back() == kToplu * kSatir; }));
  test::bekleKadar([] { return false; }, 200);
  // Three runs for the first batch and three after the floor give at most six.
  EXPECT_LE(v.ozetler().izlemeCalismaSayisi() - once, 6) << "50 batches, 3 watches";
  EXPECT_LE(kart.size(), 3u);
  // Idle again: the next write is answered without waiting for the clock.
  mesgul = false;
  kaydet({kayit("son", "/f", "son.jpg")});
  ASSERT_TRUE(test::bekleKadar([&] { return kart.back() == kToplu * kSatir + 1; }));
  // The function refers to a local variable, and the database outlives this test body, so it has
  // to be taken out before the end.
  v.ozetler().mesguliyetAyarla({});
}

TEST_F(OgeTest, CihazTurOzeti) {
  auto c = [](QString u, QString tur, qint64 b, QString cihaz = {}) {
    auto k = kayit(u, "/f", u, 100, cihaz);
    k.tur = tur;
    k.boyut = b;
    return k;
  };
  auto yedek = c("yedek", "video", 10, "");
  yedek.yedekleyenCihazId = QString("c1");
  auto esit = c("esit", "resim", 20);
  esit.kaynakCihazId = QString("c1");
  esit.kaynakUuid = QString("x");
  // Has the source device but no source key, so it is not a synced item; its size of 40 must not
  // reach the picture total of 20 below.
  auto kaynaksiz = c("kaynaksiz", "resim", 40);
  kaynaksiz.kaynakCihazId = QString("c1");
  kaydet({c("r1", "resim", 1, "c1"), c("v1", "video", 2, "c1"), c("r2", "resim", 4, "c1"), yedek, esit, kaynaksiz});
  using T = OzetSorgulari::TurOzeti;
  // False gives the device's own rows, 1 + 4 for pictures and 2 for video. True gives the local
  // items tied to it: the backup copy and the synced item.
  EXPECT_EQ(ilkDeger(v.ozetler().cihazTurOzetiIzle("c1", false)), (T{{"resim", {2, 5}}, {"video", {1, 2}}}));
  EXPECT_EQ(ilkDeger(v.ozetler().cihazTurOzetiIzle("c1", true)), (T{{"video", {1, 10}}, {"resim", {1, 20}}}));
  EXPECT_EQ(ilkDeger(v.ozetler().cihazTurOzetiIzle("c9", true)), T{});
}

TEST_F(OgeTest, CihazAkislariPaylasilirSonDegeriTekrarlar) {
  kaydet({kayit("r1", "/t", "1.jpg", 100, "c1")});
  auto ozet = v.ozetler().cihazOzetiIzle("c1");
  auto kapak = v.ozetler().cihazKapakIzle("c1");
  EXPECT_EQ(v.etkinIzlemeSayisi(), 0); // nothing runs before a listener comes

  std::vector<qint64> birinci;
  auto a = v.ozetler().cihazOzetiIzle("c1").dinle(
      nullptr, [&](const OzetSorgulari::KartOzeti &o) { birinci.push_back(o.sayi); });
  ASSERT_TRUE(test::bekleKadar([&] { return birinci.size() == 1; }));
  std::vector<QStringList> kapaklar;
  auto k = v.ozetler().cihazKapakIzle("c1").dinle(nullptr,
                                                  [&](const std::vector<Oge> &l) { kapaklar.push_back(uuidler(l)); });
  ASSERT_TRUE(test::bekleKadar([&] { return kapaklar.size() == 1; }));
  EXPECT_EQ(kapaklar[0], QStringList{"r1"});
  EXPECT_EQ(v.etkinIzlemeSayisi(), 1); // one query for every card of the device

  // A late listener gets the last value at once, then every later one.
  std::vector<qint64> gec;
  // Listens on the stream object fetched before anyone was listening; it shares the source that
  // the later calls use.
  auto b = ozet.dinle(nullptr, [&](const OzetSorgulari::KartOzeti &o) { gec.push_back(o.sayi); });
  ASSERT_TRUE(test::bekleKadar([&] { return gec.size() == 1; }));
  test::tamamla(v.ogeler().ogeKaydet(kayit("r2", "/t", "2.jpg", 200, "c1")));
  // One write must reach all three listeners once each, although a single query runs behind them.
  ASSERT_TRUE(test::bekleKadar([&] { return gec.size() == 2 && birinci.size() == 2 && kapaklar.size() == 2; }));
  EXPECT_EQ(gec, (std::vector<qint64>{1, 2}));
  EXPECT_EQ(kapaklar[1], (QStringList{"r2", "r1"}));

  // All listeners gone: the source stops. A new listener first gets the old value,
  // then the fresh one of the re-attached source.
  a.birak();
  b.birak();
  k.birak();
  EXPECT_EQ(v.etkinIzlemeSayisi(), 0);
  // Written while nobody listens, so the kept value is still 2 and out of date.
  test::tamamla(v.ogeler().ogeKaydet(kayit("r3", "/t", "3.jpg", 300, "c1")));
  std::vector<qint64> yeni;
  auto c = v.ozetler().cihazOzetiIzle("c1").dinle(nullptr,
                                                  [&](const OzetSorgulari::KartOzeti &o) { yeni.push_back(o.sayi); });
  ASSERT_TRUE(test::bekleKadar([&] { return !yeni.empty() && yeni.back() == 3; }));
  test::olaylariIsle(30);
  // First the kept 2, then 3 from the restarted query. The event loop has turned once more before
  // this, so a surplus delivery would show.
  EXPECT_EQ(yeni, (std::vector<qint64>{2, 3}));
  EXPECT_EQ(v.etkinIzlemeSayisi(), 1);
}
