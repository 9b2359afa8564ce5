#pragma once

// The DLNA guide: how to turn on media sharing on common TV brands, one collapsible
// section per brand (the brand labels are written as they are), then a line for other
// TVs. Shown in a bottom sheet. UI thread only.

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace kavilo {

// Opens the guide over `baglam`'s window; completes when it closes.
QCoro::Task<void> tvDlnaRehberiAc(QWidget *baglam);

class TvRehberi final : public QWidget {
  Q_OBJECT
public:
  struct Girdi {
    const char *marka;
    bool yayinSimgesi; // the cast icon, else the TV icon
    const char *anahtar;
  };
  static const Girdi kGirdiler[5];
  explicit TvRehberi(QWidget *ust = nullptr);
};

} // namespace kavilo
