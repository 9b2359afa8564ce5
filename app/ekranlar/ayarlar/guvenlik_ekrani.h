#pragma once

// The security screen behind the app password: the password change, the app lock card,
// the Google row, the selected folders, cache cleaning, factory reset, the blocked users
// and account deletion, in that order; each row the settings' row element
// (`ayarSatiriGorunumu`), the lock card its card.
//
// The settings screen opens it after `girisSifresiSor` answered true and pushes it as a
// full page. The flows of the password change, the selected-folders page, cache
// cleaning, factory reset and account deletion belong to the settings screen: this
// screen only asks for them through its signals, so their dialogs open with the settings
// screen's services. The lock card's changes are authorised once per opening through
// `kilitSifreSor` (whose account fallback is `InternetEslesmeServisi::sifreDegistir(x, x)`).
// UI thread only.

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace kavilo {

class AyarSatiri;

class GuvenlikEkrani final : public QWidget {
  Q_OBJECT
public:
  explicit GuvenlikEkrani(QWidget *ebeveyn = nullptr);
  ~GuvenlikEkrani() override;

  // The entry check: a password dialog titled `baslik` over `baglam`, its answers going
  // through the settings store's throttle (`AyarlarServisi::sifreDene`); true only when
  // the app password was typed. A wrong one shows "genel_sifre_yanlis", a wait
  // "kilit_bekle"; no password stored: never true.
  static QCoro::Task<bool> girisSifresiSor(QWidget *baglam, QString baslik);

signals:
  void sifreDegistirIstendi();
  void secilenKlasorlerIstendi();
  void onbellekTemizleIstendi();
  void fabrikaAyarlariIstendi();
  void hesapSilIstendi();

public:
  // The Google row's state: unknown until the server answered.
  enum class Google {
    bilinmiyor,
    bagli,
    bagliDegil
  };
  Google google() const { return google_; }

private:
  QCoro::Task<void> googleYenile();
  QCoro::Task<void> googleBagla();
  void googleSatiriniYaz();

  Google google_ = Google::bilinmiyor;
  AyarSatiri *googleSatiri_ = nullptr;
};

} // namespace kavilo
