#pragma once

// Profile sync: keeps a paired device's name, account user and photo in step with the
// account server, and tells paired devices when the own profile changed.
//
// All three operations go through the signalling client and the account server, which
// this build does not have: each says so once in the log and changes nothing (no device
// row, no photo file, no preference). UI thread only.

#include "veritabani/kayitlar.h"

#include <qcoro/qcorotask.h>

namespace kavilo {

class Veritabani;

// Refreshes the device's name, account user and photo from the account server. A device
// whose pairing is broken is left alone.
QCoro::Task<void> peerProfiliTazele(Veritabani &veritabani, Cihaz cihaz);

// Sends a profile-changed notice to every paired device that has an account user.
QCoro::Task<void> tumEslesmisleriProfilDegistiBildir(Veritabani &veritabani);

// Downloads the own photo when the account server has one; whether it did.
QCoro::Task<bool> benimProfiliTazele();

} // namespace kavilo
