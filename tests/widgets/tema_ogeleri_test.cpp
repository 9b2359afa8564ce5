// The elements drawn in the calm-surface theme: avatar, emoji text, floating button and
// its menu, card; and one contact sheet of every element per theme for a person to
// look at (test-ciktilari/widgets_acik.png and widgets_koyu.png).

#include "destek/test_ortami.h"
#include "tema/sakin_yuzey.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/bombeli_zemin.h"
#include "widgets/dugmeler/gradyan_daire_buton.h"
#include "widgets/dugmeler/sakin_fab.h"
#include "widgets/dugmeler/sakin_kart.h"
#include "widgets/dugmeler/tus_butonu.h"
#include "widgets/emoji_golgesiz_metin.h"
#include "widgets/video/tampon_animasyonu.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Takes UTF-8 bytes, so emoji and the ellipsis can be written as escapes in the tests below.
QString u(const char *s) { return QString::fromUtf8(s); }

// grab() paints the widget without needing it on screen. The image keeps the device pixel ratio,
// which piksel() relies on.
QImage goruntu(QWidget &w) {
  QImage r = w.grab().toImage();
  return r.convertToFormat(QImage::Format_ARGB32);
}

// p is in widget coordinates and is scaled to device pixels: at ratio 2, (20, 2.5) reads pixel
// (40, 5).
QColor piksel(const QImage &r, QPointF p) { return r.pixelColor((p * r.devicePixelRatio()).toPoint()); }

// Compares channel by channel and ignores alpha. With the default tolerance, 200 matches 194 to
// 206.
bool yakin(const QColor &a, const QColor &b, int tolerans = 6) {
  return std::abs(a.red() - b.red()) <= tolerans && std::abs(a.green() - b.green()) <= tolerans &&
         std::abs(a.blue() - b.blue()) <= tolerans;
}

// Applies a theme for one test and the light default afterwards.
class TemaKapsami {
public:
  // The theme is global state. Declare this before the widgets of a test: locals die in reverse
  // order, so the widgets are gone before the theme changes back.
  explicit TemaKapsami(const Tema &t) { SakinYuzey::uygula(t); }
  ~TemaKapsami() { SakinYuzey::uygula(SakinYuzey::acik(Qt::black)); }
};

QIcon kareIkon() {
  QPixmap pm(48, 48);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::black);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(8, 8, 32, 32));
  return QIcon(pm);
}

} // namespace

TEST(AvatarGorseli, FotoYoksaBasHarfler) {
  TemaKapsami kapsam(SakinYuzey::acik(Qt::black));
  QTemporaryDir klasor;
  const QString foto = klasor.filePath("foto.png");
  // Wider than the avatar's square on purpose. Fitted whole into 40x40 it would be 25 high and
  // leave 7.5 empty above, so the sample at y = 2.5 tells covering from fitting.
  QImage kirmizi(64, 40, QImage::Format_RGB32);
  kirmizi.fill(QColor(200, 20, 20));
  ASSERT_TRUE(kirmizi.save(foto));
  const QString bozuk = klasor.filePath("bozuk.jpg");
  {
    // The file exists but does not decode, so the check for it below needs more than a test for
    // existence. The inner scope closes it, which flushes the text before an avatar reads it.
    QFile f(bozuk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bu bir resim degil");
  }

  AvatarGorseli fotolu(foto, "Deniz Yıldız", 40);
  EXPECT_TRUE(fotolu.fotoVar());
  EXPECT_EQ(fotolu.size(), QSize(40, 40));
  const QImage r = goruntu(fotolu);
  EXPECT_TRUE(yakin(piksel(r, {20, 20}), QColor(200, 20, 20)));
  EXPECT_TRUE(yakin(piksel(r, {20, 2.5}), QColor(200, 20, 20)));   // the wide photo covers the top too
  // (1, 1) is about 27 from the centre, beyond the radius of 20. The wide tolerance makes this
  // negative check stricter: even a roughly similar red would fail it.
  EXPECT_FALSE(yakin(piksel(r, {1, 1}), QColor(200, 20, 20), 40)); // outside the circle

  // The same path was decoded a moment ago, so an avatar that answered from an earlier decode
  // would wrongly still have a photo.
  ASSERT_TRUE(QFile::remove(foto));
  AvatarGorseli silinmis(foto, "  deniz  ", 40);
  EXPECT_FALSE(silinmis.fotoVar());
  // Outer spaces are dropped, and a single word gives its first two letters.
  EXPECT_EQ(silinmis.basHarfler(), "DE");
  const QImage s = goruntu(silinmis);
  // y = 3 is inside the circle but above the letters, so the sample reads the bare fill.
  EXPECT_TRUE(yakin(piksel(s, {20, 3}), QColor(0xE9, 0xE9, 0xEC))); // highest surface container

  EXPECT_FALSE(AvatarGorseli(bozuk, "Ali", 40).fotoVar());
  EXPECT_EQ(AvatarGorseli("", "   ", 40).basHarfler(), "?");
  // With several words the first and the last count: "ali veli can" gives A and C, and the middle
  // word is skipped.
  EXPECT_EQ(AvatarGorseli("", "ali veli can", 40).basHarfler(), "AC");
}

// A photo rewritten at the same path shows as it is now, not as it was first decoded.
TEST(AvatarGorseli, DegisenFotoYenidenOkunur) {
  TemaKapsami kapsam(SakinYuzey::acik(Qt::black));
  QTemporaryDir klasor;
  const QString foto = klasor.filePath("foto.png");
  struct Adim {
    QColor renk;
    int saniye; // the file's modification time after writing, from a fixed moment
  } adimlar[] = {{QColor(200, 20, 20), 0}, {QColor(20, 20, 200), 5}, {QColor(20, 160, 20), 9}};
  // Times are set by hand because saves made in quick succession could otherwise carry the same
  // time stamp on a coarse file system clock.
  const QDateTime an = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  for (const Adim &a : adimlar) {
    SCOPED_TRACE(a.saniye);
    QImage resim(48, 48, QImage::Format_RGB32);
    resim.fill(a.renk);
    ASSERT_TRUE(resim.save(foto));
    {
      QFile f(foto);
      // ReadWrite opens the file without truncating it, so the picture just saved survives while
      // its time is changed.
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(an.addSecs(a.saniye), QFileDevice::FileModificationTime));
    }
    // The first round meets the rewritten file, the second asks again with nothing changed. Both
    // must show the current colour, whether or not a decoded copy is reused.
    for (int kez = 0; kez < 2; ++kez) {
      AvatarGorseli avatar(foto, "Deniz", 40);
      ASSERT_TRUE(avatar.fotoVar());
      EXPECT_TRUE(yakin(piksel(goruntu(avatar), {20, 20}), a.renk)) << kez;
    }
  }
}

TEST(EmojiGolgesizMetin, ParcalarVeTasma) {
  TemaKapsami kapsam(SakinYuzey::acik(Qt::black));
  // Two code points that form one visible emoji. They must stay together in a single part, or the
  // list below would have three entries.
  const QString el = u("\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD");
  EmojiGolgesizMetin selam("Selam " + el);
  EXPECT_EQ(selam.cizilenParcalar(), (QList<MetinParcasi>{{"Selam ", false}, {el, true}}));
  EmojiGolgesizMetin duz("Düz metin");
  EXPECT_EQ(duz.cizilenParcalar(), (QList<MetinParcasi>{{"Düz metin", false}}));
  EXPECT_EQ(selam.stil(), SakinYuzey::gecerli().metinler.bodyMedium); // default style

  EmojiGolgesizMetin uzun("Çok uzun bir cümle ki bu genişliğe asla sığmaz", std::nullopt, 1, Qt::ElideRight);
  // The visible text depends on the width, so the size is set before it is read.
  uzun.resize(80, 20);
  EXPECT_TRUE(uzun.gorunenMetin().endsWith(u("\xE2\x80\xA6")));
  EmojiGolgesizMetin iki("bir iki üç dört beş altı yedi sekiz dokuz on", std::nullopt, 2, Qt::ElideRight);
  // The bound for two lines is ceil(2 * 1.28 * 13.5) = ceil(34.56) = 35, plus 4 for rounding, so
  // 39 at most.
  EXPECT_LE(iki.heightForWidth(60), static_cast<int>(std::ceil(2 * 1.28 * 13.5)) + 4);
  iki.resize(60, iki.heightForWidth(60));
  EXPECT_TRUE(iki.gorunenMetin().endsWith(u("\xE2\x80\xA6")));
  // No elide mode is passed here: text that does not fit is cut without an ellipsis.
  EmojiGolgesizMetin kesik("bir iki üç dört beş altı yedi sekiz dokuz on", std::nullopt, 2);
  kesik.resize(60, 40);
  EXPECT_FALSE(kesik.gorunenMetin().contains(u("\xE2\x80\xA6")));
}

// © is a pictograph the test machine's fonts can draw: under it no shadow may fall,
// under the letter beside it the shadow must.
TEST(EmojiGolgesizMetin, GolgeEmojininAltinaDusmez) {
  TemaKapsami kapsam(SakinYuzey::acik(Qt::black));
  MetinStili stil = SakinYuzey::gecerli().metinler.bodyLarge;
  stil.boyut = 28;
  stil.renk = Qt::black;
  // The text is black and its shadow pure red, so a red pixel can only come from the shadow. The
  // offset of 30 is larger than the font size of 28, which moves the shadow clear of the glyphs.
  stil.golgeler = {{QColor(255, 0, 0), QPointF(0, 30), 0}};
  // Lists the columns with a clearly red pixel in the lower half, where the shadow falls. The
  // break enters a column once, and x rises, so last() is the rightmost one. The thresholds leave
  // out faint edge pixels.
  auto kirmiziSutunlar = [](const QImage &r) {
    QList<int> sutun;
    for (int x = 0; x < r.width(); ++x)
      for (int y = r.height() / 2; y < r.height(); ++y) {
        const QColor c = r.pixelColor(x, y);
        if (c.alpha() > 100 && c.red() > 200 && c.green() < 80) {
          sutun.append(x);
          break;
        }
      }
    return sutun;
  };
  EmojiGolgesizMetin metin(u("W\xC2\xA9"), stil);
  ASSERT_EQ(metin.cizilenParcalar().size(), 2);
  // Extra height for the shadow 30 below the text; without that room it could be clipped and the
  // test would find no red.
  metin.resize(metin.sizeHint() + QSize(0, 40));
  const QImage r = metin.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QList<int> sutunlar = kirmiziSutunlar(r);
  // The advance is in widget units and the columns are device pixels, hence the ratio.
  const qreal wGenisligi = QFontMetricsF(stil.font()).horizontalAdvance("W") * r.devicePixelRatio();
  ASSERT_FALSE(sutunlar.isEmpty());
  EXPECT_LE(sutunlar.last(), wGenisligi + 1); // red only under the W

  // The counterpart: a plain letter in the second place must give red beyond the W. This shows
  // that the result above comes from the emoji and not from a clipped or missing shadow.
  EmojiGolgesizMetin kontrol(u("WC"), stil);
  kontrol.resize(kontrol.sizeHint() + QSize(0, 40));
  const QList<int> k = kirmiziSutunlar(kontrol.grab().toImage().convertToFormat(QImage::Format_ARGB32));
  ASSERT_FALSE(k.isEmpty());
  EXPECT_GT(k.last(), wGenisligi + 2); // a letter in the same place does cast one
}

TEST(SakinFab, TemayaGoreDisk) {
  for (bool koyu : {false, true}) {
    TemaKapsami kapsam(koyu ? SakinYuzey::koyu(Qt::black) : SakinYuzey::acik(Qt::black));
    int sayac = 0;
    // The empty icon leaves the middle of the disc bare, so the centre pixel below is the disc's
    // own colour: white in the light theme, black in the dark one.
    SakinFab fab(
        QIcon(), [&] { ++sayac; }, "Ekle", "ekle-fab");
    fab.resize(fab.sizeHint());
    EXPECT_EQ(fab.disk().size(), QSizeF(56, 56));
    EXPECT_EQ(fab.toolTip(), "Ekle");
    EXPECT_EQ(fab.gecisEtiketi(), "ekle-fab");
    const QImage r = goruntu(fab);
    EXPECT_TRUE(yakin(piksel(r, fab.disk().center()), koyu ? QColor(Qt::black) : QColor(Qt::white), 2)) << koyu;
    fab.show();
    QTest::mouseClick(&fab, Qt::LeftButton, {}, fab.disk().center().toPoint());
    EXPECT_EQ(sayac, 1);
  }
}

namespace {

// A window filled by one plain button with the menu stacked above it, so a test can see whether a
// click reached the menu or fell through. The window is the parent of both and deletes them. Each
// action adds its index to `calisan`, which records what ran and in which order.
struct MenuDuzeni {
  QWidget ust;
  QPushButton *alttaki;
  SakinFabMenu *menu;
  QList<int> calisan;
  MenuDuzeni() {
    ust.resize(300, 400);
    alttaki = new QPushButton("alt", &ust);
    alttaki->setGeometry(0, 0, 300, 400);
    QList<SakinFabAksiyon> aksiyonlar;
    for (int i = 0; i < 3; ++i)
      aksiyonlar.append(
          {QIcon(), QString("Aksiyon %1").arg(i), QString("a%1").arg(i), [this, i] { calisan.append(i); }});
    menu = new SakinFabMenu(aksiyonlar, "ana", &ust);
    menu->move(100, 60);
    ust.show();
    // tikla() clicks on windowHandle(), which exists only once the window has been shown.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&ust));
  }
  // disk() is in the button's own coordinates. The buttons move as the menu opens, so ask again
  // after each change of the animation time.
  QPoint disMerkezi(SakinFab *b) const { return b->mapTo(&ust, b->disk().center().toPoint()); }
  // Through the window, so that Qt picks the widget under the pointer as it would for
  // a real click (masks, pass-through buttons, stacking).
  void tikla(QPoint p) { QTest::mouseClick(ust.windowHandle(), Qt::LeftButton, {}, p); }
};

} // namespace

TEST(SakinFabMenu, KutuVeYarimdanOnceDokunulmaz) {
  MenuDuzeni d;
  SakinFabMenu &m = *d.menu;
  // The box has its full height even while closed: 56 for the main button and 64 per action, 248
  // here.
  EXPECT_EQ(m.kutu().size(), QSizeF(56, 56 + 3 * 64));
  EXPECT_FALSE(m.acik());
  EXPECT_EQ(m.anaButon()->toolTip(), "Menü");
  ASSERT_NE(m.animasyon(), nullptr);
  EXPECT_EQ(m.animasyon()->duration(), 260);

  d.tikla(d.disMerkezi(m.anaButon()));
  EXPECT_TRUE(m.acik());
  EXPECT_EQ(m.anaButon()->toolTip(), "Kapat");
  EXPECT_EQ(m.animasyon()->state(), QAbstractAnimation::Running);
  // Paused so that only setCurrentTime() moves the menu and the result does not depend on the
  // speed of the machine.
  m.animasyon()->pause();

  SakinFab *ust = m.aksiyonButonu(2);
  // The asserts check the progress, not the time, because the half-way rule is about progress.
  m.animasyon()->setCurrentTime(40);
  ASSERT_LT(m.ilerleme(), 0.5);
  ASSERT_GT(m.ilerleme(), 0.0);
  const QPoint erken = d.disMerkezi(ust);
  // Early on, the action is still near the main button. Were the click point on that button, the
  // click would close the menu and prove nothing about the action.
  ASSERT_FALSE(m.anaButon()->geometry().contains(m.mapFrom(&d.ust, erken)));
  QSignalSpy altTik(d.alttaki, &QPushButton::clicked);
  d.tikla(erken);
  EXPECT_TRUE(d.calisan.isEmpty());
  EXPECT_TRUE(m.acik());

  m.animasyon()->setCurrentTime(150);
  ASSERT_GE(m.ilerleme(), 0.5);
  QSignalSpy secildi(&m, &SakinFabMenu::aksiyonSecildi);
  // Past half way the same action takes the click. Its centre is computed anew, as the button has
  // moved since `erken`.
  d.tikla(d.disMerkezi(ust));
  EXPECT_EQ(d.calisan, QList<int>{2});
  EXPECT_EQ(secildi.count(), 1);
  EXPECT_FALSE(m.acik()); // choosing closes the menu first
  EXPECT_EQ(m.animasyon()->direction(), QAbstractAnimation::Backward);
}

TEST(SakinFabMenu, KonumlarDonusVeYasam) {
  MenuDuzeni d;
  SakinFabMenu &m = *d.menu;
  m.degistir();
  m.animasyon()->setCurrentTime(260);
  EXPECT_DOUBLE_EQ(m.ilerleme(), 1.0);
  const QRectF kutu = m.kutu();
  for (int i = 0; i < 3; ++i) {
    const QRectF disk = m.aksiyonButonu(i)->disk().translated(m.aksiyonButonu(i)->pos());
    // Action i sits (i + 1) * 64 above the bottom of the box, so the first is at 64 and the third
    // at 192. The third disc is 56 high and ends at 192 + 56 = 248, the top of the box, as checked
    // after the loop.
    EXPECT_NEAR(kutu.bottom() - disk.bottom(), (i + 1) * 64, 1.0) << i;
    EXPECT_DOUBLE_EQ(m.aksiyonButonu(i)->opaklik(), 1.0);
  }
  EXPECT_NEAR(m.aksiyonButonu(2)->disk().translated(m.aksiyonButonu(2)->pos()).top(), kutu.top(), 1.0);
  // The turn of the main button is waited for in real time, since jumping the menu's animation to
  // its end does not promise that the turn is done. 0.125 is exact in binary, so == is sound.
  test::bekleKadar([&] { return m.anaButon()->donus() == 0.125; }, 2000);
  EXPECT_DOUBLE_EQ(m.anaButon()->donus(), 0.125);

  // Hiding drops the animation object and showing makes another that continues in the open state.
  // A pointer from animasyon() must not be kept across hide().
  m.hide();
  EXPECT_EQ(m.animasyon(), nullptr);
  m.show();
  ASSERT_NE(m.animasyon(), nullptr);
  EXPECT_TRUE(m.acik());
  EXPECT_DOUBLE_EQ(m.ilerleme(), 1.0);

  // closing from fully open runs the same animation back to the start
  m.degistir();
  EXPECT_EQ(m.animasyon()->state(), QAbstractAnimation::Running);
  EXPECT_EQ(m.animasyon()->direction(), QAbstractAnimation::Backward);
  // Read right after the toggle: closing starts from the open end and does not jump.
  EXPECT_GT(m.ilerleme(), 0.9);
  // Running backward, time 0 is the finish, and there the action buttons are hidden.
  m.animasyon()->setCurrentTime(0);
  EXPECT_DOUBLE_EQ(m.ilerleme(), 0.0);
  EXPECT_FALSE(m.aksiyonButonu(0)->isVisible());
  EXPECT_EQ(m.anaButon()->toolTip(), "Menü");
}

TEST(SakinFabMenu, KapaliykenKutununBosuDokunusuGecirir) {
  MenuDuzeni d;
  QSignalSpy altTik(d.alttaki, &QPushButton::clicked);
  // Half the width across and 20 below the top of the box: inside the disc of the top action when
  // open, but empty while closed. The click must therefore reach the button underneath.
  const QPoint bos = d.menu->mapTo(&d.ust, d.menu->kutu().topLeft().toPoint() + QPoint(28, 20));
  d.tikla(bos);
  EXPECT_EQ(altTik.count(), 1);
  EXPECT_FALSE(d.menu->acik());
}

TEST(SakinKart, DokunmaBasiliVeAltBilgi) {
  TemaKapsami kapsam(SakinYuzey::acik(Qt::black));
  int sayac = 0;
  auto *alt = new QLabel("12 öğe");
  // The card gives the footer the theme's small text size but must keep the weight the caller
  // chose, so the label starts out bold.
  QFont kalin;
  kalin.setBold(true);
  alt->setFont(kalin);
  SakinKart kart("Fotoğraflar", kareIkon(), new QLabel("içerik"), alt, [&] { ++sayac; });
  kart.resize(220, 180);
  kart.show();
  EXPECT_NEAR(kart.baslikSeridi().top(), kart.kartAlani().top(), 1.5);
  // The footer ends 10 above the lower edge of the card. mapTo() also requires the label to be a
  // descendant of the card by now.
  EXPECT_NEAR(alt->mapTo(&kart, QPoint(0, alt->height())).y(), kart.kartAlani().bottom() - 10, 2);
  EXPECT_TRUE(alt->font().bold());
  EXPECT_NEAR(alt->font().pixelSize(), SakinYuzey::gecerli().metinler.bodySmall.font().pixelSize(), 0);

  const QPoint orta = kart.kartAlani().center().toPoint();
  // Press and release are sent apart so that the pressed state can be checked in between. By the
  // end of the release the callback has run exactly once.
  QTest::mousePress(&kart, Qt::LeftButton, {}, orta);
  EXPECT_TRUE(kart.basili());
  EXPECT_EQ(kart.basiliAnimasyonu()->direction(), QAbstractAnimation::Forward);
  EXPECT_EQ(kart.basiliAnimasyonu()->duration(), 120);
  QTest::mouseRelease(&kart, Qt::LeftButton, {}, orta);
  EXPECT_FALSE(kart.basili());
  EXPECT_EQ(kart.basiliAnimasyonu()->direction(), QAbstractAnimation::Backward);
  EXPECT_EQ(sayac, 1);
  QTest::mouseClick(&kart, Qt::LeftButton, {}, QPoint(2, 2)); // the shadow room is not the card
  EXPECT_EQ(sayac, 1);
}

namespace {

// Every element once, on the theme's page background.
std::unique_ptr<QWidget> temaSayfasi(const Tema &tema) {
  auto sayfa = std::make_unique<QWidget>();
  // Without this the page would not paint the Window colour set below.
  sayfa->setAutoFillBackground(true);
  QPalette pal = sayfa->palette();
  pal.setColor(QPalette::Window, tema.sade ? tema.sade->zemin : tema.renkler.surface);
  sayfa->setPalette(pal);
  // The layout belongs to the page and gives it every widget added, so the bare `new` calls below
  // are freed with the returned page.
  auto *izgara = new QGridLayout(sayfa.get());
  izgara->setSpacing(14);
  izgara->setContentsMargins(20, 20, 20, 20);
  auto etiket = [&](const QString &metin) {
    auto *e = new QLabel(metin);
    QPalette p = e->palette();
    p.setColor(QPalette::WindowText, tema.renkler.onSurface);
    e->setPalette(p);
    return e;
  };
  int satir = 0;
  // Adds one row: the name in column 0, the elements from column 1 on. The row counter is shared
  // by reference and grows with each call.
  auto ekle = [&](const QString &ad, std::initializer_list<QWidget *> ogeler) {
    izgara->addWidget(etiket(ad), satir, 0);
    int sutun = 1;
    for (QWidget *o : ogeler)
      izgara->addWidget(o, satir, sutun++, Qt::AlignCenter);
    ++satir;
  };
  QImage foto(80, 60, QImage::Format_RGB32);
  {
    QPainter p(&foto);
    QLinearGradient g(0, 0, 80, 60);
    g.setColorAt(0, QColor(0xFB, 0x8C, 0x00));
    g.setColorAt(1, QColor(0x1E, 0x88, 0xE5));
    p.fillRect(foto.rect(), g);
  }
  // Static, so the folder outlives this call. Each theme's page writes its photo to the same path.
  static QTemporaryDir klasor;
  const QString fotoYolu = klasor.filePath("avatar.png");
  foto.save(fotoYolu);

  ekle("AvatarGorseli", {new AvatarGorseli(fotoYolu, "Foto", 48), new AvatarGorseli("", "Deniz Yıldız", 48),
                         new AvatarGorseli("", "  ", 48), new AvatarGorseli("", "ömer", 32)});
  // A copy, so the larger size and the shadow do not alter the theme's own style.
  MetinStili golgeli = tema.metinler.titleMedium;
  golgeli.boyut = 20;
  golgeli.golgeler = {{QColor(0, 0, 0, 200), QPointF(0, 3), 4}};
  ekle("EmojiGolgesizMetin",
       {new EmojiGolgesizMetin(u("Merhaba \xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD \xC2\xA9 2026"), golgeli),
        new EmojiGolgesizMetin("Uzun bir başlık burada kesilir", std::nullopt, 1, Qt::ElideRight)});
  auto *tusEtiketi = [] {
    auto *l = new QLabel("7");
    QFont f = l->font();
    f.setPixelSize(20);
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    return l;
  }();
  // Three states: round, highlighted, and one without a touch handler.
  ekle("TusButonu",
       {new TusButonu({.taban = QColor(0xE5, 0x39, 0x35), .dokunma = [] {}, .dairesel = true, .boyut = 52}, tusEtiketi),
        new TusButonu({.taban = QColor(0x1E, 0x88, 0xE5), .dokunma = [] {}, .vurgulu = true}, new QLabel("Vurgulu")),
        new TusButonu({.taban = QColor(0xE5, 0x39, 0x35)}, new QLabel("Kapalı"))});
  auto *menu = new SakinFabMenu({{kareIkon(), "Bir", "b1", [] {}}, {kareIkon(), "İki", "b2", [] {}}}, "ana");
  ekle("SakinFab / Menu", {new SakinFab(
                               kareIkon(), [] {}, "Ekle", "fab"),
                           menu});
  auto *kartIcerik = new BombeliZemin(QColor(0x8E, 0x24, 0xAA), nullptr);
  kartIcerik->setMinimumSize(160, 90);
  ekle("SakinKart", {new SakinKart("Çok uzun bir klasör adı kesilir", kareIkon(), kartIcerik,
                                   new QLabel("128 öğe · 2,4 GB"), [] {})});
  // The colour function is given both a bare extension and whole file names.
  auto *bz1 = new BombeliZemin(sesUzantiRengi("mp3"), nullptr, 16);
  auto *bz2 = new BombeliZemin(sesUzantiRengi("parca.flac"), nullptr, 16);
  auto *bz3 = new BombeliZemin(sesUzantiRengi("x.opus"), nullptr);
  for (auto *b : {bz1, bz2, bz3})
    b->setFixedSize(90, 70);
  ekle("BombeliZemin", {bz1, bz2, bz3});
  auto *tampon = new TamponAnimasyonu(tema.koyu() ? QColor(Qt::white) : QColor(0x1A, 0x1A, 0x1E));
  ekle("GradyanDaireButon / Tampon", {new GradyanDaireButon(
                                          kareIkon(), QColor(0xE5, 0x39, 0x35), [] {}, "Oynat"),
                                      tampon});

  // Showing comes first: a hidden menu has no animation object, as the test of its life cycle
  // above shows, so menu->animasyon() could be null here.
  sayfa->show();
  menu->degistir();
  menu->animasyon()->setCurrentTime(SakinFabMenu::acilmaMs);
  // Held at a fixed moment so that the sheet looks the same on every run.
  tampon->animasyon()->pause();
  tampon->animasyon()->setCurrentTime(225);
  // Lets pending layout, painting and the remaining animations proceed before the caller grabs the
  // page.
  test::olaylariIsle(250);
  return sayfa;
}

} // namespace

TEST(TemaSayfasi, AcikVeKoyuGoruntuler) {
  for (bool koyu : {false, true}) {
    const Tema tema = koyu ? SakinYuzey::koyu(QColor(0xE5, 0x39, 0x35)) : SakinYuzey::acik(QColor(0xE5, 0x39, 0x35));
    // Must use the theme passed to temaSayfasi(): the page takes its background from the argument,
    // while the elements follow the global theme. It is declared before the page and so outlives
    // it.
    TemaKapsami kapsam(tema);
    auto sayfa = temaSayfasi(tema);
    const QString yol = test::ciktiKlasoru() + (koyu ? "/widgets_koyu.png" : "/widgets_acik.png");
    const QImage r = sayfa->grab().toImage();
    ASSERT_FALSE(r.isNull());
    EXPECT_TRUE(r.save(yol)) << yol.toStdString();
    // (3, 3) lies within the page's margin of 20, where nothing but the background is drawn.
    EXPECT_TRUE(yakin(piksel(r, {3, 3}), tema.sade->zemin, 1));
  }
}
