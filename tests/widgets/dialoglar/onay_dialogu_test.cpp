#include "destek/test_ortami.h"
#include "widgets/dialoglar/onay_dialogu.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;

namespace {

QDialog *acikDialog(QWidget *pencere, const char *ad) {
  QDialog *d = nullptr;
  test::bekleKadar([&] {
    d = pencere->findChild<QDialog *>(ad);
    return d && d->isVisible();
  });
  return d;
}

} // namespace

// The page a question belongs to can be closed while it is asked: the question then
// answers no instead of waiting for ever.
TEST(OnayDialogu, PenceresiGidinceHayir) {
  auto pencere = std::make_unique<QWidget>();
  pencere->show();
  auto soru = onayDialogu(pencere.get(), "b", "m", "iptal", "tamam");
  ASSERT_NE(acikDialog(pencere.get(), "onayDialogu"), nullptr);
  pencere.reset();
  EXPECT_FALSE(test::tamamla(std::move(soru), 2000));

  auto ikinci = std::make_unique<QWidget>();
  ikinci->show();
  auto metin = metinDialogu(ikinci.get(), MetinDialogu{"b", "e", "", "ad", "iptal", "tamam", {}});
  ASSERT_NE(acikDialog(ikinci.get(), "metinDialogu"), nullptr);
  ikinci.reset();
  EXPECT_EQ(test::tamamla(std::move(metin), 2000), std::nullopt);
}

TEST(OnayDialogu, Yanitlar) {
  QWidget pencere;
  pencere.show();
  auto evet = onayDialogu(&pencere, "b", "m", "iptal", "tamam");
  acikDialog(&pencere, "onayDialogu")->findChild<QPushButton *>("onay")->click();
  EXPECT_TRUE(test::tamamla(std::move(evet)));

  auto hayir = onayDialogu(&pencere, "b", "m", "iptal", "tamam");
  ASSERT_TRUE(test::bekleKadar([&] {
    auto *d = pencere.findChild<QDialog *>("onayDialogu");
    return d && d->isVisible() && d->findChild<QPushButton *>("iptal");
  }));
  // The first dialog may still be waiting for its deferred delete: take the visible one.
  for (auto *d : pencere.findChildren<QDialog *>("onayDialogu"))
    if (d->isVisible())
      d->findChild<QPushButton *>("iptal")->click();
  EXPECT_FALSE(test::tamamla(std::move(hayir)));

  // The text field has the focus; a refused text keeps the confirming button off.
  MetinDialogu m{"b", "e", "", " ilk ", "iptal", "tamam",
                 [](const QString &t) { return t.isEmpty() ? QStringLiteral("bos") : QString(); }};
  auto metin = metinDialogu(&pencere, m);
  QDialog *d = acikDialog(&pencere, "metinDialogu");
  ASSERT_NE(d, nullptr);
  auto *alan = d->findChild<QLineEdit *>();
  ASSERT_TRUE(test::bekleKadar([&] { return QApplication::focusWidget() == alan; }));
  alan->clear();
  EXPECT_FALSE(d->findChild<QPushButton *>("onay")->isEnabled());
  QTest::keyClicks(alan, "  yeni ad ");
  d->findChild<QPushButton *>("onay")->click();
  EXPECT_EQ(test::tamamla(std::move(metin)), std::optional<QString>("yeni ad"));
}
