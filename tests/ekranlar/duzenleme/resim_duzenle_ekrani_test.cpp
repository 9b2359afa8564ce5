// The photo editor's screen, offscreen, over pictures the test writes: boxes made by a
// tap, their editing flows and two-finger changes, the canvas's placement, fitting, pinch
// and wheel, the toolbar's states, crop mode, the drawing rows, the view panel, the strip
// and the font picker, and saving through the dialog.

#include "cekirdek/gorev.h"
#include "ekranlar/duzenleme/resim_duzenle_ekrani.h"
#include "ekranlar/duzenleme/resim_duzenle_tuval.h"
#include "widgets/duzenleme/metin_kutu_ogesi.h"
#include "widgets/filtre_seridi.h"

#include "destek/test_ortami.h"
#include "ekranlar/itme_yakalayici.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Made once and shared by the tests. Every step of a touch sequence has to come from the same
// device.
QPointingDevice *dokunmatik() {
  static QPointingDevice *d = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  return d;
}

// Fixture that opens the editor over pictures in a temporary folder. A test calls ac() first,
// since the helpers below all go through e_. Coordinates given to tikla() and surukle() are
// picture pixels, while the touch events take viewport pixels.
class DuzenleEkrani : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(klasor_.isValid());
    eskiOnbellek_ = qgetenv("XDG_CACHE_HOME");
    // Sends the cache into the temporary folder, so that a run neither reads nor leaves files in
    // the user's own cache.
    qputenv("XDG_CACHE_HOME", (klasor_.path() + "/onbellek").toUtf8());
  }
  void TearDown() override {
    // The pointer is null when the page has already closed itself, and deleting null does nothing.
    // Events are then processed while the folder and the redirected cache still exist.
    delete e_.data();
    olaylariIsle(50);
    qputenv("XDG_CACHE_HOME", eskiOnbellek_);
  }

  QString resimYaz(const QString &ad, QSize boyut, QColor renk = QColor(40, 120, 200)) {
    QImage r(boyut, QImage::Format_RGB32);
    r.fill(renk);
    const QString yol = klasor_.filePath(ad);
    EXPECT_TRUE(r.save(yol));
    return yol;
  }

  // Opens the editor and returns when it is ready for input. The list of pictures is filled only
  // for two or more paths. A picture that cannot be read also ends the first wait, through
  // acmaHatasi(). The second wait is needed because the tests turn picture points into screen
  // points, which would be wrong before the fitted scale is in place.
  ResimDuzenleEkrani *ac(QStringList yollar, QSize pencere = QSize(900, 800)) {
    ResimDuzenleOturumu::Ayarlar a;
    a.resimYolu = yollar.value(0);
    if (yollar.size() > 1)
      a.resimYollari = yollar;
    e_ = new ResimDuzenleEkrani(a);
    e_->resize(pencere);
    e_->show();
    EXPECT_TRUE(bekleKadar([&] { return !e_->oturum().resim().isNull() || e_->oturum().acmaHatasi(); }));
    const double sigdirma = ResimDuzenleOturumu::sigdirmaOlcegi(e_->alanBoyutu(), e_->oturum().resimBoyutu());
    EXPECT_TRUE(bekleKadar([&] { return e_->olcek() == sigdirma; })) << e_->olcek() << " " << sigdirma;
    return e_;
  }

  QWidget *vp() const { return e_->tuval()->viewport(); }
  // Rounds to whole viewport pixels, which is why the drag tests compare with a tolerance of 1.5.
  QPoint ekranda(QPointF resimNoktasi) const { return e_->alandan(resimNoktasi).toPoint(); }

  void tikla(QPointF resimNoktasi) { QTest::mouseClick(vp(), Qt::LeftButton, {}, ekranda(resimNoktasi)); }

  // Drags in four equal steps. From (100, 100) to (300, 200) the moves go to (150, 125), (200,
  // 150), (250, 175) and (300, 200). The moves are built by hand so that they carry the left
  // button as held, without naming it as the button that caused them.
  void surukle(QPointF a, QPointF b) {
    QTest::mousePress(vp(), Qt::LeftButton, {}, ekranda(a));
    for (int i = 1; i <= 4; ++i) {
      QMouseEvent m(QEvent::MouseMove, QPointF(ekranda(a + (b - a) * i / 4.0)),
                    vp()->mapToGlobal(QPointF(ekranda(a + (b - a) * i / 4.0))), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
      QApplication::sendEvent(vp(), &m);
    }
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, ekranda(b));
  }

  // A failed ASSERT leaves only this helper; the calling test continues with its next line.
  void tus(QToolButton *b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled());
    b->click();
  }

  // Counts visible pickers only, so one that is hidden but not yet deleted does not count. The
  // search starts at the window because the picker need not be a child of the page.
  int seciciSayisi() const {
    int n = 0;
    for (FontSecici *f : e_->window()->findChildren<FontSecici *>())
      n += f->isVisible() ? 1 : 0;
    return n;
  }

  QTemporaryDir klasor_;
  QByteArray eskiOnbellek_;
  ItmeYakalayici itme_; // closing hides the page and deletes it, as the navigator does
  QPointer<ResimDuzenleEkrani> e_;
};

} // namespace

TEST_F(DuzenleEkrani, DokunusKutuYaratirVeKenaraSigdirir) {
  ac({resimYaz("kucuk.png", {200, 50})});
  e_->aracDegistir(AracTip::metin);
  EXPECT_TRUE(e_->metinDurumu().yerlestirme);
  tikla({10, 10});
  ASSERT_EQ(e_->oturum().metinKutulari().size(), 1);
  const DraggedTextBox k = e_->oturum().metinKutulari()[0];
  // The picture, 200 × 50, is smaller than a new box. The box keeps its full 240 × 88 and is put
  // at the origin, hanging over the right and lower edges.
  EXPECT_EQ(k.rect(), QRectF(0, 0, 240, 88));
  // 36 characters is the length of a UUID written with hyphens and without braces.
  EXPECT_EQ(k.id.size(), 36);
  EXPECT_EQ(e_->metinDurumu().duzenlenen, k.id);
  EXPECT_FALSE(e_->metinDurumu().yerlestirme);
  // the current style: bold Playfair Display 32, black on white
  EXPECT_TRUE(k.kalin);
  EXPECT_EQ(k.fontFamily, QStringLiteral("Playfair Display"));
  EXPECT_EQ(k.fontSize, 32);
  ASSERT_NE(e_->kutuOgesi(k.id), nullptr);
  EXPECT_NE(e_->kutuOgesi(k.id)->metinAlani(), nullptr);

  // a tap near the corner of 1000 × 800 starts inside the picture
  delete e_.data();
  ac({resimYaz("buyuk.png", {1000, 800})});
  e_->aracDegistir(AracTip::metin);
  // Called directly, so the point is already in picture pixels and no rounding to the screen comes
  // in between.
  e_->metinKutuTekDokunus({995, 795});
  ASSERT_EQ(e_->oturum().metinKutulari().size(), 1);
  // The corner is held to the picture size less the box size: 1000 − 240 = 760 and 800 − 88 = 712.
  EXPECT_EQ(e_->oturum().metinKutulari()[0].rect().topLeft(), QPointF(760, 712));
}

TEST_F(DuzenleEkrani, DuzenlemeAkislari) {
  ac({resimYaz("a.png", {600, 400})});
  e_->aracDegistir(AracTip::metin);
  // confirm: selected, selection mode on
  e_->metinKutuTekDokunus({100, 100});
  const QString id = e_->oturum().metinKutulari()[0].id;
  // The text field exists only while its box is being edited; after the confirmation metinAlani()
  // is null, so this pointer must not be used beyond that.
  QGraphicsTextItem *alan = e_->kutuOgesi(id)->metinAlani();
  ASSERT_NE(alan, nullptr);
  // textCursor() returns a copy, but inserting through it changes the field's document, and that
  // change has to reach the session's box at once.
  alan->textCursor().insertText(QStringLiteral("Merhaba"));
  EXPECT_EQ(e_->oturum().metinKutulari()[0].content, QStringLiteral("Merhaba"));
  e_->metinDuzenlemeOnay();
  EXPECT_FALSE(e_->metinDurumu().duzenlenen);
  EXPECT_EQ(e_->metinDurumu().secili, id);
  EXPECT_TRUE(e_->metinDurumu().secim);
  EXPECT_EQ(e_->kutuOgesi(id)->metinAlani(), nullptr);

  // cancel after a tap-create: the empty box stays, an undo removes it
  e_->metinKutuCizimBaslat();
  e_->metinKutuTekDokunus({300, 200});
  ASSERT_EQ(e_->oturum().metinKutulari().size(), 2);
  e_->metinDuzenlemeIptal();
  ASSERT_EQ(e_->oturum().metinKutulari().size(), 2);
  EXPECT_TRUE(e_->oturum().metinKutulari()[1].content.isEmpty());
  EXPECT_EQ(e_->metinDurumu().secili, id); // the selection before the tap
  e_->geriAl();
  EXPECT_EQ(e_->oturum().metinKutulari().size(), 1);
  EXPECT_FALSE(e_->metinDurumu().secili); // a text step clears the selection

  // cancel from the bar: text, place, size, turn and style come back
  const DraggedTextBox once = e_->oturum().metinKutulari()[0];
  e_->metinKutuUzunBas(id);
  EXPECT_EQ(e_->metinDurumu().uzunBasilan, id);
  e_->metinFabDuzenle(id);
  EXPECT_EQ(e_->metinDurumu().duzenlenen, id);
  DraggedTextBox degisik = once;
  degisik.content = QStringLiteral("başka");
  degisik.x += 40;
  degisik.width = 400;
  degisik.rotation = 0.7;
  degisik.italik = true;
  // The live update is written straight into the session, so cancelling cannot just drop the edit:
  // it has to put back the values from before it.
  e_->metinKutuCanliGuncelle(degisik);
  EXPECT_EQ(e_->oturum().metinKutulari()[0].content, QStringLiteral("başka"));
  e_->metinDuzenlemeIptal();
  const DraggedTextBox geri = e_->oturum().metinKutulari()[0];
  EXPECT_EQ(geri.content, once.content);
  EXPECT_EQ(geri.rect(), once.rect());
  EXPECT_EQ(geri.rotation, once.rotation);
  EXPECT_EQ(geri.italik, once.italik);
  // that edit did not set the selection before it: nothing stays selected
  EXPECT_FALSE(e_->metinDurumu().secili);

  // the selection button while editing: the edit is cancelled and the mode flips
  e_->metinKutuDokunus(id);
  e_->metinKutuUzunBas(id);
  e_->metinFabDuzenle(id);
  ASSERT_TRUE(e_->metinDurumu().duzenlenen);
  // Read before the button is pressed, because the same call both cancels the edit and flips the
  // mode.
  const bool secim = e_->metinDurumu().secim;
  e_->metinSecimDugmesi();
  EXPECT_FALSE(e_->metinDurumu().duzenlenen);
  EXPECT_EQ(e_->metinDurumu().secim, !secim);

  // restyle with nothing selected: only the current style
  e_->metinSecimDugmesi();
  ASSERT_FALSE(e_->metinDurumu().secili);
  e_->stilDegistir([](MetinSeritDegerleri &d) { d.boyut = 48; });
  EXPECT_EQ(e_->metinStili().boyut, 48);
  EXPECT_EQ(e_->oturum().metinKutulari()[0].fontSize, once.fontSize);
  // with a box selected every style value goes into it
  e_->metinKutuDokunus(id);
  EXPECT_EQ(e_->metinStili().boyut, once.fontSize); // its style came into the strip
  e_->stilDegistir([](MetinSeritDegerleri &d) { d.boyut = 56; });
  EXPECT_EQ(e_->oturum().metinKutulari()[0].fontSize, 56);

  // delete answered "iptal": box and bar kept
  e_->metinKutuUzunBas(id);
  // The task stops at its question, so it is kept in a variable while the test presses the
  // dialog's button, and only then run to its end. Waiting for it first would never return.
  auto sil = e_->metinKutuSilOnay(id);
  QDialog *d = nullptr;
  ASSERT_TRUE(bekleKadar([&] { return (d = e_->window()->findChild<QDialog *>(QStringLiteral("onayDialogu"))); }));
  d->findChild<QPushButton *>(QStringLiteral("iptal"))->click();
  tamamla(std::move(sil));
  EXPECT_EQ(e_->oturum().metinKutulari().size(), 1);
  EXPECT_EQ(e_->metinDurumu().uzunBasilan, id);
  // and "sil": gone, an undo step
  auto sil2 = e_->metinKutuSilOnay(id);
  // Looked up again with a visibility check, since the answered dialog may still be among the
  // window's children for a moment.
  ASSERT_TRUE(bekleKadar([&] {
    d = e_->window()->findChild<QDialog *>(QStringLiteral("onayDialogu"));
    return d && d->isVisible();
  }));
  d->findChild<QPushButton *>(QStringLiteral("onay"))->click();
  tamamla(std::move(sil2));
  EXPECT_TRUE(e_->oturum().metinKutulari().isEmpty());
  e_->oturum().geriAl();
  EXPECT_EQ(e_->oturum().metinKutulari().size(), 1);
}

TEST_F(DuzenleEkrani, KutuTutamakVeFareIleTasima) {
  ac({resimYaz("a.png", {800, 600})});
  e_->aracDegistir(AracTip::metin);
  e_->metinKutuTekDokunus({100, 100});
  const QString id = e_->oturum().metinKutulari()[0].id;
  e_->metinDuzenlemeOnay(); // selected, movable
  const DraggedTextBox k = e_->oturum().metinKutulari()[0];
  // the body moves the box
  surukle({k.x + 120, k.y + 44}, {k.x + 170, k.y + 64});
  const DraggedTextBox tasinan = e_->oturum().metinKutulari()[0];
  EXPECT_NEAR(tasinan.x, k.x + 50, 1.5);
  EXPECT_NEAR(tasinan.y, k.y + 20, 1.5);
  EXPECT_EQ(tasinan.width, k.width);
  // the right edge resizes and never moves it
  surukle({tasinan.x + tasinan.width, tasinan.y + 44}, {tasinan.x + tasinan.width + 60, tasinan.y + 44});
  const DraggedTextBox genis = e_->oturum().metinKutulari()[0];
  EXPECT_NEAR(genis.width, tasinan.width + 60, 1.5);
  EXPECT_EQ(genis.x, tasinan.x);
  // a tap beside it changes nothing
  tikla({700, 500});
  EXPECT_EQ(e_->metinDurumu().secili, id);
}

TEST_F(DuzenleEkrani, IkiParmakKutuyuOlcekler) {
  ac({resimYaz("a.png", {800, 600})});
  e_->aracDegistir(AracTip::metin);
  e_->metinKutuTekDokunus({300, 300});
  const QString id = e_->oturum().metinKutulari()[0].id;
  e_->metinDuzenlemeOnay();
  DraggedTextBox k = e_->oturum().metinKutulari()[0];
  // The box is made small so that halving it runs into the lower limits. The font is reduced too,
  // or the height needed by the text would decide the result instead.
  k.width = 100;
  k.height = 50;
  k.fontSize = 12; // one line fits in 36
  e_->metinKutuCanliGuncelle(k);
  // Makes sure that the update took the size as given and did not enlarge it for the text; the
  // numbers below start from 100 × 50.
  ASSERT_EQ(e_->oturum().metinKutulari()[0].rect().size(), QSizeF(100, 50));
  const QPointF merkez = e_->oturum().metinKutulari()[0].rect().center();
  ASSERT_TRUE(e_->metinJestKosulu());
  const QPoint a(100, 300), b(300, 300);
  QTest::touchEvent(vp(), dokunmatik()).press(0, a).press(1, b);
  QTest::touchEvent(vp(), dokunmatik()).move(0, a).move(1, b); // records only
  EXPECT_EQ(e_->oturum().metinKutulari()[0].width, 100);
  // The gap between the fingers goes from 200 to 100, a factor of 0.5. That would give 50 × 25,
  // but the box is held to at least 80 × 36 and keeps its centre.
  QTest::touchEvent(vp(), dokunmatik()).move(0, QPoint(150, 300)).move(1, QPoint(250, 300));
  QTest::touchEvent(vp(), dokunmatik()).release(0, QPoint(150, 300)).release(1, QPoint(250, 300));
  const DraggedTextBox s = e_->oturum().metinKutulari()[0];
  EXPECT_EQ(s.rect().size(), QSizeF(80, 36));
  EXPECT_NEAR(s.rect().center().x(), merkez.x(), 1e-9);
  EXPECT_NEAR(s.rect().center().y(), merkez.y(), 1e-9);
  EXPECT_FALSE(e_->cokParmak());
  EXPECT_EQ(e_->metinDurumu().secili, id);
}

TEST_F(DuzenleEkrani, TuvalYerlesimiSigdirmaVeYakinlik) {
  ac({resimYaz("a.png", {1000, 500})});
  const QSizeF alan = e_->alanBoyutu();
  EXPECT_EQ(e_->tuvalSolUst(), tuval_geometrisi::solUst(alan, {1000, 500}, e_->olcek(), {}));
  EXPECT_EQ(e_->donustur(e_->alandan({250, 125})), QPointF(250, 125));
  // Ctrl+wheel: ×1.1 per 120 about the pointer; 15 high-resolution units zoom by their share
  const double z0 = e_->olcek();
  const QPointF p(200, 200);
  const QPointF altinda = e_->donustur(p);
  e_->tekerlek(p, QPoint(0, 120), QPoint(), true);
  EXPECT_NEAR(e_->olcek(), z0 * 1.1, 1e-9);
  EXPECT_NEAR(e_->donustur(p).x(), altinda.x(), 1e-9);
  // 15 of 120 units is an eighth of a notch, so the factor is 1.1 to the power 0.125, about 1.012.
  e_->tekerlek(p, QPoint(0, 15), QPoint(), true);
  EXPECT_NEAR(e_->olcek(), z0 * 1.1 * std::pow(1.1, 0.125), 1e-9);
  // a pinch to 0.01 or 50 is held to 0.2…5
  const QPoint a(300, 300), b(400, 300);
  e_->aracDegistir(AracTip::tasima);
  QTest::touchEvent(vp(), dokunmatik()).press(0, a).press(1, b);
  // The gap goes from 100 to 1 and in the next step to 5000, which is 0.01 and 50 times the first
  // gap. Both are far beyond the limits, so the exact starting scale does not matter.
  QTest::touchEvent(vp(), dokunmatik()).move(0, QPoint(349, 300)).move(1, QPoint(350, 300));
  EXPECT_DOUBLE_EQ(e_->olcek(), 0.2);
  QTest::touchEvent(vp(), dokunmatik()).move(0, QPoint(0, 300)).move(1, QPoint(5000, 300));
  EXPECT_DOUBLE_EQ(e_->olcek(), 5.0);
  QTest::touchEvent(vp(), dokunmatik()).release(0, QPoint(0, 300)).release(1, QPoint(5000, 300));

  // fitting: 12 000 px wide in a small area is 0.2; 10 px is 5.0
  delete e_.data();
  // About 420 / 12000 = 0.035 would fit the width, which is raised to 0.2. The tiny picture below
  // would fit at roughly 42 and is lowered to 5.0.
  ac({resimYaz("genis.png", {12000, 10})}, QSize(420, 700));
  EXPECT_DOUBLE_EQ(e_->olcek(), 0.2);
  delete e_.data();
  ac({resimYaz("minik.png", {10, 10})}, QSize(420, 700));
  EXPECT_DOUBLE_EQ(e_->olcek(), 5.0);
}

TEST_F(DuzenleEkrani, KalemCizgisiVeIkiParmak) {
  ac({resimYaz("a.png", {800, 600})});
  e_->aracDegistir(AracTip::kalem);
  surukle({100, 100}, {300, 200});
  ASSERT_EQ(e_->oturum().cizimler().size(), 1);
  // A stroke stores its own colour, so the later change of the pen colour must not reach strokes
  // already drawn.
  EXPECT_EQ(e_->oturum().cizimler()[0].renk, 0xFFF44336u);
  // a colour change after the stroke leaves it red
  e_->oturum().cizimRengiAyarla(0xFF2196F3);
  EXPECT_EQ(e_->oturum().cizimler()[0].renk, 0xFFF44336u);
  // a pinch during a stroke drops it, and the finger left draws nothing
  const QPoint a = ekranda({100, 300}), b = ekranda({300, 300});
  QTest::touchEvent(vp(), dokunmatik()).press(0, a);
  QTest::touchEvent(vp(), dokunmatik()).move(0, a + QPoint(20, 0));
  // Proves that a stroke is under way; without it the empty list after the pinch would show
  // nothing.
  EXPECT_FALSE(e_->oturum().aktifNoktalar().isEmpty());
  // A touch event lists every finger that is down, so the first one is included as stationary when
  // the second lands, and again when it lifts.
  QTest::touchEvent(vp(), dokunmatik()).stationary(0).press(1, b);
  QTest::touchEvent(vp(), dokunmatik()).move(0, a + QPoint(30, 0)).move(1, b + QPoint(40, 0));
  EXPECT_TRUE(e_->oturum().aktifNoktalar().isEmpty());
  EXPECT_TRUE(e_->cokParmak());
  QTest::touchEvent(vp(), dokunmatik()).stationary(0).release(1, b + QPoint(40, 0));
  // The first finger is still down after the pinch and moves far enough to draw. It must stay
  // without effect until it is lifted, so the count remains at the one mouse stroke.
  QTest::touchEvent(vp(), dokunmatik()).move(0, a + QPoint(80, 40));
  QTest::touchEvent(vp(), dokunmatik()).release(0, a + QPoint(90, 40));
  EXPECT_EQ(e_->oturum().cizimler().size(), 1);
  EXPECT_TRUE(e_->oturum().aktifNoktalar().isEmpty());
  // a touch cancelled mid-stroke records nothing
  QTest::touchEvent(vp(), dokunmatik()).press(0, a);
  QTest::touchEvent(vp(), dokunmatik()).move(0, a + QPoint(30, 10));
  QTest::touchEvent(vp(), dokunmatik()).move(0, a + QPoint(60, 10));
  // The test sequence offers press, move, stationary and release but no cancel, so this event is
  // built and sent by hand.
  QTouchEvent iptal(QEvent::TouchCancel, dokunmatik());
  QApplication::sendEvent(vp(), &iptal);
  EXPECT_EQ(e_->oturum().cizimler().size(), 1);
  EXPECT_TRUE(e_->oturum().aktifNoktalar().isEmpty());
}

TEST_F(DuzenleEkrani, AracCubuguDurumlariVeKirpma) {
  ac({resimYaz("a.png", {800, 600})});
  // Buttons are found by their Turkish labels. The two pointers are used up to the start of the
  // crop part, so the toolbar has to update these buttons and not make new ones.
  QToolButton *geri = e_->aracDugmesi(QStringLiteral("Geri Al"));
  QToolButton *ileri = e_->aracDugmesi(QStringLiteral("İleri Al"));
  ASSERT_TRUE(geri && ileri);
  EXPECT_EQ(e_->gorunenAracDugmeleri().size(), 14);
  EXPECT_FALSE(geri->isEnabled());
  EXPECT_FALSE(ileri->isEnabled());
  e_->aracDegistir(AracTip::kalem);
  surukle({100, 100}, {200, 100});
  EXPECT_TRUE(geri->isEnabled());
  EXPECT_FALSE(ileri->isEnabled());
  geri->click();
  EXPECT_FALSE(geri->isEnabled());
  EXPECT_TRUE(ileri->isEnabled());
  ileri->click();
  EXPECT_TRUE(geri->isEnabled());
  EXPECT_FALSE(ileri->isEnabled());
  // Ctrl+Z and Ctrl+Shift+Z
  QTest::keyClick(e_, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(e_->oturum().cizimler().isEmpty());
  QTest::keyClick(e_, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(e_->oturum().cizimler().size(), 1);
  // The toolbar's undo of a box being typed into ends the typing as Ctrl+Z does, and
  // its redo brings the box back at rest.
  e_->aracDegistir(AracTip::metin);
  tikla({300, 300});
  ASSERT_EQ(e_->oturum().metinKutulari().size(), 1);
  ASSERT_TRUE(e_->metinDurumu().duzenlenen.has_value());
  geri->click();
  EXPECT_TRUE(e_->oturum().metinKutulari().isEmpty());
  EXPECT_FALSE(e_->metinDurumu().duzenlenen.has_value());
  EXPECT_FALSE(e_->metinDurumu().secili.has_value());
  ileri->click();
  ASSERT_EQ(e_->oturum().metinKutulari().size(), 1);
  EXPECT_FALSE(e_->metinDurumu().duzenlenen.has_value());
  EXPECT_EQ(e_->kutuOgesi(e_->oturum().metinKutulari()[0].id)->metinAlani(), nullptr);
  // Takes the box away again and returns to the pen, whose colour and thickness rows are checked
  // next.
  geri->click();
  e_->aracDegistir(AracTip::kalem);

  // the drawing rows: 20 whole values, "3.0"
  EXPECT_TRUE(e_->renkSatiri()->isVisible());
  EXPECT_EQ(e_->kalinlikKaydirici()->minimum(), 1);
  EXPECT_EQ(e_->kalinlikKaydirici()->maximum(), 20);
  EXPECT_EQ(e_->kalinlikEtiketi()->text(), QStringLiteral("3.0"));
  e_->kalinlikKaydirici()->setValue(7);
  EXPECT_EQ(e_->oturum().cizimKalinligi(), 7);
  EXPECT_EQ(e_->kalinlikEtiketi()->text(), QStringLiteral("7.0"));

  // crop mode: only "Kırp" and "İptal"; no save, strip or panel
  e_->gorunumSekmeAc(1);
  EXPECT_TRUE(e_->gorunumPaneli()->isVisible());
  tus(e_->aracDugmesi(QStringLiteral("Kırp")));
  // The mode and its rectangle need not come together, so the test waits for the rectangle before
  // it reads it.
  ASSERT_TRUE(bekleKadar([&] { return e_->oturum().kirpmaDikdortgeni().has_value(); }));
  QStringList gorunen;
  for (QToolButton *b : e_->gorunenAracDugmeleri())
    gorunen << b->text();
  EXPECT_EQ(gorunen, (QStringList{QStringLiteral("Kırp"), QStringLiteral("İptal")}));
  EXPECT_FALSE(e_->kaydetDugmesi()->isVisible());
  EXPECT_FALSE(e_->gorunumPaneli()->isVisible());
  EXPECT_FALSE(e_->renkSatiri()->isVisible());
  EXPECT_FALSE(e_->metinSerit()->isVisible());
  // The first rectangle lies 48 px inside each side of 800 × 600: 800 − 48 = 752 and 600 − 48 =
  // 552.
  EXPECT_EQ(*e_->oturum().kirpmaDikdortgeni(), QRectF(QPointF(48, 48), QPointF(752, 552)));
  tus(e_->aracDugmesi(QStringLiteral("İptal")));
  EXPECT_FALSE(e_->oturum().kirpmaModu());
  EXPECT_TRUE(e_->kaydetDugmesi()->isVisible());
}

TEST_F(DuzenleEkrani, GorunumPaneli) {
  ac({resimYaz("a.png", {400, 300})});
  e_->gorunumSekmeAc(3);
  ASSERT_TRUE(e_->gorunumPaneli()->isVisible());
  EXPECT_FALSE(e_->sifirlaDugmesi()->isEnabled());       // neutral
  EXPECT_FALSE(e_->tumuneUygulaAnahtari()->isVisible()); // one picture
  // The slider counts thousandths and the label shows rounded hundredths. −4 is −0.4 hundredths
  // and reads "0", without a minus sign, yet the settings are no longer neutral and the reset
  // button must be enabled. 555 is 55.5 hundredths and reads "56".
  e_->ayarKaydirici(0)->setValue(-4);                    // −0.004
  EXPECT_EQ(e_->ayarDegeri(0)->text(), QStringLiteral("0"));
  EXPECT_FALSE(e_->oturum().gorunum().etkisiz());
  EXPECT_TRUE(e_->sifirlaDugmesi()->isEnabled());
  e_->ayarKaydirici(1)->setValue(555);
  EXPECT_EQ(e_->ayarDegeri(1)->text(), QStringLiteral("56"));
  e_->sifirlaDugmesi()->click();
  EXPECT_TRUE(e_->oturum().gorunum().etkisiz());
  EXPECT_EQ(e_->ayarDegeri(1)->text(), QStringLiteral("0"));
  // the same tab button closes it; the effects tab lists the ten effects
  e_->gorunumSekmeAc(3);
  EXPECT_FALSE(e_->gorunumPaneli()->isVisible());
  e_->gorunumSekmeAc(2);
  EXPECT_EQ(e_->filtreSeridi()->sayi(), 10);
  // Sends the strip's own signal in place of a tap. The choice must arrive in the session and also
  // come back to the strip as its marked entry.
  emit e_->filtreSeridi()->secildi(2);
  EXPECT_EQ(e_->oturum().gorunum().foto.efekt, 2);
  EXPECT_EQ(e_->filtreSeridi()->secili(), 2);
  e_->gorunumSekmeAc(1);
  EXPECT_EQ(e_->filtreSeridi()->sayi(), 30);
}

TEST_F(DuzenleEkrani, SeritVeFontSecici) {
  ac({resimYaz("a.png", {400, 300})}, QSize(1920, 900));
  e_->aracDegistir(AracTip::metin);
  ASSERT_TRUE(e_->metinSerit()->isVisible());
  QToolButton *font = e_->metinSerit()->dugme(QStringLiteral("cizim_yazi_tipi"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->text(), QStringLiteral("Playfair"));
  QToolButton *boyut = e_->metinSerit()->dugme(QStringLiteral("cizim_font_boyutu"));
  ASSERT_NE(boyut, nullptr);
  // a double press leaves one picker
  font->click();
  font->click();
  olaylariIsle(20);
  EXPECT_EQ(seciciSayisi(), 1);
  ASSERT_NE(e_->fontSecici(), nullptr);
  // choosing a tile sets the family and closes it
  e_->fontSecici()->karo(QStringLiteral("Dancing Script"))->click();
  EXPECT_EQ(e_->metinStili().aile, QStringLiteral("Dancing Script"));
  EXPECT_EQ(font->text(), QStringLiteral("Dans"));
  ASSERT_TRUE(bekleKadar([&] { return seciciSayisi() == 0; }));
  // a press outside closes it and still reaches what lies under
  font->click();
  ASSERT_NE(e_->fontSecici(), nullptr);
  // The press goes to the bar that holds the close button, which lies outside the picker.
  QTest::mouseClick(e_->kapatDugmesi()->parentWidget(), Qt::LeftButton, {}, QPoint(300, 10));
  ASSERT_TRUE(bekleKadar([&] { return seciciSayisi() == 0; }));

  // a 400 px window: left 8, no crash
  delete e_.data();
  ac({resimYaz("b.png", {400, 300})}, QSize(400, 700));
  e_->aracDegistir(AracTip::metin);
  e_->metinSerit()->dugme(QStringLiteral("cizim_yazi_tipi"))->click();
  ASSERT_NE(e_->fontSecici(), nullptr);
  EXPECT_EQ(e_->fontSecici()->x(), 8);
  EXPECT_LE(e_->fontSecici()->geometry().right(), 400);
}

TEST_F(DuzenleEkrani, UzunYapistirmaKutuyuBuyutur) {
  ac({resimYaz("a.png", {800, 600})});
  e_->aracDegistir(AracTip::metin);
  e_->metinKutuTekDokunus({10, 10});
  const QString id = e_->oturum().metinKutulari()[0].id;
  QGraphicsTextItem *alan = e_->kutuOgesi(id)->metinAlani();
  ASSERT_NE(alan, nullptr);
  // Ten characters repeated 1000 times, so a length of 10000 below shows that nothing was cut off.
  // The spaces allow the text to wrap at the fixed width.
  alan->textCursor().insertText(QStringLiteral("aaaaaaaaa ").repeated(1000));
  const DraggedTextBox k = e_->oturum().metinKutulari()[0];
  EXPECT_EQ(k.content.size(), 10000);
  EXPECT_EQ(k.width, 240);
  // More than the picture's own height of 600: the growth is not held to the picture.
  EXPECT_GT(k.height, 1000); // grown downwards
}

TEST_F(DuzenleEkrani, AyriKaydetVeSonuc) {
  const QString yol = resimYaz("foto.png", {300, 200});
  ac({yol});
  e_->aracDegistir(AracTip::kalem);
  surukle({20, 20}, {200, 150});
  // Taken before saving, because the page deletes itself on closing. The holder stays readable
  // after that and is empty until a result is set.
  auto sonuc = e_->sonuc();
  // Started in the background because saving waits for the dialog, which the test itself has to
  // answer.
  arkaPlandaBaslat(e_->kaydetVeDon(), QStringLiteral("test"));
  QDialog *d = nullptr;
  ASSERT_TRUE(
      bekleKadar([&] { return (d = e_->window()->findChild<QDialog *>(QStringLiteral("duzenleKayitDialogu"))); }));
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Düzenlenen resmi kaydet"));
  d->findChild<QPushButton *>(QStringLiteral("ayri"))->click();
  ASSERT_TRUE(bekleKadar([&] { return sonuc->has_value(); }));
  ASSERT_EQ((*sonuc)->sonuclar.size(), 1);
  // "ayri" writes beside the original under a name with an added suffix, so the result must not be
  // marked as overwritten.
  EXPECT_EQ((*sonuc)->sonuclar[0].yol, klasor_.filePath(QStringLiteral("foto (düzenlenmiş).png")));
  EXPECT_FALSE((*sonuc)->sonuclar[0].uzerineYazildi);
  EXPECT_TRUE(QFileInfo::exists((*sonuc)->sonuclar[0].yol));
  ASSERT_TRUE(bekleKadar([&] { return e_.isNull(); })); // closed
}

TEST_F(DuzenleEkrani, KapatmaSonucsuzVeAcilamayanResim) {
  const QString bozuk = klasor_.filePath("bozuk.jpg");
  QFile f(bozuk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("bu bir resim değil");
  // Closed before the editor opens the path, so that the buffered bytes are in the file.
  f.close();
  ac({bozuk});
  EXPECT_TRUE(e_->hataEtiketi()->isVisible());
  EXPECT_FALSE(e_->hataEtiketi()->text().isEmpty());
  auto sonuc = e_->sonuc();
  QTest::keyClick(e_, Qt::Key_Escape);
  ASSERT_TRUE(bekleKadar([&] { return e_.isNull(); }));
  // Read after the page is gone: leaving with Escape sets no result, which is how a caller tells
  // it from a save.
  EXPECT_FALSE(sonuc->has_value());
}
