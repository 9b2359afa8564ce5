/*
 * Keeps each group's signed state on this device and passes new versions to its members. A change
 * enters through surumYap or yeniDurumYay, waits for the group's queue, and then
 * siradaYeniDurumYay gets the key, signs, stores through yerelUygula and sends through yay.
 * Questions about roles and recipients are answered from the stored version or the member rows.
 * The methods are coroutines that can resume after the service is destroyed, which is why they
 * hold a QPointer to it and test it after a co_await before touching members again.
 */
#include "servisler/grup/grup_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "servisler/iletisim/sinyal_temposu.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QPointer>

namespace kavilo {

namespace {

// Not owned: ornekAyarla only records the pointer.
GrupServisi *_grupOrnek = nullptr;

const QString kGrupBileseni = QStringLiteral("GrupServisi");

using GrupBekci = QPointer<GrupServisi>;

} // namespace

// Frees the group's queue when the holder is done (the next waiter resumes from the loop).
class GrupServisi::SiraKilidi {
public:
  explicit SiraKilidi(std::shared_ptr<Sira> s) : sira_(std::move(s)) {}
  ~SiraKilidi() {
    // Wakes one waiter at most, in order of arrival. If B and C wait while A holds the lock, A's
    // release wakes B with mesgul still true, so a newcomer D queues behind C instead of slipping
    // in before B resumes.
    while (!sira_->bekleyenler.empty()) {
      auto sonraki = sira_->bekleyenler.front();
      sira_->bekleyenler.pop_front();
      // The queue stays busy: the lock passes to the next waiter.
      sonraki->tamamla();
      return;
    }
    sira_->mesgul = false;
  }

private:
  // Shared ownership keeps the queue alive for a holder that finishes after the service and its
  // siralar_ are gone.
  std::shared_ptr<Sira> sira_;
};

GrupServisi::GrupServisi(GrupBagimliliklari b, QObject *ebeveyn) : QObject(ebeveyn), b_(std::move(b)) {
  KAVILO_ASSERT(b_.db, return );
}

GrupServisi::~GrupServisi() {
  // Another instance may have been registered since, and its pointer must stay.
  if (_grupOrnek == this)
    _grupOrnek = nullptr;
}

GrupServisi *GrupServisi::ornek() { return _grupOrnek; }

void GrupServisi::ornekAyarla(GrupServisi *servis) { _grupOrnek = servis; }

// Empty without a signalling service, in which case sinyalYolla sends nothing either.
QString GrupServisi::kendiId() const { return b_.sinyal ? b_.sinyal->kendiCihazId() : QString(); }

QCoro::Task<void> GrupServisi::baslat() {
  // A second call does nothing, so timers and subscriptions are not set up twice.
  if (basladi_ || !b_.db)
    co_return;
  basladi_ = true;
  if (b_.tercihler)
    for (const QString &c : b_.tercihler->metinListesi(QStringLiteral("grup_geri_cevaplayan")).value_or(QStringList{}))
      cevaplayanlar_.insert(c);
  if (!b_.gizli)
    birKezYaz(QStringLiteral("GrupServisi/gizli"), QStringLiteral("GrupServisi: gizli depo yok → grup anahtarı yok."));
  ilkSorgu_ = saat().zamanlayiciYap();
  ilkSorgu_->baslat(kIlkSorguMs, false, [this] { arkaPlandaBaslat(geriSorgulari(), kGrupBileseni); });
  sorguZamanlayici_ = saat().zamanlayiciYap();
  sorguZamanlayici_->baslat(kSorguAraligiMs, true, [this] { arkaPlandaBaslat(geriSorgulari(), kGrupBileseni); });
  if (b_.sinyal) {
    // sinyalYolla drops messages while there is no connection, so each new connection sends the
    // stored versions again.
    abonelikler_.push_back(b_.sinyal->baglantiKuruldu().dinle(
        this, [this](const std::monostate &) { arkaPlandaBaslat(hepsiniYenidenGonder(), kGrupBileseni); }));
    // A device reported offline comes online again with its next online report, however
    // soon: a member back within 150 s gets the push too.
    abonelikler_.push_back(b_.sinyal->cevrimiciDurumlari().dinle(this, [this](const CevrimiciDurumu &d) {
      if (!d.cevrimici)
        sonCevrimici_.remove(d.cihazId);
    }));
  }
  co_return;
}

// A counter instead of a flag, so that each change gives a value different from the last.
void GrupServisi::degisti() { degisimSayaci_.ayarla(degisimSayaci_.deger() + 1); }

bool GrupServisi::yenilendiMi(const QString &kumeId) const {
  return b_.tercihler && b_.tercihler->mantiksal(yenilemeKey(kumeId)).value_or(false);
}

// Answers no when there is no communication service or no id, so yay and alicilar then leave the
// device out.
QCoro::Task<bool> GrupServisi::guvenilir(QString cihazId) {
  if (!b_.iletisim || cihazId.isEmpty())
    co_return false;
  auto g = b_.iletisim->guvenilirEs(cihazId);
  co_return co_await g;
}

// False means nothing was sent. The arguments are taken by value because a coroutine keeps its own
// copies in its frame, while a reference could outlive the caller's object during a suspension.
QCoro::Task<bool> GrupServisi::sinyalYolla(QString hedef, QJsonObject veri) {
  if (!b_.sinyal || !b_.sinyal->bagliMi() || hedef.isEmpty() || hedef == kendiId())
    co_return false;
  if (b_.iletisim && b_.iletisim->temposu()) {
    auto g = b_.iletisim->temposu()->gonder(hedef, veri, true);
    co_return co_await g;
  }
  // Without the pacer the message goes out directly, and true says only that it was handed over,
  // not that it arrived.
  b_.sinyal->sinyalGonder(hedef, veri);
  co_return true;
}

// ---- The queue of a group ----

QCoro::Task<std::shared_ptr<GrupServisi::SiraKilidi>> GrupServisi::siraBekle(QString kumeId) {
  std::shared_ptr<Sira> &yer = siralar_[kumeId];
  if (!yer)
    yer = std::make_shared<Sira>();
  // A copy is taken before suspending, because other groups can be added to siralar_ meanwhile and
  // the reference into it might no longer be valid.
  std::shared_ptr<Sira> sira = yer;
  if (sira->mesgul) {
    auto bitis = std::make_shared<TekSeferlikBitis>();
    sira->bekleyenler.push_back(bitis);
    // The holder that completes this leaves mesgul true, so ownership passes without a gap.
    co_await bitis->bekle();
  }
  sira->mesgul = true;
  co_return std::make_shared<SiraKilidi>(sira);
}

// ---- Reading and questions ----

QCoro::Task<std::optional<ImzaliGrupDurumu>> GrupServisi::imzaliOku(QString kumeId) {
  auto oku = b_.db->iletisim().grupGetir(kumeId);
  const std::optional<Grup> g = co_await oku;
  if (!g || g->imzaliDurum.isEmpty())
    co_return std::nullopt;
  co_return ImzaliGrupDurumu::coz(g->imzaliDurum.toUtf8());
}

QCoro::Task<std::optional<GrupDurumu>> GrupServisi::durumOku(QString kumeId) {
  auto oku = imzaliOku(kumeId);
  const auto i = co_await oku;
  if (!i)
    co_return std::nullopt;
  co_return i->d;
}

// The role comes from the signed version, not from the member rows.
QCoro::Task<bool> GrupServisi::yoneticiMi(QString kumeId, QString cihazId) {
  auto oku = durumOku(kumeId);
  const auto d = co_await oku;
  if (!d)
    co_return false;
  const auto u = d->uye(cihazId);
  co_return u && u->yoneticiMi();
}

// Unlike yoneticiMi this uses the database rows, so a group still waiting for the join counts,
// while a device that is only invited does not.
QCoro::Task<bool> GrupServisi::uyeMi(QString kumeId, QString cihazId) {
  auto oku = b_.db->iletisim().grupGetir(kumeId);
  const std::optional<Grup> g = co_await oku;
  if (!g || (g->durum != u"aktif" && g->durum != u"bekliyor"))
    co_return false;
  auto uyeler = b_.db->iletisim().grupUyeleriGetir(kumeId);
  for (const GrupUyesi &u : co_await uyeler)
    if (u.cihazId == cihazId && u.durum == u"aktif")
      co_return true;
  co_return false;
}

// The members this device can send to itself: everyone but itself whom guvenilir accepts, in the
// order of the signed list.
QCoro::Task<QStringList> GrupServisi::alicilar(QString kumeId) {
  GrupBekci ben(this);
  auto oku = durumOku(kumeId);
  const auto d = co_await oku;
  QStringList l;
  if (!d)
    co_return l;
  const QString kendi = kendiId();
  for (const GrupUyesiDurum &u : d->uyeler) {
    if (u.c == kendi)
      continue;
    auto g = guvenilir(u.c);
    const bool tamam = co_await g;
    // The wait may have outlived the service, and the next round would call its methods.
    if (!ben)
      co_return {};
    if (tamam)
      l << u.c;
  }
  co_return l;
}

// Members this device cannot reach itself, listed only when cihazId is a manager. With members A
// (this device), B (the manager), C and D, and alicilar giving B and C, the result is D alone.
QCoro::Task<QStringList> GrupServisi::aktarHedefleri(QString kumeId, QString cihazId) {
  auto oku = durumOku(kumeId);
  const auto d = co_await oku;
  if (!d)
    co_return {};
  const auto u = d->uye(cihazId);
  if (!u || !u->yoneticiMi())
    co_return {};
  auto al = alicilar(kumeId);
  const QStringList ulasilan = co_await al;
  const QString kendi = kendiId();
  QStringList l;
  for (const GrupUyesiDurum &m : d->uyeler)
    if (m.c != kendi && m.c != cihazId && !ulasilan.contains(m.c))
      l << m.c;
  co_return l;
}

QCoro::Task<QString> GrupServisi::bildirimBasligi(QString kumeId, QString cihazId) {
  GrupBekci ben(this);
  QString baslik;
  if (b_.iletisim) {
    auto k = b_.iletisim->bildirimKimligi(cihazId);
    baslik = co_await k;
    if (!ben)
      co_return {};
  }
  auto uyeler = b_.db->iletisim().grupUyeleriGetir(kumeId);
  for (const GrupUyesi &u : co_await uyeler) {
    // A title that already begins with @ is kept; otherwise the first row of this device with a
    // user name replaces it.
    if (u.cihazId != cihazId || u.kullaniciAdi.isEmpty() || baslik.startsWith(u'@'))
      continue;
    baslik = u.cihazAdi.isEmpty() ? u'@' + u.kullaniciAdi : u'@' + u.kullaniciAdi + QStringLiteral(" · ") + u.cihazAdi;
    break;
  }
  auto oku = b_.db->iletisim().grupGetir(kumeId);
  const std::optional<Grup> g = co_await oku;
  // The group name goes in front, for example "Group · @abc · Phone". Without a group row the
  // title stays as it is.
  if (g)
    baslik = g->ad + QStringLiteral(" · ") + baslik;
  co_return baslik;
}

// The gate for making a new version: the row must be active and the signed list must name this
// device as a manager. The state and the own entry come from the same parse, so they belong
// together.
QCoro::Task<std::optional<GrupServisi::YoneticiBaglami>> GrupServisi::yoneticiBaglam(QString kumeId) {
  auto oku = b_.db->iletisim().grupGetir(kumeId);
  const std::optional<Grup> g = co_await oku;
  if (!g || g->durum != u"aktif")
    co_return std::nullopt;
  const auto i = ImzaliGrupDurumu::coz(g->imzaliDurum.toUtf8());
  if (!i)
    co_return std::nullopt;
  const auto ben = i->d.uye(kendiId());
  if (!ben || !ben->yoneticiMi())
    co_return std::nullopt;
  co_return YoneticiBaglami{i->d, *ben};
}

// ---- Keys ----

QCoro::Task<std::optional<GrupAnahtari>> GrupServisi::anahtarAl(QString kumeId) {
  // The cache spares a read of the secret store on later calls.
  if (anahtarlar_.contains(kumeId))
    co_return anahtarlar_.value(kumeId);
  if (!b_.gizli)
    co_return std::nullopt;
  GrupBekci ben(this);
  auto oku = b_.gizli->oku(anahtarKey(kumeId));
  const std::optional<QString> tohum = co_await oku;
  if (!ben)
    co_return std::nullopt;
  if (anahtarlar_.contains(kumeId)) // made meanwhile
    co_return anahtarlar_.value(kumeId);
  // An empty stored seed counts as none and leads to a new key.
  if (tohum && !tohum->isEmpty()) {
    // An unusable stored seed throws to the caller (the handler's guard logs it).
    const GrupAnahtari a = GrupImza::tohumdan(*tohum);
    anahtarlar_.insert(kumeId, a);
    co_return a;
  }
  const GrupAnahtari a = GrupImza::yeniAnahtar();
  auto yaz = b_.gizli->yaz(anahtarKey(kumeId), a.tohum);
  // The key is used only once the store confirms it. One held in memory alone would be lost at the
  // next start, leaving a published public key that this device can no longer sign for.
  const bool yazildi = co_await yaz;
  if (!ben || !yazildi)
    co_return std::nullopt;
  anahtarlar_.insert(kumeId, a);
  co_return a;
}

// ---- Apply and send ----

QCoro::Task<void> GrupServisi::yerelUygula(ImzaliGrupDurumu imzali, bool katilimBekliyor) {
  GrupBekci ben(this);
  // Refers to the parameter, which lives in the coroutine's frame, so it stays valid across the
  // waits.
  const GrupDurumu &d = imzali.d;
  auto satirOku = b_.db->iletisim().grupGetir(d.kume);
  const std::optional<Grup> satir = co_await satirOku;
  if (!ben)
    co_return;
  const bool uyeyim = d.uye(kendiId()).has_value();
  QString durum;
  // The order decides. Closed wins over everything; a waiting row stays waiting until the version
  // lists this device, and then becomes active; a row marked cikarildi stays so even if the
  // version still lists the device. An active row turns into cikarildi when the device is no
  // longer listed.
  if (d.durum == u"kapali")
    durum = QStringLiteral("kapali");
  else if (katilimBekliyor || (satir && satir->durum == u"bekliyor" && !uyeyim))
    durum = QStringLiteral("bekliyor");
  else if (satir && satir->durum == u"cikarildi") // a device that left takes later versions as it is
    durum = QStringLiteral("cikarildi");
  else if (!satir || uyeyim)
    durum = QStringLiteral("aktif");
  else
    durum = QStringLiteral("cikarildi");
  const QDateTime simdi = saat().simdi();
  // An existing row keeps its creation time; only the second time moves on.
  GruplarCompanion g = GruplarCompanion::insert(d.kume, d.ad, d.tur, d.kurucuCihazId().value_or(QString()),
                                                satir ? satir->olusturma : simdi, simdi);
  g.simge = d.simge;
  g.surum = d.surum;
  g.durum = durum;
  g.imzaliDurum = QString::fromUtf8(imzali.json());

  auto eskiOku = b_.db->iletisim().grupUyeleriGetir(d.kume);
  const std::vector<GrupUyesi> eskiler = co_await eskiOku;
  if (!ben)
    co_return;
  QHash<QString, QDateTime> katilma;
  std::vector<GrupUyeleriCompanion> davetliler;
  for (const GrupUyesi &e : eskiler) {
    // The signed state has no join times, so they are carried over from the old rows; a member new
    // to the list gets the current time.
    katilma.insert(e.cihazId, e.katilma);
    // Invitations are not part of the signed version and would be lost if only its members were
    // written. An invited device that the version now lists is stored as an active member instead.
    if (e.durum == u"davetli" && !d.uye(e.cihazId)) {
      GrupUyeleriCompanion c = GrupUyeleriCompanion::insert(d.kume, e.cihazId, e.katilma);
      c.kullaniciId = e.kullaniciId;
      c.kullaniciAdi = e.kullaniciAdi;
      c.cihazAdi = e.cihazAdi;
      c.durum = QStringLiteral("davetli");
      davetliler.push_back(c);
    }
  }
  std::vector<GrupUyeleriCompanion> uyeler;
  for (const GrupUyesiDurum &u : d.uyeler) {
    GrupUyeleriCompanion c = GrupUyeleriCompanion::insert(d.kume, u.c, katilma.value(u.c, simdi));
    c.kullaniciId = u.k;
    c.kullaniciAdi = u.u;
    c.cihazAdi = u.a;
    c.rol = u.r;
    c.acikAnahtar = u.p;
    c.durum = QStringLiteral("aktif");
    uyeler.push_back(c);
  }
  // Devices the version drops get nothing more of the group: their pending offers expire
  // in the same transaction (all of them when this device is the one out).
  IletisimSorgulari::GrupUygulamaEki ek;
  // Without an earlier row there is nothing to expire, and a device still waiting to join has not
  // been dropped.
  ek.hepsiDustu = satir && !uyeyim && durum != u"bekliyor";
  if (satir && !ek.hepsiDustu) {
    // Compares the stored version with the new one: if A, B and C become A and C, B is listed. An
    // earlier text that does not parse yields no names.
    if (const auto onceki = ImzaliGrupDurumu::coz(satir->imzaliDurum.toUtf8()))
      for (const GrupUyesiDurum &u : onceki->d.uyeler)
        if (!d.uye(u.c))
          ek.dusenler << u.c;
  }
  auto yaz = b_.db->iletisim().grupUygula(g, std::move(uyeler), std::move(davetliler), std::move(ek));
  co_await yaz;
  if (!ben)
    co_return;
  // satir was read before the write, so this catches only the step from waiting to active.
  // Applying the same version again finds an active row and shows nothing.
  if (satir && satir->durum == u"bekliyor" && durum == u"aktif") {
    if (bildirimGoster)
      bildirimGoster(d.kurucuCihazId().value_or(QString()), d.ad, d.simge + u' ' + d.ad, d.kume);
    else
      birKezYaz(QStringLiteral("GrupServisi/bildirim"),
                QStringLiteral("GrupServisi: bildirim kancası yok → bildirim gösterilmedi."));
  }
  // Comes after the write, so that whoever reacts to it reads the new rows.
  degisti();
}

// Sends a version to its members plus the devices in ek, minus those in haric. ek is the way to
// reach devices that the version does not list.
QCoro::Task<void> GrupServisi::yay(ImzaliGrupDurumu imzali, QStringList ek, QStringList haric) {
  GrupBekci ben(this);
  const QString kendi = kendiId();
  QStringList hedefler;
  for (const GrupUyesiDurum &u : imzali.d.uyeler)
    if (!hedefler.contains(u.c))
      hedefler << u.c;
  // Repeats are dropped so that a device named in both lists gets one message.
  for (const QString &e : ek)
    if (!hedefler.contains(e))
      hedefler << e;
  const QJsonObject veri{{QStringLiteral("asama"), QStringLiteral("grup_durum")},
                         {QStringLiteral("kume"), imzali.d.kume},
                         {QStringLiteral("durum"), imzali.toJson()}};
  for (const QString &h : hedefler) {
    if (h == kendi || haric.contains(h))
      continue;
    auto g = guvenilir(h);
    const bool tamam = co_await g;
    if (!ben)
      co_return;
    // A device that is not accepted, or a send that fails, does not stop the others. Results are
    // not collected; the next connection sends stored active versions again.
    if (!tamam)
      continue;
    auto git = sinyalYolla(h, veri);
    co_await git;
    if (!ben)
      co_return;
  }
}

// For a state the caller has already prepared. kilit stays in this coroutine's frame until the
// awaited work ends, so the queue is held through signing, storing and sending.
QCoro::Task<std::optional<ImzaliGrupDurumu>> GrupServisi::yeniDurumYay(GrupDurumu durum, QStringList ek) {
  GrupBekci ben(this);
  auto kilitBekle = siraBekle(durum.kume);
  auto kilit = co_await kilitBekle;
  if (!ben)
    co_return std::nullopt;
  auto is = siradaYeniDurumYay(std::move(durum), std::move(ek));
  co_return co_await is;
}

// Reads the current version only after getting the lock. With version 7 stored, two changes at
// once become 8 and 9; read before the lock, both would become 8 and compete.
QCoro::Task<std::optional<ImzaliGrupDurumu>> GrupServisi::surumYap(QString kumeId, GrupDurumu::Degisiklik degisiklik) {
  GrupBekci ben(this);
  auto kilitBekle = siraBekle(kumeId);
  auto kilit = co_await kilitBekle;
  if (!ben)
    co_return std::nullopt;
  auto baglam = yoneticiBaglam(kumeId);
  const auto b = co_await baglam;
  if (!ben || !b)
    co_return std::nullopt;
  const auto yeni = b->durum.yeniSurum(kendiId(), std::move(degisiklik));
  if (!yeni)
    co_return std::nullopt;
  auto is = siradaYeniDurumYay(*yeni, {});
  co_return co_await is;
}

// Must be called with the group's queue held, as it reads the stored version and then replaces it.
// None means the key, the renewal or the service was not available.
QCoro::Task<std::optional<ImzaliGrupDurumu>> GrupServisi::siradaYeniDurumYay(GrupDurumu durum, QStringList ek) {
  GrupBekci ben(this);
  auto al = anahtarAl(durum.kume);
  const std::optional<GrupAnahtari> anahtar = co_await al;
  if (!ben || !anahtar)
    co_return std::nullopt;
  // A held key that is not this seed's (a lost seed, or a renewal that lost a tie) would
  // sign versions every other device refuses: renew first, then build on the renewal.
  auto tutulanOku = durumOku(durum.kume);
  const std::optional<GrupDurumu> tutulan = co_await tutulanOku;
  if (!ben)
    co_return std::nullopt;
  if (tutulan) {
    // The renewal applies only if this device is a manager and durum directly follows the stored
    // version. With 5 stored and durum at 6, a renewal that comes back as 6 moves durum to 7.
    const auto benTutulan = tutulan->uye(kendiId());
    if (benTutulan && benTutulan->yoneticiMi() && benTutulan->p != anahtar->acikAnahtar &&
        durum.surum == tutulan->surum + 1) {
      auto yenile = anahtarYenile(durum.kume, *tutulan, false);
      const auto yenilenen = co_await yenile;
      if (!ben || !yenilenen)
        co_return std::nullopt;
      durum.surum = yenilenen->d.surum + 1;
      // The member list was prepared before the renewal and still carries the old public key,
      // which would undo the renewal in the next version.
      for (GrupUyesiDurum &u : durum.uyeler)
        if (u.c == kendiId())
          u.p = anahtar->acikAnahtar;
    }
  }
  // Signing comes after the renumbering and the key change, because the signature covers both.
  auto imzala = GrupImza::imzala(durum, *anahtar);
  const ImzaliGrupDurumu imzali = co_await imzala;
  if (!ben)
    co_return std::nullopt;
  // Stored before it is sent: if sending is cut short, the version is on this device and goes out
  // again with the next connection.
  auto uygula = yerelUygula(imzali);
  co_await uygula;
  if (!ben)
    co_return std::nullopt;
  auto git = yay(imzali, ek);
  co_await git;
  co_return imzali;
}

QCoro::Task<void> GrupServisi::hepsiniYenidenGonder() {
  GrupBekci ben(this);
  auto oku = b_.db->iletisim().tumGruplar();
  const std::vector<Grup> gruplar = co_await oku;
  for (const Grup &g : gruplar) {
    // Covers the waits at the end of the previous round as well as the first read.
    if (!ben)
      co_return;
    if (g.durum != u"aktif")
      continue;
    const auto i = ImzaliGrupDurumu::coz(g.imzaliDurum.toUtf8());
    // Both the row and the signed state must be active, so groups that are closed, waiting or left
    // are not sent again.
    if (!i || i->d.durum != u"aktif")
      continue;
    // A renewal signed by this device goes out through yenilemeYay, not as a plain version.
    if (yenilendiMi(g.kumeId) && i->d.imzalayan == kendiId()) {
      auto y = yenilemeYay(*i);
      co_await y;
    } else {
      auto y = yay(*i);
      co_await y;
    }
  }
  if (ben) {
    auto y = bekleyenleriYenidenGonder({});
    co_await y;
  }
}

} // namespace kavilo
