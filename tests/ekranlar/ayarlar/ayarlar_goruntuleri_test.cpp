// Pictures of the settings for a person to look at, in the light and the dark theme:
// the settings tab, its three sheets, the selected-folders page and every dialog of
// the settings flows, saved into the build's test-ciktilari folder.

#include "destek/test_ortami.h"
#include "ekranlar/ayarlar/ayarlar_dialoglari.h"
#include "ekranlar/ayarlar/ayarlar_ekrani.h"
#include "ekranlar/ayarlar/bildirim_sesi_dialogu.h"
#include "ekranlar/ayarlar/hesap_tamamlama.h"
#include "ekranlar/ayarlar/secilen_klasorler_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/bildirim_sesi_servisi.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Draws the settings widgets once per theme and saves each as a PNG, failing only when a window is
// not exposed, an image is null or a save does not succeed; how it looks is left to the viewer.
// The single test first prepares a temporary home, preferences, translations, an account and a
// database with one folder, and then repeats the same pictures for each theme. Every picture
// passes through one show, wait, grab and save helper. The settings pointer, the sound service and
// the translations are process-wide, so they are set before the first widget and reset after the
// last.
void kaydet(QWidget *w, const QString &ad) {
  w->show();
  // ASSERT leaves only this helper, so after a failure here the calling test goes on to the next
  // picture.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  QTest::qWait(60);
  const QImage resim = w->grab().toImage();
  ASSERT_FALSE(resim.isNull());
  // The Qt platform name is part of the file name, so runs on different platforms keep separate
  // pictures, as in ayarlar_ekran_acik_offscreen.png.
  const QString dosya =
      QDir(test::ciktiKlasoru()).filePath(QStringLiteral("ayarlar_%1_%2.png").arg(ad, QGuiApplication::platformName()));
  EXPECT_TRUE(resim.save(dosya)) << dosya.toStdString();
}

// baslik and aciklama are translation keys, and a null aciklama becomes an empty text. gizli also
// picks the label and the sample value. The caller deletes the returned dialog.
AlanDialogu *alanDialogu(QWidget *ust, const char *ad, const char *baslik, bool gizli, bool kirmizi = false,
                         const char *aciklama = nullptr) {
  AlanDialogu::Secenekler s;
  s.ad = QString::fromLatin1(ad);
  s.baslik = AppL10n::t(QString::fromLatin1(baslik));
  s.gizli = gizli;
  s.etiket = gizli ? AppL10n::t(QStringLiteral("ayar_uygulama_sifresi")) : QString();
  s.aciklama = aciklama ? AppL10n::t(QString::fromLatin1(aciklama)) : QString();
  s.aciklamaKirmizi = kirmizi;
  s.tamamKirmizi = kirmizi;
  s.metin = gizli ? QStringLiteral("sifre") : QStringLiteral("ali.veli");
  s.iptalMetni = AppL10n::t(QStringLiteral("iptal"));
  s.tamamMetni = AppL10n::t(QStringLiteral("kurulum_kaydet_kelime"));
  return new AlanDialogu(ust, s);
}

} // namespace

TEST(AyarlarGoruntuleri, EkranSayfalarVeDialoglarAcikVeKoyu) {
  test::GeciciEv ev;
  QDir(ev.yol()).mkpath(QStringLiteral("Pictures"));
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  test::tamamla(AppL10n::baslat(depo));
  AyarlarServisi a(depo);
  // The global points at a local object, so it is valid only until this test returns.
  ayarlar = &a;
  test::tamamla(a.kurulumuKaydet(QStringLiteral("Masaüstü"), QStringLiteral("ali@ornek.com"),
                                 QStringLiteral("ali.veli"), QStringLiteral("u1"), QStringLiteral("Abcdefg1"),
                                 QStringLiteral("+905321234567")));
  Veritabani v(ev.yol() + "/kavilo.sqlite");
  test::tamamla(v.klasorler().klasorEkle(KlasorlerCompanion::insert(ev.yol() + "/Pictures")));
  BildirimSesiServisi::sifirla();
  BildirimSesiServisi::baslat(depo);
  AyarlarBaglantilari b;
  b.acilistaAcikMi = []() -> QCoro::Task<bool> { co_return true; };
  b.acilistaAyarla = [](bool) -> QCoro::Task<bool> { co_return true; };
  for (auto [temaAdi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, {"koyu", Parlaklik::koyu}}) {
    // Applied before any widget of this pass is built, so none starts out with the previous theme.
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    const QString tema = QString::fromLatin1(temaAdi);
    AyarlarEkrani e(b);
    e.resize(520, 960);
    test::olaylariIsle(30);
    e.yenidenKur();
    kaydet(&e, QStringLiteral("ekran_") + tema);
    // The list is evaluated before the loop begins, so all three sheets exist at once; each is
    // deleted after its own picture.
    for (auto [ad, sayfa] :
         {std::pair{"dil", e.dilSayfasiYap()}, {"tema", e.temaSayfasiYap()}, {"senkron", e.senkronSayfasiYap()}}) {
      kaydet(sayfa, QStringLiteral("sayfa_%1_%2").arg(QString::fromLatin1(ad), tema));
      delete sayfa;
    }
    {
      SecilenKlasorlerEkrani s(a, v, nullptr);
      s.resize(560, 1000);
      // Waits up to 3000 ms for the folder row stored above, so that the picture is not taken of a
      // list still loading.
      test::bekleKadar([&] { return !s.klasorler().empty(); }, 3000);
      kaydet(&s, QStringLiteral("secilen_klasorler_") + tema);
    }
    std::vector<std::pair<QString, QDialog *>> dialoglar = {
        {QStringLiteral("kullanici_adi"),
         alanDialogu(&e, "ayar_kullanici_adi_dialogu", "ayarlar_kullanici_adi", false)},
        {QStringLiteral("cihaz_adi"), alanDialogu(&e, "ayar_cihaz_adi_dialogu", "ayar_cihaz_adi", false)},
        {QStringLiteral("sifre_sor"), alanDialogu(&e, "ayar_sifre_dialogu", "ayarlar_guvenlik", true)},
        {QStringLiteral("fabrika"),
         alanDialogu(&e, "ayar_fabrika_dialogu", "ayar_fabrika", true, true, "ayar_fabrika_aciklama")},
        {QStringLiteral("hesap_sil"),
         alanDialogu(&e, "ayar_hesap_sil_dialogu", "ayar_hesabimi_sil", true, true, "ayar_hesap_sil_aciklama")},
        {QStringLiteral("telefon"), new TelefonDialogu(&e, ulkeKoduBul(QStringLiteral("TR")))},
        {QStringLiteral("sifre_degistir"),
         new SifreDegistirDialogu(
             &e,
             [](QString) -> QCoro::Task<AyarlarServisi::SifreDenemesi> {
               co_return AyarlarServisi::SifreDenemesi{AyarlarServisi::SifreDenemesi::Durum::dogru, 0};
             })},
        {QStringLiteral("onbellek"),
         onayDialoguYap(&e, QStringLiteral("ayar_onbellek_dialogu"),
                        AppL10n::t(QStringLiteral("ayar_onbellek_temizle")),
                        AppL10n::t(QStringLiteral("ayar_onbellek_soru")), AppL10n::t(QStringLiteral("iptal")),
                        AppL10n::t(QStringLiteral("Temizle")))},
        {QStringLiteral("sifre_degisti"), sifreDegistiDialoguYap(&e, 60000)},
        {QStringLiteral("bildirim_sesi"), new BildirimSesiDialogu(&e)},
        {QStringLiteral("telefon_zorunlu"), new TelefonZorunluDialogu(&e)},
    };
    // Deleting a dialog also removes it from its parent's children, so the screen's destructor
    // does not delete it again.
    for (auto &[ad, d] : dialoglar) {
      kaydet(d, ad + QStringLiteral("_") + tema);
      d->hide();
      delete d;
    }
  }
  BildirimSesiServisi::sifirla();
  // The screens died with their loop pass, so no widget of this test is left to read the pointer
  // when it is cleared.
  ayarlar = nullptr;
  AppL10n::sifirla();
}
