// The casting controls on the real controller, put in each state by its test setter:
// the duration texts and the slider's range as tables, the remote and the pill per state
// (controls, enabled state, texts, tooltips), network names shown as plain, elided text,
// the pill's tap outside its buttons and its strip's mask; a position tick lays out the
// position row alone unless its text got wider or narrower.

#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/medya/yayin_servisi.h"
#include "widgets/ilerleme_halkasi.h"
#include "widgets/tema_renkleri.h"
#include "widgets/yayin/yayin_hapi.h"
#include "widgets/yayin/yayin_konum_satiri.h"
#include "widgets/yayin/yayin_kumandasi.h"

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;
using namespace std::chrono_literals;

namespace {

class YayinDenetimleri : public ::testing::Test {
protected:
  void SetUp() override {
    tamamla(AppL10n::baslat(depo));
    YayinServisi::depoAyarla(&depo);
    y.testIcinSifirla();
  }
  void TearDown() override {
    y.testIcinSifirla();
    YayinServisi::depoAyarla(nullptr);
  }
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  YayinServisi &y = YayinServisi::ornek();
};

bool gorunur(QWidget *w) { return w && !w->isHidden(); }

// Layout requests that reach a widget.
struct YerlesimSayaci : QObject {
  int n = 0;
  bool eventFilter(QObject *, QEvent *e) override {
    n += e->type() == QEvent::LayoutRequest;
    return false;
  }
};

} // namespace

TEST(YayinSureMetni, Tablo) {
  const struct {
    std::chrono::milliseconds d;
    const char *metin;
  } tablo[] = {{0ms, "0:00"},      {7s, "0:07"},       {59s, "0:59"}, {309s, "5:09"},  {3600s, "1:00:00"},
               {3725s, "1:02:05"}, {3909s, "1:05:09"}, {-5s, "0:00"}, {999ms, "0:00"}, {900h, "900:00:00"}};
  for (const auto &t : tablo)
    EXPECT_EQ(sureMetni(t.d), QString::fromLatin1(t.metin)) << t.d.count();
}

TEST(YayinKaydirici, AralikTablosu) {
  const struct {
    std::chrono::milliseconds konum, sure;
    KaydiriciDurumu beklenen;
  } tablo[] = {
      {5s, 0ms, {1, 0, false}}, // no total: disabled at 0
      {5s, -1s, {1, 0, false}},
      {5s, 60s, {60000, 5000, true}},
      {90s, 60s, {60000, 60000, true}}, // past the end: at the end
      {-3s, 60s, {60000, 0, true}},
      {1h, 900h, {std::numeric_limits<int>::max(), 3600000, true}}, // 900 h: clamped to int
  };
  for (const auto &t : tablo)
    EXPECT_EQ(kaydiriciDurumu(t.konum, t.sure), t.beklenen) << t.konum.count() << " / " << t.sure.count();
}

TEST_F(YayinDenetimleri, KumandaDurumlari) {
  QWidget ust;
  auto *k = new YayinKumandasi(true, &ust);
  ust.show();
  struct Satir {
    const char *ad;
    YayinServisi::TestDurumu durum;
    QStringList gorunen, gizli;
    bool bekletEtkin;
    QString oynatIpucu;
  };
  const QStringList video{"yayin_geri_sar", "yayin_oynat_duraklat", "yayin_ileri_sar"};
  const QStringList her{"yayin_ses_azalt", "yayin_otomatik_sonraki", "yayin_beklet", "yayin_ses_artir"};
  const Satir tablo[] = {
      {"video yok", {.cihazAdi = "Salon", .ses = 0.5}, her, video, true, {}},
      {"video oynuyor", {.cihazAdi = "Salon", .videoAcik = true, .ses = 0.25}, her + video, {}, true, "yayin_duraklat"},
      {"video duraklatildi",
       {.cihazAdi = "Salon", .videoAcik = true, .duraklatildi = true, .otomatikSonraki = false, .ses = 1.0},
       her + video,
       {},
       true,
       "yayin_oynat"},
      {"beklemede", {.cihazAdi = "Salon", .beklemede = true, .ses = 0.0}, her, video, false, {}},
  };
  for (const Satir &s : tablo) {
    SCOPED_TRACE(s.ad);
    y.testIcinDurumAyarla(s.durum);
    ASSERT_TRUE(gorunur(k));
    for (const QString &a : s.gorunen)
      EXPECT_TRUE(gorunur(k->dugme(a))) << a.toStdString();
    for (const QString &a : s.gizli)
      EXPECT_FALSE(gorunur(k->dugme(a))) << a.toStdString();
    EXPECT_EQ(gorunur(k->konumSatiri()), s.durum.videoAcik);
    EXPECT_EQ(k->dugme("yayin_beklet")->isEnabled(), s.bekletEtkin);
    EXPECT_EQ(k->dugme("yayin_ses_azalt")->toolTip(), AppL10n::t("yayin_ses_azalt"));
    if (!s.oynatIpucu.isEmpty()) {
      EXPECT_EQ(k->dugme("yayin_oynat_duraklat")->toolTip(), AppL10n::t(s.oynatIpucu));
    }
    EXPECT_EQ(k->sesYazisi()->text(), AppL10n::t("yayin_ses") + " %" + QString::number(qRound(s.durum.ses * 100)));
    // Automatic next: the theme's primary colour while on, white while off.
    EXPECT_EQ(k->otomatikRengi(), s.durum.otomatikSonraki ? widgets::tema().renkler.primary : QColor(Qt::white));
  }
  // No TV: no space taken.
  y.testIcinDurumAyarla({});
  EXPECT_FALSE(gorunur(k));
}

TEST_F(YayinDenetimleri, HapDurumlari) {
  QWidget ust;
  ust.resize(800, 300);
  int acilis = 0;
  QWidget *acilanYer = nullptr;
  auto *seridi = new YayinHapiSeridi([] { return nullptr; },
                                     [&](QWidget *b) {
                                       ++acilis;
                                       acilanYer = b;
                                     },
                                     &ust);
  ust.show();
  YayinHapi *h = seridi->hap();
  EXPECT_FALSE(gorunur(h));
  EXPECT_TRUE(seridi->testAttribute(Qt::WA_TransparentForMouseEvents));
  const QString uzun = QString(300, QLatin1Char('x'));
  struct Satir {
    const char *ad;
    YayinServisi::TestDurumu durum;
    std::optional<int> ilerleme;
    QString etiket;
    QString gosterge;
    bool oynat, beklet;
  };
  const Satir tablo[] = {
      {"ad", {.cihazAdi = "Salon TV"}, std::nullopt, "Salon TV", "bagli", false, true},
      {"hazirlaniyor",
       {.cihazAdi = "Salon TV", .durum = YayinDurumu::yukleniyor},
       37,
       AppL10n::t("yayin_hazirlaniyor", {{"yuzde", "37"}}),
       "yukleniyor",
       false,
       true},
      {"hata", {.cihazAdi = "Salon TV", .durum = YayinDurumu::hata}, std::nullopt, "Salon TV", "hata", false, true},
      {"video",
       {.cihazAdi = "Salon TV", .durum = YayinDurumu::yayinda, .videoAcik = true},
       std::nullopt,
       "Salon TV",
       "bagli",
       true,
       true},
      {"beklemede",
       {.cihazAdi = "Salon TV", .durum = YayinDurumu::yayinda, .beklemede = true},
       std::nullopt,
       "Salon TV",
       "bagli",
       false,
       false},
      {"uzun ad", {.cihazAdi = uzun}, std::nullopt, uzun, "bagli", false, true},
      {"zengin metin",
       {.cihazAdi = "<img src=file:///etc/passwd>"},
       std::nullopt,
       "<img src=file:///etc/passwd>",
       "bagli",
       false,
       true},
      {"yon isareti",
       {.cihazAdi = QString::fromUtf8("\u200F\xD8\xAA\xD9\x84\xD9\x81\xD8\xA7\xD8\xB2 \xF0\x9F\x93\xBA")},
       std::nullopt,
       QString::fromUtf8("\u200F\xD8\xAA\xD9\x84\xD9\x81\xD8\xA7\xD8\xB2 \xF0\x9F\x93\xBA"),
       "bagli",
       false,
       true},
  };
  for (const Satir &s : tablo) {
    SCOPED_TRACE(s.ad);
    y.ilerleme.ayarla(s.ilerleme);
    y.testIcinDurumAyarla(s.durum);
    ASSERT_TRUE(gorunur(h));
    EXPECT_EQ(h->etiketMetni(), s.etiket);
    EXPECT_EQ(h->etiket()->textFormat(), Qt::PlainText);
    EXPECT_LE(h->etiket()->fontMetrics().horizontalAdvance(h->etiket()->text()), YayinHapi::kEtiketGenisligi);
    EXPECT_LE(h->etiket()->width(), YayinHapi::kEtiketGenisligi);
    EXPECT_EQ(h->gosterge(), s.gosterge);
    EXPECT_EQ(gorunur(h->halka()), s.gosterge == "yukleniyor");
    EXPECT_EQ(h->simge()->property("renk").toString(), s.gosterge == "hata" ? "#ff9800" : "#ffffff");
    EXPECT_EQ(gorunur(h->oynatDugmesi()), s.oynat);
    EXPECT_EQ(gorunur(h->bekletDugmesi()), s.beklet);
    // Only the pill takes clicks: the mask is its stadium inside the strip.
    EXPECT_FALSE(seridi->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(seridi->mask().contains(h->geometry().center()));
    EXPECT_FALSE(seridi->mask().contains(QPoint(2, 24)));
    EXPECT_EQ(seridi->geometry(), QRect(0, 60, 800, 48));
  }
  y.ilerleme.ayarla(std::nullopt);
  // A short name is not cut.
  y.testIcinDurumAyarla({.cihazAdi = "TV"});
  EXPECT_EQ(h->etiket()->text(), "TV");
  // A tap on the pill outside its buttons opens the menu, in the pill's own context when
  // no context is given; a tap on stand-by does not.
  QTest::mouseClick(h, Qt::LeftButton, {}, QPoint(8, h->height() / 2));
  EXPECT_EQ(acilis, 1);
  EXPECT_EQ(acilanYer, h);
  QTest::mouseClick(h->bekletDugmesi(), Qt::LeftButton);
  EXPECT_EQ(acilis, 1);
  y.testIcinDurumAyarla({});
  EXPECT_FALSE(gorunur(h));
}

TEST_F(YayinDenetimleri, KonumTikiYalnizSatiriYerlestirir) {
  QWidget ust;
  auto *v = new QVBoxLayout(&ust);
  auto *satir = new YayinKonumSatiri(false, &ust);
  v->addWidget(satir);
  v->addStretch();
  ust.resize(500, 120);
  y.sure.ayarla(3725s);
  y.konum.ayarla(65s);
  ust.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ust));
  olaylariIsle();
  YerlesimSayaci sayac;
  ust.installEventFilter(&sayac);
  // Each text gets exactly its width, whatever came before it: the slider takes the rest.
  auto yerinde = [&](const char *ne) {
    olaylariIsle();
    SCOPED_TRACE(ne);
    EXPECT_EQ(satir->konumYazisi()->text(), sureMetni(y.konum.deger()));
    EXPECT_EQ(satir->konumYazisi()->width(), satir->konumYazisi()->sizeHint().width());
    EXPECT_EQ(satir->sureYazisi()->width(), satir->sureYazisi()->sizeHint().width());
    EXPECT_EQ(satir->width(), ust.contentsRect().width() - v->contentsMargins().left() - v->contentsMargins().right());
  };
  for (int i = 66; i < 76; ++i) {
    y.konum.ayarla(std::chrono::seconds(i));
    yerinde("tick");
  }
  EXPECT_EQ(sayac.n, 0) << "a tick of the same width laid out the parent";
  y.konum.ayarla(10min);
  yerinde("wider text");
  EXPECT_GT(sayac.n, 0);
  // Texts that change while the row is hidden are laid out when it shows again, and the
  // next change is measured against what the parent saw then.
  satir->hide();
  olaylariIsle();
  y.konum.ayarla(1h);
  satir->show();
  yerinde("shown again, wider");
  y.konum.ayarla(10min + 1s);
  yerinde("narrower again");
  y.sure.ayarla(42s);
  yerinde("shorter total");
}

// A drag moves the controller's position (another row follows the finger), the dragging
// row holds its value while the TV reports another, and letting go shows the target.
TEST_F(YayinDenetimleri, SuruklemeKonumuTasir) {
  QWidget ust;
  auto *v = new QVBoxLayout(&ust);
  auto *tutulan = new YayinKonumSatiri(false, &ust);
  auto *diger = new YayinKonumSatiri(true, &ust);
  v->addWidget(tutulan);
  v->addWidget(diger);
  ust.resize(500, 120);
  y.sure.ayarla(600s);
  y.konum.ayarla(10s);
  ust.show();
  olaylariIsle();
  QSlider *k = tutulan->kaydirici();
  k->setSliderDown(true);
  k->setSliderPosition(200'000);
  EXPECT_TRUE(tutulan->surukleniyor());
  EXPECT_EQ(y.konum.deger(), 200s);
  EXPECT_EQ(tutulan->konumYazisi()->text(), sureMetni(200s));
  EXPECT_EQ(diger->konumYazisi()->text(), sureMetni(200s));
  EXPECT_EQ(diger->kaydirici()->value(), 200'000);
  // The TV's report while the finger holds: the dragging row keeps the finger's value.
  y.konum.ayarla(11s);
  EXPECT_EQ(tutulan->konumYazisi()->text(), sureMetni(200s));
  EXPECT_EQ(k->value(), 200'000);
  k->setSliderPosition(300'000);
  k->setSliderDown(false);
  EXPECT_FALSE(tutulan->surukleniyor());
  EXPECT_EQ(tutulan->konumYazisi()->text(), sureMetni(300s));
}
