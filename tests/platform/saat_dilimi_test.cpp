#include "platform/saat_dilimi.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kavilo;

TEST(SaatDilimi, YalnizTanimsizTzSabitlenir) {
  struct Durum {
    const char *tz;
    bool dosyaVar;
    std::optional<QByteArray> beklenen;
  } durumlar[] = {
      {nullptr, true, QByteArray(":/etc/localtime")},
      {nullptr, false, std::nullopt}, // no zone file: glibc's own default (UTC) stays
      {"", true, std::nullopt},       // empty TZ is UTC, chosen by the user
      {"Europe/Istanbul", true, std::nullopt},
      {":/etc/localtime", true, std::nullopt},
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(platform::sabitSaatDilimiDegeri(d.tz, d.dosyaVar), d.beklenen) << (d.tz ? d.tz : "(unset)");
}

// The test program applies the rule at start (as the program does): the zone Qt reports
// is still a real zone name and local times still carry its offset.
TEST(SaatDilimi, SabitlenmisTzIleQtBolgeAdiniBilir) {
  const QByteArray kimlik = QTimeZone::systemTimeZoneId();
  EXPECT_FALSE(kimlik.isEmpty());
  EXPECT_FALSE(kimlik.startsWith(':'));
  const QDateTime yerel = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::LocalTime);
  EXPECT_EQ(yerel.offsetFromUtc(), QTimeZone::systemTimeZone().offsetFromUtc(yerel));
}
