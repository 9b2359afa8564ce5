#pragma once

// Link sync between the user's own devices: a device pulls a peer's export of its links
// and deletion records (baglanti_esitleme_plani.h), merges it, keeping per link the
// version changed last, and when that changed anything asks the peer to pull back.
// Four seconds after the last local change (the change log's `surum`) it asks every
// peer with link sync on to pull. Sync is switched on per device (preference
// "baglanti_esitle_<cihazId>"); only own devices (layer 0) with an intact pairing and a
// trust token take part.
//
// The roads are installed by the services that own them: the LAN's (the sync port's
// link list and trigger, the presence test) when the LAN library loads, the internet's
// by internet sync. A road not installed is skipped, logged once; off the LAN nothing
// moves until the internet road exists.
//
// The export and the merge plan are made on workers over values; the merge is written
// as one transaction that reports nothing to the change log, whose times are set after
// the commit from what was written (BaglantiDegisimKaydi::birlesimKaydet). One merge
// runs at a time, one sync per device; a second sync with a device while one runs
// returns at once. Timers come from saat(). All members are static; UI thread only.

#include "servisler/baglantilar/baglanti_esitleme_plani.h"
#include "veritabani/kayitlar.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

class TercihDeposu;
class Veritabani;

class BaglantiEsitlemeServisi {
public:
  static constexpr qint64 kHaberGecikmesiMs = 4000;
  static constexpr auto kTercihOnEki = "baglanti_esitle_";

  // The LAN's road: whether the LAN service counts the device present, the peer's link
  // list over its sync port (none on refusal or failure) and its sync trigger.
  struct LanYolu {
    std::function<bool(const QString &cihazId)> lanUzerindeMi;
    std::function<QCoro::Task<std::optional<QJsonObject>>(Veritabani &db, bool bildir, QString guvenToken, QString ip)>
        baglantilariAl;
    std::function<QCoro::Task<void>(Veritabani &db, QString guvenToken, QString ip)> senkronTetikle;
  };
  // The internet's road: the link list over a data channel (the decoded export, none on
  // refusal, a too-large answer or failure), whether the device is online, and the
  // relayed sync trigger (started, not awaited).
  struct InternetYolu {
    std::function<QCoro::Task<std::optional<QJsonObject>>(QString cihazId, QString guvenToken, bool bildir)>
        baglantilariAl;
    std::function<QCoro::Task<bool>(QString cihazId)> cevrimiciMi;
    std::function<void(QString cihazId)> senkronTetikle;
  };
  static void lanYoluAyarla(LanYolu yol);
  static void internetYoluAyarla(InternetYolu yol);

  // Where the per-device switches are kept (start-up; tests their own). Unset: every
  // switch reads off and nothing is stored, logged once.
  static void depoAyarla(TercihDeposu *depo);

  BaglantiEsitlemeServisi() = delete;

  // Starts the change-driven notice (the first call only): loads the change log and,
  // 4 s after its last change, asks every eligible device with sync on to pull.
  static void baslat(Veritabani &db);
  // Pulls the device's export and merges it; with `bildir` (the switch turned on here)
  // the peer is asked to switch sync on for this device too, and this device's own
  // switch is not consulted.
  static QCoro::Task<void> esitle(Veritabani &db, Cihaz cihaz, bool bildir = false);
  // Merges a peer's export; the number of changes written (0 on any failure, logged).
  static QCoro::Task<int> birlestir(Veritabani &db, QJsonObject veri);
  static QCoro::Task<BaglantiDisaAktarimi> disaAktar(Veritabani &db);
  static QCoro::Task<bool> acikMi(QString cihazId);
  static QCoro::Task<void> ayarla(QString cihazId, bool acik);

  // An own device (layer 0), pairing intact, with a trust token.
  static bool uygunMu(const Cihaz &cihaz);
  // The serving side of a link-list request, for both roads: `cihaz` is the row the
  // request's token (or channel) names, read for this request. None: refuse ("red").
  // With `bildir` an eligible device's switch is turned on first.
  static QCoro::Task<std::optional<BaglantiDisaAktarimi>> istegiYanitla(Veritabani &db, std::optional<Cihaz> cihaz,
                                                                         bool bildir);
  // The export's members (for the LAN answer) and its document as JSON text (for the
  // internet answer), made on a worker.
  static QCoro::Task<QByteArray> uyeleriYaz(BaglantiDisaAktarimi d);
  static QCoro::Task<QByteArray> belgeYaz(BaglantiDisaAktarimi d);

  // For tests: the hook a merge calls after its plan and before its write (an edit made
  // there is one made while the merge runs), and the reset of the process-wide state
  // (the started flag, the notice timer, the running set, the roads stay).
  static std::function<QCoro::Task<void>()> &birlesmeArasiKancasi();
  static void sifirla();

private:
  static QCoro::Task<void> karsiyaHaberVer(Veritabani &db, Cihaz cihaz);
  static QCoro::Task<void> haberTuru(Veritabani *db);
};

} // namespace kavilo
