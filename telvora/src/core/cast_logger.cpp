/*
 * Passes log lines to one process-wide sink; the four level methods go through write, which drops
 * the line when no sink is set.
 */
#include "telvora/cast_logger.h"

namespace telvora {

namespace {
CastLogger::Sink &logSink() {
  // Made on first use, so a call during static initialisation finds it ready.
  static CastLogger::Sink sink;
  return sink;
}
} // namespace

void CastLogger::setSink(Sink sink) { logSink() = std::move(sink); }
bool CastLogger::hasSink() { return static_cast<bool>(logSink()); }

void CastLogger::write(const char *level, const QString &message) {
  if (const auto &sink = logSink())
    sink(QString::fromLatin1(level), message);
}

void CastLogger::error(const QString &message) { write("ERROR", message); }
void CastLogger::warning(const QString &message) { write("WARNING", message); }
void CastLogger::info(const QString &message) { write("INFO", message); }
void CastLogger::debug(const QString &message) { write("DEBUG", message); }

} // namespace telvora
