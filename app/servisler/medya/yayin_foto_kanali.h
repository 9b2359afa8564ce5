#pragma once

// The casting controller's own CastV2 link to a Chromecast for pictures: one channel
// (sender "sender-kavilo"), the Default Media Receiver launched once, a 5 s heartbeat, and
// a LOAD of each picture URL as "image/jpeg". A LOAD_FAILED naming the LOAD's request id
// within kYuklemeBeklemesi fails the picture; a media status naming it, or silence, counts
// as shown. Concurrent callers share one connect; a failed connect, an error or the end of
// the channel's messages leaves the link closed. UI thread.

#include "telvora/broadcast.h"
#include "telvora/cast_device.h"

#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace telvora {
class CastV2Channel;
struct CastMessage;
} // namespace telvora

namespace kavilo {

class YayinFotoKanali {
public:
  static inline const QString kGonderen = QStringLiteral("sender-kavilo");

  explicit YayinFotoKanali(telvora::CastDevice cihaz);
  ~YayinFotoKanali();
  YayinFotoKanali(const YayinFotoKanali &) = delete;
  YayinFotoKanali &operator=(const YayinFotoKanali &) = delete;

  const telvora::CastDevice &cihaz() const { return cihaz_; }
  // Puts the picture at `url` on the TV; throws std::runtime_error when the link cannot be
  // made or the receiver refuses the picture.
  QCoro::Task<void> goster(QString url);
  // The receiver's volume 0 … 1; throws when the link cannot be made.
  QCoro::Task<void> sesAyarla(double seviye);
  // Closes the channel and stops the heartbeat; the link can be made again afterwards.
  QCoro::Task<void> kapat();
  void hemenKapat();

  // The waits (tests shorten them).
  std::chrono::milliseconds baglantiSiniri{15000};
  std::chrono::milliseconds yuklemeBeklemesi{5000};

private:
  QCoro::Task<void> hazirla();
  QCoro::Task<void> baglan();
  // The JSON text as written (the keys in their order).
  void gonder(const QString &ad, const QString &hedef, const QString &json);
  void mesaj(const telvora::CastMessage &m);
  void sifirla();

  telvora::CastDevice cihaz_;
  std::unique_ptr<telvora::CastV2Channel> kanal_;
  telvora::Subscription abonelik_;
  QTimer nabiz_;
  std::optional<QString> transportId_;
  qint64 istekNo_ = 1000;
  bool baglaniyor_ = false;
  std::optional<QString> baglantiHatasi_; // the shared connect's outcome, for its joiners
  quint64 baglantiTuru_ = 0;
  // The LOAD waited for, and what the receiver said of it.
  std::optional<qint64> bekleyenYukleme_;
  std::optional<QString> yuklemeReddi_;
  bool yuklemeGoruldu_ = false;
};

} // namespace kavilo
