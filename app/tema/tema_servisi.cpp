/*
 * Keeps the theme choices as observable values between the preference store, the system brightness
 * reader and the look of the application. `baslat` fills the values from the store and sets up the
 * reader; a change operation sets its value and then writes it; `uygulamayiIzle` turns value
 * changes into a newly applied theme. The store pointer, the reader and the subscriptions share
 * one state object. Without a store, choices still take effect but their operations complete with
 * false.
 */
#include "tema/tema_servisi.h"

#include "cekirdek/gorev.h"
#include "platform/tercih_deposu.h"
#include "tema/sistem_gorunumu.h"

#include <QDebug>

#include <algorithm>
#include <future>
#include <vector>

namespace kavilo {

namespace {

const QString kTemaRengi = QStringLiteral("tema_rengi");
const QString kTemaStiliSade = QStringLiteral("tema_stili_sade");
const QString kTemaModu = QStringLiteral("tema_modu");

struct Durum {
  // Not owned: the store must outlive its use here.
  TercihDeposu *depo = nullptr;
  std::unique_ptr<SistemGorunumOkuyucu> okuyucu;
  std::vector<Abonelik> izleme;
  // Set after the first warning about a missing store, so later choices do not repeat it;
  // `sifirla` clears it.
  bool depoYokYazildi = false;
};

Durum &durum() {
  static Durum d;
  return d;
}

// The store for a write; without one (before `baslat`) the value holds for this run.
TercihDeposu *yazmaDeposu() {
  auto &d = durum();
  if (!d.depo && !d.depoYokYazildi) {
    d.depoYokYazildi = true;
    qWarning().noquote() << "TemaServisi: tercih deposu yok (baslat çağrılmadı); tema seçimi kaydedilmiyor.";
  }
  return d.depo;
}

void okuyucuyuBagla() {
  auto &d = durum();
  if (!d.okuyucu)
    return;
  TemaServisi::sistemParlakligi().ayarla(d.okuyucu->parlaklik());
  // The reader is its own context object, so replacing or deleting it also ends this connection.
  // The slot looks the reader up again instead of capturing a pointer.
  QObject::connect(d.okuyucu.get(), &SistemGorunumOkuyucu::degisti, d.okuyucu.get(), [] {
    if (auto &o = durum().okuyucu)
      TemaServisi::sistemParlakligi().ayarla(o->parlaklik());
  });
}

} // namespace

QString temaModuAdi(TemaModu mod) {
  switch (mod) {
  case TemaModu::acik:
    return QStringLiteral("acik");
  case TemaModu::koyu:
    return QStringLiteral("koyu");
  case TemaModu::sistem:
    break;
  }
  return QStringLiteral("sistem");
}

// Numbers outside the enum go to its nearest end: -1 becomes `sistem` and 7 becomes `koyu`. The
// cast relies on the modes being numbered 0 to 2 without gaps.
TemaModu temaModuSayidan(qint64 sayi) { return static_cast<TemaModu>(std::clamp<qint64>(sayi, 0, 2)); }

Gozlenebilir<QColor> &TemaServisi::seedNotifier() {
  static Gozlenebilir<QColor> g(QColor::fromRgba(kIlkTohum));
  return g;
}

Gozlenebilir<TemaModu> &TemaServisi::temaModuNotifier() {
  static Gozlenebilir<TemaModu> g(TemaModu::sistem);
  return g;
}

Gozlenebilir<bool> &TemaServisi::baslikUstteNotifier() {
  static Gozlenebilir<bool> g(false);
  return g;
}

Gozlenebilir<Parlaklik> &TemaServisi::sistemParlakligi() {
  static Gozlenebilir<Parlaklik> g(Parlaklik::acik);
  return g;
}

QCoro::Task<void> TemaServisi::baslat(TercihDeposu &depo) {
  auto &d = durum();
  d.depo = &depo;
  // Without a stored number the present seed stays. The mask keeps the low 32 bits, so 4278190080
  // and its sign-extended form -16777216 both read as 0xFF000000.
  if (const auto v = depo.tamsayi(kTemaRengi))
    seedNotifier().ayarla(QColor::fromRgba(static_cast<QRgb>(static_cast<quint64>(*v) & 0xFFFFFFFFu)));
  baslikUstteNotifier().ayarla(depo.mantiksal(kTemaStiliSade).value_or(false));
  if (const auto v = depo.tamsayi(kTemaModu))
    temaModuNotifier().ayarla(temaModuSayidan(*v));
  // A reader set beforehand stays in use. The portal reader keeps the application palette it finds
  // when created, so this has to run before the first `uygula`.
  if (!d.okuyucu) {
    d.okuyucu = std::make_unique<PortalGorunumOkuyucu>();
    okuyucuyuBagla();
  }
  co_return;
}

// The colour is taken by value, so the coroutine holds its own copy while the write is pending. A
// false result does not undo the choice; it says that nothing was saved.
QCoro::Task<bool> TemaServisi::renkDegistir(QColor renk) {
  seedNotifier().ayarla(renk);
  TercihDeposu *depo = yazmaDeposu();
  if (!depo)
    co_return false;
  const bool ok = co_await depo->tamsayiYaz(kTemaRengi, static_cast<qint64>(renk.rgba()));
  co_return ok;
}

QCoro::Task<bool> TemaServisi::temaModuDegistir(TemaModu mod) {
  temaModuNotifier().ayarla(mod);
  qInfo().noquote() << QStringLiteral("TemaTeşhis: temaModuDegistir(") + temaModuAdi(mod) +
                           QStringLiteral(") çağrıldı.");
  TercihDeposu *depo = yazmaDeposu();
  if (!depo)
    co_return false;
  // The enum's number is what gets stored, so renumbering the modes would change the meaning of
  // saved choices.
  const bool ok = co_await depo->tamsayiYaz(kTemaModu, static_cast<qint64>(mod));
  co_return ok;
}

QCoro::Task<bool> TemaServisi::baslikKonumuDegistir(bool baslikUstte) {
  baslikUstteNotifier().ayarla(baslikUstte);
  TercihDeposu *depo = yazmaDeposu();
  if (!depo)
    co_return false;
  const bool ok = co_await depo->mantiksalYaz(kTemaStiliSade, baslikUstte);
  co_return ok;
}

namespace {

// Takes the task by value, so this coroutine's frame owns it until the save has finished.
QCoro::Task<void> kaydiIzle(QCoro::Task<bool> kayit) {
  const bool ok = co_await std::move(kayit);
  if (!ok)
    qWarning().noquote() << "TemaServisi: tema tercihi kaydedilemedi; seçim bu oturum için geçerli.";
}

} // namespace

void TemaServisi::kaydiBekleme(QCoro::Task<bool> kayit) {
  arkaPlandaBaslat(kaydiIzle(std::move(kayit)), QStringLiteral("TemaServisi"));
}

Parlaklik TemaServisi::parlaklikSec(TemaModu mod, Parlaklik sistem) {
  switch (mod) {
  case TemaModu::acik:
    return Parlaklik::acik;
  case TemaModu::koyu:
    return Parlaklik::koyu;
  case TemaModu::sistem:
    break;
  }
  return sistem;
}

Tema TemaServisi::gosterilecekTema() {
  const Parlaklik p = parlaklikSec(temaModuNotifier().deger(), sistemParlakligi().deger());
  return SakinYuzey::olustur(seedNotifier().deger(), p, baslikUstteNotifier().deger());
}

void TemaServisi::onceHesapla() {
  // The future of std::async waits in its destructor. Held in a static, it lets this call return
  // at once and moves that wait to process exit; it also makes a second call do nothing.
  static std::future<void> hesap = std::async(std::launch::async, [] {
    for (const Parlaklik p : {Parlaklik::acik, Parlaklik::koyu})
      SakinYuzey::olustur(QColor::fromRgba(kIlkTohum), p, false);
  });
}

void TemaServisi::uygula() { SakinYuzey::uygula(gosterilecekTema()); }

void TemaServisi::uygulamayiIzle() {
  auto &d = durum();
  // Earlier subscriptions are dropped first, so a repeated call ends with the same four and not
  // with eight.
  d.izleme.clear();
  auto *baglam = QCoreApplication::instance();
  d.izleme.push_back(seedNotifier().dinle(baglam, [](const QColor &) { uygula(); }));
  d.izleme.push_back(temaModuNotifier().dinle(baglam, [](const TemaModu &) { uygula(); }));
  d.izleme.push_back(baslikUstteNotifier().dinle(baglam, [](const bool &) { uygula(); }));
  d.izleme.push_back(sistemParlakligi().dinle(baglam, [](const Parlaklik &) { uygula(); }));
  // The values may have been loaded before anyone listened, so the present theme is applied once
  // by hand.
  uygula();
}

void TemaServisi::sistemOkuyucuAyarla(std::unique_ptr<SistemGorunumOkuyucu> okuyucu) {
  // With a null reader the system brightness keeps its last value, and a later `baslat` creates
  // the portal reader.
  durum().okuyucu = std::move(okuyucu);
  okuyucuyuBagla();
}

void TemaServisi::sifirla() {
  auto &d = durum();
  // The subscriptions and the reader go before the values are reset, so the resets do not apply a
  // theme one after another.
  d.izleme.clear();
  d.okuyucu.reset();
  d.depo = nullptr;
  d.depoYokYazildi = false;
  seedNotifier().ayarla(QColor::fromRgba(kIlkTohum));
  temaModuNotifier().ayarla(TemaModu::sistem);
  baslikUstteNotifier().ayarla(false);
  sistemParlakligi().ayarla(Parlaklik::acik);
}

} // namespace kavilo
