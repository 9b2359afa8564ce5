// The local address choice and the duration text.

#include "telvora/network_utils.h"

#include <gtest/gtest.h>

using namespace telvora;
using namespace std::chrono_literals;

TEST(AgAraclari, OzelAdresTablosu) {
  const struct {
    const char *adres;
    bool ozel;
  } tablo[] = {
      {"172.32.0.1", false}, {"172.16.0.1", true},   {"172.31.255.255", true}, {"10.x.0.1", false}, {"10.1.2.3", true},
      {"192.168.0.1", true}, {"192.169.0.1", false}, {"8.8.8.8", false},       {"10.0.0", false},   {"", false}};
  for (const auto &s : tablo)
    EXPECT_EQ(NetworkUtils::isPrivateAddress(s.adres), s.ozel) << s.adres;
  EXPECT_EQ(NetworkUtils::subnetPrefix("192.168.1.20"), "192.168.1");
  // The prefix is the first three parts of a dotted IPv4 address, so an IPv6 address has none.
  EXPECT_EQ(NetworkUtils::subnetPrefix("fe80::1"), std::nullopt);
}

TEST(AgAraclari, SureMetni) {
  // 3725 s is 1 × 3600 + 2 × 60 + 5. Hours are not wrapped at 24, and fractions of a second are
  // cut, not rounded.
  EXPECT_EQ(NetworkUtils::formatDuration(3725s), "01:02:05");
  EXPECT_EQ(NetworkUtils::formatDuration(100h), "100:00:00");
  EXPECT_EQ(NetworkUtils::formatDuration(999ms), "00:00:00");
  EXPECT_EQ(NetworkUtils::formatDuration(59min + 59s + 900ms), "00:59:59");
}

TEST(AgAraclari, YerelAdresSecimiSahteListelerde) {
  const QList<NetworkUtils::LocalAddress> iki = {{"10.0.0.5", 24}, {"192.168.1.7", 24}};
  EXPECT_EQ(NetworkUtils::pickLocalAddress(iki, QString("192.168.1.40")), "192.168.1.7");
  // With no TV address to compare against, the first private entry wins.
  EXPECT_EQ(NetworkUtils::pickLocalAddress(iki, std::nullopt), "10.0.0.5");
  // A /23 holds the TV that the first three parts would miss; docker's bridge comes first.
  const QList<NetworkUtils::LocalAddress> docker = {{"172.17.0.1", 16}, {"192.168.2.10", 23}};
  EXPECT_EQ(NetworkUtils::pickLocalAddress(docker, QString("192.168.3.40")), "192.168.2.10");
  // No subnet matches: the first private one, then the first.
  EXPECT_EQ(NetworkUtils::pickLocalAddress({{"8.8.4.4", 24}, {"10.9.9.9", 8}}, QString("203.0.113.5")), "10.9.9.9");
  EXPECT_EQ(NetworkUtils::pickLocalAddress({{"8.8.4.4", 24}}, std::nullopt), "8.8.4.4");
  EXPECT_EQ(NetworkUtils::pickLocalAddress({}, QString("10.0.0.1")), std::nullopt);
}
