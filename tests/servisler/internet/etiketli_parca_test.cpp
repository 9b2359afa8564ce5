// The tagged piece of a chunk request: written and read back, the tag big-endian, and
// what never reads as a tagged piece.
#include "servisler/internet/etiketli_parca.h"

#include <gtest/gtest.h>

using namespace kavilo;

// Writes a tagged piece and reads it back, then shows what the reader turns down: a piece is the
// four letters MPV2, a big-endian tag of four bytes, then data that may be empty.
TEST(EtiketliParca, YazilanOkunurKisaVeBaskasiParcaDegildir) {
  const QByteArray veri(etiketli_parca::kVeriEnFazla, 'v');
  const QByteArray m = etiketli_parca::yaz(0x01020304u, veri);
  // 8 bytes of header and 61,440 of data.
  ASSERT_EQ(m.size(), 61'448);
  EXPECT_EQ(m.left(8), QByteArray("MPV2\x01\x02\x03\x04", 8));
  const std::optional<etiketli_parca::Parca> p = etiketli_parca::oku(m);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->etiket, 0x01020304u);
  EXPECT_EQ(p->veri, QByteArrayView(veri));
  const auto enBuyuk = etiketli_parca::oku(etiketli_parca::yaz(2'147'483'647u, "x"));
  ASSERT_TRUE(enBuyuk);
  EXPECT_EQ(enBuyuk->etiket, 2'147'483'647u);
  EXPECT_EQ(enBuyuk->veri, QByteArrayView("x"));

  // Too short for the header, or not exactly MPV2 at the start: the letters' case counts.
  for (const QByteArray &degil : {QByteArray(), QByteArray("MPV2"), QByteArray("MPV2\0\0\0", 7),
                                  QByteArray("MPV1\0\0\0\1x", 9), QByteArray("mpv2\0\0\0\1x", 9)})
    EXPECT_FALSE(etiketli_parca::oku(degil)) << degil.toHex().constData();
  const auto bos = etiketli_parca::oku(QByteArray("MPV2\0\0\0\5", 8));
  ASSERT_TRUE(bos);
  EXPECT_EQ(bos->etiket, 5u);
  EXPECT_TRUE(bos->veri.isEmpty());
}
