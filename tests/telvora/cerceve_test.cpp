// The CastV2 message bytes and the frame parser over chunk tables.

#include "telvora/cast_message.h"

#include <gtest/gtest.h>

using namespace telvora;

namespace {
CastMessage ornek(const QString &yuk = "{\"type\":\"PING\"}") {
  return CastMessage::text("sender-0", "receiver-0", "urn:x-cast:com.google.cast.tp.heartbeat", yuk);
}
} // namespace

TEST(CastCercevesi, MesajAlanSirasiylaVeVarsayilanAlanlarAcikcaYaziliyor) {
  const QByteArray b = encodeCastMessage(CastMessage::text("s", "r", "n", "p"));
  EXPECT_EQ(b.toHex(' '), QByteArray("08 00 12 01 73 1a 01 72 22 01 6e 28 00 32 01 70"));
  const QByteArray uzun = encodeCastMessage(CastMessage::text("s", "r", "n", QString(200, 'x')));
  EXPECT_EQ(uzun.mid(11, 4).toHex(' '), QByteArray("28 00 32 c8")) << uzun.toHex().left(40).constData();
  EXPECT_EQ(quint8(uzun[15]), 0x01);
  const QByteArray cerceve = frameMessage(ornek());
  EXPECT_EQ(cerceve.left(4), writeLength(quint32(cerceve.size() - 4)));
  EXPECT_EQ(writeLength(0x01020304).toHex(), QByteArray("01020304"));
}

TEST(CastCercevesi, ParcaTablosu) {
  const QByteArray a = frameMessage(ornek("{\"n\":1}")), b = frameMessage(ornek("{\"n\":2}")),
                   c = frameMessage(ornek("{\"n\":3}"));
  const QByteArray bos = writeLength(0);
  const struct {
    const char *ad;
    QList<QByteArray> parcalar;
    QList<int> herParcadaMesaj;
    bool hata;
  } tablo[] = {
      {"iki cerceve ve uc bayt", {a + b + c.left(3), c.mid(3)}, {2, 1}, false},
      {"bolunmus on ek", {a.left(2), a.mid(2)}, {0, 1}, false},
      {"bayt bayt", {a.left(1), a.mid(1, 1), a.mid(2, 1), a.mid(3, 1), a.mid(4)}, {0, 0, 0, 0, 1}, false},
      {"uzunluk sifir", {bos + a}, {2}, false},
      {"siniri asan", {writeLength(0x00010001) + QByteArray(16, 'x')}, {0}, true},
      {"cozulemeyen", {writeLength(3) + QByteArray("\xff\xff\xff", 3), a}, {0, 0}, true},
      {"eksik cerceve", {writeLength(5) + "abc"}, {0}, false},
  };
  for (const auto &s : tablo) {
    CastFrameParser p;
    bool hata = false;
    for (int i = 0; i < s.parcalar.size(); ++i) {
      const auto r = p.feed(s.parcalar[i]);
      EXPECT_EQ(r.messages.size(), s.herParcadaMesaj[i]) << s.ad << " parca " << i;
      hata = hata || r.error.has_value();
    }
    EXPECT_EQ(hata, s.hata) << s.ad;
    EXPECT_EQ(p.failed(), s.hata) << s.ad;
  }
  // Length 0 is the all-defaults message; the message after it is read whole.
  CastFrameParser p;
  const auto r = p.feed(bos + a);
  ASSERT_EQ(r.messages.size(), 2);
  EXPECT_TRUE(r.messages[0].sourceId.isEmpty());
  EXPECT_EQ(r.messages[0].payloadType, 0);
  EXPECT_EQ(r.messages[1].payloadUtf8, "{\"n\":1}");
  EXPECT_EQ(r.messages[1].nameSpace, "urn:x-cast:com.google.cast.tp.heartbeat");
  EXPECT_EQ(p.buffered(), 0);
}

TEST(CastCercevesi, EksikZorunluAlanHataDegil) {
  // Only field 6: the required ones take their defaults.
  const QByteArray yalnizYuk("\x32\x02{}", 4);
  const auto m = decodeCastMessage(yalnizYuk.constData(), int(yalnizYuk.size()));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->payloadUtf8, "{}");
  EXPECT_TRUE(m->destinationId.isEmpty());
}
