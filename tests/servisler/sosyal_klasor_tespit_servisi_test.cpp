// What the social-app folder detection answers on a desktop: no installed app, no
// folder and no icon for any app of the table, even with folders in the home that
// look like an app's media folder; and the line saying so is written once.

#include "servisler/sosyal_klasor_tespit_servisi.h"

#include "ag_yardim.h"
#include "destek/test_ortami.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kavilo;

TEST(SosyalKlasorTespit, MasaustundeUygulamaKlasorVeSimgeYok) {
  test::GeciciEv ev;
  // Folders whose endings match the table's (WhatsApp/Media, Telegram, ...).
  for (const SosyalUygulamaKlasoru &u : sosyalUygulamalar())
    for (const QString &son : u.klasorSonlari)
      ASSERT_TRUE(QDir(ev.yol()).mkpath(son)) << son.toStdString();
  test::LogYakalayici log;
  for (int tur = 0; tur < 2; ++tur) {
    EXPECT_TRUE(test::tamamla(SosyalKlasorTespitServisi::kuruluOlanlar()).isEmpty());
    for (const SosyalUygulamaKlasoru &u : sosyalUygulamalar()) {
      EXPECT_EQ(test::tamamla(SosyalKlasorTespitServisi::klasoruBul(u)), std::nullopt) << u.anahtar.toStdString();
      EXPECT_EQ(test::tamamla(SosyalKlasorTespitServisi::ikonYukle(u)), std::nullopt) << u.anahtar.toStdString();
    }
  }
  EXPECT_EQ(log.say(QStringLiteral("SosyalKlasorTespit:")), 1);
}
