// Pictures of the casting screens for a person to look at, in the light and the dark
// theme (build/test-ciktilari/yayin_*.png): the TV menu in its states (with streams and
// chips), the picker searching, listing and empty, the address dialog, the guide with
// one section open, the mirroring dialog, and the pill in each state.

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "ekranlar/yayin/tv_menusu.h"
#include "ekranlar/yayin/tv_rehberi.h"
#include "ekranlar/yayin/yayin_cihaz_secici.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/tv_menusu_kaynagi.h"
#include "tema/sakin_yuzey.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"
#include "widgets/yayin/yayin_hapi.h"

#include "telvora/cast_device.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;
using namespace std::chrono_literals;

namespace {

// Lets events run first so that layout and painting have caught up, then saves the widget as
// yayin_<ad>_<tema>.png, so "rehber" in "koyu" becomes yayin_rehber_koyu.png. The name must be
// unique within a theme or the later picture replaces the earlier. A grab paints child widgets but
// not separate windows, which is why dialogs are passed in themselves. A failed save is reported
// and the run goes on.
void kaydet(QWidget *w, const QString &ad, const QString &tema) {
  olaylariIsle(250);
  const QString yol = QDir(ciktiKlasoru()).filePath(QStringLiteral("yayin_%1_%2.png").arg(ad, tema));
  EXPECT_TRUE(w->grab().save(yol)) << yol.toStdString();
}

// Closes each sheet under the window and lets events run so the closing takes effect. A sheet left
// behind would be found by the next findChild wait and end up in the wrong picture.
void kapatHepsi(QWidget &pencere) {
  for (auto *a : pencere.findChildren<AltSayfaKabi *>())
    a->kapat(false);
  olaylariIsle(100);
}

} // namespace

TEST(YayinEkranGoruntusu, MenuSeciciRehberHap) {
  GeciciEv ev;
  TercihDeposu depo(ev.yol() + QStringLiteral("/tercihler.json"));
  tamamla(AppL10n::baslat(depo));
  // The service keeps this pointer to a local store, so it is set back to null before the test
  // returns.
  YayinServisi::depoAyarla(&depo);
  auto &y = YayinServisi::ornek();
  // Declared outside the theme loop because the menu's slots hold its address while menus are
  // open.
  Gozlenebilir<QStringList> akislar;
  for (const auto &[adi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, std::pair{"koyu", Parlaklik::koyu}}) {
    SCOPED_TRACE(adi);
    const QString tema = QString::fromLatin1(adi);
    // Both themes share one seed colour and differ in brightness only. The theme is applied before
    // the window and its children are built.
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    y.testIcinSifirla();
    QWidget pencere;
    pencere.resize(600, 900);
    pencere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
    // The TV menu in its states.
    const struct {
      const char *ad;
      YayinServisi::TestDurumu durum;
      // "menu_video" stands at 65 s of 3725 s, that is 1:05 of 1:02:05. A zero duration beside a
      // non-zero position, as in 7 s of 0, shows a video whose length is not known.
      std::chrono::milliseconds konum, sure;
      // Only "menu_video" has a resume position, 83 s; nullopt clears the one from the round
      // before.
      std::optional<std::chrono::milliseconds> devam;
      bool akislarla;
    } menuler[] = {
        {"menu_tv_yok", {}, 0ms, 0ms, std::nullopt, false},
        {"menu_video_yok", {.cihazAdi = "Salon TV", .durum = YayinDurumu::yayinda}, 0ms, 0ms, std::nullopt, false},
        {"menu_video", {.cihazAdi = "Salon TV", .durum = YayinDurumu::yayinda, .videoAcik = true, .baslik = "Tatil.mp4"},
         65s, 3725s, 83s, false},
        {"menu_duraklatildi_sifir_sure",
         {.cihazAdi = "Salon TV", .durum = YayinDurumu::yayinda, .videoAcik = true, .duraklatildi = true}, 7s, 0ms,
         std::nullopt, false},
        {"menu_beklemede", {.cihazAdi = "Salon TV", .durum = YayinDurumu::yayinda, .beklemede = true}, 0ms, 0ms,
         std::nullopt, false},
        {"menu_yukleniyor", {.cihazAdi = "Salon TV", .durum = YayinDurumu::yukleniyor}, 0ms, 0ms, std::nullopt, false},
        {"menu_akislar",
         {.cihazAdi = "Salon TV", .durum = YayinDurumu::yayinda, .videoAcik = true, .akis = true, .baslik = "Canlı"},
         30s, 0ms, std::nullopt, true},
        {"menu_tv_yok_akislar", {}, 0ms, 0ms, std::nullopt, true},
    };
    for (const auto &m : menuler) {
      SCOPED_TRACE(m.ad);
      // Slots and stream details are static and outlive a round. Without this, the first menu of
      // the dark theme would still have the details left by the last light one.
      TvMenusuKaynagi::yuvalar() = {};
      TvMenusuKaynagi::bilgi().ayarla({});
      if (m.akislarla) {
        AkisBilgi b;
        // Two variants share 1280x720 and differ only in the third value, and the last is all
        // zeros, so the chips are drawn with a repeated size and with none.
        b.varyantlar = {{1920, 1080, 5'210'000}, {1280, 720, 2'000'000}, {1280, 720, 1'500'000}, {0, 0, 0}};
        b.sesAdlari = {"English", "Türkçe"};
        // The details are filed under the first address of the list below; the other two streams
        // have none.
        TvMenusuKaynagi::bilgi().ayarla({{"https://www.ornek.com/canli/master.m3u8", b}});
        akislar.ayarla({"https://www.ornek.com/canli/master.m3u8", "https://radyo.ornek.com/canli.mp3",
                        "https://video.ornek.com/v/film.mp4"});
        TvMenusuKaynagi::yuvalariDoldur({&akislar, {}, {}, {}, [](QWidget *u) { return new QWidget(u); }});
      }
      y.konum.ayarla(m.konum);
      y.sure.ayarla(m.sure);
      y.devamKonumu.ayarla(m.devam);
      y.testIcinDurumAyarla(m.durum);
      // The task ends only when the sheet closes, which happens further down, so waiting for it
      // here would never return.
      arkaPlandaBaslat(tvMenusuAc(&pencere), "test");
      ASSERT_TRUE(bekleKadar([&] { return pencere.findChild<TvMenusu *>() != nullptr; }));
      kaydet(&pencere, QString::fromLatin1(m.ad), tema);
      kapatHepsi(pencere);
    }
    TvMenusuKaynagi::yuvalar() = {};
    y.testIcinSifirla();
    // The picker searching, listing, empty.
    {
      auto *s = new YayinCihazSecici(false);
      arkaPlandaBaslat(seciciyiGoster(&pencere, s), "test");
      s->ara();
      // Discovery stops at once, so that devices on the real network do not get into the pictures;
      // the rows come from the calls below.
      y.kesfiDurdur();
      kaydet(&pencere, "secici_araniyor", tema);
      // The 300-letter name shows how a row copes with text far wider than the sheet.
      s->cihazlarGeldi({telvora::CastDevice("a", "Salon TV", telvora::CastProtocol::dlna, QHostAddress::LocalHost, 9),
                        telvora::CastDevice("b", QString(300, QLatin1Char('U')), telvora::CastProtocol::chromecast,
                                            QHostAddress::LocalHost, 9)});
      kaydet(&pencere, "secici_liste", tema);
      s->cihazlarGeldi({});
      // Must come before aramaBitti: a search that ends empty opens the guide by itself while this
      // key is unset, and the guide would cover the empty picker.
      tamamla(depo.mantiksalYaz(QString::fromLatin1(kRehberGosterildiAnahtari), true));
      s->aramaBitti();
      kaydet(&pencere, "secici_bos", tema);
      // The address dialog over it.
      arkaPlandaBaslat(s->adresleEkle(), "test");
      QDialog *d = nullptr;
      ASSERT_TRUE(bekleKadar([&] { return (d = pencere.findChild<QDialog *>("adres_dialogu")) && d->isVisible(); }));
      kaydet(d, "adres_dialogu", tema);
      // The dialog goes first, and events run, so that the waiting adresleEkle can finish while
      // its picker still exists.
      d->reject();
      olaylariIsle(100);
      kapatHepsi(pencere);
    }
    // The guide with one section open; the mirroring dialog.
    {
      arkaPlandaBaslat(tvDlnaRehberiAc(&pencere), "test");
      TvRehberi *r = nullptr;
      ASSERT_TRUE(bekleKadar([&] { return (r = pencere.findChild<TvRehberi *>()) != nullptr; }));
      r->findChild<QToolButton *>("tv_rehber_samsung")->setChecked(true);
      kaydet(&pencere, "rehber", tema);
      kapatHepsi(pencere);
      // Built directly and shown without blocking, so the picture can be taken; it is deleted here
      // by hand.
      QDialog *d = yansitmaDialogu(&pencere);
      d->show();
      kaydet(d, "yansitma_dialogu", tema);
      delete d;
    }
    // The pill in each state, over a page.
    {
      QWidget sayfa;
      sayfa.resize(600, 140);
      sayfa.setAutoFillBackground(true);
      // The callbacks are stubs, since the pill is only looked at and never pressed.
      auto *seridi = new YayinHapiSeridi([] { return nullptr; }, [](QWidget *) {}, &sayfa);
      seridi->move(0, 0);
      sayfa.show();
      const struct {
        const char *ad;
        YayinServisi::TestDurumu durum;
        std::optional<int> ilerleme;
      } haplar[] = {
          {"hap_ad", {.cihazAdi = "Salon TV", .durum = YayinDurumu::yayinda}, std::nullopt},
          {"hap_hazirlaniyor", {.cihazAdi = "Salon TV", .durum = YayinDurumu::yukleniyor}, 37},
          {"hap_hata", {.cihazAdi = "Salon TV", .durum = YayinDurumu::hata}, std::nullopt},
          {"hap_video", {.cihazAdi = "Salon TV", .durum = YayinDurumu::yayinda, .videoAcik = true}, std::nullopt},
          {"hap_duraklatildi",
           {.cihazAdi = "Salon TV", .durum = YayinDurumu::yayinda, .videoAcik = true, .duraklatildi = true},
           std::nullopt},
          {"hap_beklemede", {.cihazAdi = "Salon TV", .durum = YayinDurumu::yayinda, .beklemede = true}, std::nullopt},
          {"hap_uzun_ad", {.cihazAdi = QString(300, QLatin1Char('W'))}, std::nullopt},
      };
      for (const auto &h : haplar) {
        // Set in each round, so the 37 of "hap_hazirlaniyor" does not carry over into "hap_hata".
        y.ilerleme.ayarla(h.ilerleme);
        y.testIcinDurumAyarla(h.durum);
        kaydet(&sayfa, QString::fromLatin1(h.ad), tema);
      }
      y.ilerleme.ayarla(std::nullopt);
    }
  }
  // The service and the theme are shared by the whole process: the state is cleared, the local
  // store let go, and the light theme put back after the dark round.
  y.testIcinSifirla();
  YayinServisi::depoAyarla(nullptr);
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), Parlaklik::acik));
}
