// The offline-keeping row: what it says, in which colour and whether a tap goes through,
// for each state it is given; and that its drawn icon sits in that colour.

#include "widgets/video/cevrimdisi_satiri.h"

#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

TEST(CevrimdisiSatiri, DurumTablosu) {
  const QColor arka = Qt::black, on = Qt::white;
  QColor soluk = on;
  soluk.setAlphaF(0.85);
  const QColor yesil = QColor::fromRgba(CevrimdisiSatiri::kKayitliRengi);
  const QString kaydet = AppL10n::t(u"ses_cevrimdisi_kaydet"_s), kaldir = AppL10n::t(u"ses_cevrimdisi_kaldir"_s);
  struct Durum {
    const char *ad;
    bool kayitli, kaydediliyor;
    std::optional<double> ilerleme;
    QString etiket;
    QColor renk;
    bool dokunulur;
  };
  const Durum tablo[] = {
      {"tutulmuyor", false, false, std::nullopt, kaydet, soluk, true},
      {"tutuluyor", true, false, std::nullopt, kaldir, yesil, true},
      {"ilerleme yok", false, true, std::nullopt, kaydet, soluk, false},
      {"yüzde 0", false, true, 0.0, kaydet + u" · %0"_s, soluk, false},
      {"yüzde 37", false, true, 0.374, kaydet + u" · %37"_s, soluk, false},
      {"1'in üstü", false, true, 1.7, kaydet + u" · %100"_s, soluk, false},
      // A save of an item kept offline (it lost its copy) reads as a save.
      {"tutulurken kayıt", true, true, 0.5, kaydet + u" · %50"_s, soluk, false},
  };
  CevrimdisiSatiri s;
  s.resize(320, CevrimdisiSatiri::kYukseklik);
  s.show();
  QSignalSpy tik(&s, &CevrimdisiSatiri::tiklandi);
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    s.ayarla(arka, on, d.kayitli, d.kaydediliyor, d.ilerleme);
    EXPECT_EQ(s.etiket(), d.etiket);
    EXPECT_EQ(s.renk(), d.renk);
    tik.clear();
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(160, 17));
    EXPECT_EQ(tik.count(), d.dokunulur ? 1 : 0);
  }
  // A press that leaves the row before it ends is no tap.
  s.ayarla(arka, on, false, false, std::nullopt);
  tik.clear();
  QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(160, 17));
  QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(400, 17));
  EXPECT_EQ(tik.count(), 0);
}

// The icon is drawn in the row's colour: green filled when kept, and never green when not.
TEST(CevrimdisiSatiri, SimgeRenginde) {
  CevrimdisiSatiri s;
  s.resize(320, CevrimdisiSatiri::kYukseklik);
  const auto yesilVar = [&] {
    const QImage r = s.grab().toImage();
    for (int y = 0; y < r.height(); ++y)
      for (int x = 0; x < r.width(); ++x) {
        const QColor c = r.pixelColor(x, y);
        if (c.green() > 100 && c.red() < 80 && c.blue() < 80)
          return true;
      }
    return false;
  };
  s.ayarla(Qt::black, Qt::white, true, false, std::nullopt);
  EXPECT_TRUE(yesilVar());
  s.ayarla(Qt::black, Qt::white, false, false, std::nullopt);
  EXPECT_FALSE(yesilVar());
}
