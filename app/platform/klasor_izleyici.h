#pragma once

// Recursive change notification for one folder tree, over Linux inotify.
//
// inotify watches single folders, so the watcher adds one watch per folder of the tree:
// the whole tree when it starts, and every folder that appears inside it later (created
// or moved in); folders that are deleted or moved out are dropped. Symbolic links are
// never followed (only the root may be one), so a link back up the tree adds nothing.
//
// Each watcher has its own inotify instance: trees start, stop and overflow
// independently, nested trees cannot share (and confuse) one watch, and a user has few
// watched trees against the 128 instances Linux allows by default. Watches count
// against the per-user limit fs.inotify.max_user_watches whichever way.
//
// When changes may have been missed (the kernel's event queue overflowed, or a folder
// could not be watched because the watch table is full) the stream carries a
// `yenidenTaramaGerekli` event for the root; a full scan of the tree catches up. After
// an overflow the watcher walks the tree again to watch folders it missed.
//
// Events and errors are delivered on the UI thread, from the event loop (never from
// inside `baslat`). Every path is reported, hidden ones included; `gizliDosyaOlayiMi`
// is the filter for callers that skip hidden files. File names that are not UTF-8 are
// decoded with QFile::decodeName. UI thread only.

#include "cekirdek/akis.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class QSocketNotifier;

namespace kavilo {

enum class KlasorOlayTuru {
  olusturuldu,          // created, or moved in from outside the tree
  degisti,              // contents or attributes changed
  silindi,              // deleted, or moved out of the tree
  tasindi,              // moved within the tree: `eskiYol` → `yol`
  yenidenTaramaGerekli, // changes may have been missed; `yol` is the root
};

struct KlasorOlayi {
  KlasorOlayTuru tur = KlasorOlayTuru::degisti;
  QString yol;     // absolute path of the entry (for a move, where it is now)
  QString eskiYol; // for a move, where it was; empty otherwise
  bool klasor = false;

  bool operator==(const KlasorOlayi &) const = default;
};

// An error of a running watch (a folder that cannot be watched, the root vanishing),
// carried on the stream's error channel.
class KlasorIzlemeHatasi : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// True when the last segment of `yol` (trailing slashes ignored) begins with a dot.
bool gizliAdMi(const QString &yol);

// True for an event that concerns hidden entries only: its path is hidden and, for a
// move, so was the old one (renaming ".tmp123" to "foto.jpg" is not hidden). A
// `yenidenTaramaGerekli` event is never hidden.
bool gizliDosyaOlayiMi(const KlasorOlayi &olay);

struct KlasorIzleyiciSecenekleri {
  // Adds one watch as inotify_add_watch does: a watch descriptor, or -1 with errno set.
  // Empty: inotify_add_watch itself. Tests put a limit in here.
  std::function<int(int fd, const char *yol, std::uint32_t maske)> izlemeEkle;
};

class KlasorIzleyici final : public QObject {
  Q_OBJECT

public:
  // Starts watching the tree at `kok` (a folder, or a link to one). Nothing, with the
  // reason in `hata` when given, when the root cannot be watched (missing, not a
  // folder, no permission, no inotify instance or watch left). Sub-folders that cannot
  // be watched do not stop the start: they are reported on the stream once it is
  // listened to.
  static std::unique_ptr<KlasorIzleyici> baslat(const QString &kok, QString *hata = nullptr,
                                                KlasorIzleyiciSecenekleri secenekler = {});
  ~KlasorIzleyici() override;

  // The root as given, cleaned (absolute, no trailing slash).
  const QString &kok() const { return kokMetni_; }

  // Changes of the tree; errors (KlasorIzlemeHatasi) on the error channel. After the
  // root vanishes the stream carries `silindi` for the root and one error, then ends.
  Akis<KlasorOlayi> olaylar() const { return olaylar_; }

  // Stops watching: no event or error is delivered any more once this is called (also
  // none already read); completes when the inotify instance is closed. Calling it again
  // completes at once. The watcher may be destroyed before the task completes.
  QCoro::Task<void> iptal();

  // Still watching (not cancelled, root not gone).
  bool calisiyor() const { return fd_ >= 0; }
  // The number of folders watched now (the root included).
  int izlenenKlasorSayisi() const { return static_cast<int>(yollar_.size()); }

private:
  // One event, or an error when `hata` is not empty, waiting to be delivered.
  struct Teslim {
    KlasorOlayi olay;
    QString hata;
  };

  KlasorIzleyici(QByteArray kok, int fd, KlasorIzleyiciSecenekleri secenekler);

  int izlemeEkle(const QByteArray &yol, std::uint32_t maske);
  // Watches `klasor` and every folder under it. `icerigiBildir`: report what is inside
  // as created (a folder that appeared: its own events came before its watch).
  // `yenidenEsle`: a known folder found at another path has moved (after an overflow).
  // The watches met go into `gorulenler`. False when a full watch table cut it short.
  bool agacEkle(const QByteArray &klasor, bool icerigiBildir, bool yenidenEsle, QList<Teslim> &cikti,
                QSet<int> *gorulenler = nullptr);
  void yolDegistir(const QByteArray &eski, const QByteArray &yeni);
  void altAgaciBirak(const QByteArray &klasor);
  void kuyrukTastiktan(QList<Teslim> &cikti);
  void taramaGerekli(QList<Teslim> &cikti);
  void okunabilir();
  void teslimEt(QList<Teslim> liste);
  int durdur(); // stops reading, forgets the watches; returns the fd, now the caller's

  QByteArray kok_;
  QString kokMetni_;
  int fd_ = -1;
  int kokWd_ = -1;
  bool iptalEdildi_ = false;
  bool kuyrukTasmasiYazildi_ = false;
  bool tabloDoluYazildi_ = false;
  KlasorIzleyiciSecenekleri secenekler_;
  QSocketNotifier *bildirici_ = nullptr;
  QHash<int, QByteArray> yollar_; // watch descriptor → folder path (native bytes)
  Akis<KlasorOlayi> olaylar_;
};

} // namespace kavilo
