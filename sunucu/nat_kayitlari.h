#pragma once

// What the NAT test needs to remember between a datagram and a WebSocket frame, behind
// interfaces of their own beside the online map: in a form with several nodes a
// datagram may reach another node than the device's connection, and these become shared.
//
// - StunHafizasi: which public UDP endpoints (address and port) asked `stun_istek`
//   lately. An endpoint a device reports (`udp_endpoint_bildir`) counts only when the
//   server saw it ask.
// - NatCiftSiniri: at most one `nat_test_iste` per pair of devices in a window.
//
// Server event loop only.

#include <QHash>
#include <QString>

#include <utility>

namespace kavilo::sunucu {

class StunHafizasi {
public:
  virtual ~StunHafizasi() = default;
  // `ip` (text, IPv4 in its plain form) and `port` asked at `zamanMs`.
  virtual void gordu(const QString &ip, quint16 port, qint64 zamanMs) = 0;
  // Whether they asked at most `pencereMs` before `simdiMs`.
  virtual bool yakindaGordu(const QString &ip, quint16 port, qint64 simdiMs, qint64 pencereMs) const = 0;
};

class NatCiftSiniri {
public:
  virtual ~NatCiftSiniri() = default;
  // True when the pair `a`, `b` (in either order) had no test in the `pencereMs` before
  // `simdiMs`; the test is then counted.
  virtual bool izinVer(const QString &a, const QString &b, qint64 simdiMs, qint64 pencereMs) = 0;
};

// The memories of one node, in memory. Entries older than their window are dropped
// whenever the table has grown by half since the last sweep.
class YerelStunHafizasi final : public StunHafizasi {
public:
  static constexpr qint64 kSaklamaMs = 2 * 60'000;

  void gordu(const QString &ip, quint16 port, qint64 zamanMs) override {
    temizle(zamanMs);
    son_.insert(anahtar(ip, port), zamanMs);
  }
  bool yakindaGordu(const QString &ip, quint16 port, qint64 simdiMs, qint64 pencereMs) const override {
    const auto it = son_.constFind(anahtar(ip, port));
    return it != son_.cend() && *it <= simdiMs && simdiMs - *it <= pencereMs;
  }
  qsizetype boyut() const { return son_.size(); }

private:
  static QString anahtar(const QString &ip, quint16 port) { return ip + u'|' + QString::number(port); }
  void temizle(qint64 simdiMs) {
    if (son_.size() < esik_)
      return;
    for (auto it = son_.begin(); it != son_.end();)
      it = simdiMs - *it > kSaklamaMs ? son_.erase(it) : std::next(it);
    esik_ = std::max<qsizetype>(1024, son_.size() + son_.size() / 2);
  }
  QHash<QString, qint64> son_;
  qsizetype esik_ = 1024;
};

class YerelNatCiftSiniri final : public NatCiftSiniri {
public:
  bool izinVer(const QString &a, const QString &b, qint64 simdiMs, qint64 pencereMs) override {
    if (son_.size() >= esik_) {
      for (auto it = son_.begin(); it != son_.end();)
        it = simdiMs - *it > pencereMs ? son_.erase(it) : std::next(it);
      esik_ = std::max<qsizetype>(1024, son_.size() + son_.size() / 2);
    }
    const QString k = a < b ? a + u'|' + b : b + u'|' + a;
    const auto it = son_.constFind(k);
    if (it != son_.cend() && simdiMs >= *it && simdiMs - *it < pencereMs)
      return false;
    son_.insert(k, simdiMs);
    return true;
  }

private:
  QHash<QString, qint64> son_;
  qsizetype esik_ = 1024;
};

} // namespace kavilo::sunucu
