// The home page's camera launcher: its place at the bottom right above the cards, its
// tooltip and tour name, the ring in both themes, and a tap opening the camera screen.

#include "ekranlar/anasayfa/kamera_baslatici.h"
#include "ekranlar/anasayfa_test_yardim.h"
#include "servisler/kamera_servisi.h"
#include "tema/sakin_yuzey.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

TEST(KameraBaslatici, SagAltKosedeHalkaTemayaUyarDokunmaKamerayiAcar) {
  AnasayfaOrtami o;
  auto eskiKanca = KameraServisi::ekranAcKancasi();
  std::vector<QWidget *> acilanlar;
  KameraServisi::ekranAcKancasi() = [&](QWidget *baglam) -> QCoro::Task<void> {
    acilanlar.push_back(baglam);
    co_return;
  };
  const Tema eskiTema = SakinYuzey::gecerli();
  {
    AnasayfaEkrani e(o.vt, nullptr, {});
    e.resize(600, 800);
    e.show();
    auto *b = e.findChild<KameraBaslatici *>(QStringLiteral("ana_kamera"));
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->toolTip(), "Kamera");
    // the disc keeps 16 px from the right and bottom edges, also after a resize
    for (const QSize boyut : {QSize(600, 800), QSize(420, 640)}) {
      e.resize(boyut);
      olaylariIsle(20);
      const QRectF disk = b->disk().translated(b->pos());
      EXPECT_NEAR(disk.right(), boyut.width() - 16, 0.5) << boyut.width();
      EXPECT_NEAR(disk.bottom(), boyut.height() - 16, 0.5) << boyut.height();
      EXPECT_DOUBLE_EQ(disk.width(), 56);
    }
    // it lies above the cards (the last child of the page is drawn last)
    EXPECT_EQ(e.childAt(b->disk().center().toPoint() + b->pos()), b);

    // the ring: black on the white disc in the light theme, white on black in the dark one
    struct Durum {
      Tema tema;
      QRgb halka, zemin;
    } durumlar[] = {{SakinYuzey::acik(Qt::black), qRgb(0, 0, 0), qRgb(255, 255, 255)},
                    {SakinYuzey::koyu(Qt::black), qRgb(255, 255, 255), qRgb(0, 0, 0)}};
    for (const Durum &d : durumlar) {
      SakinYuzey::uygula(d.tema);
      const QImage resim = b->grab().toImage();
      const qreal oran = resim.devicePixelRatio();
      const QRectF disk = b->disk();
      const QPoint halka((disk.center().x() * oran), (disk.top() + 1.2) * oran);
      const QPoint zemin((disk.center().x() - 18) * oran, disk.center().y() * oran);
      EXPECT_EQ(resim.pixel(halka) & 0xFFFFFF, d.halka & 0xFFFFFF) << d.tema.koyu();
      EXPECT_EQ(resim.pixel(zemin) & 0xFFFFFF, d.zemin & 0xFFFFFF) << d.tema.koyu();
    }

    // a tap opens the camera over the window
    QTest::mouseClick(b, Qt::LeftButton, {}, b->disk().center().toPoint());
    ASSERT_TRUE(bekleKadar([&] { return !acilanlar.empty(); }));
    EXPECT_EQ(acilanlar.front(), e.window());
  }
  SakinYuzey::uygula(eskiTema);
  KameraServisi::ekranAcKancasi() = eskiKanca;
}
