#pragma once

// The folders of a restored pairing-settings snapshot, offered before any is watched:
// one ticked check box per path (those already on disk marked as existing) with the
// names of the devices that list it. "Create" watches the ticked ones (making the
// missing), "No" declines them all. Escape and the close button do nothing. UI thread
// only.

#include "servisler/eslesme/eslesme_ayar_yedek_servisi.h"
#include "widgets/dialoglar/zorunlu_dialog.h"

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

class QCheckBox;

namespace kavilo {

class GeriYuklemeKlasorDialogu final : public ZorunluDialog {
  Q_OBJECT
public:
  GeriYuklemeKlasorDialogu(QList<GeriYuklemeKlasoru> klasorler, QWidget *ust);

  // The ticked paths now.
  QSet<QString> secilenler() const { return secilen_; }
  // Opens the dialog and completes with the chosen paths (none for "No"); the dialog is
  // deleted afterwards.
  static QCoro::Task<QSet<QString>> sor(QList<GeriYuklemeKlasoru> klasorler, QWidget *ust);

  QList<QCheckBox *> kutular() const { return kutular_; }

private:
  QSet<QString> secilen_;
  QList<QCheckBox *> kutular_;
};

} // namespace kavilo
