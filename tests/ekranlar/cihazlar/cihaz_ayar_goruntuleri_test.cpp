// Screenshots for a person to look at, light and dark, on the platform in use
// (offscreen, or the X server of the Xvfb run): the device settings page per layer with
// its unpair confirmation, the pairing wizard's pages, the permission circles, the
// schedule panel, the target panel and its move dialog. Each grab must not be empty.

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihaz_senkron_ayarlari.h"
#include "ekranlar/cihazlar/eslesme_sihirbazi.h"
#include "ekranlar/cihazlar/eslesme_sihirbazi_sayfalari.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cihazlar/hedef_klasorler_paneli.h"
#include "widgets/cihazlar/izin_daireleri.h"
#include "widgets/cihazlar/senkron_zamanlama_paneli.h"
#include "widgets/gezgin/klasor_secici.h"

#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// ASSERT_FALSE returns from this helper alone, so a null grab is recorded as a failure while the
// test goes on to its next picture. A width of 50 pixels or less also fails, but the picture is
// still saved.
void kaydet(QWidget *w, const QString &ad, const char *tema) {
  const QImage resim = w->grab().toImage();
  ASSERT_FALSE(resim.isNull());
  EXPECT_GT(resim.width(), 50);
  // The platform name in the file name keeps the offscreen and X server runs from overwriting each
  // other: page 0 in light on offscreen becomes cihaz_ayar_sayfa_0_acik_offscreen.png.
  const QString dosya = QDir(ciktiKlasoru())
                            .filePath(QStringLiteral("cihaz_ayar_%1_%2_%3.png")
                                          .arg(ad, QString::fromLatin1(tema), QGuiApplication::platformName()));
  EXPECT_TRUE(resim.save(dosya)) << dosya.toStdString();
}

} // namespace

TEST(CihazAyarGoruntuleri, SayfaSihirbazVePaneller) {
  GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  tamamla(AppL10n::baslat(depo));
  AyarlarServisi a(depo);
  Veritabani vt;
  for (const char *yol : {"/ev/Kamera", "/ev/Belgeler"})
    tamamla(vt.klasorler().klasorEkle(KlasorlerCompanion::insert(QString::fromUtf8(yol))));
  tamamla(
      vt.klasorler().albumOlustur(AlbumlerCompanion::insert(QStringLiteral("Tatil"), QDateTime::currentDateTime())));
  const QString kEs = QStringLiteral("e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5");
  // The folder must exist first, because opening a QFile for writing creates the file but not its
  // parent directories. The temporary QFile closes at the end of its statement and leaves an empty
  // a.jpg under the target set below.
  QDir(ev.yol()).mkpath(QStringLiteral("Resimler/KAVILO"));
  QFile(ev.yol() + "/Resimler/KAVILO/a.jpg").open(QIODevice::WriteOnly);
  tamamla(a.hedefKlasorAyarla(QStringLiteral("ana_foto"), ev.yol() + "/Resimler"));
  for (auto [tema, parlaklik] : {std::pair{"acik", Parlaklik::acik}, {"koyu", Parlaklik::koyu}}) {
    // The theme is applied before this pass builds its widgets. The window, circles and panels are
    // local to the loop body, so none of them carries over into the next theme.
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    QWidget pencere;
    pencere.resize(480, 820);
    pencere.show();
    // Layer 0 is an own device, 1 family and 2 friend. The same peer id is saved again for each,
    // and the page gets the row as read back.
    for (const qint64 katman : {0, 1, 2}) {
      auto c = CihazlarCompanion::insert(kEs, QStringLiteral("Eş"));
      c.katman = katman;
      tamamla(vt.cihazlar().cihazKaydet(c));
      auto *s = new CihazSenkronAyarlari(vt, *tamamla(vt.cihazlar().cihazGetir(kEs)), QStringLiteral("a1"),
                                         QStringLiteral("Masaüstü"), &pencere);
      s->resize(480, 820);
      s->show();
      // The page fills itself while the event loop runs, so the grab waits for its loaded flag and
      // then for further events to be handled.
      ASSERT_TRUE(bekleKadar([s] { return s->yuklendi(); }));
      olaylariIsle(100);
      kaydet(s, QStringLiteral("sayfa_%1").arg(katman), tema);
      // The confirmation's file name carries no layer, so it is taken for layer 0 only.
      if (katman == 0) {
        s->kaldirSor();
        QDialog *d = nullptr;
        // The assignment inside the condition yields the pointer, which stays null until the
        // dialog exists among the page's descendants. Deleting the page later removes the dialog
        // unanswered.
        ASSERT_TRUE(bekleKadar([&] { return (d = s->findChild<QDialog *>(QStringLiteral("eslesme_kaldir_onayi"))); }));
        olaylariIsle(50);
        kaydet(d, QStringLiteral("kaldir_onayi"), tema);
      }
      delete s;

      Cihaz es;
      es.cihazId = kEs;
      es.ad = QStringLiteral("Eş");
      es.katman = katman;
      auto *w = new EslesmeSihirbazi(vt, es, QStringLiteral("a1"), QStringLiteral("Masaüstü"), &pencere);
      w->resize(480, 820);
      w->show();
      auto *sayfalar = w->findChild<SihirbazSayfalari *>();
      ASSERT_TRUE(bekleKadar([&] { return sayfalar->sagDugme()->isVisible(); }));
      // The steps are counted anew on each round. With three steps, indexes 0 and 1 are grabbed
      // and then advanced, while index 2 is only grabbed, so the wizard is never moved past its
      // last page.
      for (std::size_t i = 0; i < sayfalar->adimlar().size(); ++i) {
        olaylariIsle(350);
        kaydet(w, QStringLiteral("sihirbaz_%1_%2").arg(katman).arg(i), tema);
        if (i + 1 < sayfalar->adimlar().size())
          sayfalar->ileri();
      }
      delete w;
    }
    // The circles alone: a folder's three with view chosen, an album's two, the legend.
    QWidget daireler;
    auto *dv = new QVBoxLayout(&daireler);
    dv->addWidget(new IzinDaireleri(IzinDaireleri::klasorSecenekleri(), IzinTuru::goruntuleme, {}, &daireler));
    dv->addWidget(new IzinDaireleri(IzinDaireleri::albumSecenekleri(), IzinTuru::yok, {}, &daireler));
    dv->addWidget(IzinDaireleri::aciklama(IzinDaireleri::klasorSecenekleri(), &daireler));
    daireler.show();
    olaylariIsle(300);
    kaydet(&daireler, QStringLiteral("daireler"), tema);
    SenkronZamanlamaPaneli zaman(AppL10n::t(QStringLiteral("ayar_senkron_zamanlama")));
    zaman.resize(420, 360);
    zaman.show();
    olaylariIsle(50);
    kaydet(&zaman, QStringLiteral("zamanlama"), tema);
    HedefKlasorlerPaneli hedef(a, vt, nullptr, true);
    hedef.resize(420, 420);
    hedef.show();
    olaylariIsle(50);
    kaydet(&hedef, QStringLiteral("hedefler"), tema);
    // The replacement chooser answers with a fixed path, so no folder dialog waits for a person.
    // The previous chooser is kept to be put back after the grab.
    const KlasorSecici onceki = klasorSeciciAyarla([&](QWidget *, const QString &) { return ev.yol() + "/Yeni"; });
    // Started in the background because the change is still under way while its move dialog is
    // open, and the test must go on to find, grab and reject that dialog.
    arkaPlandaBaslat(hedef.degistir(QStringLiteral("ana_foto")), QStringLiteral("test"));
    QDialog *d = nullptr;
    ASSERT_TRUE(bekleKadar([&] { return (d = hedef.findChild<QDialog *>(QStringLiteral("hedef_tasima_dialogu"))); }));
    olaylariIsle(50);
    kaydet(d, QStringLiteral("tasima_dialogu"), tema);
    d->reject();
    // Gives the rejected change time to wind down while the panel and the replacement chooser are
    // still in place.
    olaylariIsle(50);
    klasorSeciciAyarla(onceki);
  }
}
