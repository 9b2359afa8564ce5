// The CastV2 message bytes and the frame parser over chunk tables.

#include "src/protocols/chromecast/cast_channel.pb.h"
#include "telvora/cast_message.h"

#include <gtest/gtest.h>

#include <random>

using namespace telvora;

namespace {
CastMessage ornek(const QString &yuk = "{\"type\":\"PING\"}") {
  return CastMessage::text("sender-0", "receiver-0", "urn:x-cast:com.google.cast.tp.heartbeat", yuk);
}
} // namespace

TEST(CastCercevesi, MesajAlanSirasiylaVeVarsayilanAlanlarAcikcaYaziliyor) {
  const QByteArray b = encodeCastMessage(CastMessage::text("s", "r", "n", "p"));
  // Each tag is field number × 8 + wire type: 08 is field 1 as a varint, 12 field 2 with a length.
  // Fields 1 and 5 are written although both are 0, as 08 00 and 28 00.
  EXPECT_EQ(b.toHex(' '), QByteArray("08 00 12 01 73 1a 01 72 22 01 6e 28 00 32 01 70"));
  const QByteArray uzun = encodeCastMessage(CastMessage::text("s", "r", "n", QString(200, 'x')));
  // The first four fields take 2 + 3 + 3 + 3 = 11 bytes, so field 5 starts at offset 11. The
  // payload length 200 is the varint c8 01: the low seven bits, 0x48, with the continuation bit
  // set, then 1.
  EXPECT_EQ(uzun.mid(11, 4).toHex(' '), QByteArray("28 00 32 c8")) << uzun.toHex().left(40).constData();
  EXPECT_EQ(quint8(uzun[15]), 0x01);
  const QByteArray cerceve = frameMessage(ornek());
  // The length prefix counts the message alone, without its own four bytes, and is written with
  // the high byte first.
  EXPECT_EQ(cerceve.left(4), writeLength(quint32(cerceve.size() - 4)));
  EXPECT_EQ(writeLength(0x01020304).toHex(), QByteArray("01020304"));
}

TEST(CastCercevesi, ParcaTablosu) {
  const QByteArray a = frameMessage(ornek("{\"n\":1}")), b = frameMessage(ornek("{\"n\":2}")),
                   c = frameMessage(ornek("{\"n\":3}"));
  const QByteArray bos = writeLength(0);
  // `herParcadaMesaj` needs one entry for each chunk, the number of messages that this very chunk
  // completes. A length of 0x00010001, 65537, is refused from the prefix alone, with only 16 bytes
  // of body present. In "cozulemeyen" the second chunk is a good frame yet yields nothing, because
  // a failed parser stays failed. An incomplete frame is not an error, only a wait for more bytes.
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
    // Each row gets its own parser, since buffered bytes and the failed state carry over between
    // feeds.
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

namespace {

// What the protocol-buffer runtime makes of the bytes, in our message's terms.
std::optional<CastMessage> calismaZamaniylaCoz(const QByteArray &b) {
  proto::CastMessage m;
  // The partial parse accepts messages that lack required fields, as our decoder does; the strict
  // one would reject them and the two could not be compared.
  if (!m.ParsePartialFromArray(b.constData(), int(b.size())))
    return std::nullopt;
  CastMessage out;
  out.protocolVersion = int(m.protocol_version());
  // The conversion replaces invalid UTF-8 instead of failing, so our decoder has to accept such
  // bytes and replace them in the same way.
  out.sourceId = QString::fromStdString(m.source_id());
  out.destinationId = QString::fromStdString(m.destination_id());
  out.nameSpace = QString::fromStdString(m.namespace_());
  out.payloadType = int(m.payload_type());
  out.payloadUtf8 = QString::fromStdString(m.payload_utf8());
  // An unset field leaves the array null, while a field that is present but empty does not. The
  // comparison checks isNull to keep these two apart.
  if (m.has_payload_binary())
    out.payloadBinary = QByteArray::fromStdString(m.payload_binary());
  return out;
}

// Writes seven bits at a time, lowest first, with the top bit set on all but the last byte: 300
// becomes ac 02.
QByteArray varintBaytlari(quint64 v) {
  QByteArray b;
  while (v >= 0x80) {
    b += char(0x80 | (v & 0x7f));
    v >>= 7;
  }
  return b + char(v);
}

// Builds the tag and appends `govde` as it stands, without checking that it fits the wire type, so
// that malformed fields can be written too.
QByteArray alan(quint32 numara, quint32 tur, const QByteArray &govde = {}) {
  return varintBaytlari(quint64(numara) << 3 | tur) + govde;
}

// Adds a correct length for `b`; the cases with a wrong length call alan directly.
QByteArray uzunluklu(quint32 numara, const QByteArray &b) { return alan(numara, 2, varintBaytlari(b.size()) + b); }

} // namespace

// Our decoder against the runtime's on the same bytes: written cases at the wire's edges,
// then messages the runtime wrote and their random mutations. Both must agree on whether
// the bytes read and on every field.
TEST(CastCercevesi, CozucuCalismaZamaniylaAyniKarardaVeAlanlarda) {
  // One hundred group starts and, below, the matching ends. The runtime's default nesting limit is
  // 100, so the table has this depth and, with one more pair around it, 101.
  QByteArray derin;
  for (int i = 0; i < 100; ++i)
    derin += alan(9, 3);
  QByteArray derinSon;
  for (int i = 0; i < 100; ++i)
    derinSon += alan(9, 4);
  // No row states an expected result; the runtime's answer is the expectation. The rows sit at
  // limits: ff ff ff ff 07 is the length 2^31 − 1 and the same with 08 goes beyond it, wire types
  // 6 and 7 do not exist, groups are left open or closed by another number, and b2 80 80 80 10 is
  // a tag of 2^32 + 0x32, which would look like field 6 if cut to 32 bits.
  QList<QByteArray> durumlar = {
      {},
      alan(0, 0, "\x01"),
      QByteArray("\x00", 1),
      alan(1, 0, varintBaytlari(0)) + alan(1, 4),
      alan(1, 0, varintBaytlari(1)),
      alan(1, 0, varintBaytlari(quint64(1) << 32)),
      alan(5, 0, varintBaytlari(1)) + alan(5, 0, varintBaytlari(2)),
      alan(5, 0, varintBaytlari(quint64(1) << 32 | 1)),
      alan(5, 0, varintBaytlari(~quint64(0))),
      alan(5, 0, QByteArray(10, '\xff')),
      alan(5, 0, QByteArray(9, '\xff') + '\x01'),
      alan(5, 0, QByteArray(9, '\xff') + '\x7f'),
      uzunluklu(2, "a") + uzunluklu(2, "bb"),
      alan(2, 0, varintBaytlari(5)) + uzunluklu(4, "n"),
      uzunluklu(6, "\xff\xfe"),
      uzunluklu(7, "") + uzunluklu(6, "x"),
      alan(6, 2, varintBaytlari(5)) + "abc",
      alan(6, 2, QByteArray("\xff\xff\xff\xff\x07", 5)),
      alan(6, 2, QByteArray("\xff\xff\xff\xff\x08", 5)),
      alan(6, 2, QByteArray("\x80\x80\x80\x80\x80\x01", 6)),
      alan(99, 1, "12345678") + alan(98, 5, "1234") + alan(97, 0, "\x05") + uzunluklu(96, "zz") + uzunluklu(6, "ok"),
      alan(99, 1, "1234"),
      alan(9, 6),
      alan(9, 7),
      alan(9, 3) + uzunluklu(2, "ic") + alan(9, 4) + uzunluklu(6, "dis"),
      alan(9, 3) + alan(8, 4),
      alan(9, 3),
      derin + derinSon,
      alan(9, 3) + derin + derinSon + alan(9, 4),
      QByteArray("\x80\x80\x80\x80\x10", 5),
      QByteArray("\xb2\x80\x80\x80\x10\x01x", 7),
      QByteArray("\x80\x80\x80\x80\x80\x01", 6),
      encodeCastMessage(CastMessage::text("sender-0", "receiver-0", "urn:x-cast:com.google.cast.media", "{}")),
  };
  // The fixed seed makes every run build the same messages, so a failure can be repeated.
  std::mt19937 rastgele(417);
  // Gives 0 to `en` bytes. About one in four is arbitrary and the rest are letters, so many texts
  // are not valid UTF-8.
  const auto metin = [&](int en) {
    QByteArray b;
    const int n = int(rastgele() % quint32(en + 1));
    for (int i = 0; i < n; ++i)
      b += char(rastgele() % 4 == 0 ? rastgele() % 256 : 'a' + rastgele() % 26);
    return b;
  };
  for (int i = 0; i < 3000; ++i) {
    proto::CastMessage m;
    m.set_protocol_version(proto::CastMessage_ProtocolVersion_CASTV2_1_0);
    m.set_source_id(metin(12).toStdString());
    m.set_destination_id(metin(12).toStdString());
    m.set_namespace_(metin(40).toStdString());
    m.set_payload_type(rastgele() % 2 ? proto::CastMessage_PayloadType_BINARY : proto::CastMessage_PayloadType_STRING);
    // The text is present about two times in three and the binary payload one time in three, so
    // messages with both, either or neither occur.
    if (rastgele() % 3)
      m.set_payload_utf8(metin(300).toStdString());
    if (rastgele() % 3 == 0)
      m.set_payload_binary(metin(50).toStdString());
    std::string b;
    m.SerializePartialToString(&b);
    QByteArray yazilan = QByteArray::fromStdString(b);
    durumlar << yazilan;
    // Each message is kept whole and also gives 20 variants, every one starting again from the
    // intact bytes with one to three edits.
    for (int j = 0; j < 20; ++j) {
      QByteArray d = yazilan;
      const int degisim = 1 + int(rastgele() % 3);
      // A cut at position 0 empties the array; the check then stops the edits before the remainder
      // below would divide by zero.
      for (int k = 0; k < degisim && !d.isEmpty(); ++k) {
        const qsizetype yer = qsizetype(rastgele() % quint32(d.size()));
        switch (rastgele() % 4) {
        case 0:
          d[yer] = char(rastgele() % 256);
          break;
        case 1:
          d.insert(yer, char(rastgele() % 256));
          break;
        case 2:
          d.remove(yer, 1);
          break;
        default:
          d.truncate(yer);
          break;
        }
      }
      durumlar << d;
    }
  }
  int okunan = 0;
  for (const QByteArray &b : durumlar) {
    const auto biz = decodeCastMessage(b.constData(), int(b.size()));
    const auto onlar = calismaZamaniylaCoz(b);
    // Stops at the first disagreement, because the field comparisons read both values and need
    // both to be present.
    ASSERT_EQ(biz.has_value(), onlar.has_value()) << b.toHex(' ').constData();
    if (!biz)
      continue;
    ++okunan;
    EXPECT_EQ(biz->protocolVersion, onlar->protocolVersion) << b.toHex(' ').constData();
    EXPECT_EQ(biz->sourceId, onlar->sourceId) << b.toHex(' ').constData();
    EXPECT_EQ(biz->destinationId, onlar->destinationId) << b.toHex(' ').constData();
    EXPECT_EQ(biz->nameSpace, onlar->nameSpace) << b.toHex(' ').constData();
    EXPECT_EQ(biz->payloadType, onlar->payloadType) << b.toHex(' ').constData();
    EXPECT_EQ(biz->payloadUtf8, onlar->payloadUtf8) << b.toHex(' ').constData();
    EXPECT_EQ(biz->payloadBinary, onlar->payloadBinary) << b.toHex(' ').constData();
    EXPECT_EQ(biz->payloadBinary.isNull(), onlar->payloadBinary.isNull()) << b.toHex(' ').constData();
  }
  // The table holds both outcomes in number.
  EXPECT_GT(okunan, 3000);
  EXPECT_GT(durumlar.size() - okunan, 3000);
}

// Identifiers shared from the message before are the same texts, and a change is seen.
TEST(CastCercevesi, TekrarlayanKimliklerPaylasilirDegisimGorulur) {
  // All three frames go through one parser in one feed, since sharing works from the previous
  // message. The third changes the destination and empties the namespace, which shows that an
  // empty text is not filled in from the message before.
  CastFrameParser p;
  const auto r =
      p.feed(frameMessage(CastMessage::text("a", "b", "n", "1")) + frameMessage(CastMessage::text("a", "b", "n", "2")) +
             frameMessage(CastMessage::text("a", "c", "", "3")));
  ASSERT_EQ(r.messages.size(), 3);
  EXPECT_EQ(r.messages[1].sourceId, "a");
  EXPECT_EQ(r.messages[1].destinationId, "b");
  EXPECT_EQ(r.messages[2].destinationId, "c");
  EXPECT_TRUE(r.messages[2].nameSpace.isEmpty());
  EXPECT_EQ(r.messages[2].payloadUtf8, "3");
}
