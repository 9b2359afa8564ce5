/*
 * Fixes the process's time zone source at startup: one function decides from plain arguments, the
 * other feeds it the environment and applies the answer.
 */
#include "platform/saat_dilimi.h"

#include <cstdlib>
#include <ctime>

#include <sys/stat.h>

namespace kavilo::platform {

namespace {
constexpr const char *kVarsayilanDosya = "/etc/localtime";
} // namespace

std::optional<QByteArray> sabitSaatDilimiDegeri(const char *tz, bool varsayilanDosyaVar) {
  if (tz != nullptr || !varsayilanDosyaVar)
    return std::nullopt;
  return QByteArray(":") + kVarsayilanDosya;
}

void yerelSaatDiliminiSabitle() {
  // Only the success of `stat` counts; `st` is never read.
  struct stat st {};
  const auto deger = sabitSaatDilimiDegeri(std::getenv("TZ"), ::stat(kVarsayilanDosya, &st) == 0);
  if (!deger)
    return;
  ::setenv("TZ", deger->constData(), 0);
  ::tzset();
}

} // namespace kavilo::platform
