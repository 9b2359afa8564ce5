#pragma once

// Wake-up pushes: when a relayed signal finds its target offline, or a device asks for
// the presence of an offline one, the server may ask a push service to wake that device
// ("uyan"). Who may wake whom: only a sender that may
// reach the target (the same account, or a pairing the server recorded), once a minute
// per target. The push service is a seam: "yok" (the default) sends nothing, logs once
// and counts; a file provider (tests) appends one JSON line per push
// {"hedefCihazId", "data"} to its file (0600), so a test can play the push service.
// The once-a-minute memory sits behind its own interface, so that several nodes can share
// one. Loop thread only.

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kavilo::sunucu {

class CevrimiciHarita;
class SunucuDeposu;

class PushGonderici {
public:
  virtual ~PushGonderici() = default;
  virtual QString saglayici() const = 0;
  // Hands one push to the service; false when it did not take it.
  virtual bool gonder(const QString &hedefCihazId, const QJsonObject &data) = 0;
  int gonderilen = 0;
};

// Sends nothing: one log line, then only the count.
std::unique_ptr<PushGonderici> yokPushGonderici();
// Appends {"hedefCihazId", "data"} lines to `dosya` (made 0600).
std::unique_ptr<PushGonderici> dosyaPushGonderici(const QString &dosya);

// When each target was last pushed.
class PushHafizasi {
public:
  virtual ~PushHafizasi() = default;
  // True, and the push recorded, when the target was not pushed in the last minute.
  virtual bool al(const QString &hedefCihazId, qint64 simdiMs) = 0;
};
std::unique_ptr<PushHafizasi> bellekPushHafizasi();

// The decision for one relayed signal from `gonderen` to `hedef`: a push when the target
// is offline, known, reachable for the sender and not pushed in the last minute. What was
// decided, for the log and the tests: "cevrimici", "bilinmiyor", "izinsiz", "yakin",
// "gonderildi", "alinmadi".
QCoro::Task<QString> uyandirmaKarari(SunucuDeposu &depo, const CevrimiciHarita &harita, PushHafizasi &hafiza,
                                     PushGonderici &push, QString gonderen, QString hedef, qint64 simdiMs);

} // namespace kavilo::sunucu
