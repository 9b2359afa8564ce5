/*
 * Adapts the casting controller to the interface the link player uses. Queries read the controller
 * at the moment of the call and nothing is cached here, so answers cannot lag behind it. The
 * controller's change signal and its separate position value both end in the one degisti signal,
 * after which listeners ask again.
 */
#include "ekranlar/yayin/tv_yayini_servisi.h"

#include "ekranlar/yayin/tv_menusu.h"
#include "ekranlar/yayin/yayin_cihaz_secici.h"
#include "servisler/medya/yayin_servisi.h"

namespace kavilo {

TvYayiniServisi &TvYayiniServisi::ornek() {
  static TvYayiniServisi *s = new TvYayiniServisi; // lives with the process, like the controller
  return *s;
}

TvYayiniServisi::TvYayiniServisi() {
  YayinServisi &y = YayinServisi::ornek();
  connect(&y, &YayinServisi::degisti, this, &TvYayini::degisti);
  // The new position is not passed along; listeners read it through konumMs. The subscription is
  // kept in a member so that it lasts as long as this object.
  konumAboneligi_ = y.konum.dinle(this, [this](const std::chrono::milliseconds &) { emit degisti(); });
}

bool TvYayiniServisi::bagli() const { return YayinServisi::ornek().cihaz() != nullptr; }

QCoro::Task<bool> TvYayiniServisi::videoGoster(QString baslik, QString anahtar, QString url,
                                               IstekBasliklari basliklar) {
  YayinServisi::VideoIstegi istek;
  istek.url = std::move(url);
  istek.akis = true;
  istek.basliklar = std::move(basliklar);
  auto gonder = YayinServisi::ornek().videoGoster(std::move(baslik), std::move(anahtar), std::move(istek));
  co_return co_await std::move(gonder);
}

QCoro::Task<void> TvYayiniServisi::cihazSec(QWidget *baglam) { return yayinCihaziSec(baglam); }

QCoro::Task<void> TvYayiniServisi::menuAc(QWidget *baglam) { return tvMenusuAc(baglam); }

bool TvYayiniServisi::kaynakReddetti() const { return YayinServisi::ornek().akisReddedildi(); }

// Gives the key only while there is both a TV and an open video; otherwise the result is an empty
// string.
QString TvYayiniServisi::oynayanAnahtar() const {
  const YayinServisi &y = YayinServisi::ornek();
  return y.cihaz() && y.videoAcik() ? y.anahtar() : QString();
}

qint64 TvYayiniServisi::konumMs() const { return YayinServisi::ornek().konum.deger().count(); }

} // namespace kavilo
