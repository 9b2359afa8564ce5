#pragma once

// What the link player asks of casting: whether a TV is connected, handing a stream to it
// (with the headers its source needs), the TV picker and the TV menu, whether the last
// stream was refused by its source, and the key and position of the video the TV plays
// (so that the player goes on here where the TV stopped). The casting layer's
// implementation is installed by start-up; without one the player offers no cast button.
// `degisti` follows every change of the casting state and of the TV's position. UI thread.

#include "ekranlar/baglantilar/baglanti_oynatici_kurallari.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace kavilo {

class TvYayini : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  // The installed implementation, or null; `kur(nullptr)` removes it.
  static TvYayini *kurulu();
  static void kur(TvYayini *tv);

  virtual bool bagli() const = 0;
  // A stream address to the TV under the watch-position key `anahtar`; true when the TV
  // took it, false at once without a TV.
  virtual QCoro::Task<bool> videoGoster(QString baslik, QString anahtar, QString url, IstekBasliklari basliklar) = 0;
  // The TV menu when a TV is connected, else the picker; completes when it closes.
  virtual QCoro::Task<void> cihazSec(QWidget *baglam) = 0;
  // The TV menu; completes when it closes.
  virtual QCoro::Task<void> menuAc(QWidget *baglam) = 0;
  // The last stream given was refused by its source.
  virtual bool kaynakReddetti() const = 0;
  // The key of the video on the TV (empty when none plays) and its position there.
  virtual QString oynayanAnahtar() const = 0;
  virtual qint64 konumMs() const = 0;

signals:
  void degisti();
};

} // namespace kavilo
