#pragma once

// The remote control laid over the media viewer while the video on screen is the one on
// the TV: the position row (with a video), volume down, back 10 s, play/pause, forward
// 10 s (with a video), the automatic-next toggle (in the theme's primary colour while
// on), stand-by (disabled while the stand-by card shows), volume up, and the volume line.
// With no TV chosen it takes no space. It follows the casting controller and calls its
// operations; it keeps no state. UI thread only.

#include "cekirdek/akis.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace kavilo {

class YayinKonumSatiri;

class YayinKumandasi : public QWidget {
  Q_OBJECT
public:
  // `goruntuleyicide`: laid over the viewer (white controls on its dark overlay).
  YayinKumandasi(bool goruntuleyicide, QWidget *ebeveyn = nullptr);

  YayinKonumSatiri *konumSatiri() const { return konum_; }
  // The button whose tooltip key (object name) is `anahtar`, or null.
  QToolButton *dugme(const QString &anahtar) const;
  QLabel *sesYazisi() const { return ses_; }
  // The colour the automatic-next icon is drawn in now.
  QColor otomatikRengi() const { return otomatikRengi_; }
  void tazele();

private:
  bool goruntuleyicide_;
  YayinKonumSatiri *konum_ = nullptr;
  QToolButton *sesAzalt_ = nullptr;
  QToolButton *geri_ = nullptr;
  QToolButton *oynat_ = nullptr;
  QToolButton *ileri_ = nullptr;
  QToolButton *otomatik_ = nullptr;
  QToolButton *beklet_ = nullptr;
  QToolButton *sesArtir_ = nullptr;
  QLabel *ses_ = nullptr;
  QColor otomatikRengi_;
  Abonelik ilerlemeAboneligi_;
};

// "yayin_ses %50" for `ses` 0.5: the looked-up word, " %", the rounded percentage.
QString sesMetni(double ses);

} // namespace kavilo
