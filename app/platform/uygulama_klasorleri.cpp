/*
 * Sets the application's name and finds, creates and checks its per-user folders.
 * uygulamaKimliginiAyarla has to run first, because QStandardPaths builds the data and cache paths
 * from that name. destekHazirla and ozelOnbellek both create through olustur, but only
 * ozelOnbellek goes on to check the owner and force the mode.
 */
#include "platform/uygulama_klasorleri.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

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
  // Only the last folder gets these rights, not parents made on the way; one that already existed
  // has returned above unchanged.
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

bool kendiKlasorumuzMu(const QString &yol) {
  struct stat s {};
  return ::lstat(QFile::encodeName(yol).constData(), &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == ::getuid();
}

std::optional<QString> ozelOnbellek(const QString &alt) {
  if (alt.isEmpty() || alt.contains(u'/') || alt == u"." || alt == u"..")
    return std::nullopt;
  const QString kok = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (kok.isEmpty())
    return std::nullopt;
  const QString yol = kok + u'/' + alt;
  if (!olustur(yol, true))
    return std::nullopt;
  // olustur accepts existing folders as they are and follows links, so both levels are checked
  // with lstat before chmod, which would follow a link too.
  for (const QString &k : {kok, yol}) {
    if (!kendiKlasorumuzMu(k) || ::chmod(QFile::encodeName(k).constData(), 0700) != 0)
      return std::nullopt;
  }
  return yol;
}

} // namespace klasorler
} // namespace kavilo
