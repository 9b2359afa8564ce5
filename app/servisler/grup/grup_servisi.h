#pragma once

// The group service: every group's signed state (grup_modeli.h) kept in the database,
// each accepted version turned into rows of `gruplar` and `grup_uyeleri`, the group
// signals the conversation service routes here, new versions signed and sent to the
// members, and the conversations' questions about membership answered.
//
// Signals (relayed through kavilo-sunucu, sent only while the socket is up and through
// the conversations' pace; the server keeps nothing for an offline device):
//   grup_davet  inviter → invitee (a pending record of the conversation pass), answered
//               by iletisim_alindi; grup_yanit comes back;
//   grup_durum  signer or forwarder → members, and the push to a member coming online;
//   grup_ayril  leaver → admins;
//   grup_sorgu  restoring device → each paired device, grup_geri back;
//   grup_anahtar_yenile  renewing admin → members.
// Every accepted version is forwarded once to the other trusted members; a device that
// has it already refuses it (`eskiSurum`), so spreading stops by itself. What must arrive
// is sent again at each registration and when a member comes online (after 150 s without
// an online report, or after an offline report): the held state.
//
// One serial queue per group: every signal and operation of a group runs in it, judged
// against the state read inside it, so a later version never lands under an earlier one.
// Refusals are silent (no log, no answer); a failing handler logs
// "GrupServisi[{asama}]: {error}".
//
// Catch-up. For 14 days after a restore of the pairing settings (not limited to own
// devices) the device asks every paired device (25 s after start, then every 120 s, at
// most once per 90 s per device, never again once it answered; `grup_geri_cevaplayan`)
// and adopts the states that come back from senders they list. An admin that adopts a
// group without a seed, or whose seed no longer matches its key in the held state,
// renews: held + 1 carrying its new key, signed with it, sent as grup_anahtar_yenile,
// accepted by receivers only when nothing but the time, the signer and the sender's own
// key changed. A renewing admin yields to another admin's version of the same number and
// renews again from it.
//
// Seeds live in the secret store as `grup_anahtar_<kume>` (see gizli_depo.h: its file
// fallback is not encrypted), each read once and kept in memory; never in the
// preferences, so the pairing-settings backup never carries them. Seeds, keys and
// signatures reach no log line.
//
// Not guarded (it would change what devices send): the sender is the server's stamp; the
// signed state guards against members, not against the server. UI thread only.

#include "cekirdek/akis.h"
#include "servisler/grup/grup_imza.h"
#include "servisler/grup/grup_kurali.h"
#include "servisler/grup/grup_modeli.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "veritabani/kayitlar.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class GizliDepo;
class IletisimServisi;
class SinyalTemposu;
class TekSeferlikBitis;
class TercihDeposu;
class Veritabani;
class Zamanlayici;

struct GrupBagimliliklari {
  Veritabani *db = nullptr;             // required
  IletisimServisi *iletisim = nullptr;  // trust, labels, conversation changes, the pace
  IletisimSinyalYolu *sinyal = nullptr; // none: nothing is sent
  TercihDeposu *tercihler = nullptr;    // grup_yenileme_*, grup_geri_cevaplayan
  GizliDepo *gizli = nullptr;           // the seeds; none: no key can be made or read
  // The restore window (EslesmeAyarYedekServisi::grupGeriAlmaAcik); none: closed.
  std::function<bool()> geriAlmaAcik;
};

// The result of founding and inviting: the group id, or the error code (`grup_hata_<code>`).
struct GrupSonucu {
  std::optional<QString> kumeId;
  std::optional<QString> hata;
  static GrupSonucu hataIle(const QString &kod) { return {std::nullopt, kod}; }
};

class GrupServisi final : public QObject, public IletisimGrupArayuzu {
public:
  static constexpr qint64 kIlkSorguMs = 25'000;
  static constexpr qint64 kSorguAraligiMs = 120'000;
  static constexpr qint64 kSorguBosluguMs = 90'000;
  static constexpr qint64 kCevrimiciSessizlikMs = 150'000;
  static constexpr int kEnCokUye = 8;
  static constexpr int kGeriOkunan = 64;
  static constexpr int kEnCokAktifGrup = 10;
  static constexpr int kAdSiniri = 40;
  static constexpr qint64 kYanitTekrarMs = 14LL * 24 * 3600 * 1000;

  explicit GrupServisi(GrupBagimliliklari b, QObject *ebeveyn = nullptr);
  ~GrupServisi() override;

  static GrupServisi *ornek();
  static void ornekAyarla(GrupServisi *servis);
  // The conversation service is made after this one (it takes this as its group
  // interface): start-up hands it over before `baslat`.
  void iletisimAyarla(IletisimServisi *iletisim) { b_.iletisim = iletisim; }

  // A desktop notification (device, title, text, group); unset: skipped, logged once.
  std::function<void(QString cihazId, QString baslik, QString metin, QString kumeId)> bildirimGoster;

  // Once: the answered set, the restore timers (25 s, then every 120 s), the
  // registration listener. Signals before it are ignored.
  QCoro::Task<void> baslat();
  bool basladiMi() const { return basladi_; }
  QString kendiId() const;

  // ---- IletisimGrupArayuzu ----
  QCoro::Task<bool> uyeMi(QString kumeId, QString cihazId) override;
  QCoro::Task<bool> yoneticiMi(QString kumeId, QString cihazId) override;
  QCoro::Task<QStringList> aktarHedefleri(QString kumeId, QString cihazId) override;
  QCoro::Task<QString> bildirimBasligi(QString kumeId, QString cihazId) override;
  void sinyalGeldi(const QString &gonderenCihazId, const QString &asama, const QJsonObject &veri) override;
  void cevrimiciOldu(const QString &cihazId) override;

  // The recipients of something sent to the group: the held members, trusted, not this device.
  QCoro::Task<QStringList> alicilar(QString kumeId);
  QCoro::Task<std::optional<ImzaliGrupDurumu>> imzaliOku(QString kumeId);
  QCoro::Task<std::optional<GrupDurumu>> durumOku(QString kumeId);

  // One signal, handled in its group's queue (tests and the router await it).
  QCoro::Task<void> sinyalIsle(QString gonderen, QString asama, QJsonObject veri);

  // ---- What the group operations are built on ----
  struct YoneticiBaglami {
    GrupDurumu durum;
    GrupUyesiDurum ben;
  };
  QCoro::Task<std::optional<YoneticiBaglami>> yoneticiBaglam(QString kumeId);
  // Signs `durum` (made with yeniSurum by this device), applies it and sends it; in the
  // group's queue. The applied version, or none.
  QCoro::Task<std::optional<ImzaliGrupDurumu>> yeniDurumYay(GrupDurumu durum, QStringList ek = {});
  // A change of the held version (`degistir` on a copy of it), signed and sent.
  QCoro::Task<std::optional<ImzaliGrupDurumu>> surumYap(QString kumeId, GrupDurumu::Degisiklik degisiklik);
  // This device's key for the group, made and stored when there is none; none when the
  // secret store cannot keep it.
  QCoro::Task<std::optional<GrupAnahtari>> anahtarAl(QString kumeId);
  static QString anahtarKey(const QString &kumeId) { return QStringLiteral("grup_anahtar_") + kumeId; }
  static QString yenilemeKey(const QString &kumeId) { return QStringLiteral("grup_yenileme_") + kumeId; }

  // ---- The user's operations (grup_islemleri.cpp) ----
  // Each runs in its group's queue and checks this device's rights against the state held
  // there, before anything is written or sent. Error codes: ad, uye_yok, limit_grup,
  // limit_uye, eslesme_yok, tur_uyumsuz, grup_yok, zaten_uye, yetki, gecersiz, kayit (the
  // database failed; nothing of the group stays).
  using Hata = std::optional<QString>;
  QCoro::Task<GrupSonucu> grupKur(QString ad, QString simge, QString tur, QStringList cihazlar);
  QCoro::Task<GrupSonucu> davetEt(QString kumeId, QString cihazId);
  QCoro::Task<Hata> davetYanitla(IletisimKaydi kayit, bool kabul);
  QCoro::Task<Hata> davetiGeriCek(QString kumeId, QString cihazId);
  QCoro::Task<void> ayril(QString kumeId);
  QCoro::Task<Hata> cikar(QString kumeId, QString cihazId);
  QCoro::Task<Hata> yoneticiYap(QString kumeId, QString cihazId, bool yap);
  QCoro::Task<Hata> kurucuDevret(QString kumeId, QString cihazId);
  QCoro::Task<Hata> adDegistir(QString kumeId, QString ad, QString simge);
  QCoro::Task<Hata> grupSil(QString kumeId);
  QCoro::Task<void> arsivSil(QString kumeId);
  QCoro::Task<bool> yazabilir(QString kumeId);
  // The number of members for whom something was recorded (0: nothing went).
  QCoro::Task<int> gonder(QString kumeId, QStringList dosyalar);
  QCoro::Task<int> ifadeGonder(QString kumeId, QString ifadeKodu, QString emojiler = {});
  // Rows `aktif` or `bekliyor`, other than `haric`'s.
  static int aktifGrupSayisi(const std::vector<Grup> &gruplar, const QString &haric = {});
  // The trimmed name when it has 1 … 40 UTF-16 units, else none.
  static std::optional<QString> adDenetle(const QString &ad);

  // The restore sweep (the timers run it).
  QCoro::Task<void> geriSorgulari();
  const QSet<QString> &cevaplayanlar() const { return cevaplayanlar_; }

  const Gozlenebilir<qint64> &degisimSayaci() const { return degisimSayaci_; }

private:
  class SiraKilidi;
  // Waits for the group's queue; the returned lock frees it.
  QCoro::Task<std::shared_ptr<SiraKilidi>> siraBekle(QString kumeId);

  QCoro::Task<void> davetGeldi(QString gonderen, QJsonObject veri);
  QCoro::Task<void> yanitGeldi(QString gonderen, QJsonObject veri);
  QCoro::Task<void> durumGeldi(QString gonderen, QJsonObject veri);
  QCoro::Task<void> ayrilmaGeldi(QString gonderen, QJsonObject veri);
  QCoro::Task<void> sorguGeldi(QString gonderen);
  QCoro::Task<void> geriGeldi(QString gonderen, QJsonObject veri);
  QCoro::Task<void> yenilemeGeldi(QString gonderen, QJsonObject veri);
  QCoro::Task<void> cevrimiciIsle(QString cihazId);
  QCoro::Task<void> hepsiniYenidenGonder();
  // What must still reach admins: the leave request of a `cikarildi` row still listed in
  // its held state, and the answer of an accepted invitation while the row is `bekliyor`
  // (14 days). `yalniz`: to that device only (its presence), else to all (our connect).
  QCoro::Task<void> bekleyenleriYenidenGonder(QString yalniz);
  QCoro::Task<void> siradaArsivSil(QString kumeId);
  QCoro::Task<void> ayrilmaGonder(GrupDurumu durum, QString yalniz = {});
  QCoro::Task<bool> yanitGonder(IletisimKaydi kayit, QString hedef);
  QCoro::Task<bool> kayitlariVar(QString kumeId);
  QCoro::Task<std::optional<ImzaliGrupDurumu>> imzaliTazele(YoneticiBaglami baglam);

  // Inside the group's queue.
  QCoro::Task<std::optional<ImzaliGrupDurumu>> siradaYeniDurumYay(GrupDurumu durum, QStringList ek);
  // The next version of `durum` with `degisiklik`, signed by this device, applied and sent
  // (also to `ek`); "yetki" when this device cannot make it.
  QCoro::Task<Hata> siradaDegisiklikYay(GrupDurumu durum, GrupDurumu::Degisiklik degisiklik, QStringList ek = {});
  QCoro::Task<void> yerelUygula(ImzaliGrupDurumu imzali, bool katilimBekliyor = false);
  QCoro::Task<void> yay(ImzaliGrupDurumu imzali, QStringList ek = {}, QStringList haric = {});
  QCoro::Task<std::optional<ImzaliGrupDurumu>> anahtarYenile(QString kumeId, GrupDurumu durum, bool tohumVarsaYapma);
  QCoro::Task<void> yenilemeYay(ImzaliGrupDurumu imzali, QString yalniz = {});
  QCoro::Task<void> sorguGonder(QString cihazId);

  QCoro::Task<bool> guvenilir(QString cihazId);
  // Through the pace while connected; false when not sent.
  QCoro::Task<bool> sinyalYolla(QString hedef, QJsonObject veri);
  bool yenilendiMi(const QString &kumeId) const;
  qint64 yeniMikro();
  void degisti();

  GrupBagimliliklari b_;
  bool basladi_ = false;
  Gozlenebilir<qint64> degisimSayaci_{0};
  qint64 sonMikro_ = 0;
  QHash<QString, GrupAnahtari> anahtarlar_;
  QSet<QString> cevaplayanlar_;
  QHash<QString, qint64> sonSorgu_;     // device → monotonic ms of the last query
  QHash<QString, qint64> sonCevrimici_; // device → monotonic ms of the last online report
  struct Sira {
    bool mesgul = false;
    std::deque<std::shared_ptr<TekSeferlikBitis>> bekleyenler;
  };
  QHash<QString, std::shared_ptr<Sira>> siralar_;
  std::unique_ptr<Zamanlayici> ilkSorgu_, sorguZamanlayici_;
  std::vector<Abonelik> abonelikler_;
};

} // namespace kavilo
