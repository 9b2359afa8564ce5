/*
 * Decides on a repeating timer whether a scheduled backup pass is due on the network now in use,
 * and runs it through an installed hook. `baslat` fills the settings and last-pass times from the
 * store, then starts the timer; each tick runs `kontrolEt`, which picks one network's settings,
 * asks `turGerekliMi` and records the time before the pass. The setters go through `siklikYaz` and
 * `saatYaz`, which change the observable first and the store second. The state sits in
 * function-local statics, so references to it stay valid while a coroutine is suspended.
 */
#include "servisler/senkron/senkron_zamanlama_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_baglanti_servisi.h"

#include <QDebug>

#include <exception>
#include <memory>

namespace kavilo {

using namespace Qt::StringLiterals;
using Siklik = SenkronZamanlamaSikligi;

namespace {

const QString kWifiSiklik = u"senkron_zamanlama_wifi_siklik"_s;
const QString kMobilSiklik = u"senkron_zamanlama_mobil_siklik"_s;
const QString kWifiSaatDakika = u"senkron_zamanlama_wifi_saat_dakika"_s;
const QString kMobilSaatDakika = u"senkron_zamanlama_mobil_saat_dakika"_s;
const QString kWifiSonCalisma = u"senkron_zamanlama_wifi_son_calisma"_s;
const QString kMobilSonCalisma = u"senkron_zamanlama_mobil_son_calisma"_s;

constexpr qint64 kSaatMs = 3'600'000;
constexpr qint64 kGunMs = 86'400'000;

QTime varsayilanSaat() { return QTime(3, 0); }

struct Durum {
  TercihDeposu *depo = nullptr;
  std::optional<qint64> wifiSon;
  std::optional<qint64> mobilSon;
  std::unique_ptr<Zamanlayici> zamanlayici;
};

Durum &durum() {
  static Durum d;
  return d;
}

// The store for a write; without one (before `baslat`) the value holds for this run.
TercihDeposu *yazmaDeposu() {
  TercihDeposu *depo = durum().depo;
  if (!depo)
    birKezYaz(u"SenkronZamanlamaServisi: tercih deposu yok (baslat çağrılmadı); zamanlama kaydedilmiyor."_s);
  return depo;
}

// `deger` and `anahtar` are references held across the `co_await`, so a caller must pass objects
// that outlive the task; the callers here pass statics. A failed write returns false but leaves
// the new value in force for this run.
QCoro::Task<bool> siklikYaz(Gozlenebilir<Siklik> &deger, const QString &anahtar, Siklik siklik) {
  deger.ayarla(siklik);
  TercihDeposu *depo = yazmaDeposu();
  if (!depo)
    co_return false;
  const bool ok = co_await depo->metinYaz(anahtar, senkron_zamanlama_bicim::siklikAdi(siklik));
  co_return ok;
}

QCoro::Task<bool> saatYaz(Gozlenebilir<QTime> &deger, const QString &anahtar, QTime saat) {
  KAVILO_ASSERT(saat.isValid(), co_return false);
  // Only hours and minutes are chosen; seconds would make equal choices look different.
  saat = QTime(saat.hour(), saat.minute());
  deger.ayarla(saat);
  TercihDeposu *depo = yazmaDeposu();
  if (!depo)
    co_return false;
  const bool ok = co_await depo->tamsayiYaz(anahtar, senkron_zamanlama_bicim::dakikaSaatten(saat));
  co_return ok;
}

// One periodic check. Every error ends here, with one line.
QCoro::Task<void> kontrolEt() {
  try {
    bool wifi = true;
    // The inner try keeps a failed network query from ending the check: `wifi` is then still true,
    // and the Wi-Fi settings decide.
    try {
      auto sorgu = AgBaglantiServisi::wifiYaDaEthernetVarMi();
      wifi = co_await sorgu;
    } catch (const std::exception &e) {
      qWarning().noquote() << u"SenkronZamanlamaServisi: ağ türü okunamadı (wifi sayılıyor): "_s +
                                  QString::fromUtf8(e.what());
    }
    auto &d = durum();
    // Read after the query, so a setting changed meanwhile already counts. Frequency, time and
    // last pass must come from the same `wifi` flag, or one network's pass would hold back the
    // other's.
    const Siklik siklik = SenkronZamanlamaServisi::aktifSiklik(wifi);
    const QTime gunSaati =
        wifi ? SenkronZamanlamaServisi::wifiSaat().deger() : SenkronZamanlamaServisi::mobilSaat().deger();
    std::optional<qint64> &son = wifi ? d.wifiSon : d.mobilSon;
    std::optional<QDateTime> sonZaman;
    if (son)
      sonZaman = QDateTime::fromMSecsSinceEpoch(*son);
    const qint64 simdiMs = saat().simdiMs();
    if (!senkron_zamanlama_bicim::turGerekliMi(siklik, gunSaati, sonZaman, QDateTime::fromMSecsSinceEpoch(simdiMs)))
      co_return;

    const QString ag = wifi ? u"wifi"_s : u"mobil"_s;
    qInfo().noquote() << u"SenkronZamanlamaServisi: zamanlanmış tur tetikleniyor ("_s + ag +
                             u", sıklık=SenkronZamanlamaSikligi."_s + senkron_zamanlama_bicim::siklikAdi(siklik) +
                             u")."_s;
    // Recorded before the pass runs, so that a failing pass is not repeated every check.
    son = simdiMs;
    // The store can be gone here if `testIcinSifirla` ran during the query. After a write that
    // reports false, the time in memory still holds back the next checks, but a restart loads the
    // older stored time.
    if (d.depo) {
      auto kayit = d.depo->tamsayiYaz(wifi ? kWifiSonCalisma : kMobilSonCalisma, simdiMs);
      const bool ok = co_await kayit;
      if (!ok)
        qWarning().noquote() << u"SenkronZamanlamaServisi: son tur zamanı kaydedilemedi."_s;
    }
    if (!SenkronZamanlamaServisi::zamanlanmisTurKancasi) {
      birKezYaz(u"SenkronZamanlamaServisi: otomatik yedek tetikleyicisi yok; zamanlanmış tur yedek başlatmıyor."_s);
      co_return;
    }
    auto tur = SenkronZamanlamaServisi::zamanlanmisTurKancasi();
    co_await tur;
  } catch (const std::exception &e) {
    qWarning().noquote() << u"SenkronZamanlamaServisi: zamanlanmış tur başarısız: "_s + QString::fromUtf8(e.what());
  } catch (...) {
    qWarning().noquote() << u"SenkronZamanlamaServisi: zamanlanmış tur bilinmeyen bir hatayla bitti."_s;
  }
}

} // namespace

std::function<QCoro::Task<void>()> SenkronZamanlamaServisi::zamanlanmisTurKancasi;

Gozlenebilir<Siklik> &SenkronZamanlamaServisi::wifiSikligi() {
  static Gozlenebilir<Siklik> g(Siklik::anlik);
  return g;
}

Gozlenebilir<Siklik> &SenkronZamanlamaServisi::mobilSikligi() {
  static Gozlenebilir<Siklik> g(Siklik::anlik);
  return g;
}

Gozlenebilir<QTime> &SenkronZamanlamaServisi::wifiSaat() {
  static Gozlenebilir<QTime> g(varsayilanSaat());
  return g;
}

Gozlenebilir<QTime> &SenkronZamanlamaServisi::mobilSaat() {
  static Gozlenebilir<QTime> g(varsayilanSaat());
  return g;
}

QCoro::Task<void> SenkronZamanlamaServisi::baslat(TercihDeposu &depo) {
  using namespace senkron_zamanlama_bicim;
  auto &d = durum();
  d.depo = &depo;
  // Loading sets the observables directly rather than through the `Degistir` methods, so nothing
  // is written back to the store.
  wifiSikligi().ayarla(siklikAdindan(depo.metin(kWifiSiklik)));
  mobilSikligi().ayarla(siklikAdindan(depo.metin(kMobilSiklik)));
  wifiSaat().ayarla(saatDakikadan(depo.tamsayi(kWifiSaatDakika)));
  mobilSaat().ayarla(saatDakikadan(depo.tamsayi(kMobilSaatDakika)));
  d.wifiSon = depo.tamsayi(kWifiSonCalisma);
  d.mobilSon = depo.tamsayi(kMobilSonCalisma);

  // On a second call this assignment destroys the earlier timer, so two never tick side by side; a
  // check already running is not stopped.
  d.zamanlayici = saat().zamanlayiciYap();
  // Ticks do not wait for each other: a long pass can still be running when the next check starts,
  // and the time recorded beforehand keeps that check from starting it again within the same
  // interval.
  d.zamanlayici->baslat(kKontrolAraligiMs, true, [] { arkaPlandaBaslat(kontrolEt(), u"SenkronZamanlamaServisi"_s); });
  co_return;
}

Siklik SenkronZamanlamaServisi::aktifSiklik(bool wifiYaDaEthernet) {
  return wifiYaDaEthernet ? wifiSikligi().deger() : mobilSikligi().deger();
}

QCoro::Task<bool> SenkronZamanlamaServisi::wifiSikligiDegistir(Siklik siklik) {
  return siklikYaz(wifiSikligi(), kWifiSiklik, siklik);
}

QCoro::Task<bool> SenkronZamanlamaServisi::mobilSikligiDegistir(Siklik siklik) {
  return siklikYaz(mobilSikligi(), kMobilSiklik, siklik);
}

QCoro::Task<bool> SenkronZamanlamaServisi::wifiSaatDegistir(QTime saat) {
  return saatYaz(wifiSaat(), kWifiSaatDakika, saat);
}

QCoro::Task<bool> SenkronZamanlamaServisi::mobilSaatDegistir(QTime saat) {
  return saatYaz(mobilSaat(), kMobilSaatDakika, saat);
}

std::optional<qint64> SenkronZamanlamaServisi::wifiSonCalisma() { return durum().wifiSon; }
std::optional<qint64> SenkronZamanlamaServisi::mobilSonCalisma() { return durum().mobilSon; }

void SenkronZamanlamaServisi::testIcinSifirla() {
  auto &d = durum();
  d.zamanlayici.reset();
  d.depo = nullptr;
  d.wifiSon.reset();
  d.mobilSon.reset();
  zamanlanmisTurKancasi = nullptr;
  wifiSikligi().ayarla(Siklik::anlik);
  mobilSikligi().ayarla(Siklik::anlik);
  wifiSaat().ayarla(varsayilanSaat());
  mobilSaat().ayarla(varsayilanSaat());
}

namespace senkron_zamanlama_bicim {

// These words are the stored form, and `siklikAdindan` reads them back by exact comparison, so
// changing one turns the frequencies already stored under it into `anlik`.
QString siklikAdi(Siklik siklik) {
  switch (siklik) {
  case Siklik::saatlik:
    return u"saatlik"_s;
  case Siklik::gundeBir:
    return u"gundeBir"_s;
  case Siklik::belirliSaat:
    return u"belirliSaat"_s;
  case Siklik::anlik:
    break;
  }
  return u"anlik"_s;
}

Siklik siklikAdindan(const std::optional<QString> &ad) {
  if (!ad)
    return Siklik::anlik;
  // A new enumerator must be added to this list as well as to `siklikAdi`; otherwise its word is
  // written but read back as `anlik`.
  for (const Siklik s : {Siklik::anlik, Siklik::saatlik, Siklik::gundeBir, Siklik::belirliSaat})
    if (*ad == siklikAdi(s))
      return s;
  return Siklik::anlik;
}

QTime saatDakikadan(std::optional<qint64> dakika) {
  // The range check keeps the `QTime` below valid: 1440 would give hour 24. A stored 875 gives 875
  // / 60 = 14 and 875 % 60 = 35, so 14:35.
  if (!dakika || *dakika < 0 || *dakika >= 24 * 60)
    return varsayilanSaat();
  return QTime(static_cast<int>(*dakika / 60), static_cast<int>(*dakika % 60));
}

// An invalid `QTime` reports -1 for hour and minute and would give -61, which `saatDakikadan`
// turns into 03:00.
qint64 dakikaSaatten(QTime saat) { return qint64(saat.hour()) * 60 + saat.minute(); }

bool turGerekliMi(Siklik siklik, QTime saat, const std::optional<QDateTime> &sonTur, const QDateTime &simdi) {
  // A last pass later than now means the clock was set back (it had run ahead, say by a
  // year): waiting for it to pass again would stop the passes for as long.
  std::optional<QDateTime> son = sonTur;
  if (son && *son > simdi)
    son.reset();
  switch (siklik) {
  case Siklik::anlik:
    return false;
  case Siklik::saatlik:
    return !son || son->msecsTo(simdi) >= kSaatMs;
  case Siklik::gundeBir:
    return !son || son->msecsTo(simdi) >= kGunMs;
  case Siklik::belirliSaat: {
    const QDateTime yerel = simdi.toLocalTime();
    // With 03:00 chosen and the last pass yesterday at 03:02, a check at 02:58 answers false and
    // one at 03:03 true; once that pass is recorded, the equal dates keep the rest of the day
    // quiet.
    const QDateTime hedef(yerel.date(), saat);
    if (yerel < hedef)
      return false;
    // An hourly pass made at 01:00 today counts too, so after a switch to `belirliSaat` the next
    // pass comes tomorrow.
    return !son || son->toLocalTime().date() != yerel.date();
  }
  }
  return false;
}

} // namespace senkron_zamanlama_bicim

} // namespace kavilo
