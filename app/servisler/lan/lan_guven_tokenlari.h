#pragma once

// The trust tokens that the LAN servers accept: one shared set that its owner (the LAN
// service, once it exists) replaces whenever the paired devices change. The servers
// hold it shared and read the current set on every authentication; the generation
// tells them when to drop what they cached per token. Tokens never reach a log line.
// It also knows the addresses of the paired devices (their stored addresses and those a
// token was proved from), so that a server whose room for strangers is full still takes
// a paired device's connection. Replaced on the UI thread; read from any thread (the media
// port decides on its own threads), so a replaced set is refused at once everywhere.

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace kavilo {

class GuvenTokenKumesi {
public:
  GuvenTokenKumesi() = default;
  explicit GuvenTokenKumesi(QStringList tokenlar) { degistir(std::move(tokenlar)); }

  // Replaces the set; empty texts are left out. The generation moves on.
  void degistir(QStringList tokenlar);
  // True when `token` is not empty and in the current set (compared in constant time).
  bool kabulEdilirMi(const QString &token) const;
  qsizetype boyut() const;
  // Moves on with every replacement. Any thread.
  quint64 nesil() const { return nesil_.load(std::memory_order_acquire); }

  // The most addresses kept; the oldest proved one goes first.
  static constexpr qsizetype kAdresEnFazla = 64;
  // Replaces the paired devices' addresses (texts as adresMetni writes them).
  void adresleriDegistir(QStringList adresler);
  // A device proved its token from `adres`: it counts as a paired device's from now on.
  void adresEkle(const QString &adres);
  // Any thread.
  bool eslesmisAdresMi(const QString &adres) const;

private:
  mutable std::mutex tokenKilidi_;
  QStringList tokenlar_;
  std::atomic<quint64> nesil_{0};
  mutable std::mutex adresKilidi_;
  QStringList adresler_; // oldest first
};

} // namespace kavilo
