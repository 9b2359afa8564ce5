// The guided tours and the change notes: which notes a build shows, and a tour's overlay on
// a real window (kept and left-out targets, one tour at a time, the flag when the overlay
// dies, the lock, the holes after a resize).

#include "destek/test_ortami.h"

#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "widgets/kurulum/degisiklik_notlari.h"
#include "widgets/kurulum/tanitim_turu.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;

TEST(DegisiklikNotlari, HangiNotlar) {
  struct Durum {
    const char *ad;
    const char *json;
    const char *dil;
    int son;
    QList<int> kodlar;
    const char *ilkSatir;
  };
  const Durum durumlar[] = {
      {"415 sonrası", R"({"415":{"tr":["a"]},"416":{"tr":["b"]},"417":{"tr":["c"]}})", "tr", 415, {417, 416}, "c"},
      {"yalnız 417", R"({"415":{"tr":["a"]},"416":{"tr":["b"]},"417":{"tr":["c"]}})", "tr", 416, {417}, "c"},
      {"beşten üçü", R"({"413":{"tr":["a"]},"414":{"tr":["a"]},"415":{"tr":["a"]},"416":{"tr":["a"]},"417":{"tr":["x"]}})",
       "tr", 400, {417, 416, 415}, "x"},
      {"0417 ve abc", R"({"0417":{"tr":["a"]},"abc":{"tr":["b"]}})", "tr", 416, {}, ""},
      {"liste değil", R"({"417":{"tr":"a"}})", "tr", 416, {}, ""},
      {"boş liste", R"({"417":{"tr":[]}})", "tr", 416, {}, ""},
      {"Arapça yok", R"({"417":{"tr":["t"],"en":["e"]}})", "ar", 416, {417}, "e"},
      {"ne dil ne en", R"({"417":{"tr":["t"]}})", "ar", 416, {417}, "t"},
      {"gelecek yapı", R"({"418":{"tr":["t"]}})", "tr", 416, {}, ""},
      {"JSON değil", "<", "tr", 416, {}, ""},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto n = DegisiklikNotlari::coz(QByteArray(d.json), QString::fromLatin1(d.dil), d.son);
    QList<int> kodlar;
    for (const auto &[kod, satirlar] : n)
      kodlar << kod;
    EXPECT_EQ(kodlar, d.kodlar);
    if (!n.isEmpty()) {
      EXPECT_EQ(n.front().second.front(), QString::fromLatin1(d.ilkSatir));
    }
  }
}

namespace {

struct TurKurgusu {
  test::GeciciEv ev;
  SahteSaat saat;
  SaatKapsami kapsam{saat};
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi a{depo};
  AyarlarServisi *onceki = ayarlar;
  QWidget pencere;
  QPushButton *bir = nullptr, *iki = nullptr, *gizli = nullptr;
  TurKurgusu() {
    ayarlar = &a;
    pencere.resize(800, 600);
    auto *v = new QVBoxLayout(&pencere);
    bir = new QPushButton(QStringLiteral("bir"), &pencere);
    iki = new QPushButton(QStringLiteral("iki"), &pencere);
    gizli = new QPushButton(QStringLiteral("gizli"), &pencere);
    v->addWidget(bir);
    v->addStretch(1);
    v->addWidget(iki);
    v->addWidget(gizli);
    gizli->hide();
    pencere.show();
    TanitimTuru::hedefBagla(QStringLiteral("t_bir"), bir);
    TanitimTuru::hedefBagla(QStringLiteral("t_iki"), iki);
    TanitimTuru::hedefBagla(QStringLiteral("t_gizli"), gizli);
  }
  ~TurKurgusu() {
    for (auto *k : pencere.findChildren<TurKatmani *>())
      delete k;
    ayarlar = onceki;
  }
  TurKatmani *katman() const {
    for (auto *k : pencere.findChildren<TurKatmani *>())
      if (k->isVisible())
        return k;
    return nullptr;
  }
  void goster(const QString &tur, QList<TanitimTuru::Giris> g, int gecikme = 900) {
    TanitimTuru::goster(&pencere, tur, g, gecikme);
  }
  void bitir(int gecikme = 900) {
    saat.ilerlet(gecikme);
    test::olaylariIsle(20);
    // A tour that found targets records itself before its overlay shows; the record is
    // written on the store's worker, so a busy machine may take a while.
    test::bekleKadar([this] { return TanitimTuru::ekranda() == (katman() != nullptr); }, 10000);
  }
};

const QList<TanitimTuru::Giris> kUcu = {{QStringLiteral("t_bir"), QStringLiteral("Bir"), QStringLiteral("bir metin")},
                                        {QStringLiteral("t_gizli"), QStringLiteral("Gizli"), QStringLiteral("-")},
                                        {QStringLiteral("t_iki"), QStringLiteral("İki"), QStringLiteral("iki metin")}};

} // namespace

// Off-screen targets are left out and counted out; the card's defaults; one tour at a
// time; Enter goes on, the last target ends it, and the flag goes with the overlay.
TEST(TanitimTuru, HedeflerVeTekTur) {
  TurKurgusu k;
  // Every target off screen: nothing shown, nothing recorded.
  k.goster(QStringLiteral("hic"), {{QStringLiteral("t_gizli"), QStringLiteral("G"), QStringLiteral("-")}});
  k.bitir();
  EXPECT_EQ(k.katman(), nullptr);
  EXPECT_FALSE(TanitimTuru::gorulduMu(QStringLiteral("hic")));

  k.goster(QStringLiteral("ilk"), kUcu);
  k.goster(QStringLiteral("ikinci"), kUcu);
  k.bitir();
  TurKatmani *t = k.katman();
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(TanitimTuru::ekranda());
  EXPECT_TRUE(TanitimTuru::gorulduMu(QStringLiteral("ilk")));
  EXPECT_FALSE(TanitimTuru::gorulduMu(QStringLiteral("ikinci"))); // dropped, not recorded
  EXPECT_EQ(t->sayi(), 2);
  EXPECT_EQ(t->kart()->findChild<QLabel *>(QStringLiteral("konum"))->text(), QStringLiteral("1/2"));
  EXPECT_EQ(t->kart()->findChild<QLabel *>(QStringLiteral("baslik"))->text(), QStringLiteral("Bir"));
  EXPECT_NE(t->kart()->findChild<QPushButton *>(QStringLiteral("atla")), nullptr);
  // The card sits below a target in the upper part, above one in the lower part.
  EXPECT_GE(t->kart()->geometry().top(), int(t->delik().bottom()));
  EXPECT_TRUE(t->delik().contains(QRectF(k.bir->mapTo(&k.pencere, QPoint(0, 0)), QSizeF(k.bir->size()))));
  t->ileri();
  EXPECT_EQ(t->kart()->findChild<QLabel *>(QStringLiteral("konum"))->text(), QStringLiteral("2/2"));
  EXPECT_EQ(t->kart()->findChild<QPushButton *>(QStringLiteral("atla")), nullptr);
  EXPECT_LE(t->kart()->geometry().bottom(), int(t->delik().top()));
  QPointer<TurKatmani> g(t);
  t->ileri();
  EXPECT_FALSE(t->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(g.isNull());
  EXPECT_FALSE(TanitimTuru::ekranda());
  // Seen: not again, until reset.
  k.goster(QStringLiteral("ilk"), kUcu);
  k.bitir();
  EXPECT_EQ(k.katman(), nullptr);
  TanitimTuru::sifirla();
  test::olaylariIsle(20);
  EXPECT_FALSE(TanitimTuru::gorulduMu(QStringLiteral("ilk")));
}

// The overlay torn down with its window clears the flag (notes no longer wait for ever);
// the lock hides a tour and keeps new ones from starting; the hole follows a resize.
TEST(TanitimTuru, BayrakKilitVeBoyut) {
  {
    TurKurgusu k;
    k.goster(QStringLiteral("a"), kUcu);
    k.bitir();
    TurKatmani *t = k.katman();
    ASSERT_NE(t, nullptr);
    const QRectF once = t->delik();
    k.pencere.resize(500, 900);
    test::olaylariIsle(50);
    EXPECT_EQ(t->geometry(), k.pencere.rect());
    t->ileri();
    EXPECT_NE(t->delik(), once);
    EXPECT_TRUE(t->delik().contains(QRectF(k.iki->mapTo(&k.pencere, QPoint(0, 0)), QSizeF(k.iki->size()))));
    UygulamaKilidiServisi::ornek().kilitli().ayarla(true);
    EXPECT_FALSE(t->isVisible());
    UygulamaKilidiServisi::ornek().kilidiAc();
    EXPECT_TRUE(t->isVisible());
    // The window goes while the tour is on screen.
  }
  EXPECT_FALSE(TanitimTuru::ekranda());
  TurKurgusu k;
  UygulamaKilidiServisi::ornek().kilitli().ayarla(true);
  k.goster(QStringLiteral("kilitli"), kUcu);
  k.bitir();
  UygulamaKilidiServisi::ornek().kilidiAc();
  EXPECT_EQ(k.katman(), nullptr);
  EXPECT_FALSE(TanitimTuru::gorulduMu(QStringLiteral("kilitli")));
}
