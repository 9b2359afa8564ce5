/*
 * Handles four notices from a peer: a sync trigger, a folder direction, a change to a folder
 * setting and an item deletion. Each handler finds the device or its permission context from the
 * token and passes the change to the shared cekirdek. The trigger and direction handlers also
 * inform the owner through hooks.
 */
#include "servisler/lan/lan_senkron_sunucusu_ic.h"

#include "cekirdek/denetim.h"
#include "servisler/lan/lan_sunucu_erisimi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/gun_etiketi_anahtari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"

#include <algorithm>

namespace kavilo {

// ---- notices

namespace {

// A direction word seen from the peer, as this device's direction.
SenkronTuru aynala(const QString &yon) {
  if (yon == kod(SenkronTuru::sadeceGiden))
    return SenkronTuru::sadeceGelen;
  if (yon == kod(SenkronTuru::sadeceGelen))
    return SenkronTuru::sadeceGiden;
  if (yon == kod(SenkronTuru::hicbiri))
    return SenkronTuru::hicbiri;
  // Two-way reads the same from both sides; an unknown or empty word ends up here as well.
  return SenkronTuru::ciftYonlu;
}

} // namespace

QCoro::Task<void> LanSenkronSunucusu::Ic::senkronTetikleAlindi(QString token, ls::SenkronTetigi tetik) {
  QCoro::Task<std::optional<Cihaz>> okuma = db().cihazlar().cihazGetirByToken(token);
  std::optional<Cihaz> cihaz = co_await std::move(okuma);
  sahipDenetle();
  // A token that matches no device still gets this far with an empty cihaz, and the hook below
  // runs with whatever names come back.
  QCoro::Task<QStringList> kayit = cekirdek.senkronTetikleAlindi(std::move(cihaz), tetik.otoKabulKlasorler);
  const QStringList otoKabul = co_await std::move(kayit);
  kanca(kancalar.senkronTetikle, token, tetik.klasorAdi, otoKabul);
}

QCoro::Task<void> LanSenkronSunucusu::Ic::klasorYonAlindi(QString token, ls::KlasorYonBildirimi bildirim) {
  if (bildirim.klasorAdi.isEmpty())
    co_return;
  const IzinBaglami b = co_await baglamOku(token, false);
  if (!b.cihaz)
    co_return;
  // For a device whose katman is not 0, otoKabul is ignored but the direction is still applied.
  const bool kendi = b.cihaz->katman == 0;
  if (bildirim.otoKabul && kendi) {
    // The word is still the peer's own here, not mirrored: accepting a backup needs a peer that
    // sends, so otoKabul true with sadeceGelen gives false. That false is passed to the hook too,
    // while an absent otoKabul calls nothing.
    const bool kabul = *bildirim.otoKabul &&
                       (bildirim.yon == kod(SenkronTuru::sadeceGiden) || bildirim.yon == kod(SenkronTuru::ciftYonlu));
    if (kancalar.gelenYedekKabul)
      kanca(kancalar.gelenYedekKabul, b.cihaz->cihazId, bildirim.klasorAdi, kabul);
    else
      birKezYaz(QStringLiteral("LanSenkronSunucusu: gelen yedek kabulü bu sürümde yok, bildirim kaydedilmedi"));
  }
  // Looked up after the hook, so the acceptance is passed on even when no local folder has this
  // name; only the setting change needs one.
  const std::optional<Klasor> klasor = SenkronSunucuCekirdegi::adIleKlasor(b.klasorler, bildirim.klasorAdi);
  if (!klasor)
    co_return;
  const SenkronTuru yon = aynala(bildirim.yon);
  SenkronAyarlariServisi::KlasorAyari ayar;
  ayar.senkronTuru = yon;
  // Only ever switched on: with otoKabul false or absent the field stays unset in the change
  // handed to cekirdek.
  if (bildirim.otoKabul.value_or(false) && kendi)
    ayar.otomatikYedek = true;
  QCoro::Task<SenkronAyari> degisim = cekirdek.klasorAyariniDegistir(*b.cihaz, *klasor, ayar);
  const SenkronAyari yazilan = co_await std::move(degisim);
  qInfo().noquote() << "LanSenkronSunucusu: " + b.cihaz->ad + " → \"" + bildirim.klasorAdi + "\" yönü " + bildirim.yon +
                           " bildirildi, yerelde " + yazilan.senkronTuru + " olarak uygulandı";
}

QCoro::Task<void> LanSenkronSunucusu::Ic::karsiKlasorYonAyarla(QString token, ls::KarsiKlasorYonu ayar) {
  if (ayar.klasorAdi.isEmpty())
    co_return;
  const IzinBaglami b = co_await baglamOku(token, false);
  // Unlike in klasorYonAlindi, the direction goes on as received, without mirroring. The returned
  // setting is not used, so the caller learns nothing of the outcome.
  QCoro::Task<std::optional<SenkronAyari>> degisim =
      cekirdek.karsiKlasorYonAyarla(b, {ayar.klasorAdi, ayar.yon, ayar.otomatikYedek, ayar.sadeceWifi}, false);
  co_await std::move(degisim);
}

QCoro::Task<void> LanSenkronSunucusu::Ic::ogeSilAlindi(QString token, QString uuid) {
  // A malformed key ends here, before the token is looked up.
  if (!ls::ogeAnahtariMi(uuid))
    co_return;
  const IzinBaglami b = co_await baglamOku(token, false);
  QCoro::Task<void> silme = cekirdek.ogeSilAlindi(b, std::move(uuid));
  co_await std::move(silme);
}

} // namespace kavilo
