/*
 * Tries the file manager's D-Bus service first, then the default handler for the folder, and logs
 * a warning when neither starts.
 */
#include "platform/dosya_yoneticisi.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace kavilo {

bool klasordeGoster(const QString &yol) {
  const QFileInfo bilgi(yol);
  QDBusConnection b = QDBusConnection::sessionBus();
  const QString servis = QStringLiteral("org.freedesktop.FileManager1");
  // Waits for the bus daemon's reply; a failed query reads as false and so leads to the fallback.
  if (b.isConnected() && b.interface() && b.interface()->isServiceRegistered(servis).value()) {
    QDBusMessage m = QDBusMessage::createMethodCall(servis, QStringLiteral("/org/freedesktop/FileManager1"), servis,
                                                    bilgi.isDir() ? QStringLiteral("ShowFolders")
                                                                  : QStringLiteral("ShowItems"));
    m << QStringList{QUrl::fromLocalFile(bilgi.absoluteFilePath()).toString()} << QString();
    // True means the message was queued, not that the file manager showed anything.
    if (b.send(m))
      return true;
  }
  // The fallback cannot select an item, so a file is shown by opening its parent folder.
  const QString klasor = bilgi.isDir() ? bilgi.absoluteFilePath() : bilgi.absolutePath();
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(klasor)))
    return true;
  qWarning().noquote() << QStringLiteral("DosyaYoneticisi: klasör açılamadı: ") + klasor;
  return false;
}

} // namespace kavilo
