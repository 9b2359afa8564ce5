/*
 * Turns regular ticks into a verdict on whether the owner is still there. tik never waits: it
 * starts a question in the background when one is due and judges by the last answer stored in
 * sunucu_, so an answer counts from a later tick on. One question runs at a time.
 */
#include "ekranlar/goruntuleyici/uzak_sahip_bekcisi.h"

#include "cekirdek/gorev.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/yedek/cevrim_kontrol_servisi.h"

using namespace Qt::StringLiterals;

namespace kavilo {

UzakSahipBekcisi::UzakSahipBekcisi(QString cihazId, bool lan, QString lanAdres, quint16 lanPortu)
    : cihazId_(std::move(cihazId)), lan_(lan), lanAdres_(std::move(lanAdres)), lanPortu_(lanPortu) {}

QCoro::Task<void> UzakSahipBekcisi::sunucuyaSor(QString cihazId, std::shared_ptr<SunucuDurumu> durum) {
  // Clears the mark however the coroutine ends, also on the early return below. Left set, it would
  // keep tik from ever asking again.
  struct Bitir {
    SunucuDurumu &d;
    ~Bitir() { d.soruluyor = false; }
  } bitir{*durum};
  if (!internetSenkron)
    co_return;
  QCoro::Task<std::optional<bool>> soru = internetSenkron->sunucudanCevrimiciSor(cihazId);
  const std::optional<bool> cevrimici = co_await std::move(soru);
  // No answer (the server not reached) says nothing of the owner.
  durum->cevrimdisi = cevrimici.has_value() && !*cevrimici;
}

QCoro::Task<void> UzakSahipBekcisi::lanPortunaSor(QString adres, quint16 port, std::shared_ptr<SunucuDurumu> durum) {
  struct Bitir {
    SunucuDurumu &d;
    ~Bitir() { d.soruluyor = false; }
  } bitir{*durum};
  QCoro::Task<bool> deneme = CevrimKontrolServisi::tcpDene(std::move(adres), port);
  durum->cevrimdisi = !co_await std::move(deneme);
}

std::optional<QString> UzakSahipBekcisi::tik(qint64 simdi, qint64 konum, bool ilerlemeli, qint64 beklemeSiniriMs) {
  if (!lan_ && internetSenkron && !sunucu_->soruluyor && simdi - sonSunucuSorusuMs_ >= kSunucuSorusuAraligiMs) {
    sunucu_->soruluyor = true;
    sonSunucuSorusuMs_ = simdi;
    arkaPlandaBaslat(sunucuyaSor(cihazId_, sunucu_), u"UzakSahipBekcisi"_s);
  }
  bool lanDisi = false;
  if (lan_) {
    lanDisi = !LanAgServisi::cihazLanUzerindeMi(cihazId_);
    if (!lanDisi) {
      // Seen on the LAN again: an old refusal is dropped, so it cannot count against the owner at
      // the next absence.
      sunucu_->cevrimdisi = false;
    } else if (!lanAdres_.isEmpty() && !sunucu_->soruluyor && simdi - sonSunucuSorusuMs_ >= kLanSorusuAraligiMs) {
      sunucu_->soruluyor = true;
      sonSunucuSorusuMs_ = simdi;
      arkaPlandaBaslat(lanPortunaSor(lanAdres_, lanPortu_, sunucu_), u"UzakSahipBekcisi"_s);
    }
  }
  const bool bagKapali = !lan_ && internetSenkron && !internetSenkron->cihazWebrtcBagliMi(cihazId_);
  // On the LAN, absence alone is not enough when an address is known; the port must have failed
  // too. Over the internet either sign will do.
  const bool gitti = lan_ ? lanDisi && (lanAdres_.isEmpty() || sunucu_->cevrimdisi) : bagKapali || sunucu_->cevrimdisi;
  // One tick with the owner present starts the count anew, so a single bad reading ends nothing.
  kopukTik_ = gitti ? kopukTik_ + 1 : 0;
  if (kopukTik_ >= 2)
    return lan_        ? (lanAdres_.isEmpty() ? u"LAN'da artık görünmüyor"_s : u"LAN'da artık görünmüyor, medya portu yanıtsız"_s)
           : bagKapali ? u"eş bağlantısı kapandı"_s
                       : u"sunucu çevrimdışı bildirdi"_s;
  // A paused play counts as moving, which keeps the waiting time from building up during a pause.
  // With a limit of 15000, a position last changed at 100000 is reported at the tick of 115000 or
  // later.
  if (konum != sonKonum_ || !ilerlemeli) {
    sonKonum_ = konum;
    sonIlerlemeMs_ = simdi;
  } else if (simdi - sonIlerlemeMs_ >= beklemeSiniriMs) {
    return u"%1 sn veri gelmedi"_s.arg(beklemeSiniriMs / 1000);
  }
  return std::nullopt;
}

} // namespace kavilo
