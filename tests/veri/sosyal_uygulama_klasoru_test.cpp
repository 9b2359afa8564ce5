/*
 * Checks the social app table through its two lookups: by exact key, which gives a row pointer or
 * nullptr, and by guessing from a folder path. One test pins the order of the rows and a sample of
 * their fields, the other runs a list of paths through the guess. Both only read the table, so
 * they share no changing state and can run in either order.
 */
#include "veri/sosyal_uygulama_klasoru.h"

#include <gtest/gtest.h>

using namespace kavilo;

TEST(SosyalUygulamaKlasoru, Tablo) {
  const auto &t = sosyalUygulamalar();
  ASSERT_EQ(t.size(), 5);
  QStringList anahtarlar;
  for (const auto &u : t)
    anahtarlar << u.anahtar;
  // Compared as an ordered list, so a moved row fails as well as a missing one.
  EXPECT_EQ(anahtarlar, (QStringList{"whatsapp", "whatsapp_business", "instagram", "facebook", "tiktok"}));
  const auto *wb = sosyalUygulamaBul("whatsapp_business");
  ASSERT_NE(wb, nullptr);
  EXPECT_EQ(wb->ad, "WhatsApp Business");
  EXPECT_EQ(wb->paketId, "com.whatsapp.w4b");
  EXPECT_EQ(wb->renk, 0xFF25D366u);
  const auto *tt = sosyalUygulamaBul("tiktok");
  ASSERT_NE(tt, nullptr);
  EXPECT_EQ(tt->renk, 0xFF000000u); // black, opaque
  EXPECT_EQ(tt->klasorSonlari, (QStringList{"Pictures/TikTok", "DCIM/TikTok", "Movies/TikTok"}));
  EXPECT_EQ(sosyalUygulamaBul("instagram")->renk, 0xFFE1306Cu);
  EXPECT_EQ(sosyalUygulamaBul("facebook")->renk, 0xFF1877F2u);

  EXPECT_EQ(sosyalUygulamaBul(QString()), nullptr);
  EXPECT_EQ(sosyalUygulamaBul("WhatsApp"), nullptr); // keys are exact
  EXPECT_EQ(sosyalUygulamaBul("telegram"), nullptr);
}

TEST(SosyalUygulamaKlasoru, YoldanTahmin) {
  struct Durum {
    const char *yol;
    const char *anahtar; // nullptr: no app
  };
  // The guess looks at the end of the path, ignores letter case and takes both slashes:
  // "/ev/ali/movies/tiktok" gives tiktok through the ending "Movies/TikTok", while
  // "/ev/WhatsApp/Media/Sent" gives nothing, because a further folder follows the ending.
  const Durum durumlar[] = {
      {"C:\\Yedek\\Telefon\\WhatsApp Business\\Media", "whatsapp_business"},
      {"C:\\Yedek\\WhatsApp\\Media", "whatsapp"},
      {"/sdcard/Android/media/com.whatsapp/WhatsApp/Media", "whatsapp"},
      {"/sdcard/Android/media/com.whatsapp.w4b/WhatsApp Business/Media", "whatsapp_business"},
      {"D:\\Yedek\\DCIM\\TikTok", "tiktok"},
      {"/ev/ali/movies/tiktok", "tiktok"},
      {"/EV/PICTURES/INSTAGRAM", "instagram"},
      {"/ev/DCIM/Facebook/", "facebook"}, // a separator at the end
      {"WhatsApp/Media", "whatsapp"},     // the whole path
      // The ending must start at a segment boundary.
      {"/ev/MyWhatsApp/Media", nullptr},
      {"/ev/NotPictures/Instagram", nullptr},
      {"C:\\x\\OldDCIM\\TikTok", nullptr},
      {"/ev/WhatsAppImages", nullptr},
      {"/ev/WhatsApp/Media/Sent", nullptr},
      {"/ev/Pictures", nullptr},
      {"", nullptr},
  };
  for (const auto &d : durumlar) {
    const auto *u = sosyalUygulamaYoldanTahminEt(QString::fromUtf8(d.yol));
    // No match becomes the text "yok" on both sides, so a null result equals a null expectation
    // and a mismatch prints readably.
    const QString bulunan = u ? u->anahtar : QStringLiteral("yok");
    EXPECT_EQ(bulunan, d.anahtar ? QString::fromUtf8(d.anahtar) : QStringLiteral("yok")) << d.yol;
  }
}
