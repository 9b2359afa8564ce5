#include "veritabani/yol_guvenligi.h"

#include <QStringList>

namespace kavilo {

std::optional<QString> guvenliGoreliYol(const QString &yol) {
  if (yol.isEmpty() || yol.contains(QChar(u'\0')))
    return std::nullopt;
  QString y = yol;
  y.replace(u'\\', u'/');
  if (y.startsWith(u'/'))
    return std::nullopt;
  // "C:" or "C:x" is a drive-relative or absolute path on the systems that have drives.
  if (y.size() >= 2 && y.at(1) == u':' && y.at(0).isLetter() && y.at(0).unicode() < 128)
    return std::nullopt;
  const QStringList parcalar = y.split(u'/');
  for (const QString &p : parcalar) {
    if (p.isEmpty() || p == QStringLiteral(".") || p == QStringLiteral(".."))
      return std::nullopt;
  }
  return y;
}

} // namespace kavilo
