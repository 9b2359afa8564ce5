// The presence answer written by hand is the very text of the same frame written as one
// object: peers and the contract see the same bytes either way.

#include "sunucu/sunucu_kurallari.h"

#include <gtest/gtest.h>

using namespace kavilo::sunucu;

TEST(AdresYaniti, NesneyleYazilanlaAyniMetin) {
  struct Durum {
    QString cihazId;
    bool cevrimici, uyuyor, ayniAgda;
    std::optional<QString> yerelIp;
    std::optional<qint64> yerelPort;
  };
  const QString tuhaf = QStringLiteral("ip \"tırnak\" \\ /\t\u0001\u007f 😀") + QChar(0xd800);
  const Durum durumlar[] = {
      {QStringLiteral("yuk-00001"), false, false, false, std::nullopt, std::nullopt},
      {QStringLiteral("yuk-00001"), true, false, true, QStringLiteral("192.168.1.20"), 34801},
      {QStringLiteral("yuk-00001"), false, true, true, QStringLiteral("192.168.1.20"), std::nullopt},
      {QStringLiteral("yuk-00001"), false, true, false, std::nullopt, 34801}, // a port alone is never written
      {QStringLiteral("~!@#$%^&*()\"\\"), true, true, true, tuhaf, 0},
      {QStringLiteral("a"), true, false, true, QString(), 65535},
  };
  for (const Durum &d : durumlar) {
    QJsonObject o{{QStringLiteral("tip"), QStringLiteral("adres_yaniti")},
                  {QStringLiteral("cihazId"), d.cihazId},
                  {QStringLiteral("cevrimici"), d.cevrimici},
                  {QStringLiteral("uyuyor"), d.uyuyor},
                  {QStringLiteral("ayniAgda"), d.ayniAgda}};
    if (d.yerelIp) {
      o.insert(QStringLiteral("yerelIp"), *d.yerelIp);
      if (d.yerelPort)
        o.insert(QStringLiteral("yerelPort"), *d.yerelPort);
    }
    EXPECT_EQ(adresYaniti(d.cihazId, d.cevrimici, d.uyuyor, d.ayniAgda, d.yerelIp ? &*d.yerelIp : nullptr, d.yerelPort),
              cerceve(o))
        << qPrintable(d.cihazId);
  }
}
