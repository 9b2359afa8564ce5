#pragma once
// The coordinator of this device's work on the local network. It owns discovery
// (LanKesifServisi), the pairing server (TCP 34801, for the life of the service), the
// sync server (TCP 34803) and the media server (TCP 34804, both
// listening while at least one paired device has a usable token), keeps the set of
// paired devices reachable on the LAN now, and syncs the user's own devices on its own:
// the index pull first, then the backup of what this device does not hold yet.
//
// Addresses. Discovery lists candidates only: where a device was last seen (`canliIp`).
// A device's stored address (`sonIp`) is the only one a token is ever sent to, and it
// changes only when the device proves its token from a new address (an inbound
// "sync_auth" the sync server accepts). Own devices that discovery does not list are
// probed every 25 s, every own device at start and whenever this machine's network
// changes, so a device that moved is learnt at its next contact.
//
// Presence. The online set is the union of the devices discovery lists and the own
// devices whose liveness probe answered (or that a caller marked online after a direct
// contact); `cihazLanUzerindeMi` also counts a device discovery listed less than 8 s ago.
//
// Automatic sync of an own device: when discovery first lists it (and every 600 s while
// it stays listed), when it sends "senkron_tetikle", and when forced. At most once per
// 900 s unless forced; behind the readiness gate (SenkronHazirlik); one pull per device
// at a time, with at most one more waiting behind it.
//
// One instance per process (`lanAg`), made at start-up and started once setup is
// complete; it is never stopped. The static queries act on the started instance and
// answer false / none while there is none. UI thread only.
#include "cekirdek/akis.h"
#include "cekirdek/tek_seferlik_yanit.h"
#include "servisler/lan_ag/lan_kesif_servisi.h"
#include "veritabani/kayitlar.h"

#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kavilo {

class AyarlarServisi;
class LanEslesmeSunucusu;
class Veritabani;

// A device asks to pair by code under a layer; the user's yes or no goes into `yanit`.
struct LanEslesmeOnayIstegi {
  QString cihazAdi;
  qint64 katman = 0;
  TekSeferlikYanitPtr<bool> yanit;
};

// A paired device asks for a new trust token; `cihazAdi` is the stored name.
struct TekrarEslesmeOnayIstegi {
  QString cihazAdi;
  QString cihazId;
  TekSeferlikYanitPtr<bool> yanit;
};

// A paired device asks to move the relationship to `yeniKatman`.
struct KatmanIstegi {
  QString cihazAdi;
  QString cihazId;
  qint64 yeniKatman = 0;
};

// A paired device answered our layer request.
struct KatmanSonucu {
  QString cihazAdi;
  bool onay = false;
  qint64 yeniKatman = 0;
};

// What the service reaches outside the network layer. Every member may be left empty;
// what it would do is then skipped (logged once).
struct LanAgBaglantilari {
  // A quick scan of the local folders that triggers no backup of its own (after a
  // backup pass copied files here).
  std::function<void()> hizliTara;
  // Transfer-queue and access-log hooks of the servers and the pulls.
  bool kuyrukKancalari = true;
  // The media server's port (34804; tests give their own).
  std::optional<quint16> medyaPortu;
};

class LanAgServisi {
public:
  static constexpr qint64 kYoklamaAraligiMs = 25'000;
  static constexpr qint64 kPeriyodikSenkronMs = 600'000;
  static constexpr qint64 kEnAzSenkronAraligiMs = 900'000;
  static constexpr qint64 kSonGorulmeMs = 8'000;

  using Baglantilar = LanAgBaglantilari;

  LanAgServisi();
  explicit LanAgServisi(LanKesifServisi::Ayarlar kesifAyarlari);
  ~LanAgServisi();
  LanAgServisi(const LanAgServisi &) = delete;
  LanAgServisi &operator=(const LanAgServisi &) = delete;

  LanKesifServisi kesif;

  // Runs once; later calls return at once. The own name (may be empty), the own id, the
  // database and the settings outlive the service.
  QCoro::Task<void> baslat(QString cihazAdi, QString cihazId, Veritabani &db, AyarlarServisi *ayarlar,
                           Baglantilar baglantilar = {});
  bool basladiMi() const;

  // The tokens of the paired devices changed (a token, a layer or the broken flag): the
  // servers accept the new set from the next authentication on. The listeners open on
  // the first usable token and close when none is left; connections of devices still
  // paired run on. Refreshes run one after another.
  QCoro::Task<void> senkronSunucusuYenile();

  // A forced automatic sync with every own device (not awaited each).
  QCoro::Task<void> tumEslesmisleriSimdiSenkronla();
  // Tells a paired device that what is shared with it changed: a sync trigger and a pull
  // over the LAN when it is here, else over the internet sync.
  QCoro::Task<void> paylasimDegisti(QString cihazId);
  // This machine is on another network (or has another address): discovery browses
  // again from an empty list, and every own device is probed at once, listed or not, so
  // that each learns this device's address from its token.
  void agDegisti();
  // Advertises discovery under a new own name.
  void adiYenidenYayinla(QString cihazId, QString yeniAd);

  // A forced (or ordinary) automatic sync with one own device, read anew from its row.
  void otomatikSenkronBaslat(QString cihazId, bool zorla);

  // ---- Pairing on the LAN and the pairing-state notices of both roads
  // (lan_ag_eslesme.cpp). The pairing server (TCP 34801) starts with the service.
  //
  // Layers change only with consent: a layer notice may confirm or lower the peer's
  // rights (a higher number); one that would raise them is not stored but put to the
  // user as a layer request. A layer answer applies only to a request this service sent
  // for that layer, a re-pairing answer only while our re-pairing waits (300 s, and 30 s
  // more for the relayed repeats, of which the first applies). Notices pass only from a
  // device's stored address or one an authenticated probe confirmed.

  // The pairing server, once the service started (null before, or when its port could
  // not be bound).
  LanEslesmeSunucusu *eslesmeSunucusu();
  // The user is asked: approve a pairing by code, a re-pairing, a layer request.
  const Akis<LanEslesmeOnayIstegi> &lanEslesmeOnayIstekleri() const;
  const Akis<TekrarEslesmeOnayIstegi> &tekrarEslesmeIstekleri() const;
  const Akis<KatmanIstegi> &katmanIstekleri() const;
  // A peer answered our layer request.
  const Akis<KatmanSonucu> &katmanSonuclari() const;
  // This device waits for a peer's approval (its name) / the wait ended.
  const Akis<QString> &istemciOnayBekliyorlari() const;
  const Akis<bool> &istemciBekleIptalleri() const;
  // A pairing (by code or renewed) completed on either side: the peer's id.
  const Akis<QString> &lanEslesmeTamamlandi() const;
  // A peer removed the pairing: its stored name.
  const Akis<QString> &eslesmeKoptuBildirimleri() const;

  // Stores the device this device just paired with by code (the peer's name, id, token,
  // address and layer), tells the peer the layer and completes the pairing.
  QCoro::Task<void> istemciLanEslesmesiKaydet(QString ad, QString cihazId, QString guvenToken, QString ip,
                                              qint64 katman);
  void istemciEslesmeBekliyor(QString ad);
  void istemciEslesmeBekliyorIptal();

  QCoro::Task<void> katmanBildirAlindi(QString cihazId, qint64 katman);
  QCoro::Task<void> katmanIstegiAlindi(QString cihazId, qint64 katman);
  QCoro::Task<void> katmanYanitAlindi(QString cihazId, qint64 katman, bool onay);
  QCoro::Task<void> katmanIstegineYanitVer(QString cihazId, qint64 katman, bool onay);
  // Asks the peer to move the relationship to `katman` (remembered until it answers).
  QCoro::Task<void> katmanIstegiGonder(QString cihazId, qint64 katman);
  QCoro::Task<void> eslesmeKoptuAlindi(QString cihazId);
  // Whether the peer still holds the pairing; none when it could not be asked or did not
  // answer (three tries of 3 s through the signalling server).
  QCoro::Task<std::optional<bool>> eslesmeDurumSorgula(QString cihazId);
  // Renews the trust token with the device: over the LAN when it is here, else (or when
  // that fails) through the internet sync.
  QCoro::Task<void> tekrarEslesmeBaslat(Cihaz cihaz);
  // The after-pairing index reset (the device's stored items go and its index is pulled
  // afresh), once per token: a second call for the same pairing does nothing.
  QCoro::Task<void> eslesmeSonrasiIndeksTazele(QString cihazId);
  // What that reset does to the stored rows and the index: the remote index's reset, which
  // its own source installs when the library is loaded (the remote index lies above the
  // LAN road, which may not include it). Without one the reset is skipped (logged once).
  using IndeksSifirlayici = QCoro::Task<qint64> (*)(Veritabani &db, Cihaz cihaz);
  static void indeksSifirlayiciKur(IndeksSifirlayici sifirlayici);

  // Relayed signals, handed over by the internet sync with the sender's id; nothing while
  // no service has started.
  static void eslesmeKoptuBildirAlindi(const QString &gonderen);
  static void katmanBildirAlindiStatik(const QString &gonderen, qint64 katman);
  static void katmanIstegiAlindiStatik(const QString &gonderen, qint64 katman);
  static void katmanYanitAlindiStatik(const QString &gonderen, qint64 katman, bool onay);
  static void tekrarEslesmeIstegiAlindiStatik(const QString &gonderen, const QString &cihazAd);
  static void tekrarEslesmeYanitAlindiStatik(const QString &gonderen, bool onay, const std::optional<QString> &guvenToken);
  static void eslesmeDurumSorgusuAlindiStatik(const QString &gonderen);
  static void eslesmeDurumYanitAlindiStatik(const QString &gonderen, bool eslesmeVar);
  // An authenticated probe (the token approved) reached the device at `ip`: notices from
  // there pass.
  static void adresOnaylandi(const QString &cihazId, const QString &ip);

  static LanAgServisi *ornek();
  static bool cihazLanUzerindeMi(const QString &cihazId);
  // The LAN road to a paired device: it has a stored address and is on the LAN now.
  static bool lanYoluVar(const Cihaz &cihaz);
  // The address under which discovery last listed the device: a place to try, not proof.
  static std::optional<QString> canliIp(const QString &cihazId);
  static void manuelCevrimiciIsaretle(const QString &cihazId);
  static void manuelCevrimdisiIsaretle(const QString &cihazId);

  // Every change of the online set (a copy of it).
  const Akis<QSet<QString>> &cevrimiciCihazlar() const;
  QSet<QString> anlikCevrimici() const;

  struct Ic;
  struct Eslesme;

private:
  QCoro::Task<void> eslesmeBaslat(QString cihazAdi, QString cihazId, Veritabani &db, AyarlarServisi *ayarlar);
  void periyodikSenkronuDurdur(const QString &cihazId);
  std::shared_ptr<Ic> ic_;
  std::shared_ptr<Eslesme> es_;
};

// The process's instance (made at start-up; null before and in tools).
extern LanAgServisi *lanAg;

// Starts `lanAg` with this device's name and id from the settings; a backup pass that
// copied files is followed by a quick scan of the indexer that triggers no backup. Once;
// nothing without an instance.
QCoro::Task<void> lanAgiBaslat(Veritabani &db, AyarlarServisi &ayarlar);

} // namespace kavilo
