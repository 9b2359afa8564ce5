#pragma once

// The casting tests' two namespaces (yayin_ad_alanlari.sh beside this file): A, where the
// test runs with an avahi-daemon and a system bus of its own, and B on the other end of a
// veth pair with the living room (two Chromecast receivers published, gmediarender as
// "Test TV"). Without root, or a program the script needs, the test is skipped with the
// script's reason.
//
//   TEST(Takim, Ad) {
//     if (!yayinAlanindaMi()) { yayinAlanlarindaYenidenCalistir(); return; }
//     ... the body, in A
//   }

#include "destek/ag_alani.h"

namespace kavilo::test {

inline constexpr const char *yayinAAdresi = "10.77.2.1";
inline constexpr const char *yayinBAdresi = "10.77.2.2";

inline bool yayinAlanindaMi() { return qEnvironmentVariableIsSet("KAVILO_YAYIN_ALANI"); }

// The script is found from the service tests' folder (servisler_testleri).
inline void yayinAlanlarindaYenidenCalistir() {
  detail::yenidenCalistir(QStringLiteral("bash"),
                          {QStringLiteral(KAVILO_SERVISLER_TEST_KLASORU "/../destek/yayin_ad_alanlari.sh")},
                          QStringLiteral("KAVILO_YAYIN_ALANI"));
}

} // namespace kavilo::test
