#pragma once

// The one pace of conversation and group sends: 40 relayed signals a second, with a
// burst of 40. The server relays 200 of a sender's signals at once, then 50 a second,
// and silently drops the rest; the internet sync's own signals need the remainder.
//
// `gonder` hands a message to the road in its turn, waiting while the pace is spent;
// waiters go in arrival order. A message of a pass (`tekrarlanir`: the next pass sends
// it again) is dropped instead when its turn comes while the road is not connected, so
// that passes never fill the signalling client's 30-message outbox; other messages (an
// acknowledgement, a status) go to the road, which queues them. Times from saat(). UI
// thread only; the object must outlive its waiters.

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>

namespace kavilo {

class IletisimSinyalYolu;
class TekSeferlikBitis;
class Zamanlayici;

class SinyalTemposu {
public:
  static constexpr int kSaniyede = 40;
  static constexpr int kAnlik = 40;

  explicit SinyalTemposu(IletisimSinyalYolu &yol);
  ~SinyalTemposu();
  SinyalTemposu(const SinyalTemposu &) = delete;
  SinyalTemposu &operator=(const SinyalTemposu &) = delete;

  // True when the message went to the road, false when it was dropped.
  QCoro::Task<bool> gonder(QString hedefCihazId, QJsonObject veri, bool tekrarlanir);
  // Messages waiting for their turn.
  int bekleyenSayisi() const { return int(sira_.size()); }

private:
  void doldur();
  void sirayiIsle();

  IletisimSinyalYolu &yol_;
  double jeton_ = kAnlik;
  qint64 sonDolum_ = 0;
  std::deque<std::shared_ptr<TekSeferlikBitis>> sira_;
  std::unique_ptr<Zamanlayici> zamanlayici_;
};

} // namespace kavilo
