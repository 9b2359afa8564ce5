// The send and download rows of the transfer queue's jobs: the summaries, their texts,
// and which jobs count (paused and held ones do, done and failed ones do not); the
// preparation row and the values of the transfer progress service; the live rows with
// the operation, the bulk send and the events, for the banner and elsewhere.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "servisler/senkron/indirme_ilerleme_servisi.h"
#include "tema/sakin_yuzey.h"
#include "widgets/aktarim/aktarim_satirlari.h"
#include "widgets/tema_renkleri.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kavilo;
namespace as = kavilo::aktarim_satirlari;

namespace {

AktarimIsiPtr is(QString baslik, AktarimYonu yon, AktarimTuru tur, qint64 tamam, qint64 toplam,
                 AktarimDurum durum = AktarimDurum::calisiyor, double ilerleme = -1) {
  // isYap takes the kind before the direction, the reverse of this helper's order. Each job gets
  // the same first argument "x", so the rows cannot tell targets apart by it: titles Telefon and
  // Tablet give "Telefon +1", two jobs titled A give just "A".
  auto j = AktarimKuyrugu::isYap("x", tur, yon, std::move(baslik), {});
  j->tamam = tamam;
  j->toplam = toplam;
  j->durum = durum;
  j->ilerleme = ilerleme;
  return j;
}
AktarimIsiPtr gonder(QString baslik, qint64 tamam, qint64 toplam, AktarimDurum d = AktarimDurum::calisiyor,
                     double ilerleme = -1) {
  return is(std::move(baslik), AktarimYonu::gonder, AktarimTuru::dosya, tamam, toplam, d, ilerleme);
}
// Expected texts come from the same localisation as the rows, so the cases hold in whichever
// language is loaded. Only the separators, the percentages and the names are spelled out in the
// tables.
QString t(const char *k, AppL10n::Degistirmeler d = {}) { return AppL10n::t(QString::fromLatin1(k), d); }
QString hedef(const QString &ad) { return t("aktarim_gonderiliyor_hedef", {{"ad", ad}}); }
QString sayi(int a, int b) { return t("aktarim_sayi", {{"a", QString::number(a)}, {"b", QString::number(b)}}); }

} // namespace

TEST(AktarimSatirlari, GonderSatiriMetinleri) {
  // A job marked bilgi with nothing counted: alone in the list, it gives the content check text
  // instead of a sending text, and no fraction.
  auto bilgi = gonder("Salon", 0, 0);
  bilgi->bilgi = true;
  // A backup with 2 done and no known total: the row can show a count and the file name, but no
  // "a/b" and no percentage.
  auto yedek = gonder("Tablet", 2, 0);
  yedek->yedek = true;
  yedek->dosyaAdi = "IMG_1.jpg";
  // One list of jobs and the single row it must give. An oran of -1 stands for an unknown
  // fraction, as opposed to 0, which is a known total with nothing done.
  struct Durum {
    const char *ad;
    QList<AktarimIsiPtr> isler;
    QString metin;
    double oran;
  };
  // Counts are summed over the jobs before the percentage is taken: 1/2 and 1/2 give 2/4, %50. In
  // the last case the paused and the waiting job give 1+1 of 4+4, so 2/8 and %25; letting in the
  // done 4/4 and the failed 0/4 would make it 6/16.
  const std::vector<Durum> durumlar = {
      {"toplamı 3, biri bitmiş", {gonder("Telefon", 1, 3)}, hedef("Telefon") + " · " + sayi(1, 3) + " · %33", 1.0 / 3},
      {"toplamı 1: sayı yazılmaz", {gonder("Telefon", 0, 1)}, hedef("Telefon") + " · %0", 0},
      {"toplamı 1, kendi ilerlemesi 0.5",
       {gonder("Telefon", 0, 1, AktarimDurum::calisiyor, 0.5)},
       hedef("Telefon") + " · %50",
       0.5},
      {"iki hedef",
       {gonder("Telefon", 1, 2), gonder("Tablet", 1, 2)},
       hedef("Telefon +1") + " · " + sayi(2, 4) + " · %50",
       0.5},
      {"yalnız göz atma", {bilgi}, t("aktarim_icerik_kontrol", {{"ad", "Salon"}}), -1},
      {"toplamsız yedek: öğe sayısı ve dosya adı",
       {yedek},
       t("aktarim_yedekleniyor_hedef", {{"ad", "Tablet"}}) + " · " + t("aktarim_oge", {{"n", "2"}}) + " — IMG_1.jpg",
       -1},
      {"duraklatılan ve Wi-Fi bekleyen sayılır; biten ve hatalı sayılmaz",
       {gonder("A", 1, 4, AktarimDurum::duraklatildi), gonder("A", 1, 4, AktarimDurum::wifiBekliyor),
        gonder("B", 4, 4, AktarimDurum::tamamlandi), gonder("C", 0, 4, AktarimDurum::hata)},
       hedef("A") + " · " + sayi(2, 8) + " · %25",
       0.25},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Two steps: the jobs are first reduced to a summary, then the summary is turned into text,
    // icon and fraction. Both are pinned here through the final row.
    const AktarimSatiri s = as::gonderSatiri(as::gonderOzeti(d.isler));
    EXPECT_EQ(s.metin, d.metin);
    EXPECT_EQ(s.simge, AktarimSatirSimgesi::yukari);
    // True in the cases without a fraction too: the row still has a bar, and oran -1 only says
    // that it has no position.
    EXPECT_TRUE(s.ilerleme);
    EXPECT_DOUBLE_EQ(s.oran, d.oran);
  }
}

TEST(AktarimSatirlari, IndirSatiriVeTurler) {
  // Downloads have two inputs, the queue's jobs and the notices of the progress service, and one
  // row must cover both. turler names the kinds of row expected, one for each row.
  struct Durum {
    const char *ad;
    QList<AktarimIsiPtr> isler;
    IndirmeDurumlari notlar;
    QSet<QString> turler;
    QString metin; // the first row's
    double oran;
  };
  const QString indir = t("aktarim_indiriliyor");
  // An unknown total is not treated alike everywhere: an information job at 0/0 reads %0, while
  // thumbnails alone and a full-size file of unknown length give -1. A full-size file of 50 out of
  // 200 reads %25 by itself, but next to thumbnails at 0/2 only the thumbnail count sets the bar,
  // so it reads 0/2 and %0.
  const std::vector<Durum> durumlar = {
      {"boş kuyruk", {}, {}, {}, {}, -1},
      {"toplamı bilinmeyen bilgi işi",
       {is("Telefon · g", AktarimYonu::indir, AktarimTuru::metaveri, 0, 0)},
       {},
       {"indir"},
       indir + " · %0",
       0},
      {"ilerleyen dizin çekimi",
       {is("Telefon · g", AktarimYonu::indir, AktarimTuru::metaveri, 80, 200)},
       {},
       {"indir"},
       indir + " · " + sayi(80, 200) + " · %40",
       0.4},
      {"duraklatılmış dosya işi",
       {is("Tablet", AktarimYonu::indir, AktarimTuru::dosya, 1, 4, AktarimDurum::duraklatildi)},
       {},
       {"indir"},
       indir + " · " + sayi(1, 4) + " · %25",
       0.25},
      {"yalnız küçük resimler",
       {is("T", AktarimYonu::indir, AktarimTuru::thumbnail, 7, 0)},
       {},
       {"indir"},
       t("aktarim_onizleme_aciliyor") + " · 7",
       -1},
      {"boyu bilinmeyen tam boy indirme",
       {},
       {.tamBoyut = IndirmeDurumlari::TamBoyut{0, "v.mp4", 0}},
       {"indir"},
       indir + " — v.mp4",
       -1},
      {"tam boy indirme yarıda",
       {},
       {.tamBoyut = IndirmeDurumlari::TamBoyut{50, "v.mp4", 200}},
       {"indir"},
       indir + " · %25 — v.mp4",
       0.25},
      {"tam boy indirme ve küçük resimler: sayılar birleşir, dosyanın payı kalmaz",
       {},
       {.thumbnail = IndirmeDurumlari::Thumbnail{0, 2}, .tamBoyut = IndirmeDurumlari::TamBoyut{50, "v.mp4", 200}},
       {"indir"},
       indir + " · " + sayi(0, 2) + " · %0",
       0},
      {"indirme ve gönderme",
       {is("T", AktarimYonu::indir, AktarimTuru::dosya, 0, 2), gonder("Telefon", 1, 2)},
       {},
       {"indir", "gonder"},
       indir + " · " + sayi(0, 2) + " · %0",
       0},
      {"bitmiş işler satır vermez",
       {is("T", AktarimYonu::indir, AktarimTuru::dosya, 2, 2, AktarimDurum::tamamlandi),
        gonder("A", 0, 1, AktarimDurum::hata)},
       {},
       {},
       {},
       -1},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const as::Satirlar r = as::kuyrukSatirlari(d.isler, d.notlar);
    EXPECT_EQ(r.turler, d.turler);
    // Has to stop the test on a mismatch, because the first row is indexed below.
    ASSERT_EQ(r.satirlar.size(), d.turler.size());
    // Cases without rows leave metin empty and oran at -1 as fillers; there is no row to compare
    // them with.
    if (r.satirlar.isEmpty())
      continue;
    EXPECT_EQ(r.satirlar[0].metin, d.metin);
    EXPECT_EQ(r.satirlar[0].simge, AktarimSatirSimgesi::asagi);
    EXPECT_DOUBLE_EQ(r.satirlar[0].oran, d.oran);
    // With both directions active the download row comes first and the send row second, whatever
    // the order of the jobs.
    if (r.satirlar.size() == 2) {
      EXPECT_EQ(r.satirlar[1].simge, AktarimSatirSimgesi::yukari);
    }
  }
}

TEST(AktarimSatirlari, HazirlikSatiriAsamalari) {
  // h is given as stage, path, done and total. An empty path leaves out the " — " part of the
  // text.
  struct Durum {
    HazirlikDurumu h;
    AktarimSatirSimgesi simge;
    QString metin;
    double oran;
  };
  // Percentages round to the nearest whole number: 2/3 reads %67. With a total of 0 both the count
  // and the percentage are dropped and oran is -1. For 9/4 the count is printed as it is, while
  // the percentage and the bar stop at 100.
  const std::vector<Durum> durumlar = {
      {{"kategorize", "", 3, 12}, AktarimSatirSimgesi::kategorize, t("hazirlik_kategorize") + " · 3/12 · %25", 0.25},
      {{"onizleme", "/foto", 7, 7}, AktarimSatirSimgesi::onizleme, t("hazirlik_onizleme") + " · 7/7 · %100 — /foto", 1},
      {{"imza", "", 2, 3}, AktarimSatirSimgesi::imza, t("hazirlik_imza") + " · 2/3 · %67", 2.0 / 3},
      {{"tarama", "/a", 0, 0}, AktarimSatirSimgesi::tarama, t("hazirlik_tarama") + " — /a", -1},
      // Any other stage reads as a scan; a count past its total stays a full bar.
      {{"baska", "", 9, 4}, AktarimSatirSimgesi::tarama, t("hazirlik_tarama") + " · 9/4 · %100", 1},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.h.asama.toStdString());
    const AktarimSatiri s = as::hazirlikSatiri(d.h);
    EXPECT_EQ(s.simge, d.simge);
    EXPECT_EQ(s.metin, d.metin);
    EXPECT_TRUE(s.ilerleme);
    EXPECT_DOUBLE_EQ(s.oran, d.oran);
  }
  // The banner's rule.
  EXPECT_TRUE(as::bantHazirlikGosterir({"tarama", "", 1, 2}, false));
  EXPECT_TRUE(as::bantHazirlikGosterir({"kategorize", "", 1, 2}, false));
  // Previews and signatures stay out of the banner even during the first pass; only scanning and
  // categorising show there.
  EXPECT_FALSE(as::bantHazirlikGosterir({"onizleme", "", 1, 2}, false));
  EXPECT_FALSE(as::bantHazirlikGosterir({"imza", "", 1, 2}, false));
  // The second argument says that the first pass is done, which hides even a stage the banner
  // would otherwise show.
  EXPECT_FALSE(as::bantHazirlikGosterir({"tarama", "", 1, 2}, true));
}

TEST(AktarimSatirlari, IlerlemeServisininDegerleriIndirmeSatirinaGirer) {
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  using I = IndirmeIlerlemeServisi;
  // The service keeps its state in statics that outlive a test, so it is cleared before the first
  // read, between the two scenarios and at the end. Without the middle reset the 1/4 of the backup
  // session would still be there when the thumbnails start.
  I::testIcinSifirla();
  EXPECT_TRUE(as::kuyrukSatirlari({}, as::indirmeDurumlari()).satirlar.isEmpty());
  I::yedeklemeOturumBaslat("Ofis", 4);
  I::yedeklemeDosyaTamam("Ofis");
  const as::Satirlar r = as::kuyrukSatirlari({}, as::indirmeDurumlari());
  ASSERT_EQ(r.satirlar.size(), 1);
  EXPECT_EQ(r.satirlar[0].metin, t("aktarim_indiriliyor") + " · " + sayi(1, 4) + " · %25");
  I::testIcinSifirla();
  I::thumbnailBaslat();
  // Started but with nothing counted yet: the row already appears, with a bare 0 and no total.
  EXPECT_EQ(as::kuyrukSatirlari({}, as::indirmeDurumlari()).satirlar[0].metin, t("aktarim_onizleme_aciliyor") + " · 0");
  I::testIcinSifirla();
}

TEST(AktarimSatirlari, CanliSatirlar) {
  using S = AktarimSatirSimgesi;
  // All three stand at 1/4 and differ only in stage, so whether a row shows depends on the stage,
  // the banner flag and the first pass, not on the numbers.
  const HazirlikDurumu tarama{"tarama", "", 1, 4}, onizleme{"onizleme", "", 1, 4}, imza{"imza", "", 1, 4};
  // Total, done, waiting for approval, fraction. The second value reads as 1/4 and %25.
  const TopluGonderimGorunumu bekliyor{4, 0, true, 0}, gidiyor{4, 1, false, 0.25};
  struct Durum {
    const char *ad;
    as::CanliGirdi g;
    bool bandMi;
    QSet<QString> turler;
    std::vector<S> simgeler; // the rows' icons, in order
    QString sonMetin;        // the last row's text ("": not checked)
  };
  // The second case fixes the full order: four kinds and two events make six rows. A bulk send
  // replaces the rows of the single send jobs, so two jobs plus a waiting bulk send give one
  // hourglass row; without any jobs it still counts as sending.
  const std::vector<Durum> durumlar = {
      {"hiçbir şey", {}, false, {}, {}, {}},
      {"sıra: hazırlık, işlem, indirme, gönderme, olaylar",
       {.isler = {is("T", AktarimYonu::indir, AktarimTuru::dosya, 0, 2), gonder("Telefon", 1, 3)},
        .hazirlik = tarama,
        .islem = AktarimIslemi{"Siliniyor", 2, 5},
        .olaylar = {{"bitti", false}, {"olmadı", true}}},
       true,
       {"hazirlik", "islem", "indir", "gonder"},
       {S::tarama, S::islem, S::asagi, S::yukari, S::onay, S::hata},
       "olmadı"},
      {"işlem satırı", {.islem = AktarimIslemi{"Siliniyor", 2, 5}}, false, {"islem"}, {S::islem}, "Siliniyor · 2/5"},
      {"bantta önizleme gizli", {.hazirlik = onizleme}, true, {}, {}, {}},
      {"bantta imza gizli", {.hazirlik = imza}, true, {}, {}, {}},
      {"ilk geçişten sonra bantta hazırlık yok", {.hazirlik = tarama, .ilkGecisYapildi = true}, true, {}, {}, {}},
      {"geçmiş ekranında önizleme görünür", {.hazirlik = onizleme}, false, {"hazirlik"}, {S::onizleme}, ""},
      {"geçmiş ekranında ilk geçişten sonra da",
       {.hazirlik = imza, .ilkGecisYapildi = true},
       false,
       {"hazirlik"},
       {S::imza},
       ""},
      {"onay bekleyen toplu gönderim tek tek işlerin yerine geçer",
       {.isler = {gonder("Telefon", 1, 3), gonder("Tablet", 0, 2)}, .toplu = bekliyor},
       false,
       {"gonder"},
       {S::kumSaati},
       t("aktarim_onay_bekleniyor")},
      {"işsiz toplu gönderim de gönderme sayılır",
       {.toplu = gidiyor},
       true,
       {"gonder"},
       {S::yukari},
       t("aktarim_gonderiliyor") + " · " + sayi(1, 4) + " · %25"},
      {"yalnız olaylar tür vermez", {.olaylar = {{"a", false}}}, true, {}, {S::onay}, "a"},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const as::Canli c = as::canli(d.g, d.bandMi);
    EXPECT_EQ(c.turler, d.turler);
    // Events add rows but no entry in turler, so they are counted separately; a caller looking
    // only at turler would miss a list made of events alone.
    EXPECT_EQ(c.olaySayisi, d.g.olaylar.size());
    EXPECT_EQ(c.toplu, d.g.toplu);
    std::vector<S> simgeler;
    for (const AktarimSatiri &s : c.satirlar)
      simgeler.push_back(s.simge);
    EXPECT_EQ(simgeler, d.simgeler);
    // The icon check above does not stop the test, so the emptiness check keeps back() from being
    // called on an empty list after a failure there.
    if (!d.sonMetin.isEmpty() && !c.satirlar.isEmpty()) {
      EXPECT_EQ(c.satirlar.back().metin, d.sonMetin);
    }
  }
  // The bars: the bulk wait and an operation without a total run; the bulk send and the
  // operation with a total stand at their fraction; events have none and an error is red.
  EXPECT_EQ(as::topluSatiri(bekliyor).oran, -1);
  EXPECT_TRUE(as::topluSatiri(bekliyor).ilerleme);
  EXPECT_DOUBLE_EQ(as::topluSatiri(gidiyor).oran, 0.25);
  // A fraction past 1 is cut to a full bar: 1.7 gives 1.0.
  EXPECT_DOUBLE_EQ(as::topluSatiri({4, 9, false, 1.7}).oran, 1.0);
  EXPECT_EQ(as::islemSatiri({"x", 0, 0}).oran, -1);
  EXPECT_DOUBLE_EQ(as::islemSatiri({"x", 2, 5}).oran, 0.4);
  EXPECT_FALSE(as::olaySatiri({"a", true}).ilerleme);
  EXPECT_TRUE(as::olaySatiri({"a", true}).hata);
  EXPECT_FALSE(as::olaySatiri({"a", false}).hata);
}

// An error event draws its icon and text in the theme's error colour, a done event in
// the primary colour and the text colour.
TEST(AktarimSatirlari, HataOlayiHataRengindeCizilir) {
  // The theme is applied before the reference to it is taken, so the colours compared below are
  // the ones the row is drawn with.
  SakinYuzey::uygula(SakinYuzey::acik(QColor(0xE5, 0x39, 0x35)));
  const Tema &tema = widgets::tema();
  // Draws the row on a plain surface background and looks for an exact colour in the leftmost 24
  // columns, where the icon is. Blended edge pixels do not match, so the icon needs at least one
  // pixel of the full colour.
  auto renkVarMi = [&](const AktarimSatiri &s, const QColor &renk) {
    QImage resim(QSize(300, 26), QImage::Format_ARGB32);
    // A new QImage has undefined contents; without the fill, stray pixels could match the colour
    // searched for.
    resim.fill(tema.renkler.surface);
    QPainter p(&resim);
    as::satirCiz(p, QRectF(0, 0, 300, 26), s, tema);
    p.end();
    for (int y = 0; y < resim.height(); ++y)
      for (int x = 0; x < 24; ++x)
        if (resim.pixelColor(x, y) == renk)
          return true;
    return false;
  };
  EXPECT_TRUE(renkVarMi(as::olaySatiri({"olmadı", true}), tema.renkler.error));
  // The opposite case: without it, a row that draws every event in the error colour would pass.
  EXPECT_FALSE(renkVarMi(as::olaySatiri({"bitti", false}), tema.renkler.error));
  EXPECT_TRUE(renkVarMi(as::olaySatiri({"bitti", false}), tema.renkler.primary));
}

// The live sources: each change of the queue, the progress notices, the events and the
// operation calls back; the values read now make the same rows.
TEST(AktarimSatirlari, DinlenecekKaynaklar) {
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  // The progress service, the events and the operation are shared by the whole process. They are
  // emptied here so that the event count of 1 below holds, and again at the end for the tests that
  // follow.
  IndirmeIlerlemeServisi::testIcinSifirla();
  aktarim::olaylar().ayarla({});
  aktarim::islem().ayarla(std::nullopt);
  QObject baglam;
  int cagri = 0;
  // The returned handles keep the subscriptions alive, so the vector has to be held for as long as
  // calls are expected.
  std::vector<Abonelik> a = as::dinlenecekler(&baglam, [&] { ++cagri; });
  // Subscribing may itself call back, so counting starts only after it.
  cagri = 0;
  aktarim::olay(QStringLiteral("bitti"));
  // At least one call, not exactly one: a single change may notify more than once. Each later
  // source is compared with the count just before its own change, so an earlier call cannot stand
  // in for it.
  EXPECT_GE(cagri, 1);
  const int olaydan = cagri;
  aktarim::islem().ayarla(AktarimIslemi{"Siliniyor", 1, 3});
  EXPECT_GT(cagri, olaydan);
  const int islemden = cagri;
  IndirmeIlerlemeServisi::thumbnailBaslat();
  EXPECT_GT(cagri, islemden);
  const as::Canli c = as::canli(as::canliGirdisi());
  EXPECT_TRUE(c.turler.contains(QStringLiteral("islem")));
  EXPECT_TRUE(c.turler.contains(QStringLiteral("indir")));
  EXPECT_EQ(c.olaySayisi, 1);
  EXPECT_FALSE(c.toplu.has_value());
  // Released handles call nothing more.
  a.clear();
  const int once = cagri;
  aktarim::olay(QStringLiteral("sonra"));
  EXPECT_EQ(cagri, once);
  aktarim::olaylar().ayarla({});
  aktarim::islem().ayarla(std::nullopt);
  IndirmeIlerlemeServisi::testIcinSifirla();
}

// Each stage's icon draws in the row's icon box, and the rows make one picture for a
// person to look at (test-ciktilari/aktarim_hazirlik_satirlari.png).
TEST(AktarimSatirlari, HazirlikSimgeleriCizilir) {
  // Declared before the preferences store, whose file lies in this temporary home, so the home is
  // removed only after the store is gone.
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  // The texts are loaded, and waited for, before anything is drawn, since the rows are painted
  // with them.
  test::tamamla(AppL10n::baslat(depo));
  SakinYuzey::uygula(SakinYuzey::acik(QColor(0xE5, 0x39, 0x35)));
  const Tema &tema = widgets::tema();
  const QList<HazirlikDurumu> asamalar = {
      {"tarama", "/home/ayse/Resimler", 120, 480},
      {"onizleme", "", 10, 40},
      {"imza", "", 3, 9},
      {"kategorize", "2024", 300, 300},
  };
  constexpr int kSatir = 26;
  // One strip of 26 pixels for each stage, so four stages make a picture 104 pixels high.
  QImage resim(QSize(460, kSatir * int(asamalar.size())), QImage::Format_ARGB32);
  resim.fill(tema.renkler.surface);
  QPainter p(&resim);
  for (int i = 0; i < asamalar.size(); ++i)
    as::satirCiz(p, QRectF(8, i * kSatir + 1, 444, kSatir - 2), as::hazirlikSatiri(asamalar[i]), tema);
  // Painting is finished before the pixels are read and the picture is saved.
  p.end();
  for (int i = 0; i < asamalar.size(); ++i) {
    // Counts pixels that differ from the background in the icon area of row i, 16 columns by 22
    // lines starting at x = 8, where the row's rectangle begins. For i = 1 that is y 26 to 47. A
    // missing icon leaves the count at 0, while more than 12 is asked for.
    int boyali = 0;
    for (int y = i * kSatir; y < i * kSatir + 22; ++y)
      for (int x = 8; x < 24; ++x)
        boyali += resim.pixelColor(x, y) != tema.renkler.surface ? 1 : 0;
    EXPECT_GT(boyali, 12) << asamalar[i].asama.toStdString();
  }
  EXPECT_TRUE(resim.save(test::ciktiKlasoru() + "/aktarim_hazirlik_satirlari.png"));
}
