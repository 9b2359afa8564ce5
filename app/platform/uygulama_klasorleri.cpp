#include "platform/uygulama_klasorleri.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kavilo {

void uygulamaKimliginiAyarla() {
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setOrganizationDomain(QString());
  QCoreApplication::setApplicationName(QStringLiteral("kavilo"));
}

namespace klasorler {

QString destek() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

QString belgeler() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

QString gecici() {
  const QString t = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  return t.isEmpty() ? QDir::tempPath() : t;
}

bool olustur(const QString &yol, bool sadeceKullanici) {
  if (yol.isEmpty())
    return false;
  QFileInfo bilgi(yol);
  if (bilgi.exists())
    return bilgi.isDir();
  if (!QDir().mkpath(yol))
    return false;
  if (sadeceKullanici)
    QFile::setPermissions(yol, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return QFileInfo(yol).isDir();
}

std::optional<QString> destekHazirla() {
  const QString d = destek();
  if (!olustur(d, true))
    return std::nullopt;
  return d;
}

} // namespace klasorler
} // namespace kavilo
