#pragma once

// The watch of the owner a remote page plays from, shared by the viewer's video and audio
// pages: its page ticks it once a second while the play lasts, and it says when the owner
// is gone:
// - seen gone for two ticks in a row: off the LAN for a play from its media server there;
//   over the internet its peer connection closed, or the server reporting it offline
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
  UzakSahipBekcisi(QString cihazId, bool lan);

  // One tick at `simdiMs`: why the owner is gone (a log line's words), or none. `konum`
  // is the play's position (in any unit, only compared), `ilerlemeli` whether it wants to
  // move (playing by intent, not at its end); the first tick always counts as moving.
  std::optional<QString> tik(qint64 simdiMs, qint64 konum, bool ilerlemeli, qint64 beklemeSiniriMs);

  const QString &cihazId() const { return cihazId_; }
  bool lan() const { return lan_; }

  // How often the server is asked about an internet owner.
  static constexpr qint64 kSunucuSorusuAraligiMs = 5'000;

private:
  // The server's last answer about the owner; the question, once asked, writes here even
  // when the watch went meanwhile.
  struct SunucuDurumu {
    bool soruluyor = false;
    bool cevrimdisi = false;
  };
  static QCoro::Task<void> sunucuyaSor(QString cihazId, std::shared_ptr<SunucuDurumu> durum);

  QString cihazId_;
  bool lan_ = false;
  qint64 sonKonum_ = -1, sonIlerlemeMs_ = 0;
  int kopukTik_ = 0;
  qint64 sonSunucuSorusuMs_ = 0;
  std::shared_ptr<SunucuDurumu> sunucu_ = std::make_shared<SunucuDurumu>();
};

} // namespace kavilo
