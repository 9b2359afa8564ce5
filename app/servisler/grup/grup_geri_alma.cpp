// Catching up: the restore queries and their answers, the push to a member coming online,
// and key renewal.

#include "servisler/grup/grup_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QJsonArray>
#include <QPointer>

namespace kavilo {

namespace {

using GeriBekci = QPointer<GrupServisi>;

// The component name handed to arkaPlandaBaslat with the background tasks this file starts.
const QString kGeriBileseni = QStringLiteral("GrupServisi");

} // namespace

// ---- Restore queries ----

QCoro::Task<void> GrupServisi::geriSorgulari() {
  // `geriAlmaAcik` is an optional callback: left unset it counts as switched off, so it is tested
  // before it is called.
  if (!basladi_ || !b_.geriAlmaAcik || !b_.geriAlmaAcik())
    co_return;
  // The service may be destroyed while a coroutine is suspended. The QPointer then turns null, so
  // after a wait it is tested before `this` or a member is used again.
  GeriBekci ben(this);
  auto oku = b_.db->cihazlar().tumCihazlar();
  const std::vector<Cihaz> cihazlar = co_await oku;
  for (const Cihaz &c : cihazlar) {
    if (!ben)
      co_return;
    // The devices are asked one after another. sorguGonder drops those that need no query, so the
    // sweep needs no filter of its own.
    auto s = sorguGonder(c.cihazId);
    co_await s;
  }
}

// Asks one device for the groups it knows. Nothing goes when the device has answered before, was
// asked less than kSorguBosluguMs ago, or is not trusted.
QCoro::Task<void> GrupServisi::sorguGonder(QString cihazId) {
  // The lambda reads members through `this`, so after a wait it may run only once `ben` has been
  // found alive; the order of the second test below depends on that.
  const auto bekleniyorMu = [this, &cihazId] {
    if (!b_.sinyal || !b_.geriAlmaAcik || !b_.geriAlmaAcik() || cevaplayanlar_.contains(cihazId))
      return false;
    const auto son = sonSorgu_.constFind(cihazId);
    // A device without an entry may be asked at once. One asked at 1000 may be asked again from
    // 1000 + kSorguBosluguMs on; the monotonic clock keeps a changed wall clock from shifting
    // that.
    return son == sonSorgu_.constEnd() || saat().monotonMs() - *son >= kSorguBosluguMs;
  };
  if (!bekleniyorMu())
    co_return;
  GeriBekci ben(this);
  auto guven = guvenilir(cihazId);
  const bool guvenli = co_await guven;
  // Asked again after the wait: the sweep and a presence may have raced here.
  if (!ben || !guvenli || !bekleniyorMu())
    co_return;
  // Stamped before the send suspends, so a second call arriving meanwhile is refused by
  // `bekleniyorMu`. The stamp stays when the send fails, and the next try waits out the gap.
  sonSorgu_.insert(cihazId, saat().monotonMs());
  auto git = sinyalYolla(cihazId, QJsonObject{{QStringLiteral("asama"), QStringLiteral("grup_sorgu")}});
  co_await git;
}

// Answers a restore query with the active groups that list the asker. An empty array is sent too,
// because geriGeldi counts the sender as answered whatever the array holds.
QCoro::Task<void> GrupServisi::sorguGeldi(QString gonderen) {
  GeriBekci ben(this);
  auto guven = guvenilir(gonderen);
  if (!co_await guven || !ben || !b_.sinyal)
    co_return;
  auto oku = b_.db->iletisim().tumGruplar();
  const std::vector<Grup> gruplar = co_await oku;
  if (!ben)
    co_return;
  QJsonArray l;
  for (const Grup &g : gruplar) {
    // The row's status is tested as well as the signed one below: a group this device left keeps
    // its signed state, still `aktif`, in a row marked `cikarildi`.
    if (g.durum != u"aktif")
      continue;
    const auto i = ImzaliGrupDurumu::coz(g.imzaliDurum.toUtf8());
    if (i && i->d.durum == u"aktif" && i->d.uye(gonderen))
      l.append(i->toJson());
  }
  auto git = sinyalYolla(
      gonderen, QJsonObject{{QStringLiteral("asama"), QStringLiteral("grup_geri")}, {QStringLiteral("gruplar"), l}});
  co_await git;
}

// Takes in the states another device returned. Each one is judged in its own group's queue, and a
// refused state does not stop the ones after it.
QCoro::Task<void> GrupServisi::geriGeldi(QString gonderen, QJsonObject veri) {
  if (!b_.geriAlmaAcik || !b_.geriAlmaAcik())
    co_return;
  GeriBekci ben(this);
  auto guven = guvenilir(gonderen);
  if (!co_await guven || !ben)
    co_return;
  // Recorded before the states are read, so even an answer without usable states ends the queries
  // to this device.
  cevaplayanlar_.insert(gonderen);
  if (b_.tercihler) {
    QStringList l(cevaplayanlar_.begin(), cevaplayanlar_.end());
    // Sorted so that the stored list does not depend on the set's iteration order.
    l.sort();
    auto yaz = b_.tercihler->metinListesiYaz(QStringLiteral("grup_geri_cevaplayan"), l);
    co_await yaz; // a failure is ignored: the device counts as answered until the process ends
    if (!ben)
      co_return;
  }
  const QString kendi = kendiId();
  const QJsonArray gruplar = veri.value(QStringLiteral("gruplar")).toArray();
  // Skipped entries count towards kGeriOkunan too, which bounds the work one answer can cause.
  for (qsizetype j = 0; j < gruplar.size() && j < kGeriOkunan; ++j) {
    const auto gelen = ImzaliGrupDurumu::coz(gruplar.at(j));
    // Only states that list this device and the sender itself.
    if (!gelen || gelen->d.durum != u"aktif" || !gelen->d.uye(kendi) || !gelen->d.uye(gonderen))
      continue;
    const QString kume = gelen->d.kume;
    // The queue is entered before the row is read; otherwise another operation could replace the
    // held version between the comparison and the write. `kilit` lives until the end of this pass.
    auto kilitBekle = siraBekle(kume);
    auto kilit = co_await kilitBekle;
    if (!ben)
      co_return;
    auto satirOku = b_.db->iletisim().grupGetir(kume);
    const std::optional<Grup> satir = co_await satirOku;
    if (!ben)
      co_return;
    if (satir) {
      // A group that is left, closed or still being joined here is not brought back by a restore.
      if (satir->durum != u"aktif")
        continue;
      const auto tutulan = ImzaliGrupDurumu::coz(satir->imzaliDurum.toUtf8());
      // Only a higher version goes on: with version 5 held, 4 and 5 are skipped and 6 is judged by
      // the rules.
      if (tutulan && gelen->d.surum <= tutulan->d.surum)
        continue;
      // A held text that does not decode gives no state to compare with, so the received one is
      // judged as for an unknown group.
      const std::optional<GrupDurumu> mevcut = tutulan ? std::optional<GrupDurumu>(tutulan->d) : std::nullopt;
      auto kural = GrupKurali::degerlendir(true, *gelen, mevcut);
      if (co_await kural == GrupKabulSonucu::kabul && ben) {
        auto uygula = yerelUygula(*gelen);
        co_await uygula;
      }
      continue;
    }
    auto kural = GrupKurali::degerlendir(true, *gelen, std::nullopt);
    const GrupKabulSonucu sonuc = co_await kural;
    if (!ben)
      co_return;
    if (sonuc != GrupKabulSonucu::kabul) {
      qInfo().noquote() << QStringLiteral("GrupGeri[%1]: reddedildi (%2)").arg(kume, metin(sonuc));
      continue;
    }
    auto uygula = yerelUygula(*gelen);
    co_await uygula;
    if (!ben)
      co_return;
    // An admin needs a key to sign with. The `true` makes anahtarYenile stop when a seed is still
    // there, so a new key is made only if the old one was lost.
    if (const auto ben_ = gelen->d.uye(kendi); ben_ && ben_->yoneticiMi()) {
      auto yenile = anahtarYenile(kume, gelen->d, true);
      co_await yenile;
    }
  }
  if (ben)
    degisti();
}

// ---- Online push ----

void GrupServisi::cevrimiciOldu(const QString &cihazId) {
  if (!basladi_ || cihazId.isEmpty())
    return;
  // Presence reports come with every address answer (about every 30 s): only a device
  // not reported online for 150 s, or reported offline since (baslat), counts as coming
  // online.
  const qint64 simdi = saat().monotonMs();
  const auto son = sonCevrimici_.constFind(cihazId);
  // Last reported at 10 s, a report at 40 s is 30 s later and starts nothing; one at 160 s or
  // later does.
  const bool yeniGeldi = son == sonCevrimici_.constEnd() || simdi - *son >= kCevrimiciSessizlikMs;
  // Renewed by every report, so the silence is measured from the last report and a device that
  // stays online is not pushed to again. `son` is read before this insert, which may invalidate
  // it.
  sonCevrimici_.insert(cihazId, simdi);
  if (yeniGeldi)
    arkaPlandaBaslat(cevrimiciIsle(cihazId), kGeriBileseni);
}

QCoro::Task<void> GrupServisi::cevrimiciIsle(QString cihazId) {
  GeriBekci ben(this);
  // Runs beside the push, so a slow trust lookup or send does not hold up the group states.
  arkaPlandaBaslat(sorguGonder(cihazId), kGeriBileseni);
  auto oku = b_.db->iletisim().tumGruplar();
  const std::vector<Grup> gruplar = co_await oku;
  const QString kendi = kendiId();
  for (const Grup &g : gruplar) {
    if (!ben)
      co_return;
    if (g.durum != u"aktif")
      continue;
    const auto i = ImzaliGrupDurumu::coz(g.imzaliDurum.toUtf8());
    if (!i || !i->d.uye(cihazId))
      continue;
    // A state this device signed after a renewal goes as a renewal message, since the receiver may
    // still hold the old key; yenilemeGeldi tries the renewal rule first.
    if (yenilendiMi(g.kumeId) && i->d.imzalayan == kendi) {
      auto y = yenilemeYay(*i, cihazId);
      co_await y;
      continue;
    }
    // No trust test here: every member coming online gets it, and its own rules decide.
    auto git = sinyalYolla(cihazId, QJsonObject{{QStringLiteral("asama"), QStringLiteral("grup_durum")},
                                           {QStringLiteral("kume"), g.kumeId},
                                           {QStringLiteral("durum"), i->toJson()}});
    co_await git;
  }
  if (ben) {
    // Comes after the states: leave requests and acceptances that this member may still have to
    // act on.
    auto y = bekleyenleriYenidenGonder(cihazId);
    co_await y;
  }
}

// ---- Key renewal ----

QCoro::Task<std::optional<ImzaliGrupDurumu>> GrupServisi::anahtarYenile(QString kumeId, GrupDurumu durum,
                                                                        bool tohumVarsaYapma) {
  // Puts this device's new public key into its own entry, signs the result as the next version,
  // applies it here and then sends it. Empty means that nothing was renewed, be it for lack of
  // need or because a step failed.
  GeriBekci ben(this);
  if (tohumVarsaYapma) {
    // A seed in memory or in the secret store is enough to stop; the store is asked only when
    // memory has none.
    if (anahtarlar_.contains(kumeId))
      co_return std::nullopt;
    if (b_.gizli) {
      auto oku = b_.gizli->oku(anahtarKey(kumeId));
      const auto tohum = co_await oku;
      if (!ben || (tohum && !tohum->isEmpty()))
        co_return std::nullopt;
    }
  }
  auto al = anahtarAl(kumeId);
  const std::optional<GrupAnahtari> anahtar = co_await al;
  if (!ben || !anahtar)
    co_return std::nullopt;
  const QString kendi = kendiId();
  // Works on a copy: `durum` must stay as it was, since yeniSurum derives the next version from
  // it.
  std::vector<GrupUyesiDurum> uyeler = durum.uyeler;
  for (GrupUyesiDurum &u : uyeler)
    if (u.c == kendi)
      u.p = anahtar->acikAnahtar;
  const auto sonraki = durum.yeniSurum(kendi, {.uyeler = std::move(uyeler)});
  if (!sonraki)
    co_return std::nullopt;
  auto imzala = GrupImza::imzala(*sonraki, *anahtar);
  const ImzaliGrupDurumu imzali = co_await imzala;
  if (!ben)
    co_return std::nullopt;
  auto uygula = yerelUygula(imzali);
  co_await uygula;
  if (!ben)
    co_return std::nullopt;
  // Applied and marked before anything is sent, so members missed now can still get the renewal
  // from cevrimiciIsle when they come online.
  if (b_.tercihler) {
    auto isaret = b_.tercihler->mantiksalYaz(yenilemeKey(kumeId), true);
    co_await isaret;
    if (!ben)
      co_return std::nullopt;
  }
  qInfo().noquote()
      << QStringLiteral("GrupYenileme[%1]: sürüm %2 yeni anahtarla imzalandı").arg(kumeId).arg(sonraki->surum);
  auto git = yenilemeYay(imzali);
  co_await git;
  co_return imzali;
}

// Sends the renewal to `yalniz`, or to every member but this device when that is empty. An
// untrusted member is passed over and the round goes on.
QCoro::Task<void> GrupServisi::yenilemeYay(ImzaliGrupDurumu imzali, QString yalniz) {
  GeriBekci ben(this);
  QStringList hedefler;
  if (!yalniz.isEmpty())
    hedefler << yalniz;
  else
    for (const GrupUyesiDurum &u : imzali.d.uyeler)
      hedefler << u.c;
  const QJsonObject veri{{QStringLiteral("asama"), QStringLiteral("grup_anahtar_yenile")},
                         {QStringLiteral("kume"), imzali.d.kume},
                         {QStringLiteral("durum"), imzali.toJson()}};
  const QString kendi = kendiId();
  for (const QString &h : hedefler) {
    if (h == kendi)
      continue;
    auto guven = guvenilir(h);
    const bool guvenli = co_await guven;
    if (!ben)
      co_return;
    if (!guvenli)
      continue;
    auto git = sinyalYolla(h, veri);
    co_await git;
    if (!ben)
      co_return;
  }
}

QCoro::Task<void> GrupServisi::yenilemeGeldi(QString gonderen, QJsonObject veri) {
  GeriBekci ben(this);
  const auto imzali = ImzaliGrupDurumu::coz(veri.value(QStringLiteral("durum")));
  // The signer must be the sender itself: a renewal brings the sender's own new key, so it is not
  // accepted when relayed by another member.
  if (!imzali || imzali->d.imzalayan != gonderen)
    co_return;
  auto guven = guvenilir(gonderen);
  if (!co_await guven || !ben)
    co_return;
  const QString kume = imzali->d.kume;
  auto satirOku = b_.db->iletisim().grupGetir(kume);
  const std::optional<Grup> satir = co_await satirOku;
  // A renewal changes a group already active here; it does not create or revive one.
  if (!ben || !satir || satir->durum != u"aktif")
    co_return;
  const auto tutulan = ImzaliGrupDurumu::coz(satir->imzaliDurum.toUtf8());
  if (!tutulan)
    co_return;
  auto yenileme = GrupKurali::yenilemeDegerlendir(gonderen, *imzali, tutulan->d);
  bool kabul = co_await yenileme;
  if (!ben)
    co_return;
  if (!kabul) {
    // A device that took the first renewal holds the new key already: the renewal that
    // follows a lost tie reaches it as an ordinary next version.
    auto kural = GrupKurali::degerlendir(true, *imzali, tutulan->d);
    kabul = co_await kural == GrupKabulSonucu::kabul;
    if (!ben || !kabul)
      co_return;
  }
  auto uygula = yerelUygula(*imzali);
  co_await uygula;
  if (ben)
    qInfo().noquote() << QStringLiteral("GrupYenileme[%1]: %2 yeni anahtar kabul edildi").arg(kume, gonderen);
}

} // namespace kavilo
