#pragma once

// The notification-sound dialog: one radio row per sound ("ses_<name>"), each but
// "sistem" with a preview button ("ses_dinle_<name>"); choosing a row previews it; "uygula"
// ("bildirim_sesi_uygula") makes the choice the notification sound, "iptal"
// ("bildirim_sesi_iptal") keeps the old one whatever was previewed. UI thread.

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kavilo {

// The display name of a sound: "ses_sistem", else "ses_ezgi_<melody> · ses_enst_<timbre>";
// a name not of two parts is shown as it is.
QString bildirimSesiAdi(const QString &ad);

class BildirimSesiDialogu final : public QDialog {
  Q_OBJECT
public:
  explicit BildirimSesiDialogu(QWidget *ust = nullptr);
  const QString &secili() const { return secili_; }

private:
  QString secili_;
};

// Shows the dialog over `baglam` and applies an applied choice.
QCoro::Task<void> bildirimSesiDialogu(QWidget *baglam);

} // namespace kavilo
