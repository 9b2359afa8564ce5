// The home dashboard: the stored card order and its moves, which cards show, the cover
// cards' coalesced summaries, the recently viewed cover, the social card and the hold
// that starts a card's drag. Real database and preferences store, fake clock.

#include "ekranlar/anasayfa/anasayfa_kapaklari.h"
#include "ekranlar/anasayfa/sosyal_medya_karti.h"
#include "ekranlar/anasayfa_test_yardim.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "l10n/app_l10n.h"
#include "veritabani/baglanti_sorgulari.h"
#include "widgets/baglantilar/baglanti_karosu.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/klasor_karti.h"
#include "widgets/thumbnail/thumbnail_yigini.h"

#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// The nine card ids in their default order. The expected lists below are worked out from these
// positions, so a change here shifts them too.
const QStringList kVarsayilan{"son", "tumu",        "albumler", "dokuman", "reklam",
                              "ses", "baglantilar", "sosyal",   "gelenler"};

} // namespace

// The rule these rows pin down: known stored ids share out, in stored order, the places those same
// ids have by default, and the rest stay put. With "gelenler, son" stored, places 0 and 8 are
// theirs, so "gelenler" gets 0 and "son" gets 8.
TEST(AnasayfaSirasi, KayitliSiraCozulur) {
  // Only two known ids among ten thousand entries: "gelenler" comes first at 0 and "son" at 3,
  // then both repeat. The result must equal that of the short list "gelenler, son".
  QStringList onBin;
  for (int i = 0; i < 10000; ++i)
    onBin << (i % 7 == 0   ? QStringLiteral("gelenler")
              : i % 7 == 3 ? QStringLiteral("son")
                           : QStringLiteral("cop%1").arg(i));
  struct Durum {
    const char *ad;
    std::optional<QStringList> kayitli;
    QStringList beklenen;
  } durumlar[] = {
      {"yok", std::nullopt, kVarsayilan},
      {"boş liste", QStringList{}, kVarsayilan},
      {"gelenler, son ve çöp",
       QStringList{"gelenler", "son", "bilinmez"},
       {"gelenler", "tumu", "albumler", "dokuman", "reklam", "ses", "baglantilar", "sosyal", "son"}},
      // A repeated id is taken once, where it first stands; the rest go to their places.
      {"tekrarlar",
       QStringList{"ses", "tumu", "ses", "", "tumu", "ses"},
       {"son", "ses", "albumler", "dokuman", "reklam", "tumu", "baglantilar", "sosyal", "gelenler"}},
      {"boş metinler", QStringList{"", "", ""}, kVarsayilan},
      {"on bin girdi",
       onBin,
       {"gelenler", "tumu", "albumler", "dokuman", "reklam", "ses", "baglantilar", "sosyal", "son"}},
      {"tam ve ters",
       QStringList{"gelenler", "sosyal", "baglantilar", "ses", "reklam", "dokuman", "albumler", "tumu", "son"},
       {"gelenler", "sosyal", "baglantilar", "ses", "reklam", "dokuman", "albumler", "tumu", "son"}},
  };
  for (const Durum &d : durumlar) {
    const QStringList s = anasayfa::siraCoz(d.kayitli);
    EXPECT_EQ(s, d.beklenen) << d.ad;
    // Whatever was stored, each card appears once: nothing is lost and nothing unknown gets in.
    EXPECT_EQ(s.size(), 9) << d.ad;
  }
}

// Stores a value of the wrong type, then a list with repeats, and builds a screen on each. The
// order is resolved in memory only, so the store must still hold the exact value afterwards.
TEST(AnasayfaSirasi, TercihMetinSayiVeListeEkrandaOkunurTasimayaKadarYazilmaz) {
  AnasayfaOrtami o;
  const QString a = anasayfa::kSiraAnahtari;
  // A text and a number are no list: the default order. Loading never writes back.
  tamamla(o.depo.metinYaz(a, "ses"));
  {
    AnasayfaEkrani e(o.vt, nullptr, {});
    EXPECT_EQ(e.kartSirasi(), kVarsayilan);
  }
  // The screen is gone by now; this turn of the loop gives a write it might have queued the chance
  // to land before the store is read.
  olaylariIsle(50);
  EXPECT_EQ(o.depo.metin(a), std::optional<QString>("ses"));
  tamamla(o.depo.tamsayiYaz(a, 42));
  {
    AnasayfaEkrani e(o.vt, nullptr, {});
    EXPECT_EQ(e.kartSirasi(), kVarsayilan);
  }
  olaylariIsle(50);
  EXPECT_EQ(o.depo.tamsayi(a), std::optional<qint64>(42));
  const QStringList kirli{"ses", "ses", "", "tumu"};
  tamamla(o.depo.metinListesiYaz(a, kirli));
  {
    AnasayfaEkrani e(o.vt, nullptr, {});
    // "ses" and "tumu" trade places 1 and 5, as in the repeated-id row of the test above.
    EXPECT_EQ(e.kartSirasi(), (QStringList{"son", "ses", "albumler", "dokuman", "reklam", "tumu", "baglantilar",
                                           "sosyal", "gelenler"}));
  }
  olaylariIsle(50);
  EXPECT_EQ(o.depo.metinListesi(a), std::optional<QStringList>(kirli));
}

// A moved card takes the index its target had before the move. Downwards it therefore lands after
// the target ("tumu" from 1 to 5, behind "ses"), upwards before it ("ses" from 5 to 1, ahead of
// "tumu").
TEST(AnasayfaSirasi, TasimalarYazilirVeYeniEkrandaOkunur) {
  struct Durum {
    const char *ad;
    QString suruklenen, hedef;
    // nullopt means that the move changes nothing and must write nothing; the screen then keeps
    // the default order.
    std::optional<QStringList> yazilan;
  } durumlar[] = {
      {"tumu → ses", "tumu", "ses",
       QStringList{"son", "albumler", "dokuman", "reklam", "ses", "tumu", "baglantilar", "sosyal", "gelenler"}},
      {"ses → tumu", "ses", "tumu",
       QStringList{"son", "ses", "tumu", "albumler", "dokuman", "reklam", "baglantilar", "sosyal", "gelenler"}},
      {"kendine", "ses", "ses", std::nullopt},
      {"bilinmeyen", "yok", "ses", std::nullopt},
      {"gizli kartlar da taşınır", "gelenler", "son",
       QStringList{"gelenler", "son", "tumu", "albumler", "dokuman", "reklam", "ses", "baglantilar", "sosyal"}},
  };
  for (const Durum &d : durumlar) {
    AnasayfaOrtami o;
    {
      AnasayfaEkrani e(o.vt, nullptr, {});
      e.tasi(d.suruklenen, d.hedef);
      EXPECT_EQ(e.kartSirasi(), d.yazilan.value_or(kVarsayilan)) << d.ad;
      olaylariIsle(50);
    }
    // The first screen has been destroyed, so the order read here and by the next screen can only
    // come from the store.
    EXPECT_EQ(o.depo.metinListesi(anasayfa::kSiraAnahtari), d.yazilan) << d.ad;
    AnasayfaEkrani yeni(o.vt, nullptr, {});
    EXPECT_EQ(yeni.kartSirasi(), d.yazilan.value_or(kVarsayilan)) << d.ad;
  }
}

// Follows one screen while the data behind its cards comes and goes, then builds a second one with
// the conversations installed. The stored order is the default, so only visibility changes in the
// first part.
TEST(AnasayfaEkrani, GorunenKartlarAlbumSonSosyalGelenler) {
  AnasayfaOrtami o;
  KayitliIletisim iletisim;
  tamamla(o.depo.metinListesiYaz(anasayfa::kSiraAnahtari, {"son", "tumu", "albumler", "dokuman", "reklam", "ses",
                                                           "baglantilar", "sosyal", "gelenler"}));
  AnasayfaEkrani e(o.vt, nullptr, {});
  e.resize(420, 900);
  const auto gorunen = [&] { return e.gorunenKimlikler(); };
  // A new installation shows three of the nine cards: the others wait for albums, views, social
  // folders, a links screen or conversations, and "reklam" does not show either.
  EXPECT_EQ(gorunen(), (QStringList{"tumu", "dokuman", "ses"})) << "ilk kurulum";
  // Albums 0 → 1 → 0.
  const Album a = o.album("Tatil");
  ASSERT_TRUE(bekleKadar([&] { return gorunen().contains("albumler"); }));
  EXPECT_EQ(gorunen(), (QStringList{"tumu", "albumler", "dokuman", "ses"}));
  tamamla(o.vt.klasorler().albumSil(a.id));
  ASSERT_TRUE(bekleKadar([&] { return !gorunen().contains("albumler"); }));
  // The recently viewed list empty, then not.
  o.kaydet({o.oge("u1", o.ev.yol(), "a.jpg", "resim")});
  tamamla(SonGoruntulenenServisi::ekle("u1"));
  // value(0) gives an empty string on an empty list, where at(0) would assert.
  ASSERT_TRUE(bekleKadar([&] { return gorunen().value(0) == "son"; }));
  // A folder of an unknown app makes no social card; one of a known app does.
  o.klasor(o.ev.yol() + "/bilinmez", QStringLiteral("bilinmez_uygulama"));
  // There is no event to wait for when nothing should happen, so the loop runs for a fixed time
  // before the check.
  olaylariIsle(200);
  EXPECT_FALSE(gorunen().contains("sosyal"));
  o.klasor(o.ev.yol() + "/wa", QStringLiteral("whatsapp"));
  ASSERT_TRUE(bekleKadar([&] { return gorunen().contains("sosyal"); }));
  // With the conversations installed and "gelenler" stored last, it still stands first.
  IletisimArayuzu::kur(&iletisim);
  // A second screen, built after the interface is installed, is the one asked for the
  // conversations card.
  AnasayfaEkrani ikinci(o.vt, nullptr, {});
  ASSERT_TRUE(bekleKadar([&] { return ikinci.gorunenKimlikler().contains("sosyal"); }));
  EXPECT_EQ(ikinci.gorunenKimlikler().value(0), "gelenler");
  // Only the shown list moves "gelenler" to the front; the stored order keeps it last.
  EXPECT_EQ(ikinci.kartSirasi().last(), "gelenler");
  // The interface was given the address of a local object, so it is cleared before that object
  // goes.
  IletisimArayuzu::kur(nullptr);
}

// Covers the two kinds of card that do not come from the media tables: the links card, which
// depends on a callback, and one card for each pinned folder.
TEST(AnasayfaEkrani, BaglantilarEkranVarkenVeSabitKlasorler) {
  AnasayfaOrtami o;
  bool baglantilarVar = false;
  QStringList acilan;
  AnasayfaBaglantilari b;
  // Captured by reference, so the flag flipped further down is what the second screen sees.
  b.baglantilarVar = [&] { return baglantilarVar; };
  b.klasorGezginiAc = [&](const QString &y) { acilan << y; };
  tamamla(GezginSabitServisi::yukle());
  tamamla(GezginSabitServisi::ekle("/storage/emulated/0"));
  tamamla(GezginSabitServisi::ekle(o.ev.yol()));
  AnasayfaEkrani e(o.vt, nullptr, b);
  EXPECT_FALSE(e.gorunenKimlikler().contains("baglantilar"));
  // "tumu", "dokuman" and "ses" take the first three places, so the pinned folders start at index
  // 3, in the order they were pinned.
  EXPECT_EQ(e.gorunenKimlikler().mid(3), (QStringList{"sabit_/storage/emulated/0", "sabit_" + o.ev.yol()}));
  EXPECT_EQ(anasayfa::sabitBaslik("/storage/emulated/0"), AppL10n::t("gezgin_yerel_hafiza"));
  // A closing slash does not leave the title empty, and the root, which has no last part, is shown
  // as it is.
  EXPECT_EQ(anasayfa::sabitBaslik("/home/ayse/Belgeler/"), "Belgeler");
  EXPECT_EQ(anasayfa::sabitBaslik("/"), "/");
  // Unpinning takes the card away at once.
  tamamla(GezginSabitServisi::kaldir("/storage/emulated/0"));
  // Read without a wait: the card must be gone by the time the removal has finished.
  EXPECT_EQ(e.gorunenKimlikler().mid(3), (QStringList{"sabit_" + o.ev.yol()}));
  baglantilarVar = true;
  AnasayfaEkrani ikinci(o.vt, nullptr, b);
  EXPECT_TRUE(ikinci.gorunenKimlikler().contains("baglantilar"));
}

// Saves a thousand rows 7 ms of fake time apart and checks that the cover does not summarise after
// each one, yet ends on the right total.
TEST(AnasayfaKapaklari, BinSatirdaOzetlerSeyrekSonuSonSayi) {
  AnasayfaOrtami o;
  KlasorKapagi kapak(*klasorKategorisi("tumu"), o.vt, nullptr);
  std::vector<qint64> zamanlar;
  // The times are those of the fake clock, so the gaps checked below do not depend on how fast the
  // machine is.
  QObject::connect(&kapak, &OzetKarti::ozetUygulandi, [&] { zamanlar.push_back(o.sahte.simdiMs()); });
  // The first summary is that of the empty database; waiting for it keeps it apart from those the
  // rows cause.
  ASSERT_TRUE(bekleKadar([&] { return kapak.uygulananSayisi() == 1; }));
  EXPECT_EQ(kapak.sayi(), 0);
  for (int i = 0; i < 1000; ++i) {
    tamamla(o.vt.ogeler().ogeKaydet(
        o.oge(QStringLiteral("o%1").arg(i), o.ev.yol(), QStringLiteral("r%1.jpg").arg(i), "resim", i % 30)));
    o.sahte.ilerlet(7);
  }
  // The watch's last answer lands; the waiting summary comes at the end of its interval.
  olaylariIsle(100);
  o.sahte.ilerlet(450);
  ASSERT_TRUE(bekleKadar([&] {
    o.sahte.ilerlet(50);
    return kapak.sayi() == 1000;
  }));
  // The cover keeps 15 items for its picture while the count covers all 1000.
  EXPECT_EQ(kapak.ogeler().size(), 15u);
  ASSERT_GE(zamanlar.size(), 2u);
  // Starts at the gap between the second and third summaries; the one between the first two is not
  // held to the interval.
  for (std::size_t i = 2; i < zamanlar.size(); ++i)
    EXPECT_GE(zamanlar[i] - zamanlar[i - 1], 450) << i;
  // The rows span 7000 ms, which holds 15 whole intervals of 450; with 3 to spare for the start
  // and the end, 18 summaries are the most allowed.
  EXPECT_LE(zamanlar.size(), 7000u / 450u + 3u);
  // A summary query runs only for a summary that is applied, never for one that is dropped.
  EXPECT_EQ(kapak.gelenSayisi(), kapak.uygulananSayisi());
  EXPECT_EQ(kapak.ayar().adet, 1000);
  EXPECT_EQ(kapak.ayar().boyutMetni, boyutFormatla(1000 * 1000));
}

// Five rows are saved but "tumu" must count three: the photo in the social folder and the one
// backed up for another device are left out.
TEST(AnasayfaKapaklari, KategorilerTurVeGeometri) {
  AnasayfaOrtami o;
  o.kaydet({o.oge("r", o.ev.yol(), "a.jpg", "resim"), o.oge("d", o.ev.yol(), "b.pdf", "dokuman"),
            o.oge("s", o.ev.yol(), "c.mp3", "ses")});
  // A social folder's items and other devices' backups stay off the category covers.
  o.klasor(o.ev.yol() + "/wa", QStringLiteral("whatsapp"));
  o.kaydet({o.oge("w", o.ev.yol() + "/wa", "w.jpg", "resim")});
  auto yedek = o.oge("y", o.ev.yol(), "y.jpg", "resim");
  yedek.yedekleyenCihazId = QStringLiteral("baska");
  o.kaydet({yedek});
  struct Durum {
    const char *id;
    qint64 sayi;
    qreal oran;
  } durumlar[] = {{"tumu", 3, 1.0}, {"dokuman", 1, 0.82}, {"ses", 1, 0.82}};
  for (const Durum &d : durumlar) {
    KlasorKapagi k(*klasorKategorisi(d.id), o.vt, nullptr);
    ASSERT_TRUE(bekleKadar([&] { return k.uygulananSayisi() >= 1; })) << d.id;
    EXPECT_EQ(k.sayi(), d.sayi) << d.id;
    EXPECT_DOUBLE_EQ(k.ayar().izgaraOrani, d.oran) << d.id;
    EXPECT_EQ(k.ayar().kartAnahtari, QStringLiteral("klasor_") + d.id);
    // Only the cover of all items shows a stack of pictures; documents and audio use the list
    // form.
    EXPECT_EQ(k.yigin()->listeModu(), QString(d.id) != "tumu") << d.id;
    // Tapping opens the gallery of the category.
    k.ac();
    // The screen opened last is at the back of the list of pushed screens.
    auto *galeri = qobject_cast<AnaGaleriEkrani *>(o.itilenler.back().data());
    ASSERT_TRUE(galeri) << d.id;
    EXPECT_EQ(galeri->parametreler().tur, klasorKategorisi(d.id)->tur);
    EXPECT_EQ(galeri->parametreler().filtreCubugu, QString(d.id) == "tumu");
  }
}

TEST(AnasayfaKapaklari, SonGoruntulenenlerListeSirasindaSilinenYokGaleriGosterileni) {
  AnasayfaOrtami o;
  o.kaydet({o.oge("a", o.ev.yol(), "a.jpg", "resim", 5), o.oge("b", o.ev.yol(), "b.jpg", "resim", 1),
            o.oge("c", o.ev.yol(), "c.jpg", "resim", 3)});
  // Deleted before it is added to the viewed list: the list may hold ids without a living item,
  // and the cover has to drop them.
  tamamla(o.vt.ogeler().ogeSil("b"));
  for (const char *u : {"a", "b", "c"})
    tamamla(SonGoruntulenenServisi::ekle(u));
  // The list is c, b, a (newest first); b is deleted.
  SonGoruntulenenKapagi kapak(o.vt);
  const auto anahtarlar = [&] {
    QStringList s;
    for (const Oge &g : kapak.ogeler())
      s << g.uuid;
    return s;
  };
  ASSERT_TRUE(bekleKadar([&] {
    return anahtarlar() == QStringList({"c", "a"});
  })) << anahtarlar().join(',').toStdString();
  EXPECT_EQ(kapak.yigin()->gorunenler().size(), 2u);
  kapak.ac();
  auto *galeri = qobject_cast<AnaGaleriEkrani *>(o.itilenler.back().data());
  ASSERT_TRUE(galeri);
  // The gallery is handed the ids on show, in viewing order and without the deleted one.
  EXPECT_EQ(galeri->parametreler().uuidler, std::optional<QStringList>(QStringList{"c", "a"}));
  // Viewing "a" again moves it to the front instead of listing it twice.
  tamamla(SonGoruntulenenServisi::ekle("a"));
  ASSERT_TRUE(bekleKadar([&] { return anahtarlar() == QStringList({"a", "c"}); }));
}

TEST(AnasayfaKapaklari, BaglantilarIlkOnIkiKaroKartinDokunmasiAcarListedekilerSayilmaz) {
  AnasayfaOrtami o;
  int acilan = 0;
  BaglantilarKapagi kapak(o.vt, [&] { ++acilan; });
  kapak.resize(400, 500);
  kapak.show();
  // The count has no value until the first summary arrives, so this tells "not loaded yet" from
  // "no links".
  ASSERT_TRUE(bekleKadar([&] { return kapak.ayar().adet.has_value(); }));
  EXPECT_TRUE(kapak.bosMetinGorunur());
  EXPECT_TRUE(kapak.izgara()->karolar().empty());
  BaglantiSorgulari::BaglantiEkleSecenekleri s;
  s.olusturma = QDateTime(QDate(2024, 5, 1), QTime(9, 0));
  const Baglanti klasor = tamamla(o.vt.baglantilar().baglantiEkle("liste:k", "Klasör", "liste", "k", s));
  std::vector<qint64> idler;
  for (int i = 0; i < 14; ++i) {
    // Each link is a minute newer than the one before, with the folder oldest of all. The newest
    // twelve are therefore u13 down to u2; u1, u0 and the folder are counted but get no tile.
    s.olusturma = s.olusturma->addSecs(60);
    idler.push_back(
        tamamla(o.vt.baglantilar().baglantiEkle(QStringLiteral("https://ornek.test/%1").arg(i),
                                                QStringLiteral("B%1").arg(i), "sayfa", QStringLiteral("u%1").arg(i), s))
            .id);
  }
  // From here on the options place a link inside the folder, so the next one must leave the count
  // at 15.
  s.listeId = klasor.id;
  tamamla(o.vt.baglantilar().baglantiEkle("https://ornek.test/ic", "İç", "canli", "ic", s));
  // 15 links in no list (the folder too), the newest 12 as plain tiles in 4 columns.
  ASSERT_TRUE(bekleKadar([&] { return kapak.baglantiSayisi() == 15; }));
  // A reference into the grid, not a copy: after the deletions at the end the same name gives the
  // new size.
  const auto &karolar = kapak.izgara()->karolar();
  ASSERT_EQ(karolar.size(), 12u);
  EXPECT_EQ(kapak.ayar().ogeSayisi, 12);
  EXPECT_EQ(kapak.ayar().adet, 15);
  EXPECT_EQ(karolar.front()->secenekler().baglanti.uuid, "u13");
  EXPECT_EQ(karolar.back()->secenekler().baglanti.uuid, "u2");
  for (BaglantiKarosu *k : karolar) {
    EXPECT_FALSE(k->secenekler().secili);
    EXPECT_FALSE(k->secenekler().kompakt);
  }
  olaylariIsle();
  // With four columns the fifth tile begins the second row, under the first.
  const QRect ilk = karolar[0]->geometry(), ikinci = karolar[1]->geometry(), besinci = karolar[4]->geometry();
  EXPECT_EQ(ikinci.top(), ilk.top());
  EXPECT_GT(ikinci.left(), ilk.right());
  EXPECT_EQ(besinci.left(), ilk.left());
  // Tile sizes are whole pixels, so the ratio can only be met within a tolerance.
  EXPECT_NEAR(double(ilk.width()) / ilk.height(), 0.82, 0.03);
  // A tile takes no tap of its own: the card's opens the links screen.
  const QPoint orta = karolar[5]->mapTo(&kapak, karolar[5]->rect().center());
  QWidget *hedef = kapak.childAt(orta);
  EXPECT_EQ(qobject_cast<BaglantiKarosu *>(hedef), nullptr);
  // childAt gives null where no child takes the point; the click then goes to the card itself.
  if (!hedef)
    hedef = &kapak;
  QTest::mouseClick(hedef, Qt::LeftButton, {}, hedef->mapFrom(&kapak, orta));
  EXPECT_EQ(acilan, 1);
  // Deleting shrinks the grid.
  for (int i = 13; i >= 5; --i)
    tamamla(o.vt.baglantilar().baglantiSil(idler[std::size_t(i)]));
  // Links 13 down to 5 are deleted, nine of the fifteen; u0 to u4 and the folder remain.
  ASSERT_TRUE(bekleKadar([&] { return kapak.baglantiSayisi() == 6; }));
  EXPECT_EQ(karolar.size(), 6u);
  EXPECT_EQ(kapak.ayar().ogeSayisi, 6);
}

// Checks when the card replaces its summary watch, how its tiles are laid out and where a tap
// leads.
TEST(SosyalMedyaKarti, KarolarIkiSutunIzlemeYenidenKullanilir) {
  AnasayfaOrtami o;
  const QString k = o.ev.yol();
  o.klasor(k + "/wa", QStringLiteral("whatsapp"));
  o.klasor(k + "/ig", QStringLiteral("instagram"));
  o.klasor(k + "/tt|x", QStringLiteral("tiktok"));
  o.kaydet({o.oge("w1", k + "/wa", "a.jpg", "resim"), o.oge("w2", k + "/wa", "b.jpg", "resim"),
            o.oge("i1", k + "/ig", "c.jpg", "resim")});
  const std::vector<Klasor> hepsi = sosyalKlasorler(tamamla(o.vt.klasorler().tumKlasorler()));
  ASSERT_EQ(hepsi.size(), 3u);
  SosyalMedyaKarti kart({hepsi[0], hepsi[1]}, o.vt);
  kart.resize(400, kart.heightForWidth(400));
  kart.show();
  // Two items in one folder and one in the other.
  ASSERT_TRUE(bekleKadar([&] { return kart.ozetMetni().startsWith("3 · "); })) << kart.ozetMetni().toStdString();
  ASSERT_EQ(kart.karolar().size(), 2u);
  EXPECT_EQ(kart.karolar()[0]->geometry().top(), kart.karolar()[1]->geometry().top());
  // Taken with two folders, as the measure for the number of watches at the end.
  const int izleme = o.vt.etkinIzlemeSayisi();
  // The same folders again: the watch stays.
  kart.klasorleriAyarla({hepsi[0], hepsi[1]});
  // This number counts watches started, not those alive, so setting the same folders must leave it
  // at 1.
  EXPECT_EQ(kart.ozetIzlemeSayisi(), 1);
  // Another order: a new watch. A third folder starts a second row.
  kart.klasorleriAyarla({hepsi[1], hepsi[0]});
  EXPECT_EQ(kart.ozetIzlemeSayisi(), 2);
  kart.klasorleriAyarla({hepsi[1], hepsi[0], hepsi[2]});
  // A third folder adds a row, so the height has to be asked for again before the geometry is
  // compared.
  kart.resize(400, kart.heightForWidth(400));
  ASSERT_EQ(kart.karolar().size(), 3u);
  EXPECT_GT(kart.karolar()[2]->geometry().top(), kart.karolar()[0]->geometry().bottom());
  EXPECT_EQ(kart.karolar()[2]->geometry().left(), kart.karolar()[0]->geometry().left());
  olaylariIsle(100);
  // Three folders may keep at most one watch more than two did, so those replaced on the way must
  // have been let go.
  EXPECT_LE(o.vt.etkinIzlemeSayisi(), izleme + 1);
  // Tiles: the letter of the app, the folder's own count; a tap opens its gallery.
  ASSERT_TRUE(bekleKadar([&] { return kart.karolar()[1]->sayi() == 2; }));
  EXPECT_EQ(kart.karolar()[1]->harf(), "W");
  QTest::mouseClick(kart.karolar()[1], Qt::LeftButton);
  auto *galeri = qobject_cast<AnaGaleriEkrani *>(o.itilenler.back().data());
  ASSERT_TRUE(galeri);
  EXPECT_EQ(galeri->parametreler().klasorYolu, std::optional<QString>(k + "/wa"));
  EXPECT_EQ(galeri->parametreler().baslik, "WhatsApp");
  // A tap beside the tiles opens the social apps screen.
  QTest::mouseClick(&kart, Qt::LeftButton, {}, QPoint(200, kart.height() - 12));
  EXPECT_TRUE(qobject_cast<SosyalMedyaEkrani *>(o.itilenler.back().data()));
}

// Drives the hold on the fake clock, then checks the drag's data, the rules for taking a drop and
// the drag picture.
TEST(TasinabilirKart, BasiliTutmaSuruklemeyiBaslatirBaskaProgramVeKendisiReddedilir) {
  AnasayfaOrtami o;
  std::vector<QString> baslayan;
  // Stands in for the real drag, which would take over the mouse; it only records which card
  // asked.
  TasinabilirKart::suruklemeBaslaticiAyarla([&](TasinabilirKart *k, QPoint) { baslayan.push_back(k->kimlik()); });
  QStringList tasimalar;
  TasinabilirKart kart("tumu", new KlasorKarti({}, nullptr),
                       [&](const QString &a, const QString &b) { tasimalar << a + ">" + b; });
  kart.resize(300, 200);
  kart.show();
  QTest::mousePress(kart.kart(), Qt::LeftButton, {}, QPoint(50, 50));
  // The hold lasts 450 ms: nothing at 449, a start with one more.
  o.sahte.ilerlet(449);
  EXPECT_TRUE(baslayan.empty());
  o.sahte.ilerlet(1);
  EXPECT_EQ(baslayan, std::vector<QString>{"tumu"});
  QTest::mouseRelease(kart.kart(), Qt::LeftButton, {}, QPoint(50, 50));
  // A press let go early starts nothing.
  QTest::mousePress(kart.kart(), Qt::LeftButton, {}, QPoint(50, 50));
  o.sahte.ilerlet(200);
  QTest::mouseRelease(kart.kart(), Qt::LeftButton, {}, QPoint(50, 50));
  // 700 ms after the press, well past the hold time, and still no second start.
  o.sahte.ilerlet(500);
  EXPECT_EQ(baslayan.size(), 1u);
  // The starter is shared by the cards and refers to a local vector, so it is taken out before
  // that vector goes.
  TasinabilirKart::suruklemeBaslaticiAyarla({});
  // What a drag carries, and what a target takes.
  const std::unique_ptr<QMimeData> veri = kart.suruklemeVerisi();
  EXPECT_EQ(veri->data(anasayfa::kSurukleTuru), "tumu");
  TasinabilirKart hedef("ses", new KlasorKarti({}, nullptr), {});
  // The flag says whether the drag comes from this program; the same data is refused without it.
  EXPECT_TRUE(hedef.kabulEder(veri.get(), true));
  EXPECT_FALSE(hedef.kabulEder(veri.get(), false)) << "başka programdan";
  EXPECT_FALSE(kart.kabulEder(veri.get(), true)) << "kendi üstüne";
  QMimeData metin;
  metin.setText("tumu");
  // The right id as plain text is not enough: the data must have the card's own type.
  EXPECT_FALSE(hedef.kabulEder(&metin, true));
  const QPixmap resim = kart.suruklemeResmi();
  // The picture is the 300 by 200 card enlarged by 3 percent: 309 by 206. The size is in
  // device-independent pixels, so it holds on a scaled display too.
  EXPECT_EQ(resim.deviceIndependentSize().toSize(), QSize(309, 206));
}
