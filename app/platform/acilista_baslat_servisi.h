#pragma once

// Start at login and the file-manager entries.
//
// `AcilistaBaslatServisi` starts the application hidden at login when the user asked
// for it ("acilista_baslat"): here an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/kavilo.desktop, ~/.config when unset) whose Exec runs the
// executable with `--gizli`; `senkronla()` rewrites it at every start with the running
// executable, so a moved installation keeps starting.
//
// `WindowsGonderMenusu` makes the executable an "Open with" choice for the kinds the
// indexer knows and adds an action that sends the files to a person: a desktop entry
// ($XDG_DATA_HOME/applications/kavilo.desktop) with those MIME types and the action
// "kisiye" (`--kisiye`). File managers here have no Send-To folder, so there is no
// shortcut. It is written again only when its signature (executable path and the two
// localised labels, "windows_gonder_menusu_v2") changed; a failure is retried at the next
// start.
//
// The Windows forms (registry values, reg command lines, the Send-To shortcut script)
// are pure functions below. Static members only; UI thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace kavilo {

class TercihDeposu;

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
} // namespace masaustu_girdisi

namespace windows_kabuk {
// Packaged installation: the path holds "WindowsApps".
bool paketliMi(const QString &program);
// The Run value: the executable's full path, a blank and --gizli.
QString acilisKomutu(const QString &program);
// The StartupApproved value: 12 bytes, the first 2 (approved).
QByteArray acilisOnayDegeri();
// The three `reg` runs of each verb, in order, arguments separate.
std::vector<QStringList> regKomutlari(const QString &program, const QString &acEtiketi, const QString &gonderEtiketi);
// The PowerShell script that writes the Send-To shortcut (single quotes doubled).
QString gonderKisayoluBetigi(const QString &kisayolYolu, const QString &program);
} // namespace windows_kabuk

class AcilistaBaslatServisi {
public:
  AcilistaBaslatServisi() = delete;

  static void depoAyarla(TercihDeposu *depo);
  // The executable written into the entries (tests replace it).
  static inline std::function<QString()> program;

  static QString girdiYolu();
  static QCoro::Task<bool> acikMi();
  static QCoro::Task<void> ayarla(bool acik);
  static QCoro::Task<void> senkronla();
};

class WindowsGonderMenusu {
public:
  WindowsGonderMenusu() = delete;
  static QString girdiYolu();
  static QString imza(const QString &program);
  static QCoro::Task<void> kaydet();
};

} // namespace kavilo
