/*
 * Pairs the argument list of a registry query with the parser for its output; neither starts a
 * process nor keeps state.
 */
#include "servisler/uygulama/donanim_kimlik_windows_bicim.h"

#include <QRegularExpression>
#include <QStringList>

namespace kavilo::donanim_windows {

QStringList regArgumanlari() {
  return {QStringLiteral("query"), QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Cryptography"), QStringLiteral("/v"),
          QStringLiteral("MachineGuid")};
}

QString makineGuidCoz(const QString &regCiktisi) {
  // The hyphens count among the 36 characters; their positions are not checked.
  static const QRegularExpression desen(QStringLiteral("MachineGuid\\s+REG_SZ\\s+([0-9a-fA-F-]{36})"));
  const QRegularExpressionMatch m = desen.match(regCiktisi);
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

} // namespace kavilo::donanim_windows
