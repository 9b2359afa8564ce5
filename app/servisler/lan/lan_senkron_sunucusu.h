#pragma once

// The listening side of the LAN sync port (TCP 34803): paired devices pull this
// device's index, backup list, thumbnails and files, each within the rights this device
// gave them (servisler/senkron/lan_senkron_kurallari.h), and read its folder list and counts.
//
// Entry point for start-up: make one with the database, the shared set of accepted
// tokens (GuvenTokenKumesi; its owner replaces the set and the server reads the current
// one on every "sync_auth"), the settings (this device's name and the pairing root;
// null: no name, no root) and the hooks; then baslat(). durdur() closes the listeners;
// the destructor also ends every open connection.
//
// What it refuses, whatever the peer sends:
// - before "sync_auth" is answered: lines over 64 KiB, a first line not whole within 5 s
//   of the accept, one that is not JSON, not an object or not "sync_auth" (closed
//   without an answer); more than 16 such connections at once, or more than 8 from one
//   address (closed at once), counted apart for the addresses of paired devices (their
//   stored ones and those a token was proved from: GuvenTokenKumesi), so that strangers
//   never take a paired device's room; a token not in the set, or whose device row is
//   gone ("sync_rejected");
// - files: only local rows, from the path yerelDosyaYolu gives, and only when its
//   canonical path lies inside an active watched folder or the pairing root;
//   thumbnails only from the application's thumbnail folder; keys that are not 32
//   lowercase hexadecimal characters are never looked up;
// - after it: a line over its kind's limit (4 KiB for "index_request" and the short
//   requests, the key-list limit for "oge_var_mi" and "thumbnail_batch_request", which
//   must open with "tip", 64 KiB for the rest), invalid JSON or a field of the wrong type
//   ends the connection ("LanSenkronSunucusu hata: ..."); so does a long line that would
//   take the unfinished lines of all connections past kSatirButcesi (the log names the
//   device); a line that is not an object, or of an unknown kind, is skipped. A device is
//   served at most kSaniyedeIstek lines a second, and a connection's next line is read
//   only once its answers have mostly left.
// "baglanti_liste_istek" is answered with link sync's export only for an own device whose
// row the token names, pairing intact, with link sync on for it ("bildir" switches it
// on); any other asker gets "red": true. Tokens never reach a log line. UI thread only.
//
// The notices change this device's state, each only for a device the token still names:
// - "klasor_yon_bildir": the peer's direction for one of its folders, mirrored, becomes
//   this device's setting for its own folder of the same last path component (its
//   permission kept; a new setting gets "tumu" for an own device, "yok" for others);
//   an own device's "oto_kabul" also sets whether its backups of that folder are
//   accepted (hook gelenYedekKabul);
// - "karsi_klasor_yon_ayarla": the peer sets its direction, automatic backup and Wi-Fi
//   flag for one of this device's folders (not a friend; the permission is kept);
// - neither folder notice from a device that is not an own device turns a one-way
//   setting ("sadece_giden", "sadece_gelen") two-way or switches automatic backup on:
//   those old values stay, the rest of the notice applies;
// - "senkron_tetikle": an own device's automatic-backup folders are recorded (hook
//   otoKabulKaydet), then the trigger hook runs, also for a device no longer found;
// - "oge_sil": this device's local item of that key, when the peer may delete it (own
//   device, or family with "tumu" on its folder) and its folder is not a one-way archive
//   for the peer, and this device's local backup copy of it taken from that peer, go to
//   the deletion hook (gelenSilme); rows kept of other devices' indexes never do.
// A folder setting is replaced as one step: two notices for the same device and folder
// do not interleave.

#include "servisler/senkron/senkron_sunucu_cekirdegi.h" // LanSunucuKancalari
#include "veritabani/kayitlar.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kavilo {

class AyarlarServisi;
class GuvenTokenKumesi;
class Veritabani;

// The sync port's entry form for the serving core: the record form's bytes written from
// the stored row (ISO `tarih`, `thumbnail_yolu`, `album_adi`).
SenkronSunucuCekirdegi::GirdiYazici lanIndeksGirdiYazici();

class LanSenkronSunucusu {
public:
  static constexpr int kDogrulanmamisEnFazla = 16;
  static constexpr int kKaynakBasinaEnFazla = 8;
  // The whole first line, from the connection's accept.
  static constexpr qint64 kIlkSatirSuresiMs = 5'000;
  static constexpr qint64 kSatirSuresiMs = 120'000;
  // The longest key-list request, unless satirSiniriAyarla sets another.
  static constexpr qint64 kUzunIstekSiniri = 64LL * 1024 * 1024;
  // What the unfinished lines of all connections may hold together beyond their first
  // 64 KiB.
  static constexpr qint64 kSatirButcesi = 64LL * 1024 * 1024;
  // Lines a device may send a second over all its connections, and in one burst.
  static constexpr int kSaniyedeIstek = 500;
  static constexpr int kHizKovasi = 1000;

  LanSenkronSunucusu(Veritabani &db, std::shared_ptr<GuvenTokenKumesi> tokenlar, AyarlarServisi *ayarlar = nullptr,
                     LanSunucuKancalari kancalar = {});
  ~LanSenkronSunucusu();
  LanSenkronSunucusu(const LanSenkronSunucusu &) = delete;
  LanSenkronSunucusu &operator=(const LanSenkronSunucusu &) = delete;

  // Binds port 34803 on KAVILO_LAN_ADRESI or, unset, the IPv4 any-address (and tries
  // the IPv6 one once), up to 10 tries 500 ms apart. True when listening. Never raises.
  QCoro::Task<bool> baslat();
  // Closes the listeners; accepted connections run on until they end.
  void durdur();
  bool dinliyorMu() const;

  // The longest key-list request line ("oge_var_mi", "thumbnail_batch_request") after
  // authentication (default kUzunIstekSiniri).
  void satirSiniriAyarla(qint64 bayt);
  // Connections that have not been answered "sync_approved" yet.
  int dogrulanmamisSayisi() const;

private:
  struct Ic;
  std::shared_ptr<Ic> ic_;
};

} // namespace kavilo
