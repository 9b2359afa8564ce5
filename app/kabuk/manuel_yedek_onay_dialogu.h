#pragma once

// The confirmation of a manual backup with a family or friend device: the device's name
// as the title, what would be received and sent, on mobile data a warning in the error
// colour, where the files go in small muted text, and the buttons "iptal" (closes with
// Rejected) and the filled "mya_yedekle" (Accepted). `manuelYedekArayuzunuKur` installs
// the shell's side of the manual backup flow: this dialog over the calling screen,
// awaited through the navigator, and the flow's events in the transfer panel. UI thread
// only.

#include "servisler/yedek/manuel_yedekleme_akisi.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace kavilo {

class ManuelYedekOnayDialogu final : public QDialog {
  Q_OBJECT
public:
  ManuelYedekOnayDialogu(const ManuelYedekOzeti &ozet, QWidget *ust);

  QPushButton *yedekleDugmesi() const { return yedekle_; }
  QPushButton *iptalDugmesi() const { return iptal_; }
  // The warning line (null without it).
  QLabel *mobilUyari() const { return mobil_; }

private:
  QPushButton *yedekle_ = nullptr;
  QPushButton *iptal_ = nullptr;
  QLabel *mobil_ = nullptr;
};

// The dialog over `ekran` (a widget; anything else, or one that is gone: false), awaited
// through the navigator; true only for the confirm button while the screen still lives.
QCoro::Task<bool> manuelYedekOnayiSor(QPointer<QObject> ekran, ManuelYedekOzeti ozet);

// Start-up: the flow asks through manuelYedekOnayiSor and posts to AktarimPaneli::olay.
void manuelYedekArayuzunuKur();

} // namespace kavilo
