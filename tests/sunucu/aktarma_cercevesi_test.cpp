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
