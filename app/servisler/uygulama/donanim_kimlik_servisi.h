#pragma once

// A stable, non-reversible identity of this computer: SHA-256 over a fixed 13-character
// prefix followed by the machine id, as lower-case hex cut to 32 characters. The machine
// id is systemd's (/etc/machine-id, else /var/lib/dbus/machine-id), trimmed, and taken
// only as 32 lower-case hex characters; it is never logged or sent as it is. No file
// holds a valid one: the identity is empty, with one log line (the server then never
// recognises this computer). Computed once per process and kept, the empty result too;
// no child process. UI thread.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kavilo {

class DonanimKimlikServisi {
public:
  DonanimKimlikServisi() = delete;

  // The prefix every build mixes in before the machine id.
  static constexpr const char *kOnEk = "KAVILO_HWID_1";

  // This computer's identity, or "" when no machine id can be read. Never fails.
  static QCoro::Task<QString> al();

  // The identity of a raw machine id: "" for "", else the rule above (the id is hashed
  // as it is, in its letter case).
  static QString kimlikHesapla(const QString &ham);
  // A file's content as a machine id: trimmed, 32 lower-case hex characters; else "".
  static QString makineKimligiCoz(const QByteArray &icerik);

  // Tests: reads the machine id from `yollar` in order from now on (empty: the system's
  // files) and forgets the kept value.
  static void testIcinKaynakAyarla(const QStringList &yollar);
};

} // namespace kavilo
