/*
 * Checks a date scroller against a live scroll area whose content is far taller than its viewport.
 * Dragging the scroller must move the scroll bar, and values set on the bar must come back as the
 * scroller's fraction, index and date. The label's delay runs on a fake clock that the tests
 * advance by hand, so it is checked to the millisecond.
 */
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "widgets/galeri/hizli_tarih_kaydirici.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

class KaydiriciTest : public ::testing::Test {
protected:
  void SetUp() override {
    icerik = new QWidget;
    icerik->setFixedSize(300, 20000);
    alan.setWidget(icerik);
    alan.resize(320, 600);
    alan.show();
    kaydirici = new HizliTarihKaydirici(&alan);
    QVector<QDateTime> tarihler;
    QStringList etiketler;
    for (int i = 0; i < 101; ++i) {
      tarihler << QDateTime(QDate(2025, 1, 1).addDays(i), QTime(12, 0));
      // Only the last date has a label, padded with blanks: index 100 must show it trimmed, while
      // index 0 serves as a date without one.
      etiketler << (i == 100 ? QStringLiteral("  Yılbaşı 🎉  ") : QString());
    }
    kaydirici->verileriAyarla(tarihler, etiketler);
    test::olaylariIsle();
  }
  QScrollBar *cubuk() { return alan.verticalScrollBar(); }

  SahteSaat sahte;
  // Built from sahte, so it must stay declared after it. Standing before the scroll area, it also
  // outlives the widgets when the fixture is destroyed.
  SaatKapsami kapsam{sahte};
  QScrollArea alan;
  QWidget *icerik = nullptr;
  HizliTarihKaydirici *kaydirici = nullptr;
};

} // namespace

TEST_F(KaydiriciTest, SuruklemeListeyiKaydirirVeEtiketUcSaniyeKalir) {
  ASSERT_TRUE(kaydirici->baskiGorunur());
  EXPECT_TRUE(kaydirici->isVisible());
  kaydirici->surukleBasladi();
  kaydirici->surukleGuncelle(100000); // past the bottom of the track
  EXPECT_EQ(cubuk()->value(), cubuk()->maximum());
  EXPECT_EQ(kaydirici->indeks(), 100);
  EXPECT_EQ(kaydirici->etiket(), QStringLiteral("Yılbaşı 🎉"));
  kaydirici->surukleBitti();
  EXPECT_FALSE(kaydirici->surukleniyor());
  EXPECT_TRUE(kaydirici->etiketGosteriliyor());
  sahte.ilerlet(2999);
  EXPECT_TRUE(kaydirici->etiketGosteriliyor());
  // A new drag within the 3 s cancels the pending hiding.
  kaydirici->surukleBasladi();
  sahte.ilerlet(5000);
  EXPECT_TRUE(kaydirici->etiketGosteriliyor());
  kaydirici->surukleBitti();
  sahte.ilerlet(3000);
  EXPECT_FALSE(kaydirici->etiketGosteriliyor());

  // Above the top it stops at 0; without a label the bubbles go at once.
  kaydirici->surukleBasladi();
  kaydirici->surukleGuncelle(-1e6);
  EXPECT_EQ(cubuk()->value(), 0);
  EXPECT_EQ(kaydirici->indeks(), 0);
  kaydirici->surukleBitti();
  EXPECT_FALSE(kaydirici->etiketGosteriliyor());
}

TEST_F(KaydiriciTest, ListeyiIzlerKucukKaymalariYoksayar) {
  const int enCok = cubuk()->maximum();
  // The range is roughly 19400, so the bar moves by about 19 and the scroller keeps its old
  // fraction.
  cubuk()->setValue(enCok / 1000); // 0.1 % of the range
  EXPECT_DOUBLE_EQ(kaydirici->kesir(), 0.0);
  cubuk()->setValue(enCok / 2);
  EXPECT_NEAR(kaydirici->kesir(), 0.5, 0.001);
  // Halfway through 101 dates is 0.5 * 100 = 50, that is 20 February 2025.
  EXPECT_EQ(kaydirici->indeks(), 50);
  EXPECT_EQ(kaydirici->tarih()->date(), QDate(2025, 1, 1).addDays(50));
}

TEST_F(KaydiriciTest, KisaListedeBaskiYok) {
  // The content is still 20000 high here, so the count of 25 alone hides the handle.
  QVector<QDateTime> t(25, QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
  kaydirici->verileriAyarla(t, QStringList(25, QString()));
  EXPECT_FALSE(kaydirici->baskiGorunur());
  EXPECT_FALSE(kaydirici->isVisible());
  icerik->setFixedSize(300, 1000); // 26 dates but a scroll range of 400
  kaydirici->verileriAyarla(QVector<QDateTime>(26, t[0]), QStringList(26, QString()));
  test::olaylariIsle();
  EXPECT_FALSE(kaydirici->baskiGorunur());
}
