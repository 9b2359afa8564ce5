// Screenshots of the viewer's action bar and delete question, the operation log screen
// (both views, with a filter, the export message) and the diagnostics (the recording
// button on and off, the inspector's sheet with its subtree), light and dark.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/tani/gecici_islem_log_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/log/gecici_islem_log_servisi.h"
#include "servisler/log/tani_debug_yardimcisi.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dugmeler/gradyan_daire_buton.h"
#include "widgets/tani/gecici_islem_log_aktar_yardimcisi.h"
#include "widgets/tani/tani_katman_gosterici.h"
#include "widgets/tani/tani_kayit_fab.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;
using Servis = GeciciIslemLogServisi;

namespace {

// Fifty milliseconds of events run first, so layout and painting set off by the caller's last step
// are in the picture. The name ends with the platform plugin, so runs on different platforms don't
// overwrite each other. A failed save is an EXPECT and the remaining pictures are still taken.
void kaydet(QWidget *w, const QString &ad) {
  test::olaylariIsle(50);
  const QString yol =
      test::ciktiKlasoru() + u'/' + ad + u'_' + QGuiApplication::platformName() + QStringLiteral(".png");
  EXPECT_TRUE(w->grab().save(yol)) << yol.toStdString();
}

// File name and relative path are the same here, and the date is fixed so that it can't change a
// picture between runs. An empty `cihaz` leaves the item without a device; the `uzak_` cases pass
// "esli".
Oge oge(const QString &uuid, const QString &ad, const QString &tur, const QString &cihaz = {}) {
  Oge o;
  o.uuid = uuid;
  o.klasorYolu = QStringLiteral("/yok");
  o.dosyaAdi = o.goreliYol = ad;
  o.tur = tur;
  o.cihazId = cihaz;
  o.tarih = QDateTime(QDate(2025, 3, 7), QTime(9, 5));
  return o;
}

} // namespace

TEST(TaniGoruntuleri, CubukGunlukVeTani) {
  test::GeciciEv ev;
  // Built from local time, so the clock reads 09:05:03 in any time zone. It isn't set back between
  // themes: four steps of 1200 ms put the dark pass's first record 4.8 s after the light pass's.
  SahteSaat sahte{QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3)).toMSecsSinceEpoch()};
  SaatKapsami kapsam{sahte};
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  Veritabani vt(ev.yol() + QStringLiteral("/kavilo.sqlite"));
  test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
  test::tamamla(Servis::baslat());
  Servis::testIcinSifirla();
  Servis::testIcinKareIzleme(false);
  Servis::goruntuOnbellegiOkuyucusuAyarla([] { return std::nullopt; });
  test::tamamla(TaniDebugYardimcisi::ayarYukle(depo));
  // The export further down would otherwise use the real folder opener; this one does nothing, and
  // it is taken out again at the end.
  GeciciIslemLogAktarYardimcisi::klasorAciciAyarla([](const QString &) {});
  for (auto [temaAdi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, {"koyu", Parlaklik::koyu}}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    const QString tema = QString::fromLatin1(temaAdi);
    // The bar for each kind, portrait, and the landscape column.
    const std::vector<std::pair<const char *, Oge>> turler{
        {"resim", oge("r", "r.jpg", "resim")},
        {"video", oge("v", "v.mp4", "video")},
        {"ses", oge("s", "s.mp3", "ses")},
        {"uzak_resim", oge("ur", "ur.jpg", "resim", "esli")},
        {"uzak_video", oge("uv", "uv.mp4", "video", "esli")},
        {"uzak_ses", oge("us", "us.mp3", "ses", "esli")},
    };
    for (const auto &[ad, o] : turler) {
      MedyaGoruntuleyiciEkrani v(vt, std::make_shared<const std::vector<Oge>>(std::vector<Oge>{o}), 0);
      v.resize(480, 800);
      v.show();
      kaydet(&v, QStringLiteral("eylem_cubugu_%1_%2").arg(QString::fromLatin1(ad), tema));
      // One kind is enough for the landscape column, which is why that file name carries only the
      // theme.
      if (QLatin1String(ad) == QLatin1String("video")) {
        v.resize(1000, 560);
        kaydet(&v, QStringLiteral("eylem_sutunu_%1").arg(tema));
      }
      if (QLatin1String(ad) == QLatin1String("resim")) {
        v.eylemDugmesi("galeri_sil")->click();
        QDialog *soru = nullptr;
        // The question is looked for until it is visible, as it need not be there when click()
        // returns. It must be an ASSERT because `soru` is dereferenced next.
        ASSERT_TRUE(test::bekleKadar([&] { return (soru = v.findChild<QDialog *>()) && soru->isVisible(); }));
        kaydet(soru, QStringLiteral("silme_sorusu_%1").arg(tema));
        soru->findChild<QPushButton *>("iptal")->click();
        // The delete action has to end before `v` is destroyed at the close of this iteration.
        test::bekleKadar([&] { return !v.eylemSuruyor(); });
      }
    }
    // The log screen: records of every level, both views, a filter, the export message.
    Servis::testIcinSifirla();
    Servis::kaydiBaslat();
    Servis::kaydet("FrameworkError", "Null check operator used on a null value", IslemLogSeviye::hata,
                   QStringLiteral("#0 GaleriIzgarasi::paint\n#1 QWidget::repaint\n#2 QApplication::notify"));
    sahte.ilerlet(1200);
    // The parts in the text add up to the duration passed last: 500 + 100 + 12 = 612 ms. The
    // nullopt before it is the empty detail.
    Servis::kaydet("jank", "UI takılması 612ms (build 500 · raster 100 · vsync 12) · rota: AnaGaleriEkrani",
                   IslemLogSeviye::uyari, std::nullopt, 612);
    sahte.ilerlet(1200);
    Servis::kaydet("ekran", "MedyaGoruntuleyiciEkrani açıldı", IslemLogSeviye::islem);
    sahte.ilerlet(1200);
    Servis::kaydet("debugPrint", "LanSenkron: 12 öğe alındı", IslemLogSeviye::bilgi,
                   QStringLiteral("ayrıntı 1\nayrıntı 2"));
    sahte.ilerlet(1200);
    Servis::kaydet("perf", "indeks taraması", IslemLogSeviye::performans, std::nullopt, 240);
    Servis::kaydiDurdur();
    {
      GeciciIslemLogEkrani e;
      e.resize(520, 820);
      e.show();
      kaydet(&e, QStringLiteral("islem_gunlugu_ozet_%1").arg(tema));
      e.satiraBasildi(1);
      e.dugme("gorunum")->click();
      kaydet(&e, QStringLiteral("islem_gunlugu_detay_%1").arg(tema));
      // Clicks add up on the same screen: this picture keeps the view chosen above, and the export
      // starts with both chips clicked.
      e.cip("Hata")->click();
      e.cip("Uyarı")->click();
      kaydet(&e, QStringLiteral("islem_gunlugu_suzgec_%1").arg(tema));
      e.dugme("disaAktar")->click();
      // The message comes some time after the click, so wait for the widget itself.
      test::bekleKadar([&] { return e.findChild<EylemliBildirim *>() != nullptr; });
      kaydet(&e, QStringLiteral("islem_gunlugu_disa_aktarma_%1").arg(tema));
    }
    // The recording button on and off, and the inspector's sheet with its subtree.
    {
      QWidget pencere;
      pencere.resize(520, 700);
      auto *v = new QVBoxLayout(&pencere);
      auto *e = new GeciciIslemLogEkrani(&pencere);
      v->addWidget(e);
      auto *fab = new TaniKayitFab(&pencere);
      // The button and the inspector are outside the layout and need their area set by hand. The
      // window was resized before this, so the rectangle is already 520 x 700.
      fab->alanAyarla(pencere.rect());
      pencere.show();
      fab->show();
      kaydet(&pencere, QStringLiteral("kayit_dugmesi_kapali_%1").arg(tema));
      Servis::kaydiBaslat();
      kaydet(&pencere, QStringLiteral("kayit_dugmesi_acik_%1").arg(tema));
      Servis::kaydiDurdur();
      // Hidden so that the button doesn't cover the inspector's picture.
      fab->hide();
      auto *g = new TaniKatmanGosterici(e, &pencere);
      g->setGeometry(pencere.rect());
      g->show();
      g->raise();
      // The inspector fills the window from its origin, so window coordinates are also its own.
      // The point lies 6 px inside the chip.
      g->dokunuldu(e->cip("Bilgi")->mapTo(&pencere, QPoint(6, 6)));
      ASSERT_NE(g->sayfa(), nullptr);
      // The sheet lists the subtree only once it is opened, so without this call the picture would
      // lack it.
      g->sayfa()->altAgaciGoster(true);
      kaydet(&pencere, QStringLiteral("katman_sayfasi_%1").arg(tema));
    }
  }
  // Opener, log and theme are shared by the whole process; they are put back for the tests that
  // follow.
  GeciciIslemLogAktarYardimcisi::klasorAciciAyarla(nullptr);
  Servis::testIcinSifirla();
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), Parlaklik::acik));
  // Alternating events with an awaited write gives pending work on the store time to finish while
  // `depo` and its temporary folder still exist.
  for (int i = 0; i < 3; ++i) {
    test::olaylariIsle(20);
    test::tamamla(depo.mantiksalYaz(QStringLiteral("tani_test_bitti"), true));
  }
}
