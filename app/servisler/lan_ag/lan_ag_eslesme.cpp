// LanAgServisi: pairing by code on the LAN, re-pairing, the layer and unpair notices of
// both roads and the pairing-state query. Declared in lan_ag_servisi.h.

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/lan_tel_sifreleme.h"
#include "cekirdek/saat.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_eslesme_istemcisi.h"
#include "servisler/lan_ag/lan_eslesme_sunucusu.h"
#include "servisler/senkron/profil_senkron_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QHash>
#include <QJsonObject>

#include <exception>

namespace kavilo {

namespace {

// How long a question to the user stays open, for a new pairing and for a re-pairing alike. It
// also sets how old one of our own re-pairings may be when its answer arrives: 300,000 + 30,000
// ms, so 330 s after it began.
constexpr qint64 kOnaySuresiMs = 300'000;
// A relayed re-pairing answer is sent four times over 30 s: the first applies.
constexpr qint64 kTekrarYanitTekrarMs = 30'000;
// A state query sends its question up to three times and waits 3 s after each, so it ends within
// about 9 s. A caller that joins a running query waits up to 10 s, a little longer than the query
// itself can take.
constexpr qint64 kDurumSorguBeklemeMs = 3'000;
constexpr qint64 kDurumSorguKatilmaMs = 10'000;
constexpr int kDurumSorguDenemesi = 3;

void yaz(const QString &satir) { qInfo().noquote() << QStringLiteral("LanAgServisi: ") + satir; }

// The one slot that indeksSifirlayiciKur fills and indeksTazele reads. It is null until something
// is installed, and readers must check for that.
LanAgServisi::IndeksSifirlayici &indeksSifirlayici() {
  static LanAgServisi::IndeksSifirlayici s = nullptr;
  return s;
}

const QString kBilesen = QStringLiteral("LanAgServisi");

} // namespace

// The state behind the pairing half of the service, shared by the code server's handlers and the
// running coroutines. Handlers hold it weakly, while coroutines that wait hold it strongly, so it
// can outlive the service. After a wait, `dis` may therefore be null, and `db` is null until
// eslesmeBaslat has run.
struct LanAgServisi::Eslesme : std::enable_shared_from_this<LanAgServisi::Eslesme> {
  LanAgServisi *dis = nullptr;
  Veritabani *db = nullptr;
  AyarlarServisi *ayarlar = nullptr;
  QString cihazId;
  QString cihazAdi;
  std::unique_ptr<LanEslesmeSunucusu> sunucu;

  Akis<LanEslesmeOnayIstegi> onayIstekleri;
  Akis<TekrarEslesmeOnayIstegi> tekrarIstekleri;
  Akis<KatmanIstegi> katmanIstekleri;
  Akis<KatmanSonucu> katmanSonuclari;
  Akis<QString> onayBekliyorlar;
  Akis<bool> bekleIptalleri;
  Akis<QString> tamamlananlar;
  Akis<QString> koptuBildirimleri;

  // A re-pairing approval waiting for the user: every request of the device joins it
  // and receives the one token it makes.
  struct TekrarOnay {
    // The user's yes or no. It is completed by whoever shows the question, or with false once the
    // wait is over.
    TekSeferlikYanitPtr<bool> yanit = std::make_shared<TekSeferlikYanit<bool>>();
    // What the approval came to, completed once after the new token is stored. The inner optional
    // is empty for a refusal, so joined requests can tell "decided, no token" from a wait that ran
    // out.
    TekSeferlikYanitPtr<std::optional<QString>> token = std::make_shared<TekSeferlikYanit<std::optional<QString>>>();
  };
  QHash<QString, std::shared_ptr<TekrarOnay>> tekrarEslesmeOnaylari;
  // The open pairing-state query of each device. A second caller joins the one found here instead
  // of sending its own signals.
  QHash<QString, TekSeferlikYanitPtr<bool>> durumSorgulari;
  // Our re-pairings waiting for the peer's answer: when they began, and whether an
  // answer was applied (its repeats are dropped).
  struct BekleyenTekrar {
    qint64 baslangicMs = 0;
    bool cevaplandi = false;
  };
  QHash<QString, BekleyenTekrar> bekleyenTekrarlar;
  // Our layer requests waiting for the peer's answer: the layer asked for.
  QHash<QString, qint64> bekleyenKatmanIstekleri;
  // The token whose after-pairing index reset ran, per device.
  QHash<QString, QString> sifirlananTokenlar;
  // Addresses an authenticated probe reached, per device.
  QHash<QString, QString> onayliAdresler;

  // The settings are asked on each call and win over the name given at start, which serves only
  // when there are no settings.
  QString kendiAd() const { return ayarlar ? ayarlar->cihazAdi() : cihazAdi; }

  // The id is taken by value because it must live in the coroutine's frame across the wait; a
  // reference could outlast the caller's string.
  QCoro::Task<std::optional<Cihaz>> cihaz(QString id) {
    QCoro::Task<std::optional<Cihaz>> okuma = db->cihazlar().cihazGetir(std::move(id));
    co_return co_await std::move(okuma);
  }

  // Has the service refresh its sync server after a change to a device's row. Callers write the
  // row first and call this after, so the refresh never runs ahead of the write.
  QCoro::Task<void> yenile() {
    if (!dis)
      co_return; // the service is gone (its destructor let go of this state)
    QCoro::Task<void> y = dis->senkronSunucusuYenile();
    co_await std::move(y);
  }

  QCoro::Task<void> katmanYaz(QString id, qint64 katman) {
    QCoro::Task<qint64> yazma = db->cihazlar().cihazKatmanGuncelle(id, katman);
    co_await std::move(yazma);
    QCoro::Task<void> y = yenile();
    co_await std::move(y);
  }

  // Upserts the row of a renewed pairing (other columns kept) and makes the token accepted.
  QCoro::Task<void> tokenYaz(Cihaz c, QString token) {
    // Layer and address are left unset, so a renewal keeps the ones the first pairing stored.
    // eslesmeKaydet, in contrast, sets both.
    auto k = CihazlarCompanion::insert(c.cihazId, c.ad);
    k.guvenToken = token;
    k.sonGorulme = std::optional<QDateTime>(saat().simdi());
    // A renewed token also ends an earlier unpairing; with the mark left on, the handlers here
    // would go on ignoring the device's layer requests.
    k.eslesmeKoptu = false;
    QCoro::Task<qint64> yazma = db->cihazlar().cihazKaydet(k);
    co_await std::move(yazma);
    QCoro::Task<void> y = yenile();
    co_await std::move(y);
  }

  QCoro::Task<bool> lanEslesmeOnayIste(QString cihazAdi, qint64 katman);
  QCoro::Task<bool> eslesmeKaydet(LanEslesmeKaydi k);
  void eslesmeSonrasi(LanEslesmeKaydi k, bool istemci);
  QCoro::Task<void> profilTazele(QString id);
  QCoro::Task<bool> adresGecerliMi(QString id, QString adres);
  QCoro::Task<std::optional<QString>> tekrarEslesmeIste(QString id, QString ad);
  QCoro::Task<void> tekrarEslesmeYanitAlindi(QString id, bool onay, std::optional<QString> token);
  QCoro::Task<void> tekrarEslesmeIstegiAlindi(QString gonderen, QString ad);
  QCoro::Task<void> eslesmeDurumYanitAlindi(QString id, bool eslesmeVar);
  QCoro::Task<void> eslesmeDurumSorgusuAlindi(QString id);
  QCoro::Task<void> indeksTazele(QString id);
};

// The state must be owned by a shared_ptr from the start, because its coroutines call
// shared_from_this.
std::shared_ptr<LanAgServisi::Eslesme> lanAgEslesmeYap(LanAgServisi *dis) {
  auto e = std::make_shared<LanAgServisi::Eslesme>();
  e->dis = dis;
  return e;
}

// Lets go of the state when the service ends. The server goes first, then `dis` is cleared:
// coroutines still waiting keep the state alive, find `dis` null in yenile and skip the refresh.
void lanAgEslesmeBirak(LanAgServisi::Eslesme &es) {
  es.sunucu.reset();
  es.dis = nullptr;
}

// ---- Start

QCoro::Task<void> LanAgServisi::eslesmeBaslat(QString cihazAdi, QString cihazId, Veritabani &db,
                                             AyarlarServisi *ayarlar) {
  // A strong reference in the frame: the code after the wait uses this copy and not the service
  // object.
  const std::shared_ptr<Eslesme> es = es_;
  es->db = &db;
  es->ayarlar = ayarlar;
  es->cihazId = cihazId;
  es->cihazAdi = cihazAdi;
  // The handlers are owned by the server and the server by this state. A strong pointer in them
  // would close a circle, and the state would never be freed.
  const std::weak_ptr<Eslesme> zayif = es;
  LanEslesmeSunucusu::Isleyiciler h;
  h.eslesmeKaydet = [zayif](LanEslesmeKaydi k) -> QCoro::Task<bool> {
    // The task starts running at the call and takes its own strong reference before its first
    // wait, so `e` may go out of scope on return.
    if (const std::shared_ptr<Eslesme> e = zayif.lock())
      return e->eslesmeKaydet(std::move(k));
    // With the state gone the server still needs a task to await, so it gets one that is already
    // finished with a refusal. The small lambda captures nothing, so its coroutine depends on no
    // closure.
    return []() -> QCoro::Task<bool> { co_return false; }();
  };
  h.eslesmeTamamlandi = [zayif](LanEslesmeKaydi k) {
    if (const std::shared_ptr<Eslesme> e = zayif.lock())
      e->eslesmeSonrasi(std::move(k), false);
  };
  h.onayIste = [zayif](QString ad, qint64 katman) -> QCoro::Task<bool> {
    if (const std::shared_ptr<Eslesme> e = zayif.lock())
      return e->lanEslesmeOnayIste(std::move(ad), katman);
    return []() -> QCoro::Task<bool> { co_return false; }();
  };
  h.tekrarEslesmeIste = [zayif](QString id, QString ad) -> QCoro::Task<std::optional<QString>> {
    if (const std::shared_ptr<Eslesme> e = zayif.lock())
      return e->tekrarEslesmeIste(std::move(id), std::move(ad));
    return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
  };
  h.adresGecerliMi = [zayif](QString id, QString adres) -> QCoro::Task<bool> {
    if (const std::shared_ptr<Eslesme> e = zayif.lock())
      return e->adresGecerliMi(std::move(id), std::move(adres));
    return []() -> QCoro::Task<bool> { co_return false; }();
  };
  // The notices run the service's own handlers (not awaited by the server).
  const auto servis = [zayif]() -> LanAgServisi * {
    // Null in two cases: the state is gone, or it lives on in a running coroutine but the service
    // has let go of it. The notice is then dropped.
    const std::shared_ptr<Eslesme> e = zayif.lock();
    return e ? e->dis : nullptr;
  };
  h.eslesmeKoptu = [servis](QString id) {
    if (LanAgServisi *s = servis())
      arkaPlandaBaslat(s->eslesmeKoptuAlindi(std::move(id)), kBilesen);
  };
  h.katmanBildirimi = [servis](QString id, qint64 k) {
    if (LanAgServisi *s = servis())
      arkaPlandaBaslat(s->katmanBildirAlindi(std::move(id), k), kBilesen);
  };
  h.katmanIstegi = [servis](QString id, qint64 k) {
    if (LanAgServisi *s = servis())
      arkaPlandaBaslat(s->katmanIstegiAlindi(std::move(id), k), kBilesen);
  };
  h.katmanYaniti = [servis](QString id, qint64 k, bool onay) {
    if (LanAgServisi *s = servis())
      arkaPlandaBaslat(s->katmanYanitAlindi(std::move(id), k, onay), kBilesen);
  };
  // The new name of a device is the devices screen's to store while it is open.
  es->sunucu = std::make_unique<LanEslesmeSunucusu>(cihazId, cihazAdi, std::move(h));
  // Awaited so that a server that could not start is removed again; eslesmeSunucusu() then returns
  // null, and the rest of the service goes on without it.
  QCoro::Task<bool> baslama = es->sunucu->baslat();
  if (!co_await std::move(baslama))
    es->sunucu.reset(); // no pairing by code, re-pairing over the LAN or LAN notices
}

// Null before the start, after a failed start and once the state has been released, so callers
// must check it.
LanEslesmeSunucusu *LanAgServisi::eslesmeSunucusu() { return es_->sunucu.get(); }

// ---- Pairing by code

QCoro::Task<bool> LanAgServisi::Eslesme::lanEslesmeOnayIste(QString cihazAdi, qint64 katman) {
  const std::shared_ptr<Eslesme> ben = shared_from_this();
  const auto yanit = std::make_shared<TekSeferlikYanit<bool>>();
  onayIstekleri.yayinla(LanEslesmeOnayIstegi{cihazAdi, katman, yanit});
  QCoro::Task<std::optional<bool>> bekleme = yanit->bekle(kOnaySuresiMs);
  const std::optional<bool> r = co_await std::move(bekleme);
  // An answer given after the wait changes nothing.
  yanit->tamamla(false);
  co_return r.value_or(false);
}

// Stores a pairing made by code, for the server side and the client side alike. The result is true
// only after both the row is written and the servers are refreshed.
QCoro::Task<bool> LanAgServisi::Eslesme::eslesmeKaydet(LanEslesmeKaydi k) {
  const std::shared_ptr<Eslesme> ben = shared_from_this();
  // `cihazId` alone is this device's own id and `k.cihazId` the peer's. A device must not pair
  // with itself, and an empty id cannot name a row.
  if (k.cihazId.isEmpty() || k.cihazId == cihazId || !db)
    co_return false;
  auto c = CihazlarCompanion::insert(k.cihazId, k.ad);
  c.katman = k.katman;
  c.guvenToken = k.guvenToken;
  c.sonIp = k.ip;
  c.sonGorulme = std::optional<QDateTime>(saat().simdi());
  // The device may be one that was unpaired earlier; pairing by code again clears its mark.
  c.eslesmeKoptu = false;
  QCoro::Task<qint64> yazma = db->cihazlar().cihazKaydet(c);
  co_await std::move(yazma);
  // The servers accept the token before the peer hears of it.
  QCoro::Task<void> y = yenile();
  co_await std::move(y);
  co_return true;
}

// The steps after a stored pairing. `istemci` is true when this device was the client of the
// exchange; only then is the layer also sent to the peer's LAN address. The internet road carries
// it in both roles when it exists. The sends and the profile refresh run in the background, so
// subscribers of `tamamlananlar` must not expect them to be finished.
void LanAgServisi::Eslesme::eslesmeSonrasi(LanEslesmeKaydi k, bool istemci) {
  if (istemci && !k.ip.isEmpty())
    arkaPlandaBaslat(LanEslesmeIstemcisi::katmanBildir(cihazId, k.ip, k.katman), kBilesen);
  if (InternetSenkronYolu *i = internetSenkronYolu())
    i->katmanBildir(k.cihazId, k.katman);
  else
    internetYokYaz(kBilesen, QStringLiteral("katman_bildir"));
  arkaPlandaBaslat(profilTazele(k.cihazId), kBilesen);
  // The exchange itself reached the peer at its address: it is on the LAN now, so the
  // first pull after pairing takes the LAN road at once.
  if (!k.ip.isEmpty()) {
    LanAgServisi::adresOnaylandi(k.cihazId, k.ip);
    LanAgServisi::manuelCevrimiciIsaretle(k.cihazId);
  }
  tamamlananlar.yayinla(k.cihazId);
}

// Reads the row again rather than taking it from the caller, since it runs in the background; a
// device that is gone by then is skipped.
QCoro::Task<void> LanAgServisi::Eslesme::profilTazele(QString id) {
  const std::shared_ptr<Eslesme> ben = shared_from_this();
  QCoro::Task<std::optional<Cihaz>> okuma = cihaz(id);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (c) {
    QCoro::Task<void> t = peerProfiliTazele(*db, *c);
    co_await std::move(t);
  }
}

QCoro::Task<bool> LanAgServisi::Eslesme::adresGecerliMi(QString id, QString adres) {
  const std::shared_ptr<Eslesme> ben = shared_from_this();
  // An id with no confirmed address yields an empty string from the table below, which an empty
  // `adres` would match. It is therefore refused first.
  if (adres.isEmpty())
    co_return false;
  QCoro::Task<std::optional<Cihaz>> okuma = cihaz(id);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  // Either address will do. If the row holds A and a probe confirmed B, then A and B pass and C
  // does not. A device without a row fails even when a confirmed address is on record for it.
  co_return c && (c->sonIp == adres || onayliAdresler.value(id) == adres);
}

// The client's end of a pairing by code: it goes through the same store and after-steps as the
// server's end, but with `istemci` true.
QCoro::Task<void> LanAgServisi::istemciLanEslesmesiKaydet(QString ad, QString cihazId, QString guvenToken, QString ip,
                                                          qint64 katman) {
  const std::shared_ptr<Eslesme> es = es_;
  if (!es->db || cihazId == es->cihazId)
    co_return;
  LanEslesmeKaydi k{cihazId, ad, guvenToken, ip, katman};
  // Given a copy, because `k` is needed again for the after-steps. These run only when the row was
  // stored.
  QCoro::Task<bool> kayit = es->eslesmeKaydet(k);
  if (!co_await std::move(kayit))
    co_return;
  es->eslesmeSonrasi(std::move(k), true);
}

void LanAgServisi::istemciEslesmeBekliyor(QString ad) { es_->onayBekliyorlar.yayinla(ad); }

// Ends the wait that istemciEslesmeBekliyor announced. Re-pairing uses the same two streams, so a
// screen need listen to only one pair.
void LanAgServisi::istemciEslesmeBekliyorIptal() { es_->bekleIptalleri.yayinla(true); }

// ---- Layers

QCoro::Task<void> LanAgServisi::katmanBildirAlindi(QString cihazId, qint64 katman) {
  const std::shared_ptr<Eslesme> es = es_;
  if (!es->db)
    co_return;
  QCoro::Task<std::optional<Cihaz>> okuma = es->cihaz(cihazId);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (!c)
    co_return;
  yaz(QStringLiteral("%1 katman bildirdi: %2 (kayıtlı %3).").arg(c->ad).arg(katman).arg(c->katman));
  if (c->katman == katman)
    co_return;
  if (katman < c->katman) {
    // More rights than the pairing gave: only the user grants them.
    yaz(QStringLiteral("%1 daha geniş bir katman bildirdi (%2 → %3), kaydedilmedi; kullanıcıya soruluyor.")
            .arg(c->ad)
            .arg(c->katman)
            .arg(katman));
    // A device marked as unpaired gets no question; its notice ends in the log.
    if (!c->eslesmeKoptu)
      es->katmanIstekleri.yayinla(KatmanIstegi{c->ad, cihazId, katman});
    co_return;
  }
  // A narrower layer takes rights away, so it needs no consent and is applied at once.
  QCoro::Task<void> yazma = es->katmanYaz(cihazId, katman);
  co_await std::move(yazma);
  otomatikSenkronBaslat(cihazId, true);
}

// Only puts the request to the user; no layer changes here. The decision comes back through
// katmanIstegineYanitVer. Unknown and unpaired devices are dropped without an answer.
QCoro::Task<void> LanAgServisi::katmanIstegiAlindi(QString cihazId, qint64 katman) {
  const std::shared_ptr<Eslesme> es = es_;
  if (!es->db)
    co_return;
  QCoro::Task<std::optional<Cihaz>> okuma = es->cihaz(cihazId);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (c && !c->eslesmeKoptu)
    es->katmanIstekleri.yayinla(KatmanIstegi{c->ad, cihazId, katman});
}

// Carries the user's decision to the peer and applies it here. One road is used: the LAN if the
// device is reachable there, otherwise the internet. A refusal is sent too, but leaves the stored
// layer alone.
QCoro::Task<void> LanAgServisi::katmanIstegineYanitVer(QString cihazId, qint64 katman, bool onay) {
  const std::shared_ptr<Eslesme> es = es_;
  if (!es->db)
    co_return;
  QCoro::Task<std::optional<Cihaz>> okuma = es->cihaz(cihazId);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (!c)
    co_return;
  if (lanYoluVar(*c)) {
    // The order here is `onay`, then `katman`, while the internet road takes them the other way
    // round. Bool and integer convert silently into each other, so a swap would still compile.
    QCoro::Task<void> g = LanEslesmeIstemcisi::katmanYanitGonder(es->cihazId, c->sonIp, onay, katman);
    co_await std::move(g);
  } else if (InternetSenkronYolu *i = internetSenkronYolu()) {
    i->katmanYanitGonder(cihazId, katman, onay);
  } else {
    internetYokYaz(kBilesen, QStringLiteral("katman_yanit"));
  }
  if (!onay)
    co_return;
  QCoro::Task<void> yazma = es->katmanYaz(cihazId, katman);
  co_await std::move(yazma);
  QCoro::Task<void> degisim = paylasimDegisti(cihazId);
  co_await std::move(degisim);
}

QCoro::Task<void> LanAgServisi::katmanIstegiGonder(QString cihazId, qint64 katman) {
  const std::shared_ptr<Eslesme> es = es_;
  if (!es->db)
    co_return;
  QCoro::Task<std::optional<Cihaz>> okuma = es->cihaz(cihazId);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (!c || c->eslesmeKoptu)
    co_return;
  // Recorded before sending, because the answer can arrive while the send is still awaited, and
  // katmanYanitAlindi drops answers it finds no record for. There is one record per device: after
  // asking for 2 and then for 1, an answer about 2 is ignored.
  es->bekleyenKatmanIstekleri.insert(cihazId, katman);
  if (lanYoluVar(*c)) {
    QCoro::Task<void> g = LanEslesmeIstemcisi::katmanIstegiGonder(es->cihazId, c->sonIp, katman);
    co_await std::move(g);
  } else if (InternetSenkronYolu *i = internetSenkronYolu()) {
    i->katmanIstegiGonder(cihazId, katman);
  } else {
    internetYokYaz(kBilesen, QStringLiteral("katman_istegi"));
  }
}

QCoro::Task<void> LanAgServisi::katmanYanitAlindi(QString cihazId, qint64 katman, bool onay) {
  const std::shared_ptr<Eslesme> es = es_;
  if (!es->db)
    co_return;
  QCoro::Task<std::optional<Cihaz>> okuma = es->cihaz(cihazId);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (!c)
    co_return;
  const auto bekleyen = es->bekleyenKatmanIstekleri.constFind(cihazId);
  // The layer must match as well as the device, so a peer cannot answer with another layer than
  // the one asked for.
  if (bekleyen == es->bekleyenKatmanIstekleri.constEnd() || *bekleyen != katman) {
    yaz(QStringLiteral("%1: istenmemiş katman yanıtı yok sayıldı.").arg(c->ad));
    co_return;
  }
  // Taken out before the writes below wait, so a repeat of the answer arriving meanwhile finds
  // nothing and is dropped.
  es->bekleyenKatmanIstekleri.remove(cihazId);
  if (onay) {
    QCoro::Task<void> yazma = es->katmanYaz(cihazId, katman);
    co_await std::move(yazma);
    QCoro::Task<void> degisim = paylasimDegisti(cihazId);
    co_await std::move(degisim);
  }
  // Published for a yes and a no alike, and for a yes only after the new layer is stored.
  es->katmanSonuclari.yayinla(KatmanSonucu{c->ad, onay, katman});
}

// ---- Unpair and the pairing-state query

QCoro::Task<void> LanAgServisi::eslesmeKoptuAlindi(QString cihazId) {
  const std::shared_ptr<Eslesme> es = es_;
  if (!es->db)
    co_return;
  QCoro::Task<std::optional<Cihaz>> okuma = es->cihaz(cihazId);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  // A device already marked is left alone, so repeated notices do not tell the user twice.
  if (!c || c->eslesmeKoptu)
    co_return;
  // The periodic sync stops before the mark is written, so that it does not run on during the
  // waits below. The row itself stays, only marked.
  periyodikSenkronuDurdur(cihazId);
  QCoro::Task<qint64> yazma = es->db->cihazlar().cihazEslesmeKoptuAyarla(cihazId, true);
  co_await std::move(yazma);
  QCoro::Task<void> y = es->yenile();
  co_await std::move(y);
  yaz(QStringLiteral("%1 eşleşmeyi kaldırdı.").arg(c->ad));
  es->koptuBildirimleri.yayinla(c->ad);
  // A peer that still holds the pairing clears the mark again (its answer does).
  arkaPlandaBaslat(
      [](LanAgServisi *s, QString id) -> QCoro::Task<void> {
        // Service and id come in as parameters, which the coroutine copies into its frame.
        // Captures would live in the temporary lambda and be gone after the first wait.
        QCoro::Task<std::optional<bool>> sorgu = s->eslesmeDurumSorgula(std::move(id));
        co_await std::move(sorgu);
      }(this, cihazId),
      kBilesen);
}

// Asks a peer whether it still holds the pairing. The result is its yes or no, or empty when there
// is no signal road or no answer came in time.
QCoro::Task<std::optional<bool>> LanAgServisi::eslesmeDurumSorgula(QString cihazId) {
  const std::shared_ptr<Eslesme> es = es_;
  if (const TekSeferlikYanitPtr<bool> suren = es->durumSorgulari.value(cihazId); suren && !suren->tamamlandiMi()) {
    QCoro::Task<std::optional<bool>> bekleme = suren->bekle(kDurumSorguKatilmaMs);
    co_return co_await std::move(bekleme);
  }
  // Checked before the query is entered in the table, so no later caller joins a query that was
  // never sent.
  if (!internetSinyalYolu()) {
    internetYokYaz(kBilesen, QStringLiteral("eslesme_durum_sorgu"));
    co_return std::nullopt;
  }
  const auto yanit = std::make_shared<TekSeferlikYanit<bool>>();
  es->durumSorgulari.insert(cihazId, yanit);
  std::optional<bool> sonuc;
  for (int deneme = 0; deneme < kDurumSorguDenemesi && !sonuc; ++deneme) {
    // Looked up anew for each try, since the road may come or go during a wait.
    if (InternetSinyalYolu *s = internetSinyalYolu())
      s->webrtcSinyalGonder(cihazId, QJsonObject{{QStringLiteral("asama"), QStringLiteral("eslesme_durum_sorgu")}});
    // All tries wait on the same answer object: a slow reply to the first signal, say after 4 s,
    // ends the second wait and no third signal goes out.
    QCoro::Task<std::optional<bool>> bekleme = yanit->bekle(kDurumSorguBeklemeMs);
    sonuc = co_await std::move(bekleme);
  }
  // Removed only if the entry is still this query's own, so a newer one is not lost.
  if (es->durumSorgulari.value(cihazId) == yanit)
    es->durumSorgulari.remove(cihazId);
  co_return sonuc;
}

// Takes in the peer's answer, whether or not a query is still waiting. A yes clears the unpaired
// mark; a no changes no row and only reaches the waiting callers.
QCoro::Task<void> LanAgServisi::Eslesme::eslesmeDurumYanitAlindi(QString id, bool eslesmeVar) {
  const std::shared_ptr<Eslesme> ben = shared_from_this();
  if (eslesmeVar && db) {
    QCoro::Task<qint64> yazma = db->cihazlar().cihazEslesmeKoptuAyarla(id, false);
    co_await std::move(yazma);
    QCoro::Task<void> y = yenile();
    co_await std::move(y);
  }
  // Completed last, so a caller that wakes on a yes finds the row already corrected.
  if (const TekSeferlikYanitPtr<bool> y = durumSorgulari.value(id))
    y->tamamla(eslesmeVar);
}

QCoro::Task<void> LanAgServisi::Eslesme::eslesmeDurumSorgusuAlindi(QString id) {
  const std::shared_ptr<Eslesme> ben = shared_from_this();
  QCoro::Task<std::optional<Cihaz>> okuma = cihaz(id);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  // A row alone is not a pairing: it must also be unmarked and hold a token. An unknown device
  // gets a no.
  const bool var = c && !c->eslesmeKoptu && !c->guvenToken.isEmpty();
  if (InternetSenkronYolu *i = internetSenkronYolu())
    i->eslesmeDurumYanitGonder(id, var);
  else
    internetYokYaz(kBilesen, QStringLiteral("eslesme_durum_yanit"));
}

// ---- Re-pairing

QCoro::Task<void> LanAgServisi::tekrarEslesmeBaslat(Cihaz cihaz) {
  const std::shared_ptr<Eslesme> es = es_;
  if (!es->db)
    co_return;
  const QString id = cihaz.cihazId;
  es->onayBekliyorlar.yayinla(cihaz.ad);
  // Must be in place before anything is sent, since tekrarEslesmeYanitAlindi ignores answers to a
  // re-pairing it does not know. A new start replaces the old record, and with it the old time and
  // answered flag.
  es->bekleyenTekrarlar.insert(id, Eslesme::BekleyenTekrar{saat().simdiMs(), false});
  if (lanYoluVar(cihaz)) {
    QCoro::Task<EslesmeSonucu> istek = LanEslesmeIstemcisi::tekrarEslesmeIste(es->kendiAd(), es->cihazId, cihaz.sonIp);
    const EslesmeSonucu r = co_await std::move(istek);
    if (r.basarili && r.guvenToken) {
      // The LAN answer takes the same path as a relayed one, so the checks and the answered flag
      // cover both.
      QCoro::Task<void> yanit = es->tekrarEslesmeYanitAlindi(id, true, r.guvenToken);
      co_await std::move(yanit);
      co_return;
    }
  }
  if (InternetSenkronYolu *i = internetSenkronYolu()) {
    i->tekrarEslesmeIstegiGonder(id, es->kendiAd());
    co_return;
  }
  // Neither road can carry it: the wait ends now rather than after 300 s.
  internetYokYaz(kBilesen, QStringLiteral("tekrar_eslesme_istegi"));
  es->bekleyenTekrarlar.remove(id);
  es->bekleIptalleri.yayinla(true);
}

// The approving side, for requests from the LAN and the relay alike. The first request of a device
// asks the user and makes the token; later ones wait for its result. Empty means refused, timed
// out, unknown device or failed write.
QCoro::Task<std::optional<QString>> LanAgServisi::Eslesme::tekrarEslesmeIste(QString id, QString ad) {
  const std::shared_ptr<Eslesme> ben = shared_from_this();
  Q_UNUSED(ad); // the user is shown the stored name
  QCoro::Task<std::optional<Cihaz>> okuma = cihaz(id);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (!c)
    co_return std::nullopt;
  if (const std::shared_ptr<TekrarOnay> suren = tekrarEslesmeOnaylari.value(id)) {
    // One approval and one token for every request of the device while the user decides.
    QCoro::Task<std::optional<std::optional<QString>>> bekleme = suren->token->bekle(kOnaySuresiMs + 60'000);
    // The wait is 360 s, 60 s more than the user has, which leaves time to store the token.
    // Running out of time and a refusal both end as empty.
    const std::optional<std::optional<QString>> r = co_await std::move(bekleme);
    co_return r.value_or(std::nullopt);
  }
  const auto onay = std::make_shared<TekrarOnay>();
  // Nothing waits between the lookup above and this insert, so two requests cannot both find the
  // table empty and ask the user twice.
  tekrarEslesmeOnaylari.insert(id, onay);
  tekrarIstekleri.yayinla(TekrarEslesmeOnayIstegi{c->ad, id, onay->yanit});
  QCoro::Task<std::optional<bool>> bekleme = onay->yanit->bekle(kOnaySuresiMs);
  const std::optional<bool> cevap = co_await std::move(bekleme);
  const bool evet = cevap.value_or(false);
  onay->yanit->tamamla(false);
  std::optional<QString> token;
  if (evet) {
    // An exception must not leave this coroutine here: the joined requests still wait for the
    // token, and the entry must still be removed. After a failed write `token` stays empty, so the
    // peer gets no token that this device did not store.
    try {
      const QString yeni = rastgeleGuvenToken();
      QCoro::Task<void> yazma = tokenYaz(*c, yeni);
      co_await std::move(yazma);
      // Set only once the row is written and the servers refreshed, so the peer never learns a
      // token before it is accepted here.
      token = yeni;
      yaz(QStringLiteral("%1 ile eşleşme yenilendi.").arg(c->ad));
      arkaPlandaBaslat(indeksTazele(id), kBilesen);
    } catch (const std::exception &e) {
      yaz(QStringLiteral("tekrar eşleşme kaydedilemedi: ") + QString::fromUtf8(e.what()));
    }
  }
  // Releases the joined requests with the same result this one returns. They hold the approval
  // themselves, so removing it from the table next does not disturb them.
  onay->token->tamamla(token);
  if (tekrarEslesmeOnaylari.value(id) == onay)
    tekrarEslesmeOnaylari.remove(id);
  co_return token;
}

QCoro::Task<void> LanAgServisi::Eslesme::tekrarEslesmeYanitAlindi(QString id, bool onay, std::optional<QString> token) {
  const std::shared_ptr<Eslesme> ben = shared_from_this();
  const auto b = bekleyenTekrarlar.find(id);
  // The window is 330 s from the start. If the peer answers after 299 s, its last repeat comes at
  // about 329 s and still finds the record, so it is dropped as a repeat and not logged as
  // unrequested.
  if (b == bekleyenTekrarlar.end() || saat().simdiMs() - b->baslangicMs > kOnaySuresiMs + kTekrarYanitTekrarMs) {
    if (b != bekleyenTekrarlar.end())
      bekleyenTekrarlar.erase(b);
    yaz(QStringLiteral("istenmemiş tekrar eşleşme yanıtı yok sayıldı (%1).").arg(id));
    co_return;
  }
  // Marked before the first wait, so a repeat that arrives while the token is being written is not
  // applied again. `b` must not be used after a wait, as the table may change meanwhile.
  if (std::exchange(b->cevaplandi, true))
    co_return; // a repeat of the answer already applied
  // The waiting screen is closed for any first answer, a refusal included.
  bekleIptalleri.yayinla(true);
  // The token comes from the peer, so its form is checked before it may replace the stored one.
  if (!onay || !token || !guvenTokenBicimindeMi(*token) || !db)
    co_return;
  QCoro::Task<std::optional<Cihaz>> okuma = cihaz(id);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (!c)
    co_return;
  QCoro::Task<void> yazma = tokenYaz(*c, *token);
  co_await std::move(yazma);
  yaz(QStringLiteral("%1 ile eşleşme yenilendi.").arg(c->ad));
  arkaPlandaBaslat(indeksTazele(id), kBilesen);
  // Announced only after the token is stored, so subscribers can use the pairing right away.
  tamamlananlar.yayinla(id);
}

QCoro::Task<void> LanAgServisi::Eslesme::tekrarEslesmeIstegiAlindi(QString gonderen, QString ad) {
  const std::shared_ptr<Eslesme> ben = shared_from_this();
  // Waits here for the user, so the first answer goes out only after the decision. Each relayed
  // request gets its own round of four, all with the same token while one approval is open.
  QCoro::Task<std::optional<QString>> soru = tekrarEslesmeIste(gonderen, ad);
  const std::optional<QString> token = co_await std::move(soru);
  // Relayed signals may be lost: the answer goes four times (at once, 5, 15 and 30 s).
  for (const qint64 ara : {qint64(0), qint64(5'000), qint64(10'000), qint64(15'000)}) {
    if (ara > 0)
      co_await bekle(ara);
    if (InternetSenkronYolu *i = internetSenkronYolu())
      i->tekrarEslesmeYanitGonder(gonderen, token.has_value(), token);
    else
      internetYokYaz(kBilesen, QStringLiteral("tekrar_eslesme_yanit"));
  }
}

// ---- The after-pairing index reset

QCoro::Task<void> LanAgServisi::Eslesme::indeksTazele(QString id) {
  const std::shared_ptr<Eslesme> ben = shared_from_this();
  if (!db)
    co_return;
  QCoro::Task<std::optional<Cihaz>> okuma = cihaz(id);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  // Without a token there is nothing to tell one pairing from the next, so no reset is made.
  if (!c || c->guvenToken.isEmpty())
    co_return;
  // Both the service and the after-pairing steps start it for a renewed pairing: the
  // peer's index is wiped and pulled once per token.
  if (sifirlananTokenlar.value(id) == c->guvenToken)
    co_return;
  // Noted before the reset is awaited, so a second start during it returns at once. With token T1
  // noted, another call for T1 does nothing, while a renewal to T2 resets once more. The note
  // lives in memory only and is gone after a restart.
  sifirlananTokenlar.insert(id, c->guvenToken);
  const LanAgServisi::IndeksSifirlayici sifirla = indeksSifirlayici();
  if (!sifirla) {
    birKezYaz(QStringLiteral("LanAgServisi: uzak indeks yok; eşleşme sonrası indeks sıfırlanmıyor."));
    co_return;
  }
  yaz(QStringLiteral("%1 için eşleşme sonrası indeks sıfırlanıyor.").arg(c->ad));
  QCoro::Task<qint64> t = sifirla(*db, *c);
  co_await std::move(t);
}

// Holds for the whole process, not for one service object; a later call replaces the earlier
// function.
void LanAgServisi::indeksSifirlayiciKur(IndeksSifirlayici sifirlayici) { indeksSifirlayici() = sifirlayici; }

// The way in for the after-pairing steps outside this state. It may be called as well as the
// internal start, since the reset runs once per token.
QCoro::Task<void> LanAgServisi::eslesmeSonrasiIndeksTazele(QString cihazId) {
  const std::shared_ptr<Eslesme> es = es_;
  QCoro::Task<void> t = es->indeksTazele(std::move(cihazId));
  co_await std::move(t);
}

// ---- Streams

const Akis<LanEslesmeOnayIstegi> &LanAgServisi::lanEslesmeOnayIstekleri() const { return es_->onayIstekleri; }
// Like its neighbours, this returns a reference into the shared state and no copy, so it must not
// be kept beyond the state's life.
const Akis<TekrarEslesmeOnayIstegi> &LanAgServisi::tekrarEslesmeIstekleri() const { return es_->tekrarIstekleri; }
const Akis<KatmanIstegi> &LanAgServisi::katmanIstekleri() const { return es_->katmanIstekleri; }
const Akis<KatmanSonucu> &LanAgServisi::katmanSonuclari() const { return es_->katmanSonuclari; }
const Akis<QString> &LanAgServisi::istemciOnayBekliyorlari() const { return es_->onayBekliyorlar; }
const Akis<bool> &LanAgServisi::istemciBekleIptalleri() const { return es_->bekleIptalleri; }
const Akis<QString> &LanAgServisi::lanEslesmeTamamlandi() const { return es_->tamamlananlar; }
const Akis<QString> &LanAgServisi::eslesmeKoptuBildirimleri() const { return es_->koptuBildirimleri; }

// ---- Relayed signals

namespace {

// The gate for relayed signals, which can arrive before the service exists or has started; they
// are then dropped.
LanAgServisi *baslamis() {
  LanAgServisi *s = LanAgServisi::ornek();
  return s && s->basladiMi() ? s : nullptr;
}

} // namespace

void LanAgServisi::eslesmeKoptuBildirAlindi(const QString &gonderen) {
  if (LanAgServisi *s = baslamis())
    arkaPlandaBaslat(s->eslesmeKoptuAlindi(gonderen), kBilesen);
}

void LanAgServisi::katmanBildirAlindiStatik(const QString &gonderen, qint64 katman) {
  // The layer comes from another device, so a value outside the valid ones is dropped before a
  // handler sees it. The two layer handlers below do the same.
  if (LanAgServisi *s = baslamis(); s && lan_eslesme::katmanGecerliMi(katman))
    arkaPlandaBaslat(s->katmanBildirAlindi(gonderen, katman), kBilesen);
}

void LanAgServisi::katmanIstegiAlindiStatik(const QString &gonderen, qint64 katman) {
  if (LanAgServisi *s = baslamis(); s && lan_eslesme::katmanGecerliMi(katman))
    arkaPlandaBaslat(s->katmanIstegiAlindi(gonderen, katman), kBilesen);
}

void LanAgServisi::katmanYanitAlindiStatik(const QString &gonderen, qint64 katman, bool onay) {
  if (LanAgServisi *s = baslamis(); s && lan_eslesme::katmanGecerliMi(katman))
    arkaPlandaBaslat(s->katmanYanitAlindi(gonderen, katman, onay), kBilesen);
}

void LanAgServisi::tekrarEslesmeIstegiAlindiStatik(const QString &gonderen, const QString &cihazAd) {
  // Goes straight to the shared state, whose coroutine holds itself alive through the user's
  // decision and the 30 s of repeats.
  if (LanAgServisi *s = baslamis())
    arkaPlandaBaslat(s->es_->tekrarEslesmeIstegiAlindi(gonderen, cihazAd), kBilesen);
}

void LanAgServisi::tekrarEslesmeYanitAlindiStatik(const QString &gonderen, bool onay,
                                                  const std::optional<QString> &guvenToken) {
  if (LanAgServisi *s = baslamis())
    arkaPlandaBaslat(s->es_->tekrarEslesmeYanitAlindi(gonderen, onay, guvenToken), kBilesen);
}

void LanAgServisi::eslesmeDurumSorgusuAlindiStatik(const QString &gonderen) {
  if (LanAgServisi *s = baslamis())
    arkaPlandaBaslat(s->es_->eslesmeDurumSorgusuAlindi(gonderen), kBilesen);
}

void LanAgServisi::eslesmeDurumYanitAlindiStatik(const QString &gonderen, bool eslesmeVar) {
  if (LanAgServisi *s = baslamis())
    arkaPlandaBaslat(s->es_->eslesmeDurumYanitAlindi(gonderen, eslesmeVar), kBilesen);
}

// Remembers an address at which the device was really reached, for adresGecerliMi. It is kept in
// memory beside the stored address and does not change the row; a newer address replaces the older
// one.
void LanAgServisi::adresOnaylandi(const QString &cihazId, const QString &ip) {
  if (LanAgServisi *s = ornek(); s && !ip.isEmpty())
    s->es_->onayliAdresler.insert(cihazId, ip);
}

} // namespace kavilo
