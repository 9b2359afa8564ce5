// The conversation service's start, the router of relayed signals and its gate, the
// reported statuses, the passes and their timers, identity, labels and read marks. The
// item offers are in iletisim_teklifleri.cpp.

#include "servisler/iletisim/iletisim_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/iletisim/engel_servisi.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "servisler/iletisim/sinyal_temposu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QTime>

#include <memory>

namespace kavilo {

namespace {

// A plain pointer that owns nothing: ornekAyarla sets it and the destructor clears it.
IletisimServisi *_ornek = nullptr;

const QString kBilesen = QStringLiteral("Iletisim");

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("Iletisim: ") + metin; }

void _yok(const char *anahtar, const QString &metin) {
  birKezYaz(QStringLiteral("Iletisim/") + QLatin1String(anahtar), QStringLiteral("Iletisim: ") + metin);
}

// The statuses a peer may report through `iletisim_durum`; the router ignores any other text, so a
// peer cannot set a state such as "bekliyor" this way.
const QStringList kBildirilebilir{QStringLiteral("ulasti"), QStringLiteral("indirildi"), QStringLiteral("reddedildi"),
                                  QStringLiteral("suresi_doldu"), QStringLiteral("silindi")};

// A coroutine may outlive a test's service: each resumption checks it.
using Bekci = QPointer<IletisimServisi>;

} // namespace

IletisimServisi::IletisimServisi(IletisimBagimliliklari b, QObject *ebeveyn) : QObject(ebeveyn), b_(std::move(b)) {
  KAVILO_ASSERT(b_.db, return );
  // Without a group implementation the service owns an empty one, so grup_ is set either way and
  // the router and the online handler use it without a null check.
  if (!b_.grup) {
    bosGrup_ =
        std::make_unique<BosGrupArayuzu>([this](QString cihazId) { return bildirimKimligi(std::move(cihazId)); });
    grup_ = bosGrup_.get();
  } else {
    grup_ = b_.grup;
  }
  if (b_.sinyal) {
    tempo_ = std::make_unique<SinyalTemposu>(*b_.sinyal);
    // Listening begins here and not in baslat, so signals that arrive before the start reach
    // sinyalDuydu and are kept for later.
    sinyalAboneligi_ = b_.sinyal->sinyaller().dinle(this, [this](const WebrtcSinyal &s) { sinyalDuydu(s); });
  }
  if (!b_.wifiVarMi)
    b_.wifiVarMi = [] { return AgBaglantiServisi::wifiYaDaEthernetVarMi(); };
}

IletisimServisi::~IletisimServisi() {
  // Another instance may have been registered meanwhile; its pointer must survive this one's
  // destruction.
  if (_ornek == this)
    _ornek = nullptr;
}

IletisimServisi *IletisimServisi::ornek() { return _ornek; }

void IletisimServisi::ornekAyarla(IletisimServisi *servis) { _ornek = servis; }

// ---- Start ----

QCoro::Task<void> IletisimServisi::baslat() {
  if (basladi_ || !b_.db)
    co_return;
  // Set before the first suspension, so a second call made while the read marks load returns at
  // once. From here on sinyalDuydu dispatches signals directly instead of queueing them.
  basladi_ = true;
  Bekci ben(this);
  // The read marks load before the subscriptions and passes below are set up.
  auto okundu = okunduYukle();
  co_await okundu;
  if (!ben)
    co_return;
  aktarimlariBagla();
  if (!b_.engel)
    _yok("engel", QStringLiteral("engel listesi yok → engelli gönderen denetlenmiyor."));
  if (b_.sinyal) {
    // Only the change to online matters: it starts the pass for that one peer and tells the group
    // side. Going offline needs no work.
    abonelikler_.push_back(b_.sinyal->cevrimiciDurumlari().dinle(this, [this](const CevrimiciDurumu &d) {
      if (!d.cevrimici)
        return;
      arkaPlandaBaslat(esIcinBekleyenleriIsle(d.cihazId), kBilesen);
      grup_->cevrimiciOldu(d.cihazId);
    }));
    abonelikler_.push_back(b_.sinyal->baglantiKuruldu().dinle(
        this, [this](const std::monostate &) { arkaPlandaBaslat(tumBekleyenleriIsle(), kBilesen); }));
  } else {
    _yok("sinyal", QStringLiteral("sinyal istemcisi yok → sohbet mesajları gönderilmiyor."));
  }
  const Akis<bool> agTuru = b_.agTuruDegisimleri ? *b_.agTuruDegisimleri : AgBaglantiServisi::agTuruDegisimleri();
  // Only the arrival of Wi-Fi starts a pass, as that is when waiting work may become possible;
  // losing it does nothing here.
  abonelikler_.push_back(agTuru.dinle(this, [this](const bool &wifi) {
    if (wifi)
      arkaPlandaBaslat(tumBekleyenleriIsle(), kBilesen);
  }));
  abonelikler_.push_back(b_.db->cihazlar().cihazlarIzle().dinle(
      this, [this](const std::vector<Cihaz> &l) { arkaPlandaBaslat(kaynakCihazlariGuncelle(l), kBilesen); }));
  zamanlayicilariKur();
  arkaPlandaBaslat(askidaKalanlariSifirla(), kBilesen);
  arkaPlandaBaslat(geriYukleGerekirse(), kBilesen);
  arkaPlandaBaslat(eskiAlinanlariAktarGerekirse(), kBilesen);
  if (!erkenSinyaller_.empty())
    _kaydet(QStringLiteral("başlamadan gelen %1 sinyal işleniyor.").arg(erkenSinyaller_.size()));
  // std::exchange empties the member before the loop runs over the old contents. The signals start
  // in order of arrival, but each is its own task, so they can interleave wherever they suspend.
  for (const WebrtcSinyal &s : std::exchange(erkenSinyaller_, {}))
    arkaPlandaBaslat(sinyalIsle(s), kBilesen);
}

void IletisimServisi::sinyalDuydu(const WebrtcSinyal &s) {
  const QJsonValue asama = s.veri.value(QStringLiteral("asama"));
  // Filtering comes before the queue, so unrelated signals on the same channel cannot push
  // conversation signals out of it.
  if (!asama.isString() || !(asama.toString().startsWith(u"iletisim_") || asama.toString().startsWith(u"grup_")))
    return;
  if (basladi_) {
    arkaPlandaBaslat(sinyalIsle(s), kBilesen);
    return;
  }
  // When the queue is full the oldest signal is dropped to make room for the newest.
  if (erkenSinyaller_.size() >= kErkenSinyalSiniri)
    erkenSinyaller_.erase(erkenSinyaller_.begin());
  erkenSinyaller_.push_back(s);
}

void IletisimServisi::zamanlayicilariKur() {
  pasZamanlayici_ = saat().zamanlayiciYap();
  // The recurring pass also returns hung downloads to waiting. The two tasks start independently,
  // so a row reset here may be picked up only by a later pass.
  pasZamanlayici_->baslat(kPasAraligiMs, true, [this] {
    arkaPlandaBaslat(askidaKalanlariSifirla(), kBilesen);
    arkaPlandaBaslat(tumBekleyenleriIsle(), kBilesen);
  });
  ilkPas_ = saat().zamanlayiciYap();
  ilkPas_->baslat(kIlkPasMs, false, [this] { arkaPlandaBaslat(tumBekleyenleriIsle(), kBilesen); });
}

QCoro::Task<bool> IletisimServisi::dbHazirBekle() {
  Bekci ben(this);
  // Polls until the service has started, for at most kHazirDenemesi waits of kHazirBeklemeMs.
  // `ben` is tested before basladi_, so no member is read once the service is gone; the result is
  // false then, and also on timeout.
  for (int i = 0; i < kHazirDenemesi && ben && !basladi_; ++i)
    co_await bekle(kHazirBeklemeMs);
  co_return ben &&basladi_;
}

// ---- The router ----

QCoro::Task<void> IletisimServisi::sinyalIsle(WebrtcSinyal sinyal) {
  // This reference stays valid across suspensions because `sinyal` is taken by value and lives in
  // the coroutine's frame. Making that parameter a reference would leave it dangling.
  const QJsonObject &veri = sinyal.veri;
  const QJsonValue asamaDegeri = veri.value(QStringLiteral("asama"));
  if (!asamaDegeri.isString() || !basladi_)
    co_return;
  const QString asama = asamaDegeri.toString();
  const bool grupSinyali = asama.startsWith(u"grup_");
  if (!grupSinyali && !asama.startsWith(u"iletisim_"))
    co_return;
  const QString gonderen = sinyal.gonderenCihazId;
  const QString kendi = b_.sinyal ? b_.sinyal->kendiCihazId() : QString();
  // Signals without a sender, and this device's own, stop here before any database read.
  if (gonderen.isEmpty() || gonderen == kendi)
    co_return;
  std::optional<QStringList> ids;
  if (!grupSinyali) {
    // A malformed `ids` drops the message, whatever its stage. An absent one gives an empty list,
    // which stages that do not use ids, such as an offer, need in order to pass.
    ids = iletisim::idlerOku(veri);
    if (!ids)
      co_return;
  }
  Bekci ben(this);
  auto oku = b_.db->cihazlar().cihazGetir(gonderen);
  const std::optional<Cihaz> satir = co_await oku;
  // One block check serves both families: group signals are handed over only after it.
  if (!ben || engelliMi(gonderen, satir))
    co_return;
  if (grupSinyali) {
    grup_->sinyalGeldi(gonderen, asama, veri);
    co_return;
  }
  // Offers, download requests, reactions and album invitations need a paired sender. Receipts,
  // statuses, deletions, album answers and album closings are handled without pairing, so they
  // still arrive after a pairing has ended.
  const bool guvenilir = esliMi(satir);
  if (asama == u"iletisim_teklif") {
    if (guvenilir) {
      auto g = teklifGeldi(gonderen, veri, satir);
      co_await g;
    }
  } else if (asama == u"iletisim_alindi") {
    // A receipt is handled as the status "ulasti" with yalnizGiden set; a reported status sets
    // yalnizOge instead.
    auto g = durumUygula(gonderen, *ids, QStringLiteral("ulasti"), true, false);
    co_await g;
  } else if (asama == u"iletisim_durum") {
    const QString durum = veri.value(QStringLiteral("durum")).toString();
    if (kBildirilebilir.contains(durum)) {
      auto g = durumUygula(gonderen, *ids, durum, false, true);
      co_await g;
    }
  } else if (asama == u"iletisim_indir") {
    if (guvenilir && !ids->isEmpty()) {
      auto g = indirIstegiGeldi(gonderen, *ids);
      co_await g;
    }
  } else if (asama == u"iletisim_ifade") {
    if (guvenilir) {
      auto g = ifadeGeldi(gonderen, veri, satir);
      co_await g;
    }
  } else if (asama == u"iletisim_sil") {
    auto g = karsiSildi(gonderen, *ids);
    co_await g;
  } else if (asama == u"iletisim_album_davet") {
    if (guvenilir) {
      auto g = albumDavetiGeldi(gonderen, veri, satir);
      co_await g;
    }
  } else if (asama == u"iletisim_album_yanit") {
    // Anything but the boolean true is a refusal.
    if (const std::optional<QString> id = iletisim::idOku(veri.value(QStringLiteral("id")))) {
      auto g = albumYanitiGeldi(gonderen, *id, veri.value(QStringLiteral("kabul")) == QJsonValue(true));
      co_await g;
    }
  } else if (asama == u"iletisim_album_kapat") {
    auto g = albumKapatGeldi(gonderen, *ids);
    co_await g;
  }
}

QCoro::Task<void> IletisimServisi::durumUygula(QString cihazId, QStringList ids, QString durum, bool yalnizGiden,
                                               bool yalnizOge) {
  if (ids.isEmpty())
    co_return;
  Bekci ben(this);
  auto uygula = b_.db->iletisim().iletisimDurumBildir(cihazId, ids, durum, yalnizGiden, yalnizOge);
  const qint64 n = co_await uygula;
  if (!ben)
    co_return;
  _kaydet(QStringLiteral("[%1] %2: %3/%4 kayıt değişti.").arg(durum, cihazId).arg(n).arg(ids.size()));
  // Listeners are told only when a row really changed, so a repeated report of the same status
  // causes no refresh.
  if (n > 0)
    degisti(cihazId);
}

// ---- Passes ----

QCoro::Task<void> IletisimServisi::tumBekleyenleriIsle() {
  if (!basladi_ || !b_.sinyal || !b_.sinyal->bagliMi())
    co_return;
  Bekci ben(this);
  // Expiry runs first, so offers past their time have left the waiting states before the query
  // below collects the peers to serve.
  auto sure = sureAsiminiUygula();
  co_await sure;
  if (!ben)
    co_return;
  IletisimSorgulari::IletisimSorgusu s;
  s.durumlar = QStringList{QStringLiteral("gonderiliyor"), QStringLiteral("bekliyor")};
  s.grupDahil = true;
  auto sorgu = b_.db->iletisim().iletisimSorgu(s);
  const std::vector<IletisimKaydi> kayitlar = co_await sorgu;
  if (!ben)
    co_return;
  // Each peer is listed once, in the order first met, however many rows wait for it.
  QStringList esler;
  for (const IletisimKaydi &k : kayitlar)
    if (!esler.contains(k.esCihazId))
      esler << k.esCihazId;
  // Peers are served one after another; the service can vanish during any of these passes, hence
  // the check inside the loop.
  for (const QString &es : std::as_const(esler)) {
    auto pas = esIcinBekleyenleriIsle(es);
    co_await pas;
    if (!ben)
      co_return;
  }
}

QCoro::Task<void> IletisimServisi::esIcinBekleyenleriIsle(QString cihazId) {
  if (!basladi_ || !b_.sinyal || !b_.sinyal->bagliMi() || cihazId.isEmpty())
    co_return;
  // One pass per peer at a time; one asked for meanwhile runs once more after it.
  if (surenPaslar_.contains(cihazId)) {
    surenPaslar_[cihazId] = true;
    co_return;
  }
  Bekci ben(this);
  // Removes the peer's entry on every way out, exceptions included. A leftover entry would make
  // each later call for this peer return early, and its waiting records would never be processed.
  struct Bitis {
    Bekci s;
    QString id;
    ~Bitis() {
      if (s)
        s->surenPaslar_.remove(id);
    }
  } bitis{ben, cihazId};
  do {
    // Cleared before the work, so a request made during either step sets it to true again and
    // leads to another round. Clearing it afterwards would lose that request.
    surenPaslar_[cihazId] = false;
    auto teklif = teklifleriGonder(cihazId);
    co_await teklif;
    if (!ben)
      co_return;
    auto indirme = indirmeIste(cihazId);
    co_await indirme;
    if (!ben)
      co_return;
  } while (surenPaslar_.value(cihazId) && b_.sinyal->bagliMi());
}

// Returns downloads to "bekliyor" when they are marked as running but have no transfer in
// gelenTransferler_ and have not been updated for kAskidaMs, for example after a restart in
// mid-transfer.
QCoro::Task<void> IletisimServisi::askidaKalanlariSifirla() {
  Bekci ben(this);
  try {
    const QList<QString> surenler = gelenTransferler_.values();
    const QDateTime esik = saat().simdi().addMSecs(-kAskidaMs);
    IletisimSorgulari::IletisimSorgusu s;
    s.yon = QStringLiteral("gelen");
    s.durumlar = QStringList{QStringLiteral("indiriliyor")};
    s.grupDahil = true;
    auto sorgu = b_.db->iletisim().iletisimSorgu(s);
    const std::vector<IletisimKaydi> kayitlar = co_await sorgu;
    if (!ben)
      co_return;
    // The status change answers with ids only, so the peer of each id is remembered here for the
    // notifications below.
    QHash<QString, QString> esler;
    IletisimSorgulari::DurumDegisimi d;
    d.durum = QStringLiteral("bekliyor");
    // A row can move on between the query and the update; naming the expected old state keeps a
    // download that has just finished from being set back to waiting.
    d.eskiDurumlar = QStringList{QStringLiteral("indiriliyor")};
    for (const IletisimKaydi &k : kayitlar)
      if (!surenler.contains(k.id) && k.guncelleme < esik) {
        d.idler << k.id;
        esler.insert(k.id, k.esCihazId);
      }
    if (d.idler.isEmpty())
      co_return;
    auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
    const QStringList degisen = co_await degistir;
    if (!ben)
      co_return;
    _kaydet(QStringLiteral("askıda kalan %1 indirme beklemeye döndü.").arg(degisen.size()));
    for (const QString &id : degisen)
      degisti(esler.value(id));
  } catch (...) {
    // Failures end here as a log line, so callers that start this in the background need no
    // handling of their own.
    _kaydet(QStringLiteral("askida sifirlama: ") + hataMetni(std::current_exception()));
  }
}

QCoro::Task<void> IletisimServisi::sureAsiminiUygula() {
  Bekci ben(this);
  const QDateTime esik = saat().simdi().addMSecs(-kSureAsimiMs);
  const QStringList bekleyen{QStringLiteral("gonderiliyor"), QStringLiteral("ulasti"), QStringLiteral("bekliyor")};
  IletisimSorgulari::IletisimSorgusu s;
  s.durumlar = bekleyen;
  s.grupDahil = true;
  auto sorgu = b_.db->iletisim().iletisimSorgu(s);
  const std::vector<IletisimKaydi> kayitlar = co_await sorgu;
  if (!ben)
    co_return;
  // Peer → expired ids, peers in the order first met.
  QStringList esler;
  QHash<QString, QStringList> idler;
  for (const IletisimKaydi &k : kayitlar) {
    // Only items expire. An incoming one whose download was already requested is spared, while an
    // outgoing one expires whatever that flag says. A row dated exactly at the cutoff stays.
    if (k.tur != u"oge" || !(k.zaman < esik) || (k.yon != u"giden" && k.indirIstendi))
      continue;
    // QHash has no stable order, so the separate list records when each peer was first met.
    if (!idler.contains(k.esCihazId))
      esler << k.esCihazId;
    idler[k.esCihazId] << k.id;
  }
  // One update per peer, so each peer with changed rows gets its own log line and notification.
  for (const QString &es : std::as_const(esler)) {
    IletisimSorgulari::DurumDegisimi d;
    d.idler = idler.value(es);
    d.durum = QStringLiteral("suresi_doldu");
    d.eskiDurumlar = bekleyen;
    auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
    const QStringList degisen = co_await degistir;
    if (!ben)
      co_return;
    if (!degisen.isEmpty()) {
      _kaydet(QStringLiteral("%1: %2 teklifin süresi doldu.").arg(es).arg(degisen.size()));
      degisti(es);
    }
  }
}

// ---- Identity, trust, labels ----

iletisim::Kimlik IletisimServisi::benimKimlik() const {
  if (!b_.ayarlar)
    return {};
  return {b_.ayarlar->cihazAdi(), b_.ayarlar->kullaniciAdi(), b_.ayarlar->kullaniciId()};
}

QCoro::Task<void> IletisimServisi::kimlikKaydet(QString cihazId, iletisim::Kimlik kimlik, bool eslesik) {
  // A sender's own claim fills only what the source row lacks, and never the handle or
  // account of a paired device, whose row the server's pairing gave.
  Bekci ben(this);
  auto oku = b_.db->klasorler().kaynakCihazGetir(cihazId);
  const std::optional<KaynakCihaz> k = co_await oku;
  if (!ben)
    co_return;
  // A missing row and a field of only spaces both count as empty and may be filled.
  auto bos = [&k](QString KaynakCihaz::*alan) { return !k || (*k.*alan).trimmed().isEmpty(); };
  const QString ad = bos(&KaynakCihaz::ad) ? kimlik.ad : QString();
  const QString kullaniciAdi = !eslesik && bos(&KaynakCihaz::kullaniciAdi) ? kimlik.kullaniciAdi : QString();
  const QString kullaniciId = !eslesik && bos(&KaynakCihaz::kullaniciId) ? kimlik.kullaniciId : QString();
  // Skips the write when nothing is left to add. For an unpaired sender whose row has a name but
  // no handle, the name is passed as "" and only the handle and account id go on.
  if (ad.trimmed().isEmpty() && kullaniciAdi.trimmed().isEmpty() && kullaniciId.trimmed().isEmpty())
    co_return;
  auto kaydet = b_.db->klasorler().kaynakCihazKaydet(ad, cihazId, kullaniciAdi, kullaniciId);
  co_await kaydet;
}

QCoro::Task<void> IletisimServisi::kaynakCihazlariGuncelle(std::vector<Cihaz> cihazlar) {
  Bekci ben(this);
  for (const Cihaz &c : cihazlar) {
    const auto alanlar = std::make_tuple(c.ad, c.kullaniciAdi, c.kullaniciId, c.profilFotoYolu, c.platform);
    // The contains test matters for a device whose fields are all empty: value() returns an equal
    // default tuple for an unknown id, and without the test that device would never be saved.
    if (kaynakSon_.value(c.cihazId) == alanlar && kaynakSon_.contains(c.cihazId))
      continue;
    // Recorded before the write suspends, so an overlapping run started by the next list change
    // does not write the same values again.
    kaynakSon_.insert(c.cihazId, alanlar);
    auto kaydet = b_.db->klasorler().kaynakCihazKaydet(c.ad, c.cihazId, c.kullaniciAdi, c.kullaniciId, c.platform,
                                                       c.profilFotoYolu);
    co_await kaydet;
    if (!ben)
      co_return;
  }
}

bool IletisimServisi::esliMi(const std::optional<Cihaz> &cihaz) {
  // Needs a stored row with a token and a pairing that has not been broken; an unknown device is
  // never paired.
  return cihaz && !cihaz->guvenToken.isEmpty() && !cihaz->eslesmeKoptu;
}

bool IletisimServisi::engelliMi(const QString &cihazId, const std::optional<Cihaz> &cihaz) const {
  // Without a block list nobody counts as blocked.
  return b_.engel && b_.engel->cihazEngelliMi(cihazId, cihaz);
}

QCoro::Task<bool> IletisimServisi::guvenilirEs(QString cihazId) {
  Bekci ben(this);
  auto oku = b_.db->cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> c = co_await oku;
  // The short circuit matters: engelliMi reads a member and must not run once `ben` is null.
  co_return ben &&esliMi(c) && !engelliMi(cihazId, c);
}

QCoro::Task<QString> IletisimServisi::esAdi(QString cihazId) {
  Bekci ben(this);
  auto oku = b_.db->cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> c = co_await oku;
  if (!ben)
    co_return cihazId.left(8);
  if (c) {
    const QString handle = c->kullaniciAdi.trimmed(), ad = c->ad.trimmed();
    // Handle and name appear together only when `katman` is not 0, as in "@ev - Salon"; otherwise
    // the name alone wins, and the handle is used only if there is no name.
    if (c->katman != 0 && !handle.isEmpty() && !ad.isEmpty())
      co_return u'@' + handle + QStringLiteral(" - ") + ad;
    if (!ad.isEmpty())
      co_return ad;
    co_return handle.isEmpty() ? QStringLiteral("Cihaz") : u'@' + handle;
  }
  // With no device row, the name falls back to the source row and finally to the short id. No
  // member is touched after this await, so no further check of `ben` is needed.
  auto kaynak = b_.db->klasorler().kaynakCihazGetir(cihazId);
  const std::optional<KaynakCihaz> k = co_await kaynak;
  if (k && !k->ad.trimmed().isEmpty())
    co_return k->ad.trimmed();
  if (k && !k->kullaniciAdi.trimmed().isEmpty())
    co_return u'@' + k->kullaniciAdi.trimmed();
  co_return iletisim::kisaKimlik(cihazId);
}

QCoro::Task<QString> IletisimServisi::bildirimKimligi(QString cihazId) {
  Bekci ben(this);
  auto oku = b_.db->cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> c = co_await oku;
  // Unlike esAdi, this puts the handle first whatever `katman` is and joins with " · ". A row with
  // neither field falls through to esAdi, which answers "Cihaz".
  if (ben && c) {
    const QString handle = c->kullaniciAdi.trimmed(), ad = c->ad.trimmed();
    if (!handle.isEmpty() && !ad.isEmpty())
      co_return u'@' + handle + QStringLiteral(" · ") + ad;
    if (!handle.isEmpty())
      co_return u'@' + handle;
    if (!ad.isEmpty())
      co_return ad;
  }
  if (!ben)
    co_return iletisim::kisaKimlik(cihazId);
  auto ad = esAdi(cihazId);
  co_return co_await ad;
}

void IletisimServisi::degisti(const QString &anahtar) {
  // The number itself means nothing; raising it gives observers a new value each time. An empty
  // key announces a change that belongs to no single conversation and schedules no write.
  degisimSayaci_.ayarla(degisimSayaci_.deger() + 1);
  if (!anahtar.isEmpty())
    yazmayiZamanla(anahtar);
}

QCoro::Task<bool> IletisimServisi::mesajGonder(QString hedef, QJsonObject veri, bool tekrarlanir) {
  // tempo_ exists only when a signal client was supplied; without one the message is reported as
  // not sent.
  if (!tempo_)
    co_return false;
  auto g = tempo_->gonder(std::move(hedef), std::move(veri), tekrarlanir);
  co_return co_await g;
}

QCoro::Task<bool> IletisimServisi::wifiVar() {
  auto sor = b_.wifiVarMi();
  co_return co_await sor;
}

qint64 IletisimServisi::yeniMikro() {
  // Values strictly increase even when the clock stands still or steps back. Two calls at
  // millisecond 5 give 5000 and 5001, so ids built from them do not repeat within a run.
  sonMikro_ = std::max(sonMikro_ + 1, saat().simdiMs() * 1000);
  return sonMikro_;
}

// ---- Read marks ----

qint64 IletisimServisi::yuklenmemisOkunduMs() {
  static const qint64 ms = QDateTime(QDate(9999, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
  return ms;
}

qint64 IletisimServisi::okunduMs(const QString &anahtar) const {
  // A base of 0 means the marks are not loaded yet. The far-future answer keeps old records from
  // looking unread during start.
  if (okunduTaban_ == 0)
    return yuklenmemisOkunduMs();
  return okunduZamanlari_.value(anahtar, okunduTaban_);
}

QCoro::Task<void> IletisimServisi::okunduYukle() {
  if (!b_.ayarlar) {
    // Without settings the base is the current time and lasts only for this run.
    okunduTaban_ = saat().simdiMs();
    co_return;
  }
  TercihDeposu &depo = b_.ayarlar->depo();
  qint64 taban = depo.tamsayi(QStringLiteral("iletisim_okundu_taban")).value_or(0);
  // On the first run the current time is stored as the base, so later starts reuse it and a
  // conversation without its own mark is measured from that moment.
  if (taban == 0) {
    taban = saat().simdiMs();
    auto yaz = depo.tamsayiYaz(QStringLiteral("iletisim_okundu_taban"), taban);
    co_await yaz;
  }
  const QString metin = depo.metin(QStringLiteral("iletisim_okundu")).value_or(QStringLiteral("{}"));
  // Malformed text gives an empty object, so damaged marks fall back to the base instead of
  // stopping the start.
  const QJsonObject o = QJsonDocument::fromJson(metin.toUtf8()).object();
  for (auto it = o.begin(); it != o.end(); ++it)
    if (it.value().isDouble())
      okunduZamanlari_.insert(it.key(), qint64(it.value().toDouble()));
  // Set last, because a non-zero base is what okunduMs and okunduIsaretle take as proof that the
  // marks are loaded.
  okunduTaban_ = taban;
  degisti(QString());
}

QCoro::Task<void> IletisimServisi::okunduIsaretle(QString anahtar) {
  // Marking before the load would write a map that lacks the stored marks and so erase them.
  if (okunduTaban_ == 0)
    co_return;
  const qint64 simdi = saat().simdiMs();
  // A mark never moves backwards, and a second call within the same millisecond writes nothing.
  if (okunduZamanlari_.value(anahtar, 0) >= simdi)
    co_return;
  okunduZamanlari_.insert(anahtar, simdi);
  // Raises the counter directly instead of calling degisti, which would also schedule a write for
  // this key.
  degisimSayaci_.ayarla(degisimSayaci_.deger() + 1);
  if (!b_.ayarlar)
    co_return;
  // The whole map is rewritten as one JSON text each time, so the stored value must always be
  // built from the fully loaded map.
  QJsonObject o;
  for (auto it = okunduZamanlari_.cbegin(); it != okunduZamanlari_.cend(); ++it)
    o.insert(it.key(), it.value());
  const QString metin = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
  auto yaz = b_.ayarlar->depo().metinYaz(QStringLiteral("iletisim_okundu"), metin);
  co_await yaz;
}

} // namespace kavilo
