// The conversation messages as values: the bounds of what a peer sends, the cut of an
// offer into messages, the size text.

#include "servisler/iletisim/iletisim_mesajlari.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::iletisim;

TEST(IletisimMesajlari, AlanSinirlari) {
  struct Durum {
    const char *json; // the value of the field
    QString id, ad, onz, tur;
    qint64 boyut;
  };
  // A JSON document needs an array or object at its top, so the value is wrapped in brackets and
  // taken out again.
  auto deger = [](const char *json) { return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0); };
  // Numbers are taken as their text, so the number 12 and the text "12" name the same record.
  EXPECT_EQ(idOku(deger("\"a_1\"")), QString("a_1"));
  EXPECT_EQ(idOku(deger("12")), QString("12"));
  EXPECT_EQ(idOku(deger("1.5")), QString("1.5"));
  EXPECT_FALSE(idOku(deger("\"\"")));
  EXPECT_FALSE(idOku(deger("\"a\\tb\"")));
  EXPECT_FALSE(idOku(deger("{}")));
  EXPECT_FALSE(idOku(deger("true")));
  EXPECT_TRUE(idOku(QJsonValue(QString(200, u'x'))));
  // An id that is too long is refused whole, unlike a name, which is cut.
  EXPECT_FALSE(idOku(QJsonValue(QString(201, u'x'))));

  EXPECT_EQ(adOku(deger("\"\\u0007a\\nb\\u007fc\"")), "abc");
  EXPECT_EQ(adOku(deger("\"\"")), "dosya");
  EXPECT_EQ(adOku(deger("5")), "dosya");
  // 255 bytes at most, never inside a character: 85 three-byte characters.
  EXPECT_EQ(adOku(QJsonValue(QString(200, QChar(0x20ac)))).size(), 85);
  // A pair of surrogates is one four-byte character; a lone one is replaced.
  const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
  // 70 characters make 280 bytes; 63 of them, 252 bytes, are the most that fit in 255.
  EXPECT_EQ(adOku(QJsonValue(QString(emoji).repeated(70))).toUtf8().size(), 252);
  EXPECT_EQ(adOku(QJsonValue(QString(QChar(0xd800)) + u'a')), QString(QChar(0xfffd)) + u'a');

  EXPECT_EQ(onizlemeOku(deger("\"QUJD\"")), "QUJD");
  EXPECT_EQ(onizlemeOku(deger("\"QUI=\"")), "QUI=");
  // In turn: a length not divisible by four, padding inside, padding with data after it, a
  // character outside the alphabet, a value that is not text. Each costs the whole preview.
  for (const char *kotu : {"\"QUJ\"", "\"Q=JD\"", "\"QU==D===\"", "\"QUJ*\"", "7"})
    EXPECT_EQ(onizlemeOku(deger(kotu)), "") << kotu;
  EXPECT_EQ(onizlemeOku(QJsonValue(QString(64 * 1024, u'A'))).size(), 64 * 1024);
  EXPECT_EQ(onizlemeOku(QJsonValue(QString(64 * 1024 + 4, u'A'))), "");

  // Fractions are cut off, so 2.7 gives 2. 9007199254740991 is 2^53 - 1, the top of the range in
  // which a double holds every integer exactly; 2^60 lies beyond it and counts as 0, as do the
  // negative number and the text.
  for (const auto &[json, boyut] : std::vector<std::pair<const char *, qint64>>{{"12", 12},
                                                                                {"\"12\"", 0},
                                                                                {"-1", 0},
                                                                                {"1152921504606846976", 0},
                                                                                {"9007199254740991", 9007199254740991},
                                                                                {"2.7", 2}})
    EXPECT_EQ(boyutOku(deger(json)), boyut) << json;
  EXPECT_EQ(turOku(deger("\"ses\"")), "ses");
  EXPECT_EQ(turOku(deger("\"program\"")), "diger");
  EXPECT_EQ(turOku(QJsonValue()), "diger");

  EXPECT_FALSE(kimlikOku(deger("[1]")));
  // A field of the wrong type becomes empty without costing the rest of the identity, whereas a
  // value that is no object gives no identity.
  const auto k = kimlikOku(deger(R"({"ad":"  Masa\u0000 ","kullaniciAdi":5})"));
  ASSERT_TRUE(k);
  EXPECT_EQ(k->ad, "Masa");
  EXPECT_EQ(k->kullaniciAdi, "");
  EXPECT_EQ(kimlikOku(QJsonValue(QJsonObject{{"ad", QString(300, u'a')}}))->ad.size(), 128);

  // 1000 is the receipt time. An earlier time stands; 1001, one millisecond ahead of it, falls
  // back to 1000.
  for (const auto &[json, ms] : std::vector<std::pair<const char *, qint64>>{
           {"999", 999}, {"\"x\"", 1000}, {"-5", 1000}, {"4611686018427387904", 1000}, {"1001", 1000}})
    EXPECT_EQ(zamanOku(deger(json), 1000), ms) << json;

  QJsonObject v;
  // A missing list reads as empty, but a present value of another type is an error. Inside a list,
  // bad items are skipped one by one.
  EXPECT_EQ(idlerOku(v), QStringList());
  v.insert("ids", "a");
  EXPECT_FALSE(idlerOku(v).has_value());
  v.insert("ids", QJsonDocument::fromJson(R"([12,"a",{"b":1},null,"c\nd"])").array());
  EXPECT_EQ(idlerOku(v), (QStringList{"12", "a"}));
  QJsonArray cok;
  for (int i = 0; i < 10'005; ++i)
    cok.append(QString::number(i));
  v.insert("ids", cok);
  EXPECT_EQ(idlerOku(v)->size(), 10'000);
}

TEST(IletisimMesajlari, TeklifOkumaVeSinirlar) {
  QJsonArray kayitlar;
  for (int i = 0; i < 2'100; ++i)
    kayitlar.append(QJsonObject{{"id", QStringLiteral("x_%1").arg(i)}});
  // Excess is cut here, not refused: 2,100 entries to 2,000 and the group id to 200 characters.
  // With no time in the message the receipt, 50, is used.
  QJsonObject m{{"asama", "iletisim_teklif"}, {"grupId", QString(300, u'g')}, {"kayitlar", kayitlar}};
  const auto t = teklifOku(m, 50);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kayitlar.size(), 2'000u);
  EXPECT_EQ(t->grupId.size(), 200);
  EXPECT_EQ(t->zamanMs, 50);
  EXPECT_FALSE(t->kimlik);
  // A `kumeId` that is not text condemns the whole offer; an empty one is accepted.
  m.insert("kumeId", 5);
  EXPECT_FALSE(teklifOku(m, 50));
  m.insert("kumeId", "");
  EXPECT_TRUE(teklifOku(m, 50));
}

TEST(IletisimMesajlari, TeklifParcalamaVeGeriOkuma) {
  std::vector<TeklifGirdisi> girdiler;
  for (int i = 0; i < 3'000; ++i)
    girdiler.push_back({QStringLiteral("A_1_%1").arg(i), QString(60, u'd'), i, "resim", QString(1'000, u'A')});
  const TeklifBasligi baslik{"A_1", "", 123, {"Masa", "ali", "h1"}};
  const auto mesajlar = teklifMesajlari(baslik, girdiler);
  std::vector<TeklifGirdisi> geri;
  for (const QJsonObject &m : mesajlar) {
    // The size estimate worked out independently of the sender: 60 + 1,000 + 80 = 1,140 for each
    // entry here.
    qsizetype tahmin = 0;
    for (const QJsonValue &e : m.value("kayitlar").toArray())
      tahmin += e.toObject().value("ad").toString().size() + e.toObject().value("onz").toString().size() + 80;
    EXPECT_LE(tahmin, kTeklifSiniri);
    EXPECT_EQ(m.value("grupId").toString(), "A_1");
    EXPECT_FALSE(m.contains("kumeId"));
    const auto t = teklifOku(m, 1'000);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->zamanMs, 123);
    EXPECT_EQ(*t->kimlik, baslik.kimlik);
    geri.insert(geri.end(), t->kayitlar.begin(), t->kayitlar.end());
  }
  // Joined in message order, the pieces give back the input, so the cut loses, repeats and
  // reorders nothing.
  EXPECT_EQ(geri, girdiler);
  // An entry over the limit goes alone; nothing empty is ever sent.
  const auto tek =
      teklifMesajlari(baslik, {{"k", "a", 1, "resim", QString(200'000, u'A')}, {"l", "b", 1, "resim", ""}});
  ASSERT_EQ(tek.size(), 2u);
  EXPECT_EQ(tek[0].value("kayitlar").toArray().size(), 1);
  EXPECT_FALSE(tek[1].value("kayitlar").toArray().at(0).toObject().contains("onz"));
  EXPECT_TRUE(teklifMesajlari(baslik, {}).empty());
  // Id lists are cut at 10,000 ids.
  QStringList ids;
  for (int i = 0; i < 25'000; ++i)
    ids << QString::number(i);
  // The same 10,000 is the most `idlerOku` keeps, so a receiver loses nothing of a full message.
  // 25,000 ids go as 10,000, 10,000 and 5,000.
  const auto parcalar = idMesajlari("iletisim_alindi", ids);
  ASSERT_EQ(parcalar.size(), 3u);
  EXPECT_EQ(parcalar[0].value("ids").toArray().size(), 10'000);
  EXPECT_EQ(parcalar[2].value("ids").toArray().size(), 5'000);
  EXPECT_TRUE(idMesajlari("iletisim_alindi", {}).empty());
}

TEST(IletisimMesajlari, KimliklerVeBoyutMetni) {
  EXPECT_EQ(grupKimligi("A", 17), "A_17");
  // With the flag set, up to eight characters of the second argument are appended; without it they
  // are ignored.
  EXPECT_EQ(kayitOnEki("A_17", "0123456789", true), "A_17_01234567");
  EXPECT_EQ(kayitOnEki("A_17", "0123", true), "A_17_0123");
  EXPECT_EQ(kayitOnEki("A_17", "0123456789", false), "A_17");
  // The unit is chosen from the bytes before rounding, so 1,048,575 stays in KB and shows as 1024
  // instead of turning into 1.0 MB. KB is rounded to whole numbers (1536 / 1024 = 1.5, shown as
  // 2); MB and GB keep one decimal.
  const std::pair<qint64, const char *> tablo[] = {{0, "0 B"},
                                                   {1023, "1023 B"},
                                                   {1024, "1 KB"},
                                                   {1536, "2 KB"},
                                                   {1'048'575, "1024 KB"},
                                                   {1'572'864, "1.5 MB"},
                                                   {1'073'741'824, "1.0 GB"},
                                                   {5'905'580'032, "5.5 GB"}};
  for (const auto &[bayt, metin] : tablo)
    EXPECT_EQ(boyutMetni(bayt), QString::fromLatin1(metin)) << bayt;
}
