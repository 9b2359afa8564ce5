// Screenshots of the video editor in the light and the dark theme over a clip ffmpeg
// makes in the test: its four pages with a drawing, a text box and emoji over the
// picture, the save sheet and the progress of a running save (cancelled after the
// picture). They go to build/test-ciktilari/.

#include "ekranlar/duzenleme/video_duzenle_ekrani.h"
#include "ekranlar/duzenleme/video_duzenle_katmani.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "turev/duzenleme/video_duzenle_isi.h"

#include "destek/test_ortami.h"
#include "ekranlar/itme_yakalayici.h"
#include "servisler/video_klipleri.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

// Colours the application while it is in scope. The destructor runs on a failed ASSERT as well,
// which returns from the test early, so tests run later in the same process do not inherit the
// dark palette. It applies the light palette of kIlkTohum, not whatever was active before.
class VdgTemaKapsami {
public:
  explicit VdgTemaKapsami(Parlaklik p) { SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), p)); }
  ~VdgTemaKapsami() {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
  }
};

// Runs the event loop before the grab so pending layout and paint work gets into the picture. The
// platform plugin's name is part of the file name, so runs on different plugins keep separate
// pictures.
void vdgKaydet(QWidget *w, const QString &ad) {
  test::olaylariIsle(200);
  const QString yol = test::ciktiKlasoru() + u"/video_duzenle_"_s + ad + u'_' + QGuiApplication::platformName() +
                      u".png"_s;
  EXPECT_TRUE(w->grab().save(yol)) << yol.toStdString();
}

// Multiplies before dividing, so rounding does not add up along the way: from (40,200) to
// (360,160) the first move lands on (93,193) and the sixth exactly on b, where the button is
// released.
void vdgSurukle(QWidget *w, QPoint a, QPoint b) {
  QTest::mousePress(w, Qt::LeftButton, {}, a);
  for (int i = 1; i <= 6; ++i)
    QTest::mouseMove(w, a + (b - a) * i / 6);
  QTest::mouseRelease(w, Qt::LeftButton, {}, b);
}

} // namespace

TEST(VideoDuzenleEkranGoruntusu, SayfalarKayitSayfasiVeIlerleme) {
  test::videoTestOrtami();
  test::GeciciEv ev;
  QTemporaryDir d;
  const QString klip = d.filePath("klip.mp4");
  // The 20 seconds leave room for the trim to 2500–14000 ms below. The "file:" prefix makes ffmpeg
  // read the rest as a plain path.
  ASSERT_TRUE(test::ffmpegCalistir({"-f", "lavfi", "-i", "testsrc=duration=20:size=1280x720:rate=25", "-f", "lavfi",
                                    "-i", "sine=frequency=440:duration=20", "-c:v", "libx264", "-preset", "ultrafast",
                                    "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "file:" + klip}));
  test::ItmeYakalayici itme;
  for (const auto &[tema, ad] : {std::pair{Parlaklik::acik, "acik"}, std::pair{Parlaklik::koyu, "koyu"}}) {
    // Declared before the screen, so the screen is destroyed while its theme still applies.
    VdgTemaKapsami kapsam(tema);
    const QString son = QString::fromLatin1(ad);
    auto e = std::make_unique<MedyaVideoGifDuzenleEkrani>(true, klip, "video", MedyaCiktiModu::video);
    e->resize(480, 860);
    e->show();
    // Trimming needs the duration and the drags need a visible layer, hence the three conditions.
    ASSERT_TRUE(test::bekleKadar([&] { return e->hazir() && e->sureMs() > 0 && e->katman()->isVisible(); }, 60000));
    e->kirpmaAyarla(2500, 14000);
    vdgKaydet(e.get(), u"genel_"_s + son);
    e->findChild<QToolButton *>("videoModCizim")->click();
    vdgSurukle(e->katman(), {40, 200}, {360, 160});
    e->aracSec(NotCizimArac::daire);
    vdgSurukle(e->katman(), {200, 60}, {300, 140});
    vdgKaydet(e.get(), u"cizim_"_s + son);
    e->metinKutusuEkle(u"Tatil 2024"_s);
    vdgKaydet(e.get(), u"metin_"_s + son);
    e->modDegistir(MedyaVideoGifDuzenleEkrani::Mod::sticker);
    for (const QString &emoji : {u"😎"_s, u"🎉"_s, u"🔥"_s})
      e->emojiEkle(emoji);
    vdgKaydet(e.get(), u"emoji_"_s + son);
    e->renkSec(MedyaRenkModu::siyahbeyaz);
    e->modDegistir(MedyaVideoGifDuzenleEkrani::Mod::genel);
    e->kayitSayfasiAc();
    ASSERT_NE(e->kayitSayfasi(), nullptr);
    vdgKaydet(e.get(), u"kayit_sayfasi_"_s + son);
    e->kayitSayfasi()->findChild<QToolButton *>("videoBicim_normal")->click();
    e->kayitSayfasi()->findChild<QPushButton *>("videoKayitKaydet")->click();
    // is() is null until the job exists, so it is tested before its progress is read.
    ASSERT_TRUE(test::bekleKadar([&] { return e->is() && e->is()->ilerleme() > 0.05; }, 120000));
    vdgKaydet(e.get(), u"ilerleme_"_s + son);
    e->kayitIptal();
    // The save has to wind down before the screen is destroyed at the end of the pass.
    ASSERT_TRUE(test::bekleKadar([&] { return !e->kaydediliyor(); }, 60000));
  }
}
