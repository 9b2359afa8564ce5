// The bottom sheet in each of its forms: the panel's height and width for small and tall
// content, the slide-in to the foot of the window, the grab bar (a handle that dismisses
// when dragged, or a bar that only shows), what closes it and with what answer, a
// scrolling sheet following its content, and the opener that takes the sheet along.

#include "widgets/dialoglar/alt_sayfa_kabi.h"

#include "destek/test_ortami.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace kavilo;
using kavilo::test::bekleKadar;

namespace {

// Content that asks for `yukseklik` pixels.
QWidget *_icerik(int yukseklik) {
  auto *w = new QWidget;
  w->setObjectName("icerik");
  auto *v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  auto *l = new QLabel("x", w);
  l->setFixedHeight(yukseklik);
  v->addWidget(l);
  return w;
}

// Opens `icerik` over `baglam` and keeps the answer once the sheet closes.
std::shared_ptr<std::optional<bool>> _ac(QWidget *baglam, QWidget *icerik, AltSayfaSecenekleri s) {
  auto yanit = std::make_shared<std::optional<bool>>();
  [](QWidget *b, QWidget *i, AltSayfaSecenekleri s, std::shared_ptr<std::optional<bool>> y) -> QCoro::Task<void> {
    *y = co_await altSayfadaGoster(b, i, s);
  }(baglam, icerik, s, yanit);
  return yanit;
}

AltSayfaSecenekleri _duz(AltSayfaBoyu b) { return {.boy = b}; }

class AltSayfaKabiTesti : public ::testing::Test {
protected:
  void SetUp() override {
    pencere.resize(800, 900);
    pencere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  }
  // The open sheet, once its panel has slid to the foot of the window.
  AltSayfaKabi *duran() {
    AltSayfaKabi *k = nullptr;
    bekleKadar([&] {
      k = AltSayfaKabi::acik(&pencere);
      return k && k->panel()->geometry().bottom() == pencere.height() - 1;
    });
    return k;
  }
  QWidget pencere;
};

} // namespace

TEST_F(AltSayfaKabiTesti, BoyVeGenislik) {
  struct Durum {
    const char *ad;
    AltSayfaSecenekleri secenek;
    int icerik;
    int yukseklik; // -1: the content's own
    int genislik;
  };
  const auto kaydirilan = &AltSayfaSecenekleri::kaydirilan;
  const Durum durumlar[] = {
      {"kısa, az", _duz(AltSayfaBoyu::kisa), 100, -1, 720},
      {"kısa, uzun içerik: üçte iki", _duz(AltSayfaBoyu::kisa), 2000, 600, 720},
      {"tam boy, uzun içerik: pencere", _duz(AltSayfaBoyu::tamBoy), 2000, 900, 720},
      {"sığan, az", kaydirilan(AltSayfaBoyu::sigan), 100, 8 + 4 + 4 + 100, 600},
      {"sığan, uzun içerik: 0.96", kaydirilan(AltSayfaBoyu::sigan), 2000, int(900 * 0.96), 600},
      {"uzun, az: yine 0.96", kaydirilan(AltSayfaBoyu::uzun), 100, int(900 * 0.96), 600},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto yanit = _ac(&pencere, _icerik(d.icerik), d.secenek);
    AltSayfaKabi *k = duran();
    ASSERT_TRUE(k);
    const int beklenen = d.yukseklik >= 0 ? d.yukseklik : k->panel()->sizeHint().height();
    EXPECT_EQ(k->panel()->height(), beklenen);
    EXPECT_EQ(k->panel()->width(), d.genislik);
    EXPECT_EQ(k->panel()->x(), (800 - d.genislik) / 2);
    EXPECT_EQ(k->kaydirma() != nullptr, d.secenek.kaydirmali);
    if (k->kaydirma()) {
      EXPECT_EQ(k->kaydirma()->widget(), k->icerik());
    }
    k->kapat(false);
    ASSERT_TRUE(bekleKadar([&] { return yanit->has_value(); }));
  }
  // A smaller window: the tall sheet follows it.
  auto yanit = _ac(&pencere, _icerik(100), AltSayfaSecenekleri::kaydirilan(AltSayfaBoyu::uzun));
  AltSayfaKabi *k = duran();
  ASSERT_TRUE(k);
  pencere.resize(800, 500);
  ASSERT_TRUE(bekleKadar([&] { return k->panel()->height() == int(500 * 0.96); }));
  k->kapat(false);
  ASSERT_TRUE(bekleKadar([&] { return yanit->has_value(); }));
  EXPECT_EQ(AltSayfaKabi::panelYuksekligi(0, 50, AltSayfaBoyu::sigan), 0);
  EXPECT_EQ(AltSayfaKabi::panelYuksekligi(900, 50, AltSayfaBoyu::uzun), 864);
}

// Escape, a click on the backdrop and the handle dragged down dismiss (false); the
// content's own close answers true. The bar of a scrolling sheet does not drag.
TEST_F(AltSayfaKabiTesti, KapanisVeYanit) {
  struct Durum {
    const char *ad;
    AltSayfaSecenekleri secenek;
    std::function<void(AltSayfaKabi *)> yap;
    std::optional<bool> yanit; // none: stays open
  };
  auto surukle = [](AltSayfaKabi *k) {
    QWidget *t = k->tutamak();
    QTest::mousePress(t, Qt::LeftButton, {}, QPoint(2, 2));
    QMouseEvent birak(QEvent::MouseButtonRelease, QPointF(2, 2), t->mapToGlobal(QPointF(2, 2 + k->panel()->height())),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(t, &birak);
  };
  const auto kaydirilan = AltSayfaSecenekleri::kaydirilan(AltSayfaBoyu::sigan);
  const Durum durumlar[] = {
      {"escape", _duz(AltSayfaBoyu::kisa), [](AltSayfaKabi *k) { QTest::keyClick(k, Qt::Key_Escape); }, false},
      {"escape, kaydırılan", kaydirilan, [](AltSayfaKabi *k) { QTest::keyClick(k, Qt::Key_Escape); }, false},
      {"dışarı tık", _duz(AltSayfaBoyu::kisa),
       [](AltSayfaKabi *k) {
         QTest::mouseClick(k, Qt::LeftButton, {}, {5, 5});
       },
       false},
      {"dışarı tık, kaydırılan", kaydirilan,
       [](AltSayfaKabi *k) {
         QTest::mouseClick(k, Qt::LeftButton, {}, {5, 5});
       },
       false},
      {"panele tık", kaydirilan,
       [](AltSayfaKabi *k) {
         QTest::mouseClick(k->panel(), Qt::LeftButton, {}, {5, 5});
       },
       std::nullopt},
      {"içerik kapatır", kaydirilan, [](AltSayfaKabi *k) { AltSayfaKabi::tasiyan(k->icerik())->kapat(true); }, true},
      {"tutamak sürüklenir", _duz(AltSayfaBoyu::kisa), surukle, false},
      {"çubuk sürüklenmez", kaydirilan, surukle, std::nullopt},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto yanit = _ac(&pencere, _icerik(200), d.secenek);
    QPointer<AltSayfaKabi> k = duran();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->tutamak()->size(), d.secenek.duranCubuk ? QSize(42, 4) : QSize(36, 4));
    d.yap(k);
    if (d.yanit) {
      ASSERT_TRUE(bekleKadar([&] { return yanit->has_value(); }));
      EXPECT_EQ(**yanit, *d.yanit);
      EXPECT_TRUE(k.isNull() || k->isHidden());
      EXPECT_EQ(AltSayfaKabi::acik(&pencere), nullptr);
    } else {
      test::olaylariIsle(100);
      EXPECT_FALSE(yanit->has_value());
      ASSERT_TRUE(k);
      EXPECT_TRUE(k->isVisible());
      k->kapat(false);
      ASSERT_TRUE(bekleKadar([&] { return yanit->has_value(); }));
    }
  }
}

// A scrolling sheet that fits its content grows with it; the tall one keeps its height.
TEST_F(AltSayfaKabiTesti, KaydirilanIcerigiIzler) {
  for (AltSayfaBoyu boy : {AltSayfaBoyu::sigan, AltSayfaBoyu::uzun}) {
    auto yanit = _ac(&pencere, _icerik(100), AltSayfaSecenekleri::kaydirilan(boy));
    AltSayfaKabi *k = duran();
    ASSERT_TRUE(k);
    const int once = k->panel()->height();
    auto *ek = new QLabel("y", k->icerik());
    ek->setFixedHeight(200);
    k->icerik()->layout()->addWidget(ek);
    if (boy == AltSayfaBoyu::sigan) {
      EXPECT_TRUE(bekleKadar([&] { return k->panel()->height() >= once + 200; }));
      EXPECT_EQ(k->panel()->height(), 8 + 4 + 4 + k->icerik()->sizeHint().height());
    } else {
      test::olaylariIsle(100);
      EXPECT_EQ(k->panel()->height(), once);
    }
    k->kapat(false);
    ASSERT_TRUE(bekleKadar([&] { return yanit->has_value(); }));
  }
}

// The opener going first takes a sheet along unless its options keep it; without a
// context nothing opens and the content goes.
TEST_F(AltSayfaKabiTesti, AcanGidince) {
  for (bool kalir : {false, true}) {
    SCOPED_TRACE(kalir);
    auto *acan = new QWidget(&pencere);
    AltSayfaSecenekleri s = kalir ? AltSayfaSecenekleri::kaydirilan(AltSayfaBoyu::sigan) : _duz(AltSayfaBoyu::kisa);
    auto yanit = _ac(acan, _icerik(100), s);
    QPointer<AltSayfaKabi> k = duran();
    ASSERT_TRUE(k);
    delete acan;
    if (kalir) {
      test::olaylariIsle(100);
      EXPECT_FALSE(yanit->has_value());
      ASSERT_TRUE(k);
      k->kapat(false);
    }
    ASSERT_TRUE(bekleKadar([&] { return yanit->has_value(); }));
    EXPECT_FALSE(**yanit);
    EXPECT_EQ(AltSayfaKabi::acik(&pencere), nullptr);
  }
  QPointer<QWidget> icerik = _icerik(10);
  auto yanit = _ac(nullptr, icerik, {});
  ASSERT_TRUE(bekleKadar([&] { return yanit->has_value(); }));
  EXPECT_FALSE(**yanit);
  EXPECT_TRUE(icerik.isNull());
}
