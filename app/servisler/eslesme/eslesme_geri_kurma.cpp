/*
 * Runs once after sign-in as a single coroutine: it first lets the backup service try the stored
 * snapshot, and only if that yields no devices sends spaced pairing requests, to the account's
 * other pairings and then to its own devices.
 */
#include "servisler/eslesme/eslesme_geri_kurma.h"

#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "servisler/eslesme/eslesme_ayar_yedek_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace kavilo {

namespace {

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("HesapEslesme: ") + metin; }

// An empty device list gives false, so a pairing without listed devices is not asked for.
bool _cevrimiciVar(const HesapEslesme &e) {
  return std::any_of(e.cihazlar.begin(), e.cihazlar.end(), [](const BulunanCihaz &c) { return c.cevrimici; });
}

} // namespace

QCoro::Task<void> eslesmeleriGeriKur(EslesmeAyarYedekServisi &yedek, InternetEslesmeServisi &sinyal,
                                     QList<HesapEslesme> hesapEslesmeleri, QList<HesapCihaz> kendiCihazlar,
                                     std::function<void(QString)> bildir) {
  if (!EslesmeAyarYedekServisi::geriYuklemeGerekli())
    co_return;
  // The client may be destroyed during any of the waits below; the QPointer then turns null, which
  // a plain reference could not show.
  QPointer<InternetEslesmeServisi> istemci(&sinyal);
  auto geri = yedek.geriYuklemeBaslat();
  const std::optional<bool> sonuc = co_await geri;
  // Only true ends here. False (a snapshot without devices) and no value (no answer, or a restore
  // already running) both go on to the requests.
  if (sonuc && *sonuc)
    co_return;
  if (!hesapEslesmeleri.isEmpty() && !EslesmeAyarYedekServisi::sadeceKendi()) {
    int istenen = 0;
    for (const HesapEslesme &e : hesapEslesmeleri) {
      if (!_cevrimiciVar(e) || e.kullaniciId.isEmpty())
        continue;
      if (!istemci)
        co_return;
      yedek.sessizEkle(e.kullaniciId);
      istemci->hesapKurtarmaEsle(e.kullaniciId, e.katman);
      ++istenen;
      // Also waits after the last request, so the next round keeps its distance: five requests
      // take 3 s.
      co_await bekle(EslesmeAyarYedekServisi::kIstekAraligiMs);
    }
    _kaydet(QStringLiteral("geri yüklenecek yedek yok → hesabın %1 eşleşmesinden %2 tanesi yeniden istendi.")
                .arg(hesapEslesmeleri.size())
                .arg(istenen));
    // Zero means that no earlier pairing had both an online device and a user id.
    if (bildir)
      bildir(istenen == 0
                 ? AppL10n::t(QStringLiteral("eslesme_geri_cevrimdisi"))
                 : AppL10n::t(QStringLiteral("eslesme_geri_eski"), {{QStringLiteral("n"), QString::number(istenen)}}));
  }
  if (!kendiCihazlar.isEmpty()) {
    for (const HesapCihaz &c : kendiCihazlar) {
      if (!istemci)
        co_return;
      // The account's list can contain this device itself, which must not ask itself to pair.
      if (c.cihazId.isEmpty() || c.cihazId == istemci->cihazId())
        continue;
      yedek.sessizEkle(c.cihazId);
      istemci->hesapKurtarmaEsleCihaz(c.cihazId, 0);
      co_await bekle(EslesmeAyarYedekServisi::kIstekAraligiMs);
    }
    _kaydet(QStringLiteral("geri yüklenecek yedek yok → kendi %1 cihaz sessizce istendi.").arg(kendiCihazlar.size()));
    if (bildir)
      bildir(AppL10n::t(QStringLiteral("eslesme_geri_kendi"),
                        {{QStringLiteral("n"), QString::number(kendiCihazlar.size())}}));
  }
}

} // namespace kavilo
