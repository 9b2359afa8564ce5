#pragma once

// The watch of the owner a remote page plays from, shared by the viewer's video and audio
// pages: its page ticks it once a second while the play lasts, and it says when the owner
// is gone:
// - seen gone for two ticks in a row: for a play from its media server on the LAN, off the
//   LAN with that server's port not taking a connection either (asked every 2 s while it is
//   off the LAN: a stopped owner's kernel still takes one, a killed owner's refuses it, a
//   machine gone answers nothing within 2 s); over the internet its peer connection closed, or the server reporting it offline
//   (asked every 5 s, since a killed owner's peer connection lingers for tens of seconds;
//   no answer, the server not reached, counts for nothing);
// - or the play waited `beklemeSiniriMs` for data: it wants to move on, and its position
//   stood still that long.
// The page then stops, stores its position, ends every stream of the device and shows
// "goruntuleyici_uzak_koptu". UI thread.

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavilo {

class UzakSahipBekcisi {
public:
  // `lanAdres` and `lanPortu`: the media server a LAN play reads from (an empty address:
  // off the LAN alone counts).
  UzakSahipBekcisi(QString cihazId, bool lan, QString lanAdres = {}, quint16 lanPortu = 0);

  // One tick at `simdiMs`: why the owner is gone (a log line's words), or none. `konum`
  // is the play's position (in any unit, only compared), `ilerlemeli` whether it wants to
  // move (playing by intent, not at its end); the first tick always counts as moving.
  std::optional<QString> tik(qint64 simdiMs, qint64 konum, bool ilerlemeli, qint64 beklemeSiniriMs);

  const QString &cihazId() const { return cihazId_; }
  bool lan() const { return lan_; }

  // How often the server is asked about an internet owner.
  static constexpr qint64 kSunucuSorusuAraligiMs = 5'000;
  // How often a LAN owner's media port is tried while it is off the LAN.
  static constexpr qint64 kLanSorusuAraligiMs = 2'000;

private:
  // The last answer about the owner (the server's, or its LAN port's); the question, once
  // asked, writes here even when the watch went meanwhile.
  struct SunucuDurumu {
    bool soruluyor = false;
    bool cevrimdisi = false;
  };
  static QCoro::Task<void> sunucuyaSor(QString cihazId, std::shared_ptr<SunucuDurumu> durum);
  static QCoro::Task<void> lanPortunaSor(QString adres, quint16 port, std::shared_ptr<SunucuDurumu> durum);

  QString cihazId_;
  bool lan_ = false;
  QString lanAdres_;
  quint16 lanPortu_ = 0;
  qint64 sonKonum_ = -1, sonIlerlemeMs_ = 0;
  int kopukTik_ = 0;
  qint64 sonSunucuSorusuMs_ = 0;
  std::shared_ptr<SunucuDurumu> sunucu_ = std::make_shared<SunucuDurumu>();
};

} // namespace kavilo
