#pragma once

// The library's one log sink. Nothing is written while no sink is set; the application
// installs one when its casting controller is made.

#include <QString>

#include <functional>

namespace telvora {

class CastLogger {
public:
  using Sink = std::function<void(const QString &level, const QString &message)>;

  static void setSink(Sink sink);
  static bool hasSink();

  static void error(const QString &message);
  static void warning(const QString &message);
  static void info(const QString &message);
  static void debug(const QString &message);

private:
  static void write(const char *level, const QString &message);
};

} // namespace telvora
