#pragma once

// The trust tokens that the LAN servers accept: one shared set that its owner (the LAN
// service, once it exists) replaces whenever the paired devices change. The servers
// hold it shared and read the current set on every authentication; the generation
// tells them when to drop what they cached per token. Tokens never reach a log line.
// UI thread only.

#include <QString>
#include <QStringList>

namespace kavilo {

class GuvenTokenKumesi {
public:
  GuvenTokenKumesi() = default;
  explicit GuvenTokenKumesi(QStringList tokenlar) { degistir(std::move(tokenlar)); }

  // Replaces the set; empty texts are left out. The generation moves on.
  void degistir(QStringList tokenlar);
  // True when `token` is not empty and in the current set (compared in constant time).
  bool kabulEdilirMi(const QString &token) const;
  qsizetype boyut() const { return tokenlar_.size(); }
  // Moves on with every replacement.
  quint64 nesil() const { return nesil_; }

private:
  QStringList tokenlar_;
  quint64 nesil_ = 0;
};

} // namespace kavilo
