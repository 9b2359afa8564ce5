// The TV menu: its pure texts as tables (host, kind, detail, chooser heights, the quality
// choice), then the sheet on the real controller in each state (its controls, enabled
// state, texts and tooltips), the stream cards with their chips, and a stream card's
// cast button, which closes the menu before it calls the registered action.

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "ekranlar/yayin/tv_menusu.h"
#include "ekranlar/yayin/tv_menusu_kurallari.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/tv_menusu_kaynagi.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"
#include "widgets/yayin/yayin_konum_satiri.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;
using namespace kavilo::tv_menusu;
using namespace std::chrono_literals;

namespace {

// Checks the TV menu from its rules up to the open sheet. The rule tests call plain functions,
// while the fixture tests push a state into the shared YayinServisi or TvMenusuKaynagi and read
// the menu's children by object name, so those names are part of what is checked. Both sources
// outlive a test, which is why the fixture resets them before and after each one. Tests that open
// the sheet through tvMenusuAc start it as a background coroutine and wait on a flag for its end.
const QString kMaster = QStringLiteral("https://www.www.ornek.com/canli/master.m3u8?tok=1");

// The variants cover the cases the chooser must sort out: one tall picture, the same height at two
// bit rates, and one with no size.
AkisBilgi dortVaryant() {
  AkisBilgi b;
  b.varyantlar = {{1920, 1080, 5'210'000}, {1280, 720, 2'000'000}, {1280, 720, 1'500'000}, {0, 0, 0}};
  b.sesAdlari = {QStringLiteral("English"), QStringLiteral("Türkçe")};
  return b;
}

class TvMenusuTesti : public ::testing::Test {
protected:
  // The expected texts come from AppL10n::t, so the translations are loaded first, and the load is
  // waited for. The service gets a pointer to the fixture's own store.
  void SetUp() override {
    tamamla(AppL10n::baslat(depo));
    YayinServisi::depoAyarla(&depo);
    y.testIcinSifirla();
    TvMenusuKaynagi::yuvalar() = {};
    TvMenusuKaynagi::bilgi().ayarla({});
  }
  // Empties what the test registered, then takes the store's pointer back from the service,
  // because depo is destroyed with the fixture while the service lives on.
  void TearDown() override {
    TvMenusuKaynagi::yuvalar() = {};
    TvMenusuKaynagi::bilgi().ayarla({});
    y.testIcinSifirla();
    YayinServisi::depoAyarla(nullptr);
  }
  GeciciEv ev;
  // Its path comes from ev, so ev must stay declared above it.
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  YayinServisi &y = YayinServisi::ornek();
};

// A missing widget counts as not shown, so the hidden lists below accept both an absent control
// and a hidden one. isHidden looks at the widget's own state, so a control inside a hidden parent
// can still count as shown.
bool gorunur(const QWidget *w) { return w && !w->isHidden(); }

// Searches all descendants and gives null when none has both this name and this type. The starting
// widget itself must not be null.
template <typename T = QWidget>
T *bul(const QWidget *w, const QString &ad) {
  return w->findChild<T *>(ad);
}

} // namespace

TEST(TvMenusuKurallari, HostVeTur) {
  const struct {
    const char *adres, *host;
  } hostlar[] = {{"https://www.ornek.com/a.m3u8", "ornek.com"},
                 {"https://www.www.x.com/", "www.x.com"},
                 {"http://cdn.ornek.com:8080/v.mp4", "cdn.ornek.com"},
                 {"http://[::1", ""},
                 {"", ""}};
  for (const auto &h : hostlar)
    EXPECT_EQ(akisHostu(QString::fromLatin1(h.adres)), QString::fromLatin1(h.host)) << h.adres;
  const struct {
    const char *tur, *anahtar;
    AkisSimgesi simge;
  } turler[] = {{"ses", "akis_tur_ses", AkisSimgesi::ses},
                {"canli", "akis_tur_canli", AkisSimgesi::canli},
                {"video", "akis_tur_video", AkisSimgesi::film},
                {"sayfa", "akis_tur_video", AkisSimgesi::film}};
  for (const auto &t : turler) {
    EXPECT_EQ(turYazisiAnahtari(QString::fromLatin1(t.tur)), QString::fromLatin1(t.anahtar));
    EXPECT_EQ(turSimgesi(QString::fromLatin1(t.tur)), t.simge);
  }
}

TEST(TvMenusuKurallari, AyrintiVeKaliteler) {
  const AkisBilgi dort = dortVaryant();
  // The query "?tok=1" is left out of the file name, and 5,210,000 bits per second is shown as 5.2
  // Mbit.
  EXPECT_EQ(akisAyrintisi(kMaster, &dort),
            QString::fromUtf8("master.m3u8 · 1920×1080 · 5.2 Mbit/sn · ♪ English, Türkçe"));
  EXPECT_EQ(akisAyrintisi(kMaster, nullptr), "master.m3u8");
  EXPECT_EQ(akisAyrintisi("http://[::1", nullptr), "");
  EXPECT_EQ(akisAyrintisi("https://ornek.com/", nullptr), "");
  AkisBilgi sifir;
  sifir.varyantlar = {{640, 360, 0}};
  // A bit rate of zero is still printed, while the audio part is left out when there are no audio
  // names.
  EXPECT_EQ(akisAyrintisi("https://o.com/a/b.m3u8", &sifir), QString::fromUtf8("b.m3u8 · 640×360 · 0.0 Mbit/sn"));
  // Chooser: automatic, 1080p, 720p for the four variants; none for one usable variant,
  // none for only 0×0, none without variants.
  EXPECT_TRUE(kaliteSeciciVar(dort));
  // The two 720 variants merge into one entry and the one without a size is dropped, so four
  // variants give two heights.
  EXPECT_EQ(kaliteYukseklikleri(dort), (std::vector<int>{1080, 720}));
  EXPECT_FALSE(kaliteSeciciVar(sifir));
  AkisBilgi bos;
  bos.varyantlar = {{0, 0, 0}, {0, 0, 0}};
  EXPECT_FALSE(kaliteSeciciVar(bos));
  EXPECT_FALSE(kaliteSeciciVar(AkisBilgi{}));
}

TEST(TvMenusuKurallari, KaliteSecimi) {
  TvMenusuKaynagi::bilgi().ayarla({{kMaster, dortVaryant()}});
  int bildirim = 0;
  QObject baglam;
  // One choice brings the count to 1, so subscribing does not call the listener by itself.
  Abonelik a = TvMenusuKaynagi::bilgi().dinle(&baglam, [&](const AkisBilgiHaritasi &) { ++bildirim; });
  TvMenusuKaynagi::kaliteSec(kMaster, 720);
  EXPECT_EQ(TvMenusuKaynagi::bilgi().deger().at(kMaster).seciliYukseklik, 720);
  EXPECT_EQ(TvMenusuKaynagi::bilgi().deger().at(kMaster).varyantlar, dortVaryant().varyantlar);
  EXPECT_EQ(bildirim, 1);
  // An address without an entry changes nothing.
  TvMenusuKaynagi::kaliteSec("https://baska.com/x.m3u8", 480);
  EXPECT_EQ(TvMenusuKaynagi::bilgi().deger().size(), 1u);
  EXPECT_EQ(bildirim, 1);
  // This test has no fixture to empty the shared map for it.
  TvMenusuKaynagi::bilgi().ayarla({});
}

TEST_F(TvMenusuTesti, Durumlar) {
  // One state of the service and what the menu must show for it. gorunen and gizli hold object
  // names, and durEtkin tells whether the two standby buttons can be pressed.
  struct Satir {
    const char *ad;
    YayinServisi::TestDurumu durum;
    std::chrono::milliseconds konum, sure;
    std::optional<std::chrono::milliseconds> devam;
    QString baslik, durumSatiri;
    QStringList gorunen, gizli;
    bool durEtkin;
  };
  const QString tvde = AppL10n::t("yayin_tvde", {{"ad", "Salon"}});
  // These controls come and go together with an open video, so the rows use them as one group,
  // either shown or hidden.
  const QStringList videoDugmeleri{"yayin_geri_sar", "yayin_oynat_duraklat", "yayin_ileri_sar", "yayin_beklet_yazili",
                                   "yayin_konum_satiri"};
  const Satir tablo[] = {
      {"tv yok",
       {},
       0ms,
       0ms,
       std::nullopt,
       AppL10n::t("yayin_tv"),
       "",
       {"yayin_tv", "yayin_daire"},
       {"tv_menusu_kumanda", "tv_menusu_kalite", "yayin_baglantiyi_kes", "yayin_tv_sarma_satiri",
        "yayin_otomatik_sonraki_satiri"},
       true},
      {"video yok",
       {.cihazAdi = "Salon"},
       0ms,
       0ms,
       std::nullopt,
       "Salon",
       tvde,
       {"yayin_ses_azalt", "yayin_beklet", "yayin_ses_artir", "yayin_baglantiyi_kes", "tv_menusu_kalite",
        "yayin_otomatik_sonraki_satiri"},
       videoDugmeleri + QStringList{"yayin_tv", "yayin_devam_et", "yayin_tv_sarma_satiri"},
       true},
      {"video oynuyor",
       {.cihazAdi = "Salon", .durum = YayinDurumu::yayinda, .videoAcik = true, .baslik = "Film"},
       65s,
       3725s,
       std::nullopt,
       "Salon",
       "Film",
       videoDugmeleri + QStringList{"yayin_ses_azalt", "yayin_ses_artir"},
       {"yayin_beklet", "yayin_devam_et"},
       true},
      {"basliksiz video",
       {.cihazAdi = "Salon", .durum = YayinDurumu::yayinda, .videoAcik = true},
       0ms,
       0ms,
       std::nullopt,
       "Salon",
       tvde,
       videoDugmeleri,
       {},
       true},
      {"devam",
       {.cihazAdi = "Salon", .durum = YayinDurumu::yayinda, .videoAcik = true, .duraklatildi = true},
       0ms,
       600s,
       83s,
       "Salon",
       tvde,
       videoDugmeleri + QStringList{"yayin_devam_et"},
       {},
       true},
      {"beklemede",
       {.cihazAdi = "Salon", .durum = YayinDurumu::yayinda, .beklemede = true},
       0ms,
       0ms,
       std::nullopt,
       "Salon",
       AppL10n::t("yayin_beklemede"),
       {"yayin_beklet"},
       videoDugmeleri,
       false},
      {"yukleniyor",
       {.cihazAdi = "Salon", .durum = YayinDurumu::yukleniyor},
       0ms,
       0ms,
       std::nullopt,
       "Salon",
       AppL10n::t("yayin_gonderiliyor"),
       {"yayin_beklet"},
       videoDugmeleri,
       true},
      {"akis",
       {.cihazAdi = "Salon", .durum = YayinDurumu::yayinda, .videoAcik = true, .akis = true, .tvSarma = false},
       0ms,
       0ms,
       std::nullopt,
       "Salon",
       tvde,
       {"yayin_tv_sarma_satiri"},
       {"yayin_otomatik_sonraki_satiri"},
       true},
      {"zengin ad",
       {.cihazAdi = "<b>x</b>"},
       0ms,
       0ms,
       std::nullopt,
       "<b>x</b>",
       AppL10n::t("yayin_tvde", {{"ad", "<b>x</b>"}}),
       {},
       {},
       true},
  };
  // One menu goes through all the rows in turn, so each row also checks that the state before it
  // has been left behind.
  TvMenusu menu({});
  menu.resize(520, 900);
  menu.show();
  for (const Satir &s : tablo) {
    SCOPED_TRACE(s.ad);
    // Each row sets all three values, or the 83 s of the "devam" row would still be there in the
    // next. The checks follow with no turn of the event loop, so the menu has to update within
    // these calls.
    y.konum.ayarla(s.konum);
    y.sure.ayarla(s.sure);
    y.devamKonumu.ayarla(s.devam);
    y.testIcinDurumAyarla(s.durum);
    EXPECT_EQ(menu.baslik()->text(), s.baslik);
    // The device name comes from outside the program. As plain text, "<b>x</b>" is shown letter by
    // letter instead of as bold type.
    EXPECT_EQ(menu.baslik()->textFormat(), Qt::PlainText);
    EXPECT_EQ(menu.durumSatiri()->text(), s.durumSatiri);
    EXPECT_EQ(gorunur(menu.durumSatiri()), !s.durumSatiri.isEmpty());
    for (const QString &a : s.gorunen)
      EXPECT_TRUE(gorunur(bul(&menu, a))) << a.toStdString();
    for (const QString &a : s.gizli)
      EXPECT_FALSE(gorunur(bul(&menu, a))) << a.toStdString();
    // With no TV the control section is not shown, and the checks below read its controls without
    // testing for null.
    if (s.durum.cihazAdi.isEmpty())
      continue;
    EXPECT_EQ(bul(&menu, "yayin_beklet")->isEnabled(), s.durEtkin);
    EXPECT_EQ(bul(&menu, "yayin_beklet_yazili")->isEnabled(), s.durEtkin);
    EXPECT_EQ(bul<QToolButton>(&menu, "yayin_baglantiyi_kes")->toolTip(), AppL10n::t("yayin_baglantiyi_kes"));
    // No row sets a volume, so each shows the 50 of the default state.
    EXPECT_EQ(bul<QLabel>(&menu, "yayin_ses")->text(), AppL10n::t("yayin_ses") + " %50");
    if (s.durum.videoAcik) {
      auto *oynat = bul<QToolButton>(&menu, "yayin_oynat_duraklat");
      EXPECT_EQ(oynat->toolTip(), AppL10n::t(s.durum.duraklatildi ? "yayin_oynat" : "yayin_duraklat"));
      EXPECT_EQ(oynat->width(), 70);
      auto *k = menu.konumSatiri();
      EXPECT_EQ(k->konumYazisi()->text(), sureMetni(s.konum));
      EXPECT_EQ(k->sureYazisi()->text(), sureMetni(s.sure));
      // A duration of zero means there is nothing to seek in, so the slider is disabled and stays
      // at 0. Otherwise it counts in milliseconds: 65 s gives the value 65000.
      EXPECT_EQ(k->kaydirici()->isEnabled(), s.sure > 0ms);
      EXPECT_EQ(k->kaydirici()->value(), s.sure > 0ms ? int(s.konum.count()) : 0);
    }
    if (s.devam) {
      // The 83 s of the row are written as 1:23.
      EXPECT_EQ(bul<QPushButton>(&menu, "yayin_devam_et")->text(), AppL10n::t("yayin_devam_et", {{"t", "1:23"}}));
    }
    // The card of the current cap is the checked one.
    for (const auto &[ad, deger] :
         {std::pair{"yayin_kalite_480", 480}, {"yayin_kalite_720", 720}, {"yayin_kalite_yuk", 0}})
      EXPECT_EQ(bul<QPushButton>(&menu, ad)->isChecked(), deger == y.akisKalite()) << ad;
    if (s.durum.akis) {
      EXPECT_FALSE(bul<QCheckBox>(&menu, "yayin_tv_sarma")->isChecked());
    }
  }
  // No stream list registered: no stream section.
  EXPECT_EQ(menu.akisBolumu(), nullptr);
}

TEST_F(TvMenusuTesti, AkisKartlariVeEkBolum) {
  // Declared before the window, so it is destroyed after it: the menu inside the window is given a
  // pointer to this list.
  Gozlenebilir<QStringList> akislar;
  QStringList cagrilar;
  // The slots are, in order, the stream list, the cast action, the play action, one left empty,
  // and a builder for an extra section. The builder makes its label a child of the widget it is
  // handed, which then owns it.
  TvMenusuKaynagi::yuvalariDoldur({&akislar,
                                   [&](const QString &a) { cagrilar << "tv " + a; },
                                   [&](const QString &a) { cagrilar << "oynat " + a; },
                                   {},
                                   [](QWidget *ust) {
                                     auto *w = new QLabel("ek", ust);
                                     w->setObjectName("ek_bolum");
                                     return w;
                                   }});
  QWidget pencere;
  // The sheet's height follows from this one: 900 × 0.96 = 864.
  pencere.resize(600, 900);
  pencere.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  y.testIcinDurumAyarla({.cihazAdi = "Salon"});
  // Set once tvMenusuAc has returned. The lambda takes the window and this flag as parameters and
  // captures nothing, because the lambda object is gone after the call while the coroutine is
  // still suspended; parameters live on in the coroutine's own frame.
  bool bitti = false;
  arkaPlandaBaslat(
      [](QWidget *w, bool &b) -> QCoro::Task<void> {
        co_await tvMenusuAc(w);
        b = true;
      }(&pencere, bitti),
      "test");
  EXPECT_TRUE(TvMenusuKaynagi::acik().deger());
  auto *menu = pencere.findChild<TvMenusu *>();
  ASSERT_TRUE(menu);
  // The sheet: 0.96 of the window.
  EXPECT_EQ(AltSayfaKabi::tasiyan(menu)->panel()->height(), int(900 * 0.96));
  EXPECT_EQ(AltSayfaKabi::tasiyan(menu)->tutamak()->size(), QSize(42, 4));
  ASSERT_TRUE(AltSayfaKabi::tasiyan(menu)->kaydirma());
  EXPECT_EQ(AltSayfaKabi::tasiyan(menu)->kaydirma()->widget(), menu);
  ASSERT_TRUE(menu->akisBolumu());
  EXPECT_TRUE(gorunur(bul(menu, "akis_sayfa_aciklama")));
  EXPECT_TRUE(gorunur(bul(menu, "ek_bolum")));
  // No streams: a zero in the heading, then the empty line.
  EXPECT_EQ(bul<QLabel>(menu, "akis_basligi")->text(), AppL10n::t("baglanti_akislar") + " (0)");
  EXPECT_TRUE(bul(menu, "baglanti_akis_yok"));
  // Three streams; the first one's playlist known.
  TvMenusuKaynagi::bilgi().ayarla({{kMaster, dortVaryant()}});
  akislar.ayarla({kMaster, "https://radyo.ornek.com/canli.mp3", "https://ornek.com/v/film.mp4"});
  // Waits for both signs of the change, the third card having come and the empty line having gone,
  // since the section is not rebuilt within the call.
  ASSERT_TRUE(
      bekleKadar([&] { return bul(menu, "akis_karti_3") != nullptr && bul(menu, "baglanti_akis_yok") == nullptr; }));
  EXPECT_EQ(bul<QLabel>(menu, "akis_basligi")->text(), AppL10n::t("baglanti_akislar") + " (3)");
  QWidget *k1 = bul(menu, "akis_karti_1");
  EXPECT_EQ(bul<QLabel>(k1, "akis_numarali")->text(), AppL10n::t("akis_numarali", {{"n", "1"}}));
  EXPECT_EQ(bul<QLabel>(k1, "akis_ayrintisi")->property("tam").toString(),
            QString::fromUtf8("master.m3u8 · 1920×1080 · 5.2 Mbit/sn · ♪ English, Türkçe"));
  QStringList cipler;
  for (auto *c : bul(k1, "akis_kalite_secici")->findChildren<QPushButton *>())
    cipler << c->text();
  EXPECT_EQ(cipler, QStringList({AppL10n::t("akis_kalite_oto"), "1080p", "720p"}));
  EXPECT_TRUE(bul<QPushButton>(k1, "akis_kalite_oto")->isChecked());
  // The second address has no entry in the map, so its card has no chooser.
  EXPECT_EQ(bul(bul(menu, "akis_karti_2"), "akis_kalite_secici"), nullptr);
  // A chip chooses its height; the card shows it.
  QTest::mouseClick(bul<QPushButton>(k1, "akis_kalite_720"), Qt::LeftButton);
  EXPECT_EQ(TvMenusuKaynagi::bilgi().deger().at(kMaster).seciliYukseklik, 720);
  ASSERT_TRUE(bekleKadar([&] {
    // The card is looked up again on each try, so the check also holds if the choice replaces the
    // card. k1 is not used after this point.
    auto *k = bul(menu, "akis_karti_1");
    return k && bul<QPushButton>(k, "akis_kalite_720") && bul<QPushButton>(k, "akis_kalite_720")->isChecked() &&
           !bul<QPushButton>(k, "akis_kalite_oto")->isChecked();
  }));
  // The second card's cast button: the menu closes first, then the action gets the URL.
  QWidget *k2 = bul(menu, "akis_karti_2");
  auto *tv = bul<QToolButton>(k2, "baglanti_tvde_yayinla");
  ASSERT_TRUE(tv);
  EXPECT_EQ(tv->text(), AppL10n::t("baglanti_tvde_yayinla"));
  // Starts as true, so the check below passes only if the action has run and found the sheet
  // closed.
  bool acikIken = true;
  // The slot is replaced while the menu is open, so the button has to read it at the moment of the
  // click.
  TvMenusuKaynagi::yuvalar().tvdeYayinla = [&](const QString &a) {
    acikIken = AltSayfaKabi::tasiyan(menu) && AltSayfaKabi::tasiyan(menu)->isVisible();
    cagrilar << "tv " + a;
  };
  QTest::mouseClick(tv, Qt::LeftButton);
  // A single entry shows that the click cast the stream once and did not also play it.
  EXPECT_EQ(cagrilar, QStringList({"tv https://radyo.ornek.com/canli.mp3"}));
  EXPECT_FALSE(acikIken);
  // The coroutine may resume only on a later turn of the event loop, so its end is waited for
  // before the open flag is read.
  ASSERT_TRUE(bekleKadar([&] { return bitti; }));
  EXPECT_FALSE(TvMenusuKaynagi::acik().deger());
}

// With no context the menu cannot show: `acik` is false again at once.
TEST_F(TvMenusuTesti, BaglamsizAcikKalmaz) {
  bool bitti = false;
  arkaPlandaBaslat(
      [](bool &b) -> QCoro::Task<void> {
        co_await tvMenusuAc(nullptr);
        b = true;
      }(bitti),
      "test");
  // With no sheet to close, the call has to end without any click.
  ASSERT_TRUE(bekleKadar([&] { return bitti; }));
  EXPECT_FALSE(TvMenusuKaynagi::acik().deger());
}
