#pragma once

// The two ways the signalling server addresses the user: an announcement (a title and
// a text) and the renewal of a sign-in the server no longer accepts. UI thread only.

#include "widgets/dialoglar/zorunlu_dialog.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kavilo {

struct SunucuMesaji;

// Shows the announcement over `ust` and completes when it is closed. An empty title
// reads "sunucu_mesaji_baslik".
QCoro::Task<void> sunucuMesajiGoster(QWidget *ust, SunucuMesaji mesaj);

// Asks for the account password; "kurulum_devam" hands it to `yenile` (the renewal,
// true on success) and closes on success, shows "oturum_yenile_hata" otherwise;
// "sihirbaz_atla" closes without renewing. Both buttons wait while a renewal runs.
class OturumYenileDiyalogu final : public ZorunluDialog {
  Q_OBJECT
public:
  using Yenile = std::function<QCoro::Task<bool>(QString sifre)>;
  OturumYenileDiyalogu(Yenile yenile, QWidget *ust);

  QLineEdit *sifreAlani() const { return sifre_; }
  QPushButton *devamDugmesi() const { return devam_; }
  QPushButton *atlaDugmesi() const { return atla_; }
  QLabel *hataEtiketi() const { return hata_; }

private:
  QCoro::Task<void> gonder();

  Yenile yenile_;
  QLineEdit *sifre_ = nullptr;
  QLabel *hata_ = nullptr;
  QPushButton *atla_ = nullptr;
  QPushButton *devam_ = nullptr;
  bool mesgul_ = false;
};

} // namespace kavilo
