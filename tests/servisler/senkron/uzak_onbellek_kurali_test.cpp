// The remote-cache rule as a table of cases: the 7-day edge, the 300 MiB edge, the
// oldest-first size pass, protected thumbnails, offline copies, the temporary folder that
// goes by age only, stream files in use that stay whatever their age or size, and marking
// by the folder a file came from. Then deletions that fail
// (a file already gone) and a deletion that throws half-way.

#include "servisler/senkron/uzak_onbellek_kurali.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kavilo;

namespace {

constexpr qint64 kSimdi = 1'700'000'000'000;
constexpr qint64 kGun = 24LL * 3600 * 1000;
constexpr qint64 kMiB = 1024 * 1024;
const QString kDestek = QStringLiteral("/ev/.local/share/kavilo");

using K = OnbellekKlasoru;

struct Dosya {
  K klasor;
  QString goreli; // inside its cache folder
  qint64 boyut;
  qint64 yasMs; // now minus its modification time
};

OnbellekGirdisi girdi(const Dosya &d) {
  return {kDestek + u'/' + onbellekKlasorAdi(d.klasor) + u'/' + d.goreli, d.klasor, d.boyut, kSimdi - d.yasMs};
}

std::vector<OnbellekGirdisi> girdiler(const std::vector<Dosya> &l) {
  std::vector<OnbellekGirdisi> g;
  for (const Dosya &d : l)
    g.push_back(girdi(d));
  return g;
}

// The deleted files as "folder/relative path", in deletion order.
QStringList silinenAdlar(const std::vector<OnbellekGirdisi> &g, const OnbellekKarari &k) {
  QStringList l;
  for (std::size_t i : k.silinenler)
    l << g[i].yol.mid(kDestek.size() + 1);
  return l;
}

struct Durum {
  const char *ad;
  std::vector<Dosya> dosyalar;
  QSet<QString> cevrimdisi; // relative to the support folder
  QSet<QString> korunan;
  QStringList silinenler; // relative to the support folder, in order
  QStringList anahtarlar; // thumbnail keys to clear
  QStringList yollar;     // cache paths to clear, relative to the support folder
  QSet<QString> kullanimda = {}; // files in use, relative to the support folder
};

// n files of `boyut` bytes in "video_proxy_indirilen", the i-th modified i minutes ago,
// listed newest first.
std::vector<Dosya> tazeler(int n, qint64 boyut) {
  std::vector<Dosya> l;
  for (int i = 1; i <= n; ++i)
    l.push_back({K::videoProxy, QStringLiteral("v%1.mp4").arg(i), boyut, i * 60'000LL});
  return l;
}

std::vector<Dosya> ekle(std::vector<Dosya> a, const std::vector<Dosya> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Durum> &durumlar() {
  static const std::vector<Durum> l = {
      {"tam 7 gün kalır, bir milisaniye fazlası gider",
       {{K::uzakThumbnail, "a.jpg", 10, 7 * kGun}, {K::uzakThumbnail, "b.jpg", 10, 7 * kGun + 1}},
       {},
       {},
       {"thumbs/uzak/b.jpg"},
       {"b"},
       {}},
      {"tam 314.572.800 bayt: hiçbir şey silinmez",
       {{K::videoProxy, "a.mp4", 200 * kMiB, kGun}, {K::resimSd, "c/b.jpg", 100 * kMiB, 2 * kGun}},
       {},
       {},
       {},
       {},
       {}},
      {"310 MiB taze: en eskiler 300 MiB kalana dek gider",
       ekle(tazeler(30, 10 * kMiB), {{K::sesAkis, "s.m4a", 5 * kMiB, 40 * 60'000}, // oldest
                                     {K::uzakMedya, "c/m.pdf", 5 * kMiB, 35 * 60'000}}),
       {},
       {},
       {"ses_akis_indirilen/s.m4a", "uzak_medya/c/m.pdf"},
       {},
       {"uzak_medya/c/m.pdf"}},
      {"bir bayt fazlası: en eski tek dosya gider, sınırın altına iner",
       {{K::videoProxy, "yeni.mp4", 300 * kMiB, 1000}, {K::videoProxy, "eski.mp4", 1, 2000}},
       {},
       {},
       {"video_proxy_indirilen/eski.mp4"},
       {},
       {}},
      {"8 günlük korunan thumbnail kalır, korunmayan gider",
       {{K::uzakThumbnail, "kapak.jpg", 10, 8 * kGun}, {K::uzakThumbnail, "eski.jpg", 10, 8 * kGun}},
       {},
       {"kapak"},
       {"thumbs/uzak/eski.jpg"},
       {"eski"},
       {}},
      {"korunan thumbnail boyut geçişinde de kalır ve toplama girmez",
       {{K::uzakThumbnail, "kapak.jpg", 400 * kMiB, kGun}, {K::videoProxy, "v.mp4", 10 * kMiB, 1000}},
       {},
       {"kapak"},
       {},
       {},
       {}},
      {"30 günlük çevrimdışı kopya kalır, önbellek kopyası gider",
       {{K::uzakMedya, "c/kayitli.mov", 10, 30 * kGun}, {K::uzakMedya, "c/acilmis.mov", 10, 30 * kGun}},
       {"uzak_medya/c/kayitli.mov"},
       {},
       {"uzak_medya/c/acilmis.mov"},
       {},
       {"uzak_medya/c/acilmis.mov"}},
      {"uzak_gecici yaşla gider, boyuta sayılmaz",
       {{K::uzakGecici, "c/eski.jpg", 10, 8 * kGun},
        {K::uzakGecici, "c/buyuk.mov", 400 * kMiB, 1000},
        {K::videoProxy, "v.mp4", 10 * kMiB, 2000}},
       {},
       {},
       {"uzak_gecici/c/eski.jpg"},
       {},
       {}},
      {"işaretleme dosyanın geldiği klasöre göre, yoldaki adlara göre değil",
       {{K::uzakMedya, "thumbs/uzak/k1.jpg", 10, 8 * kGun},
        {K::resimSd, "uzak_medya/x.jpg", 10, 8 * kGun},
        {K::uzakThumbnail, "alt/k2.jpg", 10, 8 * kGun}},
       {},
       {},
       {"uzak_medya/thumbs/uzak/k1.jpg", "resim_sd_indirilen/uzak_medya/x.jpg", "thumbs/uzak/alt/k2.jpg"},
       {"k2"},
       {"uzak_medya/thumbs/uzak/k1.jpg"}},
      {"önce yaş, sonra kalanlarda boyut",
       ekle({{K::videoProxy, "eski.mp4", 50 * kMiB, 9 * kGun}}, tazeler(32, 10 * kMiB)),
       {},
       {},
       {"video_proxy_indirilen/eski.mp4", "video_proxy_indirilen/v32.mp4", "video_proxy_indirilen/v31.mp4"},
       {},
       {}},
      {"HD ve parça klasörleri de yaşla gider; kullanımdaki akış dosyaları kalır",
       {{K::videoHd, "c/eski.mkv", 10, 8 * kGun},
        {K::videoParca, "c/eski.parca", 10, 8 * kGun},
        {K::videoHd, "c/oynayan.mkv", 10, 8 * kGun},
        {K::videoParca, "c/oynayan.parca", 10, 30 * kGun},
        {K::sesAkis, "c/calan.m4a", 10, 8 * kGun}},
       {},
       {},
       {"video_hd_indirilen/c/eski.mkv", "video_parca_indirilen/c/eski.parca"},
       {},
       {},
       {"video_hd_indirilen/c/oynayan.mkv", "video_parca_indirilen/c/oynayan.parca", "ses_akis_indirilen/c/calan.m4a"}},
      {"boyut geçişi kullanımdakini atlar, toplama da saymaz",
       // 290 MiB of others plus two streams in use of 40 MiB, the oldest of all: nothing goes.
       ekle({{K::videoHd, "c/buyuyen.mp4", 40 * kMiB, 60 * 60'000},
             {K::videoParca, "c/seyrek.parca", 40 * kMiB, 50 * 60'000}},
            tazeler(29, 10 * kMiB)),
       {},
       {},
       {},
       {},
       {},
       {"video_hd_indirilen/c/buyuyen.mp4", "video_parca_indirilen/c/seyrek.parca"}},
      {"sınırı aşınca en eski kullanımdaki kalır, sıradaki gider",
       ekle({{K::videoHd, "c/buyuyen.mp4", 400 * kMiB, 60 * 60'000},
             {K::videoParca, "c/biten.parca", 5 * kMiB, 50 * 60'000}},
            tazeler(31, 10 * kMiB)),
       {},
       {},
       {"video_parca_indirilen/c/biten.parca", "video_proxy_indirilen/v31.mp4"},
       {},
       {},
       {"video_hd_indirilen/c/buyuyen.mp4"}},
  };
  return l;
}

QStringList destekli(const QStringList &l) {
  QStringList s;
  for (const QString &y : l)
    s << kDestek + u'/' + y;
  return s;
}

QSet<QString> destekli(const QSet<QString> &l) {
  QSet<QString> s;
  for (const QString &y : l)
    s.insert(kDestek + u'/' + y);
  return s;
}

} // namespace

TEST(UzakOnbellekKurali, Tablo) {
  for (const Durum &d : durumlar()) {
    SCOPED_TRACE(d.ad);
    const auto g = girdiler(d.dosyalar);
    const QSet<QString> kullanimda = destekli(d.kullanimda);
    const OnbellekKarari k = onbellekKarari(g, kSimdi, destekli(d.cevrimdisi), d.korunan,
                                            [&](const QString &yol) { return kullanimda.contains(yol); });
    EXPECT_EQ(silinenAdlar(g, k), d.silinenler);
    EXPECT_EQ(k.thumbnailAnahtarlari, d.anahtarlar);
    EXPECT_EQ(k.onbellekYollari, destekli(d.yollar));
    qint64 serbest = 0;
    for (std::size_t i : k.silinenler)
      serbest += g[i].boyut;
    EXPECT_EQ(k.serbestBayt, serbest);
  }
}

TEST(UzakOnbellekKurali, UzantisizAd) {
  EXPECT_EQ(uzantisizAd("/a/b/ab12.jpg"), "ab12");
  EXPECT_EQ(uzantisizAd("/a/b/ab.tar.gz"), "ab.tar");
  EXPECT_EQ(uzantisizAd("/a/b/ab"), "ab");
  EXPECT_EQ(uzantisizAd("/a/.gizli"), ".gizli");
}

// A file already gone (or that cannot be deleted) is neither counted nor marked: an old
// one stays in the size sum, and the size pass goes on with the next oldest.
TEST(UzakOnbellekKurali, SilinemeyenDosyaSayilmazVeSiradakiyleSurer) {
  const auto g = girdiler({{K::uzakThumbnail, "gitmis.jpg", 100 * kMiB, 8 * kGun},
                           {K::videoProxy, "a.mp4", 150 * kMiB, 3000},
                           {K::videoProxy, "b.mp4", 60 * kMiB, 2000},
                           {K::videoProxy, "c.mp4", 60 * kMiB, 1000}});
  QStringList denenen;
  OnbellekKarari k;
  onbellekTemizle(
      g, kSimdi, {}, {},
      [&](const OnbellekGirdisi &e) {
        denenen << e.yol.mid(kDestek.size() + 1);
        return !e.yol.endsWith("gitmis.jpg");
      },
      k);
  // 370 MiB left after the failed age deletion: the old thumbnail is tried again (it is
  // the oldest), then a.mp4 goes and 220 MiB remain.
  EXPECT_EQ(denenen, QStringList({"thumbs/uzak/gitmis.jpg", "thumbs/uzak/gitmis.jpg", "video_proxy_indirilen/a.mp4"}));
  EXPECT_EQ(silinenAdlar(g, k), QStringList{"video_proxy_indirilen/a.mp4"});
  EXPECT_TRUE(k.thumbnailAnahtarlari.isEmpty());
  EXPECT_EQ(k.serbestBayt, 150 * kMiB);
}

// Whether a file is in use is asked again before the size pass deletes it: a stream that
// began on it after the age look keeps it.
TEST(UzakOnbellekKurali, BoyutGecisiKullanimaGireniSilmez) {
  const auto g = girdiler({{K::videoHd, "c/yeni.mp4", 400 * kMiB, 2000}, {K::videoProxy, "v.mp4", 10 * kMiB, 1000}});
  int soruldu = 0;
  QStringList denenen;
  OnbellekKarari k;
  onbellekTemizle(
      g, kSimdi, {}, {},
      [&](const OnbellekGirdisi &e) {
        denenen << e.yol.mid(kDestek.size() + 1);
        return true;
      },
      k, [&](const QString &yol) { return yol.endsWith("yeni.mp4") && ++soruldu > 1; });
  EXPECT_EQ(soruldu, 2);
  EXPECT_EQ(denenen, QStringList{"video_proxy_indirilen/v.mp4"});
}

// A deletion that throws leaves in the result exactly what was deleted before it.
TEST(UzakOnbellekKurali, YaridaHataSilinenleriBirakir) {
  const auto g = girdiler({{K::uzakThumbnail, "k1.jpg", 10, 8 * kGun},
                           {K::uzakMedya, "c/m.bin", 20, 8 * kGun},
                           {K::uzakThumbnail, "k3.jpg", 40, 8 * kGun}});
  OnbellekKarari k;
  int n = 0;
  EXPECT_THROW(onbellekTemizle(
                   g, kSimdi, {}, {},
                   [&](const OnbellekGirdisi &) {
                     if (++n == 3)
                       throw std::runtime_error("disk");
                     return true;
                   },
                   k),
               std::runtime_error);
  EXPECT_EQ(k.thumbnailAnahtarlari, QStringList{"k1"});
  EXPECT_EQ(k.onbellekYollari, QStringList{kDestek + "/uzak_medya/c/m.bin"});
  EXPECT_EQ(k.serbestBayt, 30);
}
