#pragma once

// The file-manager entry and the desktop-entry forms.
//
// `MasaustuGirdisi` makes the executable an "Open with" choice for the kinds the
// indexer knows and adds an action that sends the files to a person: a desktop entry
// ($XDG_DATA_HOME/applications/kavilo.desktop) with those MIME types and the action
// "kisiye" (`--kisiye`). File managers here have no Send-To folder, so there is no
// shortcut. It is written again only when its signature (executable path and the two
// localised labels, stored under "windows_gonder_menusu_v2") changed; a failure is
// retried at the next start. The preferences store and the executable are those of
// `AcilistaBaslatServisi`. Static members only; UI thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kavilo {

namespace masaustu_girdisi {
// One argument of an Exec line: quoted with double quotes when it holds a reserved
// character, with ", `, $ and \ escaped inside; "%" doubled.
QString execArgumani(const QString &arg);
// A string value of a desktop entry: backslash, newline, tab and carriage return escaped.
QString degerKacisi(const QString &deger);
// The Exec value for `argumanlar` (program first), both levels of escaping applied.
QString execDegeri(const QStringList &argumanlar);
// The autostart entry for `program`.
QByteArray acilisGirdisi(const QString &program);
// The application entry for `program` with the MIME types and the person action label.
QByteArray uygulamaGirdisi(const QString &program, const QString &gonderEtiketi, const QStringList &mimeTurleri);
// The MIME types of the file kinds the indexer knows, sorted.
QStringList bilinenMimeTurleri();
// $NAME when it is an absolute path, else the home folder followed by `varsayilan`.
QString xdgKlasoru(const char *degisken, const QString &varsayilan);
// Writes `veri` to `yol` atomically, making its folder first; false with `hata` set.
bool girdiYaz(const QString &yol, const QByteArray &veri, QString *hata);
} // namespace masaustu_girdisi

class MasaustuGirdisi {
public:
  MasaustuGirdisi() = delete;
  static QString girdiYolu();
  static QString imza(const QString &program);
  static QCoro::Task<void> kaydet();
};

} // namespace kavilo
