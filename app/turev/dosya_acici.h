#pragma once

// Opens a file with the program the desktop associates with it, for every caller. Only
// an existing regular file goes out, as a file:// URL of its canonical path, through
// one platform call (QDesktopServices; tests put their own in its place), never through
// a shell. What could run a program is refused: names ending in .desktop, .sh, .run,
// .appimage, .exe, .msi, .bat, .jar, .py or .pl (any case), and files whose type by name
// or by content is or inherits an executable, a library, a script or a desktop entry; a
// link is judged by its target. Any other file with an execute bit is opened only once
// the caller's question (a dialog that must be answered) says yes. UI thread.

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QObject;
class QUrl;

namespace kavilo {

struct AcmaSonucu {
  QString mesaj;
  bool tamam = false;
};

class DosyaAcici {
public:
  // The platform call: hands the URL to the desktop; true when it took it.
  using Acici = std::function<bool(const QUrl &)>;
  // Asks the user whether the file at the path, which has an execute bit, may be opened.
  using Onay = std::function<QCoro::Task<bool>(QString yol)>;

  // The platform call for a native path: gets the file:// URL percent-encoded from the
  // path's bytes (plain ASCII, so no byte is lost on the way); true when it took it.
  using YerelAcici = std::function<bool(const QByteArray &adres)>;

  // Puts `a` in place of the platform call (tests); an empty one brings it back.
  static void aciciAyarla(Acici a);
  // The same for the native-path call. While one is set, every acYerel goes to it.
  static void yerelAciciAyarla(YerelAcici a);

  // Why the file at `yol` must not be opened outside, or none when it may (the execute
  // bit aside). `yol` is the canonical path of an existing regular file.
  static std::optional<QString> engel(const QString &yol);

  // Opens the file; ("done", true) when the desktop took it, else the reason and false.
  static QCoro::Task<AcmaSonucu> ac(QString yol, Onay onay = {});
  // `ac`, and when it fails while `baglam` still exists, `bildir` gets the localised
  // "gezgin_acilamadi" text with the reason.
  static QCoro::Task<void> acVeyaKur(QPointer<QObject> baglam, QString yol, std::function<void(QString)> bildir,
                                     Onay onay = {});
  // The same for a native path: a name whose bytes are not valid text goes out as a
  // file:// URL percent-encoded from those bytes, never from its decoded text (a QUrl
  // can't hold such a URL: Qt turns each such byte into U+FFFD). Without a stand-in
  // that URL goes to `xdg-open` as its one argument.
  static QCoro::Task<AcmaSonucu> acYerel(QByteArray yerel, Onay onay = {});
  static QCoro::Task<void> acVeyaKurYerel(QPointer<QObject> baglam, QByteArray yerel,
                                          std::function<void(QString)> bildir, Onay onay = {});
  // The file:// URL of a native path, each byte outside the unreserved set and "/"
  // percent-encoded: plain ASCII.
  static QByteArray yerelAdres(const QByteArray &yerel);
};

} // namespace kavilo
