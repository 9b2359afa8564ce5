/*
 * Runs a chain of checks, each of which can end the coroutine with false, and deletes the link
 * only after the last: a stored id, a reachable internet, a living widget and the user's consent.
 */
#include "widgets/baglantilar/baglanti_kaldir_oner.h"

#include "l10n/app_l10n.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/onay_dialogu.h"

namespace kavilo {

QCoro::Task<bool> baglantiKaldirOner(QPointer<QWidget> baglam, Veritabani &db, Baglanti baglanti) {
  if (baglanti.id < 0)
    co_return false;
  // Without the internet the failure says nothing about the link.
  auto internet = BaglantiServisi::internetVar();
  if (!co_await std::move(internet))
    co_return false;
  // The internet check may outlast the widget, which the dialog needs. It is not used again after
  // the dialog, so one check is enough.
  if (!baglam)
    co_return false;
  auto soru = onayDialogu(baglam, AppL10n::t(QStringLiteral("baglanti_acilmadi_baslik")),
                          AppL10n::t(QStringLiteral("baglanti_acilmadi_metin"),
                                     {{QStringLiteral("ad"), BaglantiServisi::gorunenBaslik(baglanti)}}),
                          AppL10n::t(QStringLiteral("baglanti_kalsin")), AppL10n::t(QStringLiteral("baglanti_kaldir")));
  if (!co_await std::move(soru))
    co_return false;
  auto silme = db.baglantilar().baglantiSil(baglanti.id);
  co_await std::move(silme);
  co_return true;
}

} // namespace kavilo
