/*
 * Ties discovery, liveness probes and the sync and media servers together around one shared state
 * struct, and turns what they report into index pulls and backups. Discovery lists and probe
 * answers feed two id sets whose union is the online set. A newly listed device, a timer tick or a
 * peer's trigger leads through the automatic sync to an index pull and then a backup. `baslat` has
 * to come first: it supplies the database and the instance behind the static queries. There are no
 * locks; the busy flags and sets guard against coroutines interleaving at their awaits, not
 * against threads.
 */
#include "servisler/lan_ag/lan_ag_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "indeks/indeksleyici_servisi.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/baglantilar/baglanti_esitleme_servisi.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_medya_http_sunucusu.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan_ag/lan_eslesme_sunucusu.h"
#include "servisler/lan_ag/lan_senkron_kancalari.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "servisler/senkron/lan_senkron_kurallari.h"
#include "servisler/senkron/profil_senkron_servisi.h"
#include "servisler/senkron/senkron_hazirlik.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <vector>

namespace kavilo {

LanAgServisi *lanAg = nullptr;

// The pairing side's state (lan_ag_eslesme.cpp).
std::shared_ptr<LanAgServisi::Eslesme> lanAgEslesmeYap(LanAgServisi *dis);
void lanAgEslesmeBirak(LanAgServisi::Eslesme &es);

namespace {

// The started instance: set by `baslat`, cleared by the destructor. It differs from `lanAg`, which
// may already point to a service that has not been started.
LanAgServisi *gOrnek = nullptr;

// Link sync's road over the sync port (the link service may not include this layer).
QCoro::Task<std::optional<QJsonObject>> lanBaglantilariAl(Veritabani &db, bool bildir, QString token, QString ip) {
  // The client is a local of this coroutine, so it has to outlive the request made through it;
  // awaiting here instead of returning the task keeps it in the frame until the answer is in.
  LanSenkronIstemcisi i(db, lanIstemciKancalari(AktarimKuyrugu::ornek, &db));
  QCoro::Task<std::optional<QJsonObject>> alim = i.baglantilariAl(bildir, std::move(token), std::move(ip));
  co_return co_await std::move(alim);
}

QCoro::Task<void> lanSenkronTetikle(Veritabani &db, QString token, QString ip) {
  LanSenkronIstemcisi i(db, lanIstemciKancalari(AktarimKuyrugu::ornek, &db));
  QCoro::Task<void> gonderim = i.senkronTetikleGonder(std::move(token), std::move(ip));
  co_await std::move(gonderim);
}

// Registers the LAN road while static objects are initialised. The bool exists to give the lambda
// a place to run; its value is not read. The presence query can be installed this early because it
// answers false while no instance has started.
[[maybe_unused]] const bool kBaglantiEsitlemeYolu = [] {
  BaglantiEsitlemeServisi::LanYolu y;
  y.lanUzerindeMi = &LanAgServisi::cihazLanUzerindeMi;
  y.baglantilariAl = &lanBaglantilariAl;
  y.senkronTetikle = &lanSenkronTetikle;
  BaglantiEsitlemeServisi::lanYoluAyarla(std::move(y));
  return true;
}();

// Sorted because a QSet has no fixed iteration order; the same set of devices thus gives the same
// log text.
QString idListesi(const QSet<QString> &s) {
  QStringList l(s.begin(), s.end());
  std::sort(l.begin(), l.end());
  return l.join(QStringLiteral(", "));
}

} // namespace

// The service's working state, kept apart from the service object so that a coroutine still
// suspended when the service is destroyed can finish on it. Coroutines hold it through
// `shared_from_this`, timers and callbacks through a weak pointer.
struct LanAgServisi::Ic : std::enable_shared_from_this<LanAgServisi::Ic> {
  // Raw back pointer, set to null by the destructor. As this struct can outlive the service, check
  // it before use.
  LanAgServisi *dis = nullptr;
  Veritabani *db = nullptr;
  AyarlarServisi *ayarlar = nullptr;
  Baglantilar baglantilar;
  bool basladi = false;
  QString cihazAdi;
  QString cihazId;

  // The tokens both servers accept; replaced in place, never swapped for another set.
  std::shared_ptr<GuvenTokenKumesi> tokenlar = std::make_shared<GuvenTokenKumesi>();
  // Both servers exist only while the token set is non-empty; `sunuculariYenileBirKez` creates and
  // drops them.
  std::unique_ptr<LanSenkronSunucusu> senkronSunucusu;
  std::unique_ptr<LanMedyaHttpSunucusu> medyaSunucusu;
  // A refresh runs / another pass is wanted after it / the latch on which the callers wanting that
  // pass wait.
  bool yenilemeSuruyor = false;
  bool yenilemeBekliyor = false;
  std::shared_ptr<TekSeferlikBitis> yenilemeBitisi;

  // The last list as discovery gave it. It is kept beside `kesiftekiler` because a manual offline
  // mark removes an id from that set but not from here, so a device that is merely relisted is not
  // taken for a new arrival.
  QList<KesifCihaz> sonKesifListesi;
  QSet<QString> kesiftekiler;
  QSet<QString> yoklamaCanlilari;
  // Derived from the two sets above and written only by `birlesimiHesapla`; change the sources and
  // call that, or subscribers miss the change.
  QSet<QString> cevrimici;
  // When discovery last listed the device, in milliseconds. Probe answers do not touch it.
  QHash<QString, qint64> sonGorulme;
  bool yoklamaSuruyor = false;
  std::unique_ptr<Zamanlayici> yoklamaZamanlayici;
  QHash<QString, std::shared_ptr<Zamanlayici>> periyodikSenkronlar;
  // Last address discovery gave per device. Entries stay after a device drops off the list.
  QHash<QString, QString> canliIpler;
  QSet<QString> otoSenkronSurenler;
  // Forced syncs asked for while the device's sync ran: one more runs after it, so that
  // what a trigger announced is not missed.
  QSet<QString> otoSenkronTekrar;
  // Start time of the last automatic sync, whether it succeeded or not.
  QHash<QString, qint64> sonOtoSenkron;

  // One index pull per device at a time; one more may wait behind it.
  struct Cekim {
    // Completed when the running pull ends; null while none runs.
    std::shared_ptr<TekSeferlikBitis> suren;
    bool bekleyenVar = false;
  };
  QHash<QString, Cekim> cekimler;

  Akis<QSet<QString>> cevrimiciAkisi;
  Abonelik kesifAboneligi;
  Abonelik agTuruAboneligi;
  QObject baglam;

  // Call after any change to either source set. An unchanged union publishes nothing: a device
  // moving from probed to listed, for instance, stays online without a notice.
  void birlesimiHesapla() {
    const QSet<QString> yeni = kesiftekiler | yoklamaCanlilari;
    if (yeni == cevrimici)
      return;
    cevrimici = yeni;
    qInfo().noquote() << "LanAgServisi: çevrimiçi cihazlar: [" + idListesi(cevrimici) + "]";
    cevrimiciAkisi.yayinla(cevrimici);
  }

  // Bridges short gaps in discovery. A device listed at 10 000 ms and then dropped still counts at
  // 17 999 ms (7 999 < 8 000) but no longer at 18 000 ms, unless it is in the online set.
  bool lanUzerindeMi(const QString &id) const {
    if (cevrimici.contains(id))
      return true;
    const auto g = sonGorulme.constFind(id);
    return g != sonGorulme.constEnd() && saat().simdiMs() - *g < kSonGorulmeMs;
  }

  LanIstemciKancalari istemciKancalari() {
    if (baglantilar.kuyrukKancalari)
      return lanIstemciKancalari(AktarimKuyrugu::ornek, db);
    return {};
  }

  // Makes a fresh client per operation. The caller keeps it in a local until the awaited call has
  // ended.
  LanSenkronIstemcisi istemci() {
    LanSenkronIstemcisi i(*db, istemciKancalari());
    if (baglantilar.medyaPortu)
      i.medyaPortuAyarla(*baglantilar.medyaPortu);
    return i;
  }

  QCoro::Task<void> sunuculariYenile();
  QCoro::Task<void> sunuculariYenileBirKez();
  void kesifGuncellendi(const QList<KesifCihaz> &liste);
  QCoro::Task<void> kesifSonrasi(QSet<QString> yeniler, QSet<QString> eskiler);
  QCoro::Task<void> yoklamaTuru(bool hepsi = false);
  QCoro::Task<void> otomatikSenkron(Cihaz cihaz, bool zorla);
  QCoro::Task<void> otomatikYedekleriTamamla(Cihaz cihaz);
  QCoro::Task<void> indeksCek(Cihaz cihaz, bool tamZorla);
  QCoro::Task<void> senkronTetikGeldi(QString token);
  QCoro::Task<void> tetikGonder(Cihaz cihaz);
  QCoro::Task<void> otomatikSenkronOku(QString cihazId, bool zorla);
  QCoro::Task<void> adresDogrulandi(QString cihazId, QString adres);
  void periyodikBaslat(const Cihaz &cihaz);
};

// ---- Servers

QCoro::Task<void> LanAgServisi::Ic::sunuculariYenile() {
  // Keeps the state alive across the awaits below; the frame otherwise holds a bare `this`, and
  // the service may let go of its own reference meanwhile. The other coroutines here do the same.
  const std::shared_ptr<Ic> ben = shared_from_this();
  // Refreshes run one after another; a refresh asked for while one runs is folded into
  // one more pass after it, which reads the rows as they are then.
  if (yenilemeSuruyor) {
    // The first waiter makes the latch and later ones share it, so any number of requests during
    // one pass cost a single further pass.
    if (!yenilemeBitisi)
      yenilemeBitisi = std::make_shared<TekSeferlikBitis>();
    yenilemeBekliyor = true;
    const std::shared_ptr<TekSeferlikBitis> bitis = yenilemeBitisi;
    QCoro::Task<void> bekleme = bitis->bekle();
    co_await std::move(bekleme);
    co_return;
  }
  yenilemeSuruyor = true;
  try {
    do {
      yenilemeBekliyor = false;
      // Taken before the rows are read, so this latch belongs to callers who asked before this
      // pass. If B and C ask during pass 1, pass 2 takes their latch and completes it; D, asking
      // during pass 2, gets a new latch and waits for pass 3.
      const std::shared_ptr<TekSeferlikBitis> bitis = std::exchange(yenilemeBitisi, nullptr);
      QCoro::Task<void> tur = sunuculariYenileBirKez();
      co_await std::move(tur);
      if (bitis)
        bitis->tamamla();
    } while (yenilemeBekliyor);
  } catch (const std::exception &e) {
    qWarning().noquote() << "LanAgServisi: sunucu yenileme hata: " + QString::fromUtf8(e.what());
  }
  // Cleared after the catch, so an error in one pass does not block later refreshes.
  yenilemeSuruyor = false;
  // Left over only if a pass threw after someone had queued behind it: those callers are released
  // although no further pass ran for them.
  if (const std::shared_ptr<TekSeferlikBitis> kalan = std::exchange(yenilemeBitisi, nullptr))
    kalan->tamamla();
}

// Brings the token set and the servers in line with the stored devices. The set is replaced before
// the servers are looked at, so a server started here begins with the current tokens and a running
// one needs no restart.
QCoro::Task<void> LanAgServisi::Ic::sunuculariYenileBirKez() {
  const std::shared_ptr<Ic> ben = shared_from_this();
  QCoro::Task<std::vector<Cihaz>> okuma = db->cihazlar().tumCihazlar();
  const std::vector<Cihaz> cihazlar = co_await std::move(okuma);
  QStringList liste, adresler;
  for (const Cihaz &c : cihazlar)
    if (!c.eslesmeKoptu && !c.guvenToken.isEmpty()) {
      // Both lists get an entry for the same device, even when its address is empty, so that token
      // n and address n stay a pair.
      liste << c.guvenToken;
      adresler << c.sonIp;
    }
  // The servers read the set on every authentication: a token taken out is refused from
  // now on, while the connections of the devices still paired run on.
  tokenlar->degistir(liste);
  tokenlar->adresleriDegistir(adresler);
  if (tokenlar->boyut() == 0) {
    // Nothing paired: no sync or media port stays open.
    if (senkronSunucusu)
      senkronSunucusu->durdur();
    // Dropping the object, not just stopping it, is what lets the null checks below build a new
    // server once a token exists again.
    senkronSunucusu.reset();
    if (medyaSunucusu)
      medyaSunucusu->durdur();
    medyaSunucusu.reset();
    co_return;
  }
  if (!senkronSunucusu) {
    LanSunucuKancalari k;
    if (baglantilar.kuyrukKancalari)
      k = lanSunucuKancalari(AktarimKuyrugu::ornek, IletisimLogServisi::instance, db);
    // Weak because the hooks move into a server this struct owns; a strong pointer would form a
    // cycle and neither would be freed.
    const std::weak_ptr<Ic> zayif = ben;
    k.senkronTetikle = [zayif](const QString &token, const QString &, const QStringList &) {
      if (const std::shared_ptr<Ic> ic = zayif.lock())
        arkaPlandaBaslat(ic->senkronTetikGeldi(token), QStringLiteral("LanAgServisi"));
    };
    // The one place from which `adresDogrulandi` is started: an address becomes the stored one
    // through the sync server's authentication.
    k.dogrulandi = [zayif](const QString &id, const QString &adres) {
      if (const std::shared_ptr<Ic> ic = zayif.lock())
        arkaPlandaBaslat(ic->adresDogrulandi(id, adres), QStringLiteral("LanAgServisi"));
    };
    senkronSunucusu = std::make_unique<LanSenkronSunucusu>(*db, tokenlar, ayarlar, std::move(k));
    QCoro::Task<bool> baslama = senkronSunucusu->baslat();
    if (!co_await std::move(baslama))
      qWarning().noquote() << "LanAgServisi: senkron sunucusu başlatılamadı (34803).";
  }
  if (!medyaSunucusu) {
    // A separate set of hooks: the media server is given neither the trigger handler nor the
    // address handler set above for the sync server.
    LanSunucuKancalari k;
    if (baglantilar.kuyrukKancalari)
      k = lanSunucuKancalari(AktarimKuyrugu::ornek, IletisimLogServisi::instance, db);
    LanMedyaHttpSunucusu::Secenekler s;
    if (baglantilar.medyaPortu)
      s.port = *baglantilar.medyaPortu;
    medyaSunucusu = std::make_unique<LanMedyaHttpSunucusu>(*db, tokenlar, ayarlar, std::move(k), std::move(s));
    QCoro::Task<bool> baslama = medyaSunucusu->baslat();
    if (!co_await std::move(baslama))
      qWarning().noquote() << "LanAgServisi: medya sunucusu başlatılamadı.";
  }
}

// ---- Presence

void LanAgServisi::Ic::kesifGuncellendi(const QList<KesifCihaz> &liste) {
  // Takes in a whole discovery list, not a difference. Presence is updated first, then addresses
  // and times, and the follow-up work starts last, so an automatic sync begun there already finds
  // its device on the LAN.
  QSet<QString> yeniler;
  for (const KesifCihaz &k : liste)
    yeniler.insert(k.id);
  QSet<QString> eskiler;
  for (const KesifCihaz &k : std::as_const(sonKesifListesi))
    eskiler.insert(k.id);
  // Stored after `eskiler` is built from the previous list; the other way round no device would
  // ever look new.
  sonKesifListesi = liste;
  if (yeniler != kesiftekiler) {
    kesiftekiler = yeniler;
    birlesimiHesapla();
  }
  const qint64 simdi = saat().simdiMs();
  for (const KesifCihaz &k : liste) {
    UzakLanErisimDurumu::lanBasariliIsaretle(k.id, k.ip);
    sonGorulme.insert(k.id, simdi);
    const auto eski = canliIpler.constFind(k.id);
    if (eski == canliIpler.constEnd() || *eski != k.ip) {
      // Only a candidate: the stored address changes when the device proves its token
      // from there (adresDogrulandi).
      qInfo().noquote() << "LanAgServisi: " + k.ad + " (" + k.id + ") IP güncellendi: " +
                               (eski == canliIpler.constEnd() ? QStringLiteral("(bilinmiyor)") : *eski) + " → " +
                               k.ip;
      canliIpler.insert(k.id, k.ip);
    }
  }
  // Compares ids only: a device that merely changed its address is logged above but starts no
  // sync.
  if (yeniler != eskiler)
    arkaPlandaBaslat(kesifSonrasi(yeniler, eskiler), QStringLiteral("LanAgServisi"));
}

// Starts the repeating sync of one device. Ticks are unforced, so the 900 s minimum still applies:
// after a sync at 0 s the tick at 600 s is skipped (600 < 900) and the one at 1 200 s runs. The
// timer holds just the id, as the row may change between ticks.
void LanAgServisi::Ic::periyodikBaslat(const Cihaz &cihaz) {
  std::shared_ptr<Zamanlayici> z = saat().zamanlayiciYap();
  const std::weak_ptr<Ic> zayif = weak_from_this();
  z->baslat(kPeriyodikSenkronMs, true, [zayif, id = cihaz.cihazId] {
    if (const std::shared_ptr<Ic> ic = zayif.lock())
      arkaPlandaBaslat(ic->otomatikSenkronOku(id, false), QStringLiteral("LanAgServisi"));
  });
  periyodikSenkronlar.insert(cihaz.cihazId, std::move(z));
}

QCoro::Task<void> LanAgServisi::Ic::kesifSonrasi(QSet<QString> yeniler, QSet<QString> eskiler) {
  const std::shared_ptr<Ic> ben = shared_from_this();
  // Timers of devices no longer listed stop before the database is read, so they are gone even if
  // that read fails.
  for (auto i = periyodikSenkronlar.begin(); i != periyodikSenkronlar.end();) {
    if (!yeniler.contains(i.key())) {
      i.value()->durdur();
      i = periyodikSenkronlar.erase(i);
    } else {
      ++i;
    }
  }
  QCoro::Task<std::vector<Cihaz>> okuma = db->cihazlar().tumCihazlar();
  const std::vector<Cihaz> cihazlar = co_await std::move(okuma);
  for (const Cihaz &c : cihazlar) {
    // Only own devices (layer 0) that are in the new list and were not in the previous one go on;
    // those that stayed listed keep their running timer.
    if (c.katman != 0 || !yeniler.contains(c.cihazId) || eskiler.contains(c.cihazId))
      continue;
    arkaPlandaBaslat(otomatikSenkron(c, false), QStringLiteral("LanAgServisi"));
    // An old timer is stopped before its replacement is stored, which leaves one timer per device.
    if (const auto eski = periyodikSenkronlar.take(c.cihazId))
      eski->durdur();
    periyodikBaslat(c);
  }
}

// Asks own devices one after another whether they answer. With `hepsi` false, devices that
// discovery lists are left out, as they already count as online; with true they are probed too. A
// call made while a pass runs returns at once without a pass of its own.
QCoro::Task<void> LanAgServisi::Ic::yoklamaTuru(bool hepsi) {
  const std::shared_ptr<Ic> ben = shared_from_this();
  if (std::exchange(yoklamaSuruyor, true))
    co_return;
  try {
    QCoro::Task<std::vector<Cihaz>> okuma = db->cihazlar().tumCihazlar();
    const std::vector<Cihaz> cihazlar = co_await std::move(okuma);
    QSet<QString> canlilar;
    for (const Cihaz &c : cihazlar) {
      if (c.katman != 0 || c.eslesmeKoptu || c.sonIp.isEmpty() || c.guvenToken.isEmpty() ||
          (!hepsi && kesiftekiler.contains(c.cihazId)))
        continue;
      // The probe goes only to the stored address: the token is never offered to a
      // place discovery merely named.
      LanSenkronIstemcisi i = istemci();
      QCoro::Task<bool> yoklama = i.canliMi(c.guvenToken, c.sonIp);
      if (co_await std::move(yoklama)) {
        canlilar.insert(c.cihazId);
        UzakLanErisimDurumu::lanBasariliIsaretle(c.cihazId, c.sonIp);
      }
    }
    // The set is replaced, not added to: a device that did not answer drops out, and so does a
    // manual online mark the probe did not confirm. A listed device that was skipped stays online
    // through `kesiftekiler`.
    if (canlilar != yoklamaCanlilari) {
      yoklamaCanlilari = canlilar;
      birlesimiHesapla();
    }
  } catch (const std::exception &) {
    // A failed pass leaves the online set as it was.
  }
  // Reached after a failed pass as well, because the catch swallows the error; otherwise no later
  // probe would run.
  yoklamaSuruyor = false;
}

// Makes an address from which the device authenticated its stored one. An empty address, an
// unknown id or an unchanged address writes nothing.
QCoro::Task<void> LanAgServisi::Ic::adresDogrulandi(QString id, QString adres) {
  const std::shared_ptr<Ic> ben = shared_from_this();
  if (adres.isEmpty())
    co_return;
  QCoro::Task<std::optional<Cihaz>> okuma = db->cihazlar().cihazGetir(id);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (!c || c->sonIp == adres)
    co_return;
  qInfo().noquote() << "LanAgServisi: " + c->ad + " (" + id + ") adresi doğrulandı: " +
                           (c->sonIp.isEmpty() ? QStringLiteral("(bilinmiyor)") : c->sonIp) + " → " + adres;
  QCoro::Task<qint64> yazma = db->cihazlar().cihazSonIpGuncelle(id, adres);
  co_await std::move(yazma);
}

// ---- Automatic sync

QCoro::Task<void> LanAgServisi::Ic::indeksCek(Cihaz cihaz, bool tamZorla) {
  const std::shared_ptr<Ic> ben = shared_from_this();
  const QString id = cihaz.cihazId;
  // This reference is good only up to the first await: other calls may insert into or erase from
  // the hash meanwhile. That is why the code after the wait looks the entry up by id again.
  Cekim &c = cekimler[id];
  if (c.suren) {
    // One pull runs: at most one more waits behind it; a third trigger joins that one.
    if (c.bekleyenVar)
      co_return;
    c.bekleyenVar = true;
    // A loop, because a new caller may find no pull running and start one before this waiter
    // resumes; it then has to wait for that one too.
    while (cekimler.value(id).suren) {
      // Own copy of the latch, as the ending pull resets the one in the entry.
      const std::shared_ptr<TekSeferlikBitis> suren = cekimler.value(id).suren;
      QCoro::Task<void> bekleme = suren->bekle();
      co_await std::move(bekleme);
    }
    cekimler[id].bekleyenVar = false;
  }
  const auto bitis = std::make_shared<TekSeferlikBitis>();
  cekimler[id].suren = bitis;
  // Frees the slot on a normal end and on an exception alike. The entry loses its latch before the
  // latch completes, so a waiter that wakes sees no pull running. The entry itself stays while
  // someone waits, since it carries the waiting flag.
  struct Birak {
    Ic &ic;
    QString id;
    std::shared_ptr<TekSeferlikBitis> bitis;
    ~Birak() {
      auto i = ic.cekimler.find(id);
      if (i != ic.cekimler.end() && i->suren == bitis) {
        i->suren.reset();
        if (!i->bekleyenVar)
          ic.cekimler.erase(i);
      }
      bitis->tamamla();
    }
  } birak{*this, id, bitis};
  LanSenkronIstemcisi i = istemci();
  QCoro::Task<QList<YeniOge>> cekim = i.indeksiAl(cihaz.guvenToken, cihaz.sonIp, id, tamZorla);
  co_await std::move(cekim);
}

// One automatic sync of an own device: checks, readiness gate, index pull, backup. `zorla` lifts
// the minimum interval and nothing else; a forced call still needs an address, a token, an intact
// pairing and the device on the LAN. It relies on its callers to pass layer 0 devices.
QCoro::Task<void> LanAgServisi::Ic::otomatikSenkron(Cihaz cihaz, bool zorla) {
  const std::shared_ptr<Ic> ben = shared_from_this();
  if (cihaz.sonIp.isEmpty() || cihaz.guvenToken.isEmpty() || cihaz.eslesmeKoptu)
    co_return;
  // Link sync goes first, before this sync's own rules (it has its own).
  arkaPlandaBaslat(BaglantiEsitlemeServisi::esitle(*db, cihaz), QStringLiteral("BaglantiEsitleme"));
  const QString id = cihaz.cihazId;
  if (!lanUzerindeMi(id))
    co_return;
  // A forced request is remembered for one more run, however many arrive, since the set holds the
  // id once. An unforced one is dropped.
  if (otoSenkronSurenler.contains(id)) {
    if (zorla)
      otoSenkronTekrar.insert(id);
    co_return;
  }
  if (!zorla) {
    const auto son = sonOtoSenkron.constFind(id);
    // With the last start at 0 ms, a call at 899 999 ms returns and one at 900 000 ms goes on.
    if (son != sonOtoSenkron.constEnd() && saat().simdiMs() - *son < kEnAzSenkronAraligiMs)
      co_return;
  }
  QCoro::Task<void> kapi = SenkronHazirlik::bekle();
  co_await std::move(kapi);
  // Asked again because another call for the same device may have passed the gate while this one
  // waited; without it two syncs could run side by side.
  if (otoSenkronSurenler.contains(id)) {
    if (zorla)
      otoSenkronTekrar.insert(id);
    co_return;
  }
  otoSenkronSurenler.insert(id);
  // Noted at the start, so a sync that fails also holds back unforced ones for the interval.
  sonOtoSenkron.insert(id, saat().simdiMs());
  try {
    arkaPlandaBaslat(peerProfiliTazele(*db, cihaz), QStringLiteral("LanAgServisi"));
    // The backup starts after the pull has returned. An exception from the pull skips the backup
    // and ends in the log line below.
    QCoro::Task<void> cekim = indeksCek(cihaz, false);
    co_await std::move(cekim);
    QCoro::Task<void> yedek = otomatikYedekleriTamamla(cihaz);
    co_await std::move(yedek);
  } catch (const std::exception &e) {
    qWarning().noquote() << "LanAgServisi: otomatik senkron hata (" + cihaz.ad + "): " + QString::fromUtf8(e.what());
  }
  // Has to come before the repeat is started, or the repeat would find the device still busy and
  // go back into the waiting set.
  otoSenkronSurenler.remove(id);
  if (otoSenkronTekrar.remove(id))
    arkaPlandaBaslat(otomatikSenkronOku(id, true), QStringLiteral("LanAgServisi"));
}

QCoro::Task<void> LanAgServisi::Ic::otomatikSenkronOku(QString cihazId, bool zorla) {
  const std::shared_ptr<Ic> ben = shared_from_this();
  // The row as it is now: its address may have been learnt since the caller read it.
  QCoro::Task<std::optional<Cihaz>> okuma = db->cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  // The layer check for callers that know just an id: a deleted device, or one that is no longer
  // an own device, ends here.
  if (!c || c->katman != 0)
    co_return;
  QCoro::Task<void> senkron = otomatikSenkron(*c, zorla);
  co_await std::move(senkron);
}

// Takes the row by value, because it runs in the background and its caller's copy may be gone
// before the send ends.
QCoro::Task<void> LanAgServisi::Ic::tetikGonder(Cihaz cihaz) {
  const std::shared_ptr<Ic> ben = shared_from_this();
  LanSenkronIstemcisi i = istemci();
  QCoro::Task<void> gonderim = i.senkronTetikleGonder(cihaz.guvenToken, cihaz.sonIp);
  co_await std::move(gonderim);
}

// Copies from the device what is to be backed up into the configured folder. Without settings, a
// folder, or a Wi-Fi or Ethernet connection the round is left out; nothing is queued for later,
// the next sync tries again.
QCoro::Task<void> LanAgServisi::Ic::otomatikYedekleriTamamla(Cihaz cihaz) {
  const std::shared_ptr<Ic> ben = shared_from_this();
  if (cihaz.sonIp.isEmpty() || cihaz.guvenToken.isEmpty() || !ayarlar)
    co_return;
  const QString kok = ayarlar->eslesmeKlasoru().value_or(QString());
  if (kok.isEmpty())
    co_return;
  QCoro::Task<bool> ag = AgBaglantiServisi::wifiYaDaEthernetVarMi();
  if (!co_await std::move(ag)) {
    qInfo().noquote() << "LanAgServisi: Wi-Fi yok — otomatik yedek turu atlandı.";
    co_return;
  }
  LanSenkronIstemcisi i = istemci();
  QCoro::Task<qint64> yedek =
      i.cihazdanYedekle(kok, cihaz.guvenToken, cihaz.sonIp, cihazGorunenAd(std::optional<Cihaz>(cihaz)), cihaz.cihazId);
  const qint64 adet = co_await std::move(yedek);
  // A round that copied nothing needs no scan of the local folders.
  if (adet > 0) {
    if (baglantilar.hizliTara)
      baglantilar.hizliTara();
    else
      birKezYaz(QStringLiteral("LanAgServisi: hızlı tarama yok, yedek sonrası tarama atlandı."));
  }
}

// A peer's trigger, with the sender known by its token alone. An own device gets a forced sync
// with backup. Any other layer gets a full index pull and no backup, and passes neither the
// minimum interval nor the readiness gate. An unknown token does nothing.
QCoro::Task<void> LanAgServisi::Ic::senkronTetikGeldi(QString token) {
  const std::shared_ptr<Ic> ben = shared_from_this();
  QCoro::Task<std::optional<Cihaz>> okuma = db->cihazlar().cihazGetirByToken(token);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (!c)
    co_return;
  if (c->katman == 0) {
    qInfo().noquote() << "LanAgServisi: " + c->ad + " senkron_tetikle → çekme turu.";
    QCoro::Task<void> senkron = otomatikSenkron(*c, true);
    co_await std::move(senkron);
    co_return;
  }
  qInfo().noquote() << "LanAgServisi: " + c->ad + " senkron_tetikle (Ailem/Arkadaş) → tam çekme turu.";
  if (!c->sonIp.isEmpty())
    arkaPlandaBaslat(indeksCek(*c, true), QStringLiteral("LanAgServisi"));
}

// ---- The class

LanAgServisi::LanAgServisi() : LanAgServisi(LanKesifServisi::Ayarlar::ortamdan()) {}

// Builds the state without starting anything: until `baslat` runs there is no database, and the
// static queries do not see this instance.
LanAgServisi::LanAgServisi(LanKesifServisi::Ayarlar kesifAyarlari)
    : kesif(std::move(kesifAyarlari)), ic_(std::make_shared<Ic>()), es_(lanAgEslesmeYap(this)) {
  ic_->dis = this;
}

// The static queries are cut off first, then the timers and servers go. Coroutines may still hold
// the state afterwards, which is why `dis` is cleared.
LanAgServisi::~LanAgServisi() {
  if (gOrnek == this)
    gOrnek = nullptr;
  ic_->periyodikSenkronlar.clear();
  ic_->yoklamaZamanlayici.reset();
  if (ic_->senkronSunucusu)
    ic_->senkronSunucusu->durdur();
  ic_->senkronSunucusu.reset();
  ic_->medyaSunucusu.reset();
  ic_->dis = nullptr;
  lanAgEslesmeBirak(*es_);
}

bool LanAgServisi::basladiMi() const { return ic_->basladi; }

QCoro::Task<void> LanAgServisi::baslat(QString cihazAdi, QString cihazId, Veritabani &db, AyarlarServisi *ayarlar,
                                       Baglantilar baglantilar) {
  const std::shared_ptr<Ic> ic = ic_;
  // Set before the first await, so a second call made during start-up returns at once, although
  // the servers may not be up yet.
  if (std::exchange(ic->basladi, true))
    co_return;
  gOrnek = this;
  ic->db = &db;
  ic->ayarlar = ayarlar;
  ic->baglantilar = std::move(baglantilar);
  ic->cihazAdi = cihazAdi;
  ic->cihazId = cihazId;
  // The servers and the pairing side are brought up before the device is advertised, so that a
  // peer that finds it has something to connect to.
  QCoro::Task<void> yenileme = ic->sunuculariYenile();
  co_await std::move(yenileme);
  QCoro::Task<void> eslesme = eslesmeBaslat(cihazAdi, cihazId, db, ayarlar);
  co_await std::move(eslesme);
  QCoro::Task<void> yayin = kesif.yayinBaslat(cihazAdi, cihazId);
  co_await std::move(yayin);
  QCoro::Task<void> tarama = kesif.taramaBaslat();
  co_await std::move(tarama);
  const std::weak_ptr<Ic> zayif = ic;
  ic->kesifAboneligi = kesif.cihazlarAkisi().dinle(&ic->baglam, [zayif](const QList<KesifCihaz> &l) {
    if (const std::shared_ptr<Ic> i = zayif.lock())
      i->kesifGuncellendi(l);
  });
  ic->agTuruAboneligi = AgBaglantiServisi::agTuruDegisimleri().dinle(&ic->baglam, [zayif](const bool &var) {
    const std::shared_ptr<Ic> i = zayif.lock();
    // `kesif` belongs to the service, not to the state, so a live state alone is not enough here.
    if (!i || !i->dis)
      return;
    LanKesifServisi &k = i->dis->kesif;
    if (var)
      arkaPlandaBaslat(k.yayinBaslat(i->cihazAdi, i->cihazId), QStringLiteral("LanAgServisi"));
    else
      arkaPlandaBaslat(k.yayinDurdur(), QStringLiteral("LanAgServisi"));
  });
  ic->yoklamaZamanlayici = saat().zamanlayiciYap();
  // Ticks ask for an ordinary pass, which leaves out devices discovery lists.
  ic->yoklamaZamanlayici->baslat(kYoklamaAraligiMs, true, [zayif] {
    if (const std::shared_ptr<Ic> i = zayif.lock())
      arkaPlandaBaslat(i->yoklamaTuru(), QStringLiteral("LanAgServisi"));
  });
  // Not awaited, so devices that do not answer cannot hold up the end of start-up.
  arkaPlandaBaslat(ic->yoklamaTuru(), QStringLiteral("LanAgServisi"));
}

QCoro::Task<void> LanAgServisi::senkronSunucusuYenile() {
  const std::shared_ptr<Ic> ic = ic_;
  // Before `baslat` there is no database to read tokens from; `baslat` does the first refresh
  // itself.
  if (!ic->db)
    co_return;
  QCoro::Task<void> yenileme = ic->sunuculariYenile();
  co_await std::move(yenileme);
}

QCoro::Task<void> LanAgServisi::tumEslesmisleriSimdiSenkronla() {
  const std::shared_ptr<Ic> ic = ic_;
  if (!ic->db)
    co_return;
  QCoro::Task<std::vector<Cihaz>> okuma = ic->db->cihazlar().tumCihazlar();
  const std::vector<Cihaz> cihazlar = co_await std::move(okuma);
  // Started side by side, so that a slow device does not delay the others. Those off the LAN drop
  // out inside `otomatikSenkron`.
  for (const Cihaz &c : cihazlar)
    if (c.katman == 0)
      arkaPlandaBaslat(ic->otomatikSenkron(c, true), QStringLiteral("LanAgServisi"));
}

QCoro::Task<void> LanAgServisi::paylasimDegisti(QString cihazId) {
  const std::shared_ptr<Ic> ic = ic_;
  if (!ic->db)
    co_return;
  QCoro::Task<std::optional<Cihaz>> okuma = ic->db->cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (!c || c->guvenToken.isEmpty())
    co_return;
  // Both directions are refreshed: the peer is told to pull from here, and its index is pulled as
  // well. This holds for paired devices of any layer.
  if (!c->sonIp.isEmpty() && ic->lanUzerindeMi(cihazId)) {
    arkaPlandaBaslat(ic->tetikGonder(*c), QStringLiteral("LanAgServisi"));
    arkaPlandaBaslat(ic->indeksCek(*c, false), QStringLiteral("LanAgServisi"));
    co_return;
  }
  // Off the LAN: the trigger and the index refresh over the internet.
  InternetSenkronYolu *internet = internetSenkronYolu();
  if (!internet) {
    internetYokYaz(QStringLiteral("LanAgServisi"), QStringLiteral("paylaşım değişikliği"));
    co_return;
  }
  internet->senkronTetikleGonder(cihazId);
  arkaPlandaBaslat(internet->indexYenileYeniOgeler(cihazId, c->guvenToken), QStringLiteral("LanAgServisi"));
}

void LanAgServisi::agDegisti() {
  if (!ic_->basladi)
    return;
  arkaPlandaBaslat(kesif.yenidenTara(), QStringLiteral("LanAgServisi"));
  // This device may have a new address: every own device hears from it now (the probe
  // proves the token from there), listed by discovery or not.
  arkaPlandaBaslat(ic_->yoklamaTuru(true), QStringLiteral("LanAgServisi"));
}

void LanAgServisi::adiYenidenYayinla(QString cihazId, QString yeniAd) {
  // Kept in the state too, because advertising restarts with this name when the network type
  // changes.
  ic_->cihazAdi = yeniAd;
  if (LanEslesmeSunucusu *s = eslesmeSunucusu())
    s->adAyarla(yeniAd);
  arkaPlandaBaslat(kesif.yayinBaslat(yeniAd, cihazId), QStringLiteral("LanAgServisi"));
}

void LanAgServisi::otomatikSenkronBaslat(QString cihazId, bool zorla) {
  if (ic_->db)
    arkaPlandaBaslat(ic_->otomatikSenkronOku(std::move(cihazId), zorla), QStringLiteral("LanAgServisi"));
}

// The timer does not come back while the device stays listed: `kesifSonrasi` makes one only when a
// device newly appears in discovery.
void LanAgServisi::periyodikSenkronuDurdur(const QString &cihazId) {
  if (const auto z = ic_->periyodikSenkronlar.take(cihazId))
    z->durdur();
}

LanAgServisi *LanAgServisi::ornek() { return gOrnek; }

bool LanAgServisi::cihazLanUzerindeMi(const QString &cihazId) { return gOrnek && gOrnek->ic_->lanUzerindeMi(cihazId); }

bool LanAgServisi::lanYoluVar(const Cihaz &cihaz) {
  return !cihaz.sonIp.isEmpty() && cihazLanUzerindeMi(cihaz.cihazId);
}

std::optional<QString> LanAgServisi::canliIp(const QString &cihazId) {
  if (!gOrnek)
    return std::nullopt;
  // May be out of date, since entries remain after the device has left the discovery list.
  const auto i = gOrnek->ic_->canliIpler.constFind(cihazId);
  if (i == gOrnek->ic_->canliIpler.constEnd())
    return std::nullopt;
  return *i;
}

void LanAgServisi::manuelCevrimiciIsaretle(const QString &cihazId) {
  if (!gOrnek)
    return;
  // Goes into the probe's set, so the mark lasts until a probe pass ends without an answer from
  // the device.
  gOrnek->ic_->yoklamaCanlilari.insert(cihazId);
  gOrnek->ic_->birlesimiHesapla();
}

void LanAgServisi::manuelCevrimdisiIsaretle(const QString &cihazId) {
  if (!gOrnek)
    return;
  Ic &ic = *gOrnek->ic_;
  // `|` rather than `||`, so that both removals run. For a device in both sets, `||` would stop
  // after the first, and the union would still show it online.
  const bool vardi = ic.kesiftekiler.remove(cihazId) | ic.yoklamaCanlilari.remove(cihazId);
  if (vardi)
    ic.birlesimiHesapla();
}

const Akis<QSet<QString>> &LanAgServisi::cevrimiciCihazlar() const { return ic_->cevrimiciAkisi; }

QSet<QString> LanAgServisi::anlikCevrimici() const { return ic_->cevrimici; }

QCoro::Task<void> lanAgiBaslat(Veritabani &db, AyarlarServisi &ayarlar) {
  if (!lanAg)
    co_return;
  LanAgBaglantilari b;
  b.hizliTara = [] {
    // Checked when the scan is wanted, not when the hook is made, so the indexer may be created
    // later than this call.
    if (indeksleyici)
      arkaPlandaBaslat(indeksleyici->hizliTara(false, false), QStringLiteral("İndeksleyici"));
  };
  // Also keeps the subscription below from being made again by a second call.
  if (lanAg->basladiMi())
    co_return;
  QCoro::Task<void> baslama = lanAg->baslat(ayarlar.cihazAdi(), ayarlar.cihazId(), db, &ayarlar, std::move(b));
  co_await std::move(baslama);
  // Another network: discovery browses again from an empty list.
  static Abonelik kimlik;
  static QObject baglam;
  // Held in statics, so the subscription outlasts this coroutine; the handler therefore checks
  // `lanAg` each time.
  kimlik = AgBaglantiServisi::agKimligiDegisimleri().dinle(&baglam, [](const std::optional<QString> &) {
    if (lanAg)
      lanAg->agDegisti();
  });
}

} // namespace kavilo
