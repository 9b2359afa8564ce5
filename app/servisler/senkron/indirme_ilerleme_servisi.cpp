/*
 * Turns reports from transfers, backups, preparation and thumbnails into four observable values,
 * and received bytes into log traffic. The counters, the log choice and the network tracker live
 * in one heap object reached through durum(), and each report updates it before publishing a fresh
 * value. Byte counts pass through baytSay, whose call to wifiMi starts the tracker on first use.
 * The sync priority half keeps its own request count per device, which a waiting backup polls.
 * Starts and ends must be paired, since a run closes when its done count reaches its total.
 */
#include "servisler/senkron/indirme_ilerleme_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/log/iletisim_log_servisi.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace kavilo {

namespace {

// Follows whether the connection includes Wi-Fi or Ethernet: the platform's changes (the
// network-type stream publishes only real changes) and one question at the start.
struct AgTuru {
  // Empty until a change or the first answer arrives; ilkSoru relies on this to tell whether a
  // change came first.
  std::optional<bool> wifi;
  bool dinliyor = false;
  Abonelik abonelik;
  // Dropped by a reset; a question still running then writes nowhere.
  std::shared_ptr<bool> canli = std::make_shared<bool>(true);

  void baslat() {
    if (dinliyor)
      return;
    // wifiMi calls this on every read, so the flag holds it to one subscription and one question.
    dinliyor = true;
    // The lambda keeps this, so the object must stay at one address; it sits inside the
    // heap-allocated state, which is never moved.
    abonelik = AgBaglantiServisi::agTuruDegisimleri().dinle(nullptr, [this](const bool &w) { wifi = w; });
    arkaPlandaBaslat(ilkSoru(canli, this), QStringLiteral("IndirmeIlerlemeServisi"));
  }

  // Static, with its own share of the flag: a reset may delete the tracker during the wait, so ben
  // is touched only after the flag has been checked.
  static QCoro::Task<void> ilkSoru(std::shared_ptr<bool> canli, AgTuru *ben) {
    auto soru = AgBaglantiServisi::wifiYaDaEthernetVarMi();
    const bool w = co_await soru;
    // A change that arrived meanwhile is newer than this answer.
    if (*canli && !ben->wifi)
      ben->wifi = w;
  }
};

struct IlerlemeDurumu {
  qint64 sonAlinan = 0;
  qint64 yedekToplam = 0;
  qint64 yedekTamam = 0;
  qint64 thumbBaslayan = 0;
  qint64 thumbBiten = 0;
  std::unique_ptr<Zamanlayici> gizleme;
  qint64 sonOnizlemeToplami = 0;
  qint64 sonKategorizeToplami = 0;
  IletisimLogServisi *log = nullptr;
  AgTuru agTuru;
};

// Returns the pointer itself by reference so that testIcinSifirla can swap the object; a reference
// taken from durum() does not outlive that.
IlerlemeDurumu *&durumYeri() {
  static IlerlemeDurumu *d = new IlerlemeDurumu;
  return d;
}

IlerlemeDurumu &durum() { return *durumYeri(); }

void baytSay(qint64 bayt) {
  auto &d = durum();
  IletisimLogServisi &log = d.log ? *d.log : IletisimLogServisi::instance;
  arkaPlandaBaslat(log.baytEkle(bayt, IndirmeIlerlemeServisi::wifiMi()), QStringLiteral("IndirmeIlerlemeServisi"));
}

void thumbnailYayinla() {
  auto &d = durum();
  IndirmeIlerlemeServisi::thumbnailDurum().ayarla(ThumbnailDurumu{d.thumbBiten, d.thumbBaslayan});
  if (!d.gizleme)
    d.gizleme = saat().zamanlayiciYap();
  // Restarting the timer makes the delay run from the latest report. Hiding clears the shown value
  // but not the counters: after 3 of 7 is hidden, the next start shows 3 of 8.
  d.gizleme->durdur();
  d.gizleme->baslat(IndirmeIlerlemeServisi::kThumbnailGizlemeMs, false,
                    [] { IndirmeIlerlemeServisi::thumbnailDurum().ayarla(std::nullopt); });
}

QHash<QString, int> &istekler() {
  static QHash<QString, int> h;
  return h;
}

} // namespace

Gozlenebilir<std::optional<TamBoyutDurumu>> &IndirmeIlerlemeServisi::tamBoyutDurum() {
  static Gozlenebilir<std::optional<TamBoyutDurumu>> g;
  return g;
}

Gozlenebilir<std::optional<YedeklemeDurumu>> &IndirmeIlerlemeServisi::yedeklemeDurum() {
  static Gozlenebilir<std::optional<YedeklemeDurumu>> g;
  return g;
}

Gozlenebilir<std::optional<HazirlikDurumu>> &IndirmeIlerlemeServisi::hazirlikDurum() {
  static Gozlenebilir<std::optional<HazirlikDurumu>> g;
  return g;
}

Gozlenebilir<std::optional<ThumbnailDurumu>> &IndirmeIlerlemeServisi::thumbnailDurum() {
  static Gozlenebilir<std::optional<ThumbnailDurumu>> g;
  return g;
}

void IndirmeIlerlemeServisi::tamBoyutBaslat(const QString &ad) {
  // Without this the first report of a new file would be measured against the previous file's last
  // count and could come out negative and go uncounted.
  durum().sonAlinan = 0;
  tamBoyutDurum().ayarla(TamBoyutDurumu{0, ad, 0});
}

void IndirmeIlerlemeServisi::tamBoyutGuncelle(const QString &ad, qint64 alinan, qint64 toplam) {
  auto &d = durum();
  // Reports of 1000 and then 5000 bytes count 1000 and 4000. A fall back to 0 counts nothing, but
  // sonAlinan follows it down, so counting resumes from there.
  const qint64 artis = alinan - d.sonAlinan;
  if (artis > 0 && artis < kSicramaSiniri)
    baytSay(artis);
  d.sonAlinan = alinan;
  tamBoyutDurum().ayarla(TamBoyutDurumu{alinan, ad, toplam});
}

void IndirmeIlerlemeServisi::tamBoyutBitti() { tamBoyutDurum().ayarla(std::nullopt); }

void IndirmeIlerlemeServisi::yedeklemeOturumBaslat(const QString &ad, qint64 n) {
  if (n <= 0)
    return;
  auto &d = durum();
  // Added, not set, because device runs overlap: 5 files announced while another run is at 3 of 10
  // give 3 of 15.
  d.yedekToplam += n;
  yedeklemeDurum().ayarla(YedeklemeDurumu{ad, d.yedekTamam, d.yedekToplam});
}

void IndirmeIlerlemeServisi::yedeklemeDosyaTamam(const QString &ad) { yedeklemeDosyalariTamam(ad, 1); }

void IndirmeIlerlemeServisi::yedeklemeDosyalariTamam(const QString &ad, qint64 n) {
  if (n <= 0)
    return;
  auto &d = durum();
  d.yedekTamam += n;
  // More files done than announced also end the run, and both counters go to 0 so the next run
  // does not inherit old files.
  if (d.yedekTamam < d.yedekToplam) {
    yedeklemeDurum().ayarla(YedeklemeDurumu{ad, d.yedekTamam, d.yedekToplam});
    return;
  }
  d.yedekTamam = 0;
  d.yedekToplam = 0;
  yedeklemeDurum().ayarla(std::nullopt);
}

void IndirmeIlerlemeServisi::yedeklemeOturumIptal(qint64 n) {
  auto &d = durum();
  if (n > 0)
    d.yedekToplam = std::max<qint64>(0, d.yedekToplam - n);
  // From 4 of 10, cancelling 3 shows 4 of 7; cancelling 6 leaves 4 of 4, which ends the run here
  // because no further file would report it.
  if (d.yedekTamam < d.yedekToplam) {
    // A cancellation carries no folder name, so the one on show is kept.
    const auto &simdiki = yedeklemeDurum().deger();
    yedeklemeDurum().ayarla(YedeklemeDurumu{simdiki ? simdiki->klasorAdi : QString(), d.yedekTamam, d.yedekToplam});
    return;
  }
  d.yedekTamam = 0;
  d.yedekToplam = 0;
  yedeklemeDurum().ayarla(std::nullopt);
}

void IndirmeIlerlemeServisi::hazirlikGuncelle(const QString &asama, qint64 tamam, qint64 toplam, const QString &detay) {
  auto &d = durum();
  // The largest total is taken before the thinning below, so a report that is not published still
  // reaches the summary.
  if (asama == QLatin1String("onizleme"))
    d.sonOnizlemeToplami = std::max(d.sonOnizlemeToplami, toplam);
  else if (asama == QLatin1String("kategorize"))
    d.sonKategorizeToplami = std::max(d.sonKategorizeToplami, toplam);
  // With 100 items, 26 is dropped while 50 and 100 go out. When nothing is shown, a report is
  // published whatever its count.
  if (tamam % kHazirlikAdimi != 0 && tamam < toplam && hazirlikDurum().deger())
    return;
  hazirlikDurum().ayarla(HazirlikDurumu{asama, detay, tamam, toplam});
}

void IndirmeIlerlemeServisi::hazirlikBitti() { hazirlikDurum().ayarla(std::nullopt); }

std::pair<qint64, qint64> IndirmeIlerlemeServisi::hazirlikOzetiAl() {
  auto &d = durum();
  return {std::exchange(d.sonOnizlemeToplami, 0), std::exchange(d.sonKategorizeToplami, 0)};
}

qint64 IndirmeIlerlemeServisi::sonOnizlemeToplami() { return durum().sonOnizlemeToplami; }
qint64 IndirmeIlerlemeServisi::sonKategorizeToplami() { return durum().sonKategorizeToplami; }

void IndirmeIlerlemeServisi::thumbnailBaslat() {
  ++durum().thumbBaslayan;
  thumbnailYayinla();
}

void IndirmeIlerlemeServisi::thumbnailBitti() {
  auto &d = durum();
  // The estimate is charged for failed downloads too, as this call does not learn the outcome.
  baytSay(kThumbnailBayt);
  ++d.thumbBiten;
  // With two started, the first end shows 1 of 2 and the second clears everything at once. An end
  // without a start also lands in the reset, so the counters cannot drift.
  if (d.thumbBiten < d.thumbBaslayan) {
    thumbnailYayinla();
    return;
  }
  d.thumbBiten = 0;
  d.thumbBaslayan = 0;
  if (d.gizleme)
    d.gizleme->durdur();
  thumbnailDurum().ayarla(std::nullopt);
}

std::optional<bool> IndirmeIlerlemeServisi::wifiMi() {
  auto &t = durum().agTuru;
  t.baslat();
  return t.wifi;
}

void IndirmeIlerlemeServisi::logAyarla(IletisimLogServisi *log) { durum().log = log; }

void IndirmeIlerlemeServisi::testIcinSifirla() {
  auto &yer = durumYeri();
  IletisimLogServisi *log = yer->log;
  *yer->agTuru.canli = false;
  // The canli flag must be cleared before this, or a pending ilkSoru would write into freed
  // memory. The log choice is carried over to the new state.
  delete yer;
  yer = new IlerlemeDurumu;
  yer->log = log;
  tamBoyutDurum().ayarla(std::nullopt);
  yedeklemeDurum().ayarla(std::nullopt);
  hazirlikDurum().ayarla(std::nullopt);
  thumbnailDurum().ayarla(std::nullopt);
}

void SenkronOncelikYoneticisi::istekBasladi(const QString &cihazId) {
  if (cihazId.isEmpty())
    return;
  auto &h = istekler();
  h.insert(cihazId, h.value(cihazId, 0) + 1);
}

void SenkronOncelikYoneticisi::istekBitti(const QString &cihazId) {
  if (cihazId.isEmpty())
    return;
  auto &h = istekler();
  // The default of 1 sends an unmatched end to the remove branch; the last matched end also
  // removes the entry, so kayitVar turns false.
  const int n = h.value(cihazId, 1);
  if (n <= 1)
    h.remove(cihazId);
  else
    h.insert(cihazId, n - 1);
}

bool SenkronOncelikYoneticisi::oncelikliVar(const QString &cihazId) { return istekler().value(cihazId, 0) > 0; }

// The id is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<void> SenkronOncelikYoneticisi::beklemedeyseBekle(QString cihazId) {
  if (!oncelikliVar(cihazId))
    co_return;
  const qint64 baslangic = saat().simdiMs();
  // The count is read afresh each round, so requests that start during the wait prolong it up to
  // the limit. The limit is tested before each sleep: a check at 19900 ms still sleeps, ending
  // near 20100 ms.
  while (istekler().value(cihazId, 0) >= 1 && saat().simdiMs() - baslangic < kEnUzunBeklemeMs)
    co_await bekle(kYoklamaMs);
}

int SenkronOncelikYoneticisi::istekSayisi(const QString &cihazId) { return istekler().value(cihazId, 0); }
bool SenkronOncelikYoneticisi::kayitVar(const QString &cihazId) { return istekler().contains(cihazId); }
void SenkronOncelikYoneticisi::testIcinSifirla() { istekler().clear(); }

} // namespace kavilo
