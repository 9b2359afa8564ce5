// The video editor offscreen over clips ffmpeg makes in the test (software road, audio
// to nowhere): its pages and choices, drawing, moving and emoji on the overlay over the
// fitted picture, the text dialog, the trim rule (the end at least a second after the
// start) on the real slider with the player's loop, and saving through the sheet: opened
// from the viewer, the job's file (checked with ffprobe) is indexed and shows in the
// gallery; a cancel leaves nothing; an unplayable video keeps the editor open with the
// failure.

#include "ekranlar/duzenleme/video_duzenle_ekrani.h"
#include "ekranlar/duzenleme/video_duzenle_katmani.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "indeks/indeksleyici_servisi.h"
#include "l10n/app_l10n.h"
#include "platform/ekran_uyanik_tutucu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/medya/video_motoru.h"
#include "turev/duzenleme/video_duzenle_isi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dugmeler/gradyan_daire_buton.h"
#include "widgets/duzenleme/aralik_kaydirici.h"

#include "destek/test_ortami.h"
#include "ekranlar/goruntuleyici_test_yardim.h"
#include "ekranlar/itme_yakalayici.h"
#include "servisler/video_klipleri.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

// `kaynak`: "testsrc", or "color" for a flat grey picture.
bool vdeKlip(const QString &yol, int saniye, const QString &boyut, const QString &kaynak = u"testsrc"_s) {
  const QString renk = kaynak == u"color"_s ? u"c=0x404040:"_s : QString();
  return test::ffmpegCalistir({"-f", "lavfi", "-i",
                               u"%1=%2duration=%3:size=%4:rate=25"_s.arg(kaynak, renk).arg(saniye).arg(boyut),
                               "-f", "lavfi", "-i", u"sine=frequency=440:duration=%1"_s.arg(saniye), "-c:v",
                               "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                               "file:" + yol});
}

QString vdeProbe(const QString &yol, const QStringList &secim) {
  QProcess p;
  p.start("ffprobe",
          QStringList{"-v", "error"} + secim + QStringList{"-of", "default=noprint_wrappers=1:nokey=1", yol});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

double vdeDoygunluk(const QString &yol) {
  QProcess ff;
  ff.start("ffmpeg", {"-v", "error", "-i", "file:" + yol, "-vf",
                      "signalstats,metadata=print:key=lavfi.signalstats.SATAVG:file=-", "-f", "null", "-"});
  ff.waitForFinished(120000);
  double toplam = 0;
  int n = 0;
  for (const QByteArray &s : ff.readAllStandardOutput().split('\n'))
    if (s.startsWith("lavfi.signalstats.SATAVG=")) {
      toplam += s.mid(25).toDouble();
      ++n;
    }
  return n ? toplam / n : -1;
}

bool vdeSurecVar(const QString &parca) {
  QDirIterator it("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    QFile f(it.next() + "/cmdline");
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(parca.toUtf8()))
      return true;
  }
  return false;
}

template <typename T = QToolButton>
T *vdeDugme(QWidget *e, const QString &ad) {
  T *b = e->findChild<T *>(ad);
  EXPECT_NE(b, nullptr) << ad.toStdString();
  return b;
}

// Waits for the editor's player: ready, the duration known and the overlay on the picture.
bool vdeHazir(MedyaVideoGifDuzenleEkrani *e) {
  const bool tamam = test::bekleKadar(
      [&] { return e->hazir() && e->sureMs() > 0 && e->katman()->isVisible() && !e->onizlemeBoyutu().isEmpty(); },
      60000);
  if (!tamam)
    ADD_FAILURE() << "hazir " << e->hazir() << " sure " << e->sureMs() << " katman " << e->katman()->isVisible()
                  << " onizleme " << e->onizlemeBoyutu().width();
  return tamam;
}

void vdeSurukle(QWidget *w, QPoint a, QPoint b) {
  QTest::mousePress(w, Qt::LeftButton, {}, a);
  for (int i = 1; i <= 4; ++i)
    QTest::mouseMove(w, a + (b - a) * i / 4);
  QTest::mouseRelease(w, Qt::LeftButton, {}, b);
}

// Answers the text dialog with `metin`.
void vdeMetinYaz(MedyaVideoGifDuzenleEkrani *e, const QString &metin) {
  vdeDugme(e, "videoMetinEkle")->click();
  QDialog *d = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (d = e->findChild<QDialog *>("metinEkleDialogu")) && d->isVisible(); }));
  d->findChild<QPlainTextEdit *>("metinEkleAlan")->setPlainText(metin);
  QPointer<QDialog> izle(d);
  d->findChild<QPushButton *>("metinEkleEkle")->click();
  ASSERT_TRUE(test::bekleKadar([&] { return izle.isNull() || !izle->isVisible(); }));
  test::olaylariIsle(50);
}

bool sariVar(const QImage &g, QPoint merkez) {
  for (int y = -3; y <= 3; ++y)
    for (int x = -3; x <= 3; ++x)
      if (const QColor c = g.pixelColor(merkez + QPoint(x, y)); c.red() > 200 && c.green() > 190 && c.blue() < 110)
        return true;
  return false;
}

} // namespace

TEST(VideoDuzenleEkrani, KirpmaKurali) {
  struct Durum {
    qint64 bas, bit, enFazla, ara;
    bool basTasindi;
    qint64 beklenenBas, beklenenBit;
  };
  const Durum durumlar[] = {
      {0, 10000, 10000, 1000, true, 0, 10000},     // the whole video
      {9500, 10000, 10000, 1000, true, 9000, 10000}, // the start stops a second before the end
      {3000, 3200, 10000, 1000, false, 3000, 4000},  // the end stops a second after the start
      {3000, 3200, 10000, 1000, true, 2200, 3200},   // the moved one gives way
      {-50, 20000, 10000, 1000, false, 0, 10000},    // held to the video
      {9800, 9900, 10000, 1000, false, 9000, 10000}, // both near the end
      {0, 100, 500, 1000, false, 0, 500},            // shorter than a second: all of it
      {2500, 9490, 10000, 1000, false, 2500, 9490},  // exact milliseconds kept
  };
  for (const Durum &d : durumlar) {
    const auto [b, s] = AralikKaydirici::sinirla(d.bas, d.bit, d.enFazla, d.ara, d.basTasindi);
    EXPECT_EQ(b, d.beklenenBas) << d.bas << " " << d.bit;
    EXPECT_EQ(s, d.beklenenBit) << d.bas << " " << d.bit;
  }
  const std::pair<qint64, const char *> sureler[] = {
      {0, "00:00"}, {999, "00:00"}, {65000, "01:05"}, {3725000, "02:05"}, {599999, "09:59"}};
  for (const auto &[ms, metin] : sureler)
    EXPECT_EQ(MedyaVideoGifDuzenleEkrani::sureMetni(ms), QString::fromUtf8(metin)) << ms;
}

TEST(VideoDuzenleEkrani, SayfalarCizimEmojiVeMetinKutusu) {
  test::videoTestOrtami();
  test::GeciciEv ev;
  QTemporaryDir d;
  const QString klip = d.filePath("a.mp4");
  ASSERT_TRUE(vdeKlip(klip, 4, "320x240", "color")); // flat grey: only the drawing is yellow
  test::ItmeYakalayici itme;
  auto *e = new MedyaVideoGifDuzenleEkrani(true, klip, "video", MedyaCiktiModu::video);
  QPointer<MedyaVideoGifDuzenleEkrani> izle(e);
  const auto sonuc = e->sonuc();
  e->resize(800, 700);
  e->show();
  ASSERT_TRUE(vdeHazir(e));
  EXPECT_NEAR(double(e->sureMs()), 4000, 100);
  EXPECT_EQ(e->baslangicMs(), 0);
  EXPECT_EQ(e->bitisMs(), e->sureMs());

  // the overlay lies on the picture fitted into the media area
  const QRect kare = e->katman()->geometry();
  EXPECT_NEAR(double(kare.width()) / kare.height(), 320.0 / 240.0, 0.02);
  EXPECT_EQ(e->onizlemeBoyutu(), QSizeF(e->katman()->size()));

  // opened on "Genel" with "Orijinal"; the trim line
  EXPECT_TRUE(vdeDugme(e, "videoModGenel")->isChecked());
  EXPECT_TRUE(vdeDugme(e, "videoRenk_renkli")->isChecked());
  EXPECT_FALSE(vdeDugme(e, "videoRenk_siyahbeyaz")->isChecked());
  const QLabel *kirp = e->findChild<QLabel *>("videoKirpmaYazisi");
  ASSERT_NE(kirp, nullptr);
  EXPECT_TRUE(kirp->isVisible());
  EXPECT_EQ(kirp->text(), u"Kırp: 00:00 – 00:04"_s);
  vdeDugme(e, "videoRenk_siyahbeyaz")->click();
  EXPECT_EQ(e->renk(), MedyaRenkModu::siyahbeyaz);
  EXPECT_TRUE(vdeDugme(e, "videoRenk_siyahbeyaz")->isChecked());
  EXPECT_FALSE(vdeDugme(e, "videoRenk_renkli")->isChecked());

  // "Çizim": pen and red, undo inactive; a yellow pen line and an arrow drawn on the overlay
  vdeDugme(e, "videoModCizim")->click();
  EXPECT_EQ(e->mod(), MedyaVideoGifDuzenleEkrani::Mod::cizim);
  EXPECT_TRUE(vdeDugme(e, "videoArac_" + notCizimAracAdi(NotCizimArac::kalem))->isChecked());
  EXPECT_TRUE(vdeDugme(e, "videoCizimRengi_kirmizi")->isChecked());
  EXPECT_FALSE(vdeDugme(e, "videoCizimGeriAl")->isEnabled());
  vdeDugme(e, "videoCizimRengi_sari")->click();
  EXPECT_EQ(e->cizimRengi(), qRgb(255, 235, 59));
  EXPECT_FALSE(vdeDugme(e, "videoCizimRengi_kirmizi")->isChecked());
  VideoDuzenleKatmani *k = e->katman();
  vdeSurukle(k, {20, 40}, {180, 40});
  ASSERT_EQ(e->cizgiler().size(), 1);
  EXPECT_EQ(e->cizgiler()[0].arac, NotCizimArac::kalem);
  EXPECT_EQ(e->cizgiler()[0].renk, qRgb(255, 235, 59));
  EXPECT_GE(e->cizgiler()[0].noktalar.size(), 2);
  EXPECT_EQ(e->cizgiler()[0].noktalar.first(), QPointF(20, 40));
  EXPECT_EQ(e->cizgiler()[0].noktalar.last(), QPointF(180, 40));
  EXPECT_TRUE(vdeDugme(e, "videoCizimGeriAl")->isEnabled());
  // drawn over the picture where it was drawn
  test::olaylariIsle(50);
  const QImage g = e->grab().toImage();
  EXPECT_TRUE(sariVar(g, k->mapTo(e, QPoint(100, 40)))) << "çizgi önizlemede yok";
  vdeDugme(e, "videoArac_" + notCizimAracAdi(NotCizimArac::ok))->click();
  vdeSurukle(k, {30, 120}, {150, 160});
  ASSERT_EQ(e->cizgiler().size(), 2);
  EXPECT_EQ(e->cizgiler()[1].arac, NotCizimArac::ok);
  EXPECT_TRUE(e->cizgiler()[1].noktalar.isEmpty());
  EXPECT_EQ(e->cizgiler()[1].baslangic, QPointF(30, 120));
  EXPECT_EQ(e->cizgiler()[1].bitis, QPointF(150, 160));
  // a tap without a move draws nothing
  QTest::mouseClick(k, Qt::LeftButton, {}, {60, 60});
  EXPECT_EQ(e->cizgiler().size(), 2);
  vdeDugme(e, "videoCizimGeriAl")->click();
  EXPECT_EQ(e->cizgiler().size(), 1);

  // "Emoji": three in a row cascade by 8 pixels; the top one moves with a drag
  vdeDugme(e, "videoModSticker")->click();
  for (const int i : {0, 5, 15})
    vdeDugme(e, u"videoEmoji_%1"_s.arg(i))->click();
  ASSERT_EQ(e->stickerlar().size(), 3);
  const QStringList &paleti = MedyaVideoGifDuzenleEkrani::emojiler();
  ASSERT_EQ(paleti.size(), 16);
  EXPECT_EQ(paleti[4], u"\u2764\uFE0F"_s);
  const int beklenenX[] = {48, 56, 64};
  const int secilen[] = {0, 5, 15};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(e->stickerlar()[i].x, beklenenX[i]);
    EXPECT_EQ(e->stickerlar()[i].y, 48);
    EXPECT_EQ(e->stickerlar()[i].icerik, paleti[secilen[i]]);
    EXPECT_EQ(e->stickerlar()[i].id.size(), 36);
  }
  EXPECT_NE(e->stickerlar()[0].id, e->stickerlar()[1].id);
  vdeSurukle(k, {64, 48}, {104, 78});
  EXPECT_EQ(e->stickerlar()[2].x, 104);
  EXPECT_EQ(e->stickerlar()[2].y, 78);
  EXPECT_EQ(e->stickerlar()[1].x, 56); // the one under it stays

  // "Metin": only spaces add nothing; a text makes the new box, selected, on the text page
  vdeDugme(e, "videoModMetin")->click();
  vdeMetinYaz(e, "   \n ");
  EXPECT_TRUE(e->metinKutulari().isEmpty());
  vdeDugme(e, "videoModGenel")->click();
  // the dialog is run from the text page's button only; back there for it
  vdeDugme(e, "videoModMetin")->click();
  vdeMetinYaz(e, "  Merhaba  ");
  ASSERT_EQ(e->metinKutulari().size(), 1);
  const DraggedTextBox kutu = e->metinKutulari()[0];
  EXPECT_EQ(kutu.content, "Merhaba");
  EXPECT_EQ(kutu.rect(), QRectF(40, 40, 160, 48));
  EXPECT_EQ(kutu.fontFamily, "Times New Roman");
  EXPECT_EQ(kutu.fontSize, 16);
  EXPECT_EQ(kutu.metinRengi, 0xFFFFFFFFu);
  EXPECT_EQ(kutu.zeminRengi, 0x8A000000u);
  EXPECT_EQ(e->seciliMetinId(), kutu.id);
  EXPECT_EQ(e->mod(), MedyaVideoGifDuzenleEkrani::Mod::metin);
  vdeSurukle(k, {60, 60}, {110, 90});
  EXPECT_EQ(e->metinKutulari()[0].rect().topLeft(), QPointF(90, 70));

  // the recipe: the whole video (no trim), the preview size, what was made
  const MedyaDuzenleMetadata m = e->metadataOlustur(false);
  EXPECT_FALSE(m.ts);
  EXPECT_EQ(m.pw, e->onizlemeBoyutu().width());
  EXPECT_EQ(m.renk, MedyaRenkModu::siyahbeyaz);
  EXPECT_EQ(m.strokes.size(), 1);
  EXPECT_EQ(m.stickers.size(), 3);
  EXPECT_EQ(m.l, u"Merhaba"_s);

  // the back arrow: no result
  vdeDugme(e, "videoDuzenleGeri")->click();
  ASSERT_TRUE(test::bekleKadar([&] { return izle.isNull(); }));
  EXPECT_FALSE(*sonuc);
  EXPECT_TRUE(test::bekleKadar([] { return VideoMotoru::canliSayisi() == 0; }, 30000));
}

// The GIF mode's sheet starts on GIF (nothing else differs); the video mode's on SD.
TEST(VideoDuzenleEkrani, KayitSayfasiKipinBiciminiSecer) {
  test::videoTestOrtami();
  test::GeciciEv ev;
  const std::pair<MedyaCiktiModu, const char *> kipler[] = {{MedyaCiktiModu::video, "videoBicim_sd"},
                                                            {MedyaCiktiModu::gif, "videoBicim_gif"}};
  for (const auto &[kip, secili] : kipler) {
    auto e = std::make_unique<MedyaVideoGifDuzenleEkrani>(true, ev.yol() + "/yok.mp4", "video", kip);
    e->resize(800, 700);
    e->show();
    e->kayitSayfasiAc();
    ASSERT_NE(e->kayitSayfasi(), nullptr);
    for (const char *ad : {"videoBicim_normal", "videoBicim_sd", "videoBicim_gif"})
      EXPECT_EQ(vdeDugme(e->kayitSayfasi(), ad)->isChecked(), qstrcmp(ad, secili) == 0) << ad;
  }
}

// Zoom and pan move the picture and its overlay together; what is drawn keeps the
// preview area's coordinates (the recipe's pw × ph), so the file gets it where it was seen.
TEST(VideoDuzenleEkrani, YakinlastirmaVeKaydirmaIsaretleriYerindeTutar) {
  test::videoTestOrtami();
  test::GeciciEv ev;
  QTemporaryDir d;
  const QString klip = d.filePath("a.mp4");
  ASSERT_TRUE(vdeKlip(klip, 2, "320x240", "color"));
  test::ItmeYakalayici itme;
  auto e = std::make_unique<MedyaVideoGifDuzenleEkrani>(true, klip, "video", MedyaCiktiModu::video);
  e->resize(800, 700);
  e->show();
  ASSERT_TRUE(vdeHazir(e.get()));
  VideoDuzenleKatmani *k = e->katman();
  QWidget *medya = k->parentWidget()->parentWidget();
  auto yer = [&] { return QRect(k->mapTo(medya, QPoint()), k->size()); };
  const QRect sigdi = yer();
  const QSizeF onizleme = e->onizlemeBoyutu();
  EXPECT_TRUE(e->donusum().isIdentity());
  auto fare = [&](QEvent::Type t, Qt::MouseButton b, QPointF genel) {
    QMouseEvent m(t, k->mapFromGlobal(genel), genel, t == QEvent::MouseMove ? Qt::NoButton : b,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b), {});
    QApplication::sendEvent(k, &m);
  };

  // zooming keeps the picture's point under the pointer where it is (while the picture
  // is wider than the area; a narrower one stays centred); so does the wheel
  const QPointF hedef = QPointF(onizleme.width() / 2 + 40, onizleme.height() / 2 + 30); // away from the edges
  const QPointF genel = k->mapToGlobal(k->widgeta(hedef));
  auto altinda = [&] { return k->onizlemeye(k->mapFromGlobal(genel)); };
  e->yakinlastir(2.0, genel);
  EXPECT_DOUBLE_EQ(e->yakinlik(), 2.0);
  EXPECT_NEAR(altinda().x(), hedef.x(), 1);
  EXPECT_NEAR(altinda().y(), hedef.y(), 1);
  QWheelEvent teker(k->mapFromGlobal(genel), genel, {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(k, &teker);
  EXPECT_DOUBLE_EQ(e->yakinlik(), 2.5);
  EXPECT_NEAR(yer().width(), sigdi.width() * 2.5, 1);
  EXPECT_NEAR(yer().height(), sigdi.height() * 2.5, 1);
  EXPECT_NEAR(altinda().x(), hedef.x(), 1);
  EXPECT_NEAR(altinda().y(), hedef.y(), 1);
  EXPECT_EQ(e->onizlemeBoyutu(), onizleme);

  // a pen stroke drawn while zoomed lands in preview coordinates
  vdeDugme(e.get(), "videoModCizim")->click();
  const QPointF a(100, 120), b(200, 150);
  vdeSurukle(k, k->widgeta(a).toPoint(), k->widgeta(b).toPoint());
  ASSERT_EQ(e->cizgiler().size(), 1);
  const NotCizimStroke &c = e->cizgiler()[0];
  EXPECT_NEAR(c.noktalar.first().x(), a.x(), 0.5);
  EXPECT_NEAR(c.noktalar.first().y(), a.y(), 0.5);
  EXPECT_NEAR(c.noktalar.last().x(), b.x(), 0.5);
  EXPECT_NEAR(c.noktalar.last().y(), b.y(), 0.5);
  EXPECT_EQ(e->metadataOlustur(false).pw, onizleme.width());

  // panning stops where the picture's edge meets the area's; the middle button pans on any page
  e->kaydir({-100000, -100000});
  EXPECT_NEAR(yer().right(), medya->rect().right(), 1);
  EXPECT_NEAR(yer().bottom(), medya->rect().bottom(), 1);
  e->kaydir({100000, 100000});
  EXPECT_EQ(yer().topLeft(), QPoint(0, 0));
  QPoint once = yer().topLeft();
  const QPointF orta = medya->mapToGlobal(QPointF(medya->rect().center()));
  fare(QEvent::MouseButtonPress, Qt::MiddleButton, orta);
  fare(QEvent::MouseMove, Qt::MiddleButton, orta + QPointF(-20, -10));
  fare(QEvent::MouseMove, Qt::MiddleButton, orta + QPointF(-40, -25));
  fare(QEvent::MouseButtonRelease, Qt::MiddleButton, orta + QPointF(-40, -25));
  EXPECT_EQ(yer().topLeft(), once + QPoint(-40, -25));
  EXPECT_EQ(e->cizgiler().size(), 1); // no drawing from it

  // on the first page a drag pans and does not play; a tap still plays
  vdeDugme(e.get(), "videoModGenel")->click();
  once = yer().topLeft();
  fare(QEvent::MouseButtonPress, Qt::LeftButton, orta);
  fare(QEvent::MouseMove, Qt::LeftButton, orta + QPointF(15, 10));
  fare(QEvent::MouseMove, Qt::LeftButton, orta + QPointF(30, 20));
  fare(QEvent::MouseButtonRelease, Qt::LeftButton, orta + QPointF(30, 20));
  EXPECT_EQ(yer().topLeft(), once + QPoint(30, 20));
  test::olaylariIsle(100);
  EXPECT_FALSE(e->oynatici()->oynuyor.deger());

  // held to 1 … 4×; back at 1× the picture is fitted again
  e->yakinlastir(100, orta);
  EXPECT_DOUBLE_EQ(e->yakinlik(), MedyaVideoGifDuzenleEkrani::kEnFazlaYakinlik);
  e->yakinlastir(0.001, orta);
  EXPECT_DOUBLE_EQ(e->yakinlik(), 1.0);
  EXPECT_TRUE(e->donusum().isIdentity());
  EXPECT_EQ(yer(), sigdi);
  e->kaydir({50, 50});
  EXPECT_EQ(yer(), sigdi);
}

TEST(VideoDuzenleEkrani, KaydiriciBirSaniyeKuraliVeKirpmaDongusu) {
  test::videoTestOrtami();
  test::GeciciEv ev;
  QTemporaryDir d;
  const QString klip = d.filePath("a.mp4");
  ASSERT_TRUE(vdeKlip(klip, 5, "320x240"));
  test::ItmeYakalayici itme;
  auto e = std::make_unique<MedyaVideoGifDuzenleEkrani>(true, klip, "video", MedyaCiktiModu::video);
  e->resize(800, 700);
  e->show();
  ASSERT_TRUE(vdeHazir(e.get()));
  AralikKaydirici *s = e->kirpmaKaydirici();
  ASSERT_TRUE(s->isVisible());
  EXPECT_EQ(s->enFazla(), e->sureMs());
  const QLabel *kirp = e->findChild<QLabel *>("videoKirpmaYazisi");
  // the end thumb dragged onto the start stops a second after it
  vdeSurukle(s, s->tutamakMerkezi(false).toPoint(), QPoint(0, s->height() / 2));
  EXPECT_EQ(e->baslangicMs(), 0);
  EXPECT_EQ(e->bitisMs(), 1000);
  EXPECT_EQ(s->bitis(), 1000);
  EXPECT_EQ(kirp->text(), u"Kırp: 00:00 – 00:01"_s);
  // back to the end, then the start dragged past it stops a second before
  vdeSurukle(s, s->tutamakMerkezi(false).toPoint(), QPoint(s->width(), s->height() / 2));
  EXPECT_EQ(e->bitisMs(), e->sureMs());
  vdeSurukle(s, s->tutamakMerkezi(true).toPoint(), QPoint(s->width(), s->height() / 2));
  EXPECT_EQ(e->baslangicMs(), e->sureMs() - 1000);
  // a thumb at the middle: the value of that point, the player sent there
  vdeSurukle(s, s->tutamakMerkezi(true).toPoint(), s->tutamakMerkezi(true).toPoint() - QPoint(s->width() / 2, 0));
  const qint64 orta = e->baslangicMs();
  EXPECT_NEAR(double(orta), double(s->degerNoktada(s->tutamakMerkezi(true).x())), 1);
  EXPECT_GT(orta, 500);
  EXPECT_TRUE(test::bekleKadar([&] { return std::abs(e->oynatici()->konumUs.deger() / 1000 - orta) < 150; }, 20000))
      << e->oynatici()->konumUs.deger();

  // the loop: played from the start, paused back at the start once the end is reached
  e->kirpmaAyarla(1000, 2200);
  EXPECT_EQ(e->baslangicMs(), 1000);
  EXPECT_EQ(e->bitisMs(), 2200);
  e->oynatDuraklat();
  ASSERT_TRUE(test::bekleKadar([&] { return e->oynatici()->oynuyor.deger(); }, 20000));
  ASSERT_TRUE(test::bekleKadar([&] { return !e->oynatici()->oynuyor.deger(); }, 30000));
  EXPECT_TRUE(test::bekleKadar([&] { return std::abs(e->oynatici()->konumUs.deger() / 1000 - 1000) < 150; }, 20000))
      << e->oynatici()->konumUs.deger();
}

TEST(VideoDuzenleEkrani, GoruntuleyicidenAcilirKaydedilirGaleriyeEklenir) {
  test::videoTestOrtami();
  QTemporaryDir d;
  ASSERT_TRUE(vdeKlip(d.filePath("v.mp4"), 6, "640x360"));
  std::vector<OgelerCompanion> l;
  auto kayit = test::galeriKaydi("v", d.path(), "v.mp4", "video", QDateTime(QDate(2024, 3, 2), QTime(12, 0)));
  kayit.sure = 6000;
  l.push_back(kayit);
  test::GoruntuleyiciOrtami o(std::move(l));
  AyarlarServisi ayar{o.depo};
  IndeksleyiciServisi ind{o.vt, o.depo, nullptr};
  Veritabani *eskiDb = db;
  IndeksleyiciServisi *eskiInd = indeksleyici;
  AyarlarServisi *eskiAyar = ayarlar;
  db = &o.vt;
  indeksleyici = &ind;
  ayarlar = &ayar;
  struct Geri {
    std::function<void()> f;
    ~Geri() { f(); }
  } geri{[&] {
    db = eskiDb;
    indeksleyici = eskiInd;
    ayarlar = eskiAyar;
  }};
  auto k = KlasorlerCompanion::insert(QDir(d.path()).canonicalPath());
  k.aktif = true;
  test::tamamla(o.vt.klasorler().klasorEkle(k));

  MedyaGoruntuleyiciEkrani *v = o.dokun(0, false);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->duzenlenebilir());
  ASSERT_TRUE(test::bekleKadar([&] { return v->duzenleDugmesi()->isVisible(); }));
  v->duzenleDugmesi()->click();
  MedyaVideoGifDuzenleEkrani *e = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (e = qobject_cast<MedyaVideoGifDuzenleEkrani *>(o.gezgin->ustSayfa())); }));
  EXPECT_EQ(e->yol(), d.filePath("v.mp4"));
  ASSERT_TRUE(vdeHazir(e));
  QPointer<MedyaVideoGifDuzenleEkrani> izle(e);
  e->kirpmaAyarla(1500, 4500);
  vdeDugme(e, "videoRenk_siyahbeyaz")->click();
  vdeDugme(e, "videoModCizim")->click();
  vdeSurukle(e->katman(), {10, 30}, {200, 30});
  ASSERT_EQ(e->cizgiler().size(), 1);

  // the sheet: dismissing it is a no; "İptal" is a no; "Kaydet" with SD runs the job
  e->kaydetDugmesi()->click();
  ASSERT_TRUE(test::bekleKadar([&] { return e->kayitSayfasi() && e->kayitSayfasi()->isVisible(); }));
  QTest::mouseClick(e->kayitSayfasi(), Qt::LeftButton, {}, {10, 10});
  ASSERT_TRUE(test::bekleKadar([&] { return !e->kayitSayfasi(); }));
  EXPECT_FALSE(e->kaydediliyor());
  e->kaydetDugmesi()->click();
  ASSERT_TRUE(test::bekleKadar([&] { return e->kayitSayfasi() != nullptr; }));
  vdeDugme<QPushButton>(e->kayitSayfasi(), "videoKayitIptal")->click();
  ASSERT_TRUE(test::bekleKadar([&] { return !e->kayitSayfasi(); }));
  EXPECT_FALSE(e->kaydediliyor());
  const int uyanikOnce = EkranUyanikTutucu::sahipSayisi();
  e->kaydetDugmesi()->click();
  ASSERT_TRUE(test::bekleKadar([&] { return e->kayitSayfasi() != nullptr; }));
  EXPECT_TRUE(vdeDugme(e->kayitSayfasi(), "videoBicim_sd")->isChecked());
  QPointer<QWidget> sayfa(e->kayitSayfasi());
  vdeDugme<QPushButton>(sayfa, "videoKayitKaydet")->click();
  EXPECT_TRUE(!sayfa || !sayfa->isVisible()); // the sheet goes when the job starts
  ASSERT_TRUE(test::bekleKadar([&] { return izle.isNull() || e->kaydediliyor(); }));
  if (izle) {
    EXPECT_TRUE(e->ilerlemePaneli()->isVisible());
    EXPECT_FALSE(e->kaydetDugmesi()->isEnabled());
    EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), uyanikOnce + 1); // held awake while the job runs
  }
  ASSERT_TRUE(test::bekleKadar([&] { return izle.isNull(); }, 120000)) << (izle ? e->hataMetni().toStdString() : "");
  EXPECT_EQ(EkranUyanikTutucu::sahipSayisi(), uyanikOnce);

  // the file: trimmed to 3 s exactly, 480 lines, grey
  const QString cikti = d.filePath("v (düzenlenmiş).mp4");
  ASSERT_TRUE(QFile::exists(cikti));
  EXPECT_NEAR(vdeProbe(cikti, {"-show_entries", "format=duration"}).toDouble(), 3.0, 0.12);
  EXPECT_EQ(vdeProbe(cikti, {"-select_streams", "v:0", "-show_entries", "stream=height"}), "480");
  EXPECT_LT(vdeDoygunluk(cikti), 4);
  EXPECT_TRUE(QDir(d.path()).entryList({".kavilo-duzenle-*"}, QDir::Files | QDir::Hidden).isEmpty());
  // indexed at once: in the gallery (its refresh runs on the test's clock), with the
  // viewer back on top
  EXPECT_TRUE(test::bekleKadar(
      [&] {
        o.sahte.ilerlet(300);
        for (const Oge &g : o.galeri->gorunenOgeler())
          if (g.dosyaAdi == u"v (düzenlenmiş).mp4"_s)
            return true;
        return false;
      },
      30000));
  EXPECT_EQ(o.goruntuleyici(), v);
}

TEST(VideoDuzenleEkrani, IptalHicbirSeyBirakmazBozukVideodaDuzenleyiciKalir) {
  test::videoTestOrtami();
  test::GeciciEv ev;
  QTemporaryDir d;
  const QString klip = d.filePath("uzun.mp4");
  ASSERT_TRUE(vdeKlip(klip, 60, "1280x720"));
  test::ItmeYakalayici itme;
  {
    auto e = std::make_unique<MedyaVideoGifDuzenleEkrani>(true, klip, "video", MedyaCiktiModu::video);
    e->resize(800, 700);
    e->show();
    ASSERT_TRUE(vdeHazir(e.get()));
    e->kaydetDugmesi()->click();
    ASSERT_TRUE(test::bekleKadar([&] { return e->kayitSayfasi() != nullptr; }));
    vdeDugme(e->kayitSayfasi(), "videoBicim_normal")->click();
    EXPECT_FALSE(vdeDugme(e->kayitSayfasi(), "videoBicim_sd")->isChecked());
    vdeDugme<QPushButton>(e->kayitSayfasi(), "videoKayitKaydet")->click();
    ASSERT_TRUE(test::bekleKadar([&] { return e->is() && e->is()->ilerleme() > 0; }, 120000));
    vdeDugme<QPushButton>(e->ilerlemePaneli(), "videoKayitIslemIptal")->click();
    ASSERT_TRUE(test::bekleKadar([&] { return !e->kaydediliyor(); }, 60000));
    EXPECT_TRUE(e->hataMetni().isEmpty());
    EXPECT_FALSE(e->ilerlemePaneli()->isVisible());
    EXPECT_TRUE(e->kaydetDugmesi()->isEnabled());
    EXPECT_EQ(QDir(d.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"uzun.mp4"});
    EXPECT_TRUE(test::bekleKadar([&] { return !vdeSurecVar(d.path()); }));
  }

  // an unplayable file: no trim, and the job's failure keeps the editor open with it
  const QString bozuk = d.filePath("bozuk.mp4");
  {
    QFile f(bozuk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
  }
  auto e = std::make_unique<MedyaVideoGifDuzenleEkrani>(true, bozuk, "video", MedyaCiktiModu::video);
  e->resize(800, 700);
  e->show();
  ASSERT_TRUE(test::bekleKadar([&] { return e->hazir(); }, 60000));
  test::olaylariIsle(200);
  EXPECT_EQ(e->sureMs(), 0);
  EXPECT_FALSE(e->kirpmaKaydirici()->isVisible());
  EXPECT_FALSE(e->findChild<QLabel *>("videoKirpmaYazisi")->isVisible());
  EXPECT_TRUE(vdeDugme(e.get(), "videoRenk_renkli")->isVisible());
  e->kaydetDugmesi()->click();
  ASSERT_TRUE(test::bekleKadar([&] { return e->kayitSayfasi() != nullptr; }));
  vdeDugme<QPushButton>(e->kayitSayfasi(), "videoKayitKaydet")->click();
  ASSERT_TRUE(test::bekleKadar([&] { return !e->hataMetni().isEmpty(); }, 60000));
  EXPECT_EQ(e->hataMetni(), AppL10n::t("video_kaydedilemedi") + u": video okunamadı"_s);
  EXPECT_TRUE(e->findChild<QLabel *>("videoDuzenleHata")->isVisible());
  EXPECT_FALSE(e->kaydediliyor());
  EXPECT_FALSE(*e->sonuc());
  EXPECT_FALSE(QFile::exists(d.filePath("bozuk (düzenlenmiş).mp4")));
}
