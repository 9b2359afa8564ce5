#pragma once

// The flows of the settings and security screens: each opens its dialog over `baglam`
// (the screen that started it), hands the change to the service that owns it and shows
// its message at the foot of `baglam`. They read the process-wide services (`ayarlar`,
// `db`, `internetEslesme`, `lanAg`, `indeksleyici`); an absent one is named once and the
// flow stops (the device name is still stored without a network). Every step after an
// await checks that `baglam` still lives, except the wipe, which runs to its end. The
// security screen calls the last six. UI thread.

#include "servisler/ayarlar_servisi.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace kavilo::ayarlar_akislari {

// ---- What start-up installs and tests replace ----
// After a factory reset or an account deletion: the program starts again on the setup
// (start-up installs the restart; none: one log line).
inline std::function<void()> sifirlandi;
// The photo picker (none: a file dialog at the Pictures folder).
inline std::function<std::optional<QString>(QWidget *)> fotoSecici;
// A LAN notice of the new device name to one paired device (none: the LAN client's).
inline std::function<QCoro::Task<void>(QString cihazId, QString ip, QString yeniAd)> lanAdBildir;
// Makes the security screen (none: `guvenlikEkraniOlustur`).
inline std::function<QWidget *()> guvenlikEkraniYap;
// The security screen, its rows wired to the flows below.
QWidget *guvenlikEkraniOlustur();

// The message `anahtar` (localised) at the foot of `baglam`.
void mesaj(QWidget *baglam, const QString &anahtar);

// The app-password check behind every local prompt (the settings store's throttle).
QCoro::Task<AyarlarServisi::SifreDenemesi> sifreDenetle(QString sifre);
// The entry check (`GuvenlikEkrani::girisSifresiSor`): a password dialog titled
// `baslik`; true only when the app password was typed.
QCoro::Task<bool> sifreDogrula(QWidget *baglam, QString baslik);
// The security row: the entry check, then the security screen pushed.
QCoro::Task<void> guvenlikeGit(QWidget *baglam);

// Each true when it changed something the settings screen shows.
QCoro::Task<bool> profilFotoDuzenle(QWidget *baglam);
QCoro::Task<bool> kullaniciAdiDuzenle(QWidget *baglam);
QCoro::Task<bool> cihazAdiDuzenle(QWidget *baglam);
QCoro::Task<bool> telefonDuzenle(QWidget *baglam);

// The device name's journey once stored: the LAN announcement, the signalling client,
// and every paired device (a LAN notice to those with a last address, a server message
// to all while connected). How many of each went out.
struct AdYayimi {
  int lan = 0;
  int sunucu = 0;
};
QCoro::Task<AdYayimi> cihazAdiYay(QString ad);

// ---- The security screen's actions ----
QCoro::Task<void> sifreDegistir(QWidget *baglam);
QCoro::Task<void> onbellegiTemizle(QWidget *baglam);
QCoro::Task<void> fabrikaAyarlarinaSifirlaOnayla(QWidget *baglam);
QCoro::Task<void> hesabiSilOnayla(QWidget *baglam);
// The selected-folders screen, pushed.
void secilenKlasorleriAc(QWidget *baglam);
// The local wipe, then `sifirlandi`.
QCoro::Task<void> yereliSilVeYenidenBaslat();

} // namespace kavilo::ayarlar_akislari
