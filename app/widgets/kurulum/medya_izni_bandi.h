#pragma once

// The banner the root view shows near the top of its home page while the media
// permission is missing (MedyaIzinServisi::eksik): a raised card in the theme's
// error-container colour with a photo icon, the title "izin_medya_baslik", the text
// "izin_medya_aciklama" and the button "dokuman_izin_ver"; the button or a tap on the
// card asks for the permission with `geriCagri` for a newly granted one. While the flag
// is false the banner is hidden and takes no space (always, on this platform).

#include "cekirdek/akis.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

class MedyaIzniBandi final : public QWidget {
  Q_OBJECT
public:
  explicit MedyaIzniBandi(std::function<void()> geriCagri, QWidget *ust = nullptr);

protected:
  void mouseReleaseEvent(QMouseEvent *olay) override;

private:
  void iste();

  std::function<void()> geriCagri_;
  Abonelik abonelik_;
};

// The dialog that sends the user to the system settings: true for "izin_ayarlari_ac".
QCoro::Task<bool> medyaIzniDialogu(QWidget *baglam);

} // namespace kavilo
