// A relayed signal put together from its parts is the very text of the whole frame
// written as one object: peers see the same bytes either way.

#include "sunucu/sunucu_kurallari.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kavilo::sunucu;

TEST(AktarmaCercevesi, ButunCerceveyleAyniMetin) {
  const QStringList gonderenler{QStringLiteral("cihaz-a"), QStringLiteral(R"(t"ir\nak)"), QStringLiteral("~!@#$%^&*()")};
  const QByteArray veriler[] = {
      R"({})",
      R"({"asama":"teklif","sdp":"v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n"})",
      R"({"z":1,"a":2,"m":{"y":[1,2.5,-0,1e300,12345678901234567890],"b":null,"c":true}})",
      R"({"metin":"Ayşe \"çift\" \\ \/ \u0001 \t 😀","bos":""})",
      R"({"aday":{"candidate":"candidate:1 1 UDP 2122 192.168.1.20 50000 typ host","sdpMLineIndex":0}})",
      R"({"yinelenen":1,"yinelenen":2})",
  };
  for (const QString &gonderen : gonderenler) {
    const QString onEk = aktarmaOnEki(QStringLiteral("webrtc_sinyal_geldi"), gonderen);
    for (const QByteArray &v : veriler) {
      const QJsonObject veri = QJsonDocument::fromJson(v).object();
      const QString butun = cerceve(QJsonObject{{QStringLiteral("tip"), QStringLiteral("webrtc_sinyal_geldi")},
                                                {QStringLiteral("gonderenCihazId"), gonderen},
                                                {QStringLiteral("veri"), veri}});
      EXPECT_EQ(aktarmaCercevesi(onEk, veri), butun) << qPrintable(gonderen) << " " << v.constData();
    }
  }
}

// A signal read from its text without building objects is forwarded as it came: whatever
// that reading takes, the full one takes too, to the same target and the very same
// bytes; what it does not take is left to the full reading.

#include "sunucu/websocket_cercevesi.h"

#include <optional>

namespace {

const QString kGonderen = QStringLiteral("cihaz-a");

struct Aktarim {
  QString hedef;
  QByteArray metin;
};

// What the session does with the whole object.
std::optional<Aktarim> _tamOkuma(const QByteArray &metin) {
  QJsonParseError hata{};
  const QJsonDocument belge = QJsonDocument::fromJson(metin, &hata);
  if (hata.error != QJsonParseError::NoError || !belge.isObject())
    return std::nullopt;
  const QJsonObject m = belge.object();
  if (m.value(QStringLiteral("tip")).toString() != QLatin1String("webrtc_sinyal") ||
      !cihazIdGecerliMi(m.value(QStringLiteral("hedefCihazId"))) || !m.value(QStringLiteral("veri")).isObject())
    return std::nullopt;
  const QString onEk = aktarmaOnEki(QStringLiteral("webrtc_sinyal_geldi"), kGonderen);
  return Aktarim{m.value(QStringLiteral("hedefCihazId")).toString(),
                 aktarmaCercevesi(onEk, m.value(QStringLiteral("veri")).toObject()).toUtf8()};
}

std::optional<Aktarim> _duzOkuma(const QByteArray &metin) {
  const std::optional<DuzSinyal> s = duzSinyalOku(metin);
  if (!s)
    return std::nullopt;
  const QByteArray onEk = aktarmaOnEki(QStringLiteral("webrtc_sinyal_geldi"), kGonderen).toUtf8();
  return Aktarim{QString::fromLatin1(s->hedef), onEk + s->veri.toByteArray() + '}'};
}

// Checks the promise for `metin`; whether the plain reading took it.
bool _ayniAktarim(const QByteArray &metin) {
  const std::optional<Aktarim> duz = _duzOkuma(metin);
  if (!duz)
    return false;
  const std::optional<Aktarim> tam = _tamOkuma(metin);
  EXPECT_TRUE(tam.has_value()) << metin.constData();
  if (tam) {
    EXPECT_EQ(duz->hedef, tam->hedef) << metin.constData();
    EXPECT_EQ(duz->metin, tam->metin) << metin.constData();
  }
  return true;
}

QByteArray _sinyal(const QByteArray &veri, const QByteArray &hedef = R"("cihaz-b")") {
  return R"({"tip":"webrtc_sinyal","hedefCihazId":)" + hedef + R"(,"veri":)" + veri + '}';
}

} // namespace

TEST(DuzSinyal, AlinanlarTamOkumaylaAyni) {
  const std::pair<QByteArray, bool> durumlar[] = {
      // What clients send: the writer's own text.
      {_sinyal(R"({"asama":"bench","d":"xxxx"})"), true},
      {_sinyal(R"({"asama":"senkron_teklif","sdp":"v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n","sdpType":"offer"})"), true},
      {_sinyal(
           R"({"aday":{"candidate":"candidate:1 1 UDP 2122 10.0.0.2 5000 typ host","sdpMLineIndex":0,"sdpMid":"0"},"asama":"senkron_aday"})"),
       true},
      {_sinyal(R"({})"), true},
      {_sinyal(R"({"":[],"A":{},"_":[true,false,null],"a":-123456789012345,"a0":[[1],{"x":"\"\\\b\f\n\r\t"}]})"), true},
      {_sinyal("{\"m\":\"Ay\xc5\x9f"
               "e \xf0\x9f\x98\x80 \x7f\"}"),
       true},
      // The frame around the signal may be written any way.
      {R"( { "veri" : {"a":1} ,
           "hedefCihazId" : "b~!", "tip" : "webrtc_sinyal" , "ek" : [1,"y",null] } )",
       true},
      // The writer would write these otherwise: the full reading.
      {_sinyal(R"({"b":1,"a":2})"), false},
      {_sinyal(R"({"a":1,"a":2})"), false},
      {_sinyal(R"({"a": 1})"), false},
      {_sinyal(R"({"a":"\u0041"})"), false},
      {_sinyal(R"({"a":"\/"})"), false},
      {_sinyal(R"({"a":-0})"), false},
      {_sinyal(R"({"a":1.0})"), false},
      {_sinyal(R"({"a":1e2})"), false},
      {_sinyal(R"({"a":1234567890123456})"), false},
      {_sinyal("{\"\xc3\xa9\":1}"), false},
      {_sinyal(R"({"a":)" + QByteArray(63, '[') + QByteArray(63, ']') + '}'), true},
      {_sinyal(R"({"a":)" + QByteArray(64, '[') + QByteArray(64, ']') + '}'), false},
      {_sinyal(R"({"a":)" + QByteArray(200'000, '[') + QByteArray(200'000, ']') + '}'), false},
      {_sinyal(QByteArray("{\"a\":").repeated(200'000) + "1" + QByteArray(200'000, '}')), false},
      // Not a relay, or a faulty one: the full reading drops or logs it.
      {R"({"tip":"ad_bildir","hedefCihazId":"cihaz-b","veri":{}})", false},
      {R"({"tip":"webrtc_sinyal","tip":"nabiz","hedefCihazId":"cihaz-b","veri":{}})", false},
      {R"({"t\u0069p":"webrtc_sinyal","hedefCihazId":"cihaz-b","veri":{}})", false},
      {R"({"hedefCihazId":"cihaz-b","veri":{}})", false},
      {_sinyal("{}", R"("")"), false},
      {_sinyal("{}", R"("a b")"), false},
      {_sinyal("{}", '"' + QByteArray(129, 'x') + '"'), false},
      {_sinyal("{}", "7"), false},
      {_sinyal("{}", R"("cihaz\u002db")"), false},
      {_sinyal("[]"), false},
      {_sinyal(R"("veri")"), false},
      {R"({"tip":"webrtc_sinyal","hedefCihazId":"cihaz-b"})", false},
      {R"({"tip":"webrtc_sinyal","hedefCihazId":"cihaz-b","veri":{},"veri":{"a":1}})", false},
      {_sinyal("{}") + "x", false},
      {_sinyal("{}") + "{}", false},
      {"[" + _sinyal("{}") + "]", false},
      {_sinyal("{}").chopped(1), false},
      {_sinyal("{\"a\":\"\x01\"}"), false},
      {_sinyal(R"({"a":01})"), false},
  };
  for (const auto &[metin, alinir] : durumlar)
    EXPECT_EQ(_ayniAktarim(metin), alinir) << metin.constData();
}

TEST(DuzSinyal, BozulmusCercevelerdeSozTutulur) {
  // Every frame one byte away from a plain one (changed, dropped or added), as long as it
  // is still well-formed UTF-8.
  const QByteArray tabanlar[] = {
      _sinyal(R"({"aday":{"candidate":"c:1 UDP","sdpMLineIndex":10},"asama":"senkron_aday","l":[-1,true,null,"\n"]})"),
      R"( {"veri":{"a":[{},[]],"b":"\"\\"}, "hedefCihazId":"b", "tip":"webrtc_sinyal"})",
  };
  const QByteArray baytlar = QByteArray(" \"\\{}[],:0-19.eEatu\t\n\x01\x7f", 24) + "\xc3\xa9";
  int alinan = 0, denenen = 0;
  for (const QByteArray &taban : tabanlar) {
    ASSERT_TRUE(_ayniAktarim(taban));
    for (qsizetype i = 0; i <= taban.size(); ++i) {
      QList<QByteArray> turevler;
      if (i < taban.size())
        turevler << QByteArray(taban).remove(i, 1);
      for (const char b : baytlar) {
        if (i < taban.size())
          turevler << QByteArray(taban).replace(i, 1, QByteArray(1, b));
        turevler << QByteArray(taban).insert(i, b);
      }
      for (const QByteArray &t : turevler) {
        if (!utf8GecerliMi(t))
          continue;
        ++denenen;
        alinan += _ayniAktarim(t) ? 1 : 0;
      }
    }
  }
  // Both readings were put to the test, not only the full one.
  EXPECT_GT(alinan, denenen / 10);
  EXPECT_LT(alinan, denenen);
}
