#pragma once

// The notification sound: which of the seven sounds desktop notifications play, kept in
// the preference "bildirim_sesi", and the playing of one.
//
// The sounds are "bag_marimba", "bag_ud", "halka_marimba", "halka_ud", "kavusma_marimba",
// "kavusma_ud" and "sistem" (the desktop's own sound: nothing is played here). The others
// are the built-in files ":/assets/ses/kavilo_ses_<name>.wav", copied once into the
// cache folder for libmpv, which reads only real files. One audio player serves the
// process, made on the first sound (`KAVILO_MPV_AO` names its audio output, "null" in
// tests; unset, libmpv chooses); a new sound replaces the one playing. A sound that
// cannot be played is dropped with one log line. Static members; UI thread.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

class TercihDeposu;

class BildirimSesiServisi {
public:
  BildirimSesiServisi() = delete;

  static inline const QString kVarsayilan = QStringLiteral("bag_marimba");
  static inline const QString kSistem = QStringLiteral("sistem");

  // The seven names, in the order the sound dialog lists them.
  static const QStringList &sesler();
  // Reads the chosen sound from `depo` (a name outside the list leaves the default) and
  // keeps `depo` for `sesSec`. Later calls change nothing.
  static void baslat(TercihDeposu &depo);
  static QString secilen();
  // Makes `ad` the chosen sound and stores it; a name outside the list, or the current
  // one, changes and stores nothing. A storage failure is logged.
  static QCoro::Task<void> sesSec(QString ad);
  // Plays `ad` (without one, the chosen sound); "sistem" and unknown names play nothing.
  static void sesCal(std::optional<QString> ad = std::nullopt);
  // The built-in file of a sound.
  static QString kaynakYolu(const QString &ad);

  // Tests: the file last handed to the player, how many sounds were started, and a
  // fresh state (default sound, no store; the player is kept).
  static QString sonCalinan();
  static int calinanSayisi();
  static void sifirla();
};

} // namespace kavilo
