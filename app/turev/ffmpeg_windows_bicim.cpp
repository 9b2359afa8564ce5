/*
 * Builds strings without running anything: one function reduces the output of a program search to
 * a single path, another writes an extraction script whose paths all pass through the quoting
 * helper.
 */
#include "turev/ffmpeg_windows_bicim.h"

#include <QStringList>

namespace kavilo::ffmpeg_windows_bicim {

QString programAdi() { return QStringLiteral("ffmpeg.exe"); }

QString arsivYolu(const QString &hedef) { return hedef + QStringLiteral(".zip"); }

QString whereIlkYol(const QByteArray &cikti) {
  const QString metin = QString::fromUtf8(cikti).trimmed();
  if (metin.isEmpty())
    return QString();
  // The second trim drops the carriage return a Windows line keeps before its line feed.
  return metin.section(u'\n', 0, 0).trimmed();
}

QString powershellMetni(const QString &s) {
  QString icerik = s;
  // Nothing else is special inside single quotes: a'b becomes 'a''b'.
  icerik.replace(u'\'', QStringLiteral("''"));
  return u'\'' + icerik + u'\'';
}

QString cikarmaBetigi(const QString &arsiv, const QString &klasor, const QString &hedef) {
  // The program must leave the folder before the folder is deleted.
  const QStringList adimlar{
      QStringLiteral("Expand-Archive -Path %1 -DestinationPath %2 -Force")
          .arg(powershellMetni(arsiv), powershellMetni(klasor)),
      QStringLiteral("Get-ChildItem %1 -Recurse -Filter %2 | Select-Object -First 1 | Move-Item -Destination %3 -Force")
          .arg(powershellMetni(klasor), powershellMetni(programAdi()), powershellMetni(hedef)),
      QStringLiteral("Remove-Item %1 -Recurse -Force").arg(powershellMetni(klasor)),
      QStringLiteral("Remove-Item %1 -Force").arg(powershellMetni(arsiv)),
  };
  return adimlar.join(QStringLiteral("; "));
}

} // namespace kavilo::ffmpeg_windows_bicim
