#pragma once

// A cache file written from its start by one producer (a whole stream arriving from a
// peer) while readers follow it: each reader takes what is on disk from its position and,
// at the written end of a stream still running, waits for the producer's next block. The
// file is made afresh (an old file at the path is unlinked first, so a reader of the
// old stream keeps its own bytes), owner-only (0600).
//
// The length is the announced one: a stream of length n keeps n bytes on disk and gives
// no more (more that arrives is dropped); an open length (below 0, a live stream) keeps
// everything. A reader ends at its range's last byte or at the end of a stream that
// ended whole; short (kKesildi) when the stream failed before its bytes came.
//
// The file counts as in use (KullanimdakiAkisDosyasi) while the source lives.
//
// The producer's calls come from one thread (the UI thread); readers from any thread.

#include "cekirdek/akis_okuyucusu.h"
#include "cekirdek/kullanimdaki_yol.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kavilo {

// A stream file in use while this lives (a stream writes it, a page plays from it): the
// cache cleanup leaves it, whatever its age or size.
using KullanimdakiAkisDosyasi = KullanimdakiYol;

class BuyuyenAkisKaynagi final : public AkisKaynagi, public std::enable_shared_from_this<BuyuyenAkisKaynagi> {
public:
  // A new empty file at `yol` (its folder must exist), or none (`hata` says why).
  static std::shared_ptr<BuyuyenAkisKaynagi> olustur(const QString &yol, QString *hata = nullptr);
  ~BuyuyenAkisKaynagi() override;

  QString yol() const { return yol_; }
  // The announced length (below 0: open); set once, before or after bytes came.
  void boyutAyarla(qint64 n);
  bool boyutBiliniyor() const;
  // The announced length; -1 while unknown or open.
  qint64 boyut() const override;

  // Appends (cut at the announced length): the bytes taken, or -1 on a write failure
  // (the stream then ends as failed). Nothing after the end.
  qint64 ekle(QByteArrayView v);
  // The end of the stream: `tam` when it came whole.
  void bitir(bool tam);
  qint64 yazilan() const;
  bool bittiMi() const;
  bool tamMi() const;

  // A reader of bytes `bas`..`son` (inclusive; `son` below 0: to the end).
  std::unique_ptr<AkisOkuyucusu> okuyucu(qint64 bas, qint64 son) override;

private:
  BuyuyenAkisKaynagi(int fd, QString yol) : fd_(fd), yol_(std::move(yol)), kullanimda_(yol_) {}
  friend class BuyuyenAkisOkuyucusu;
  // Calls the readers' wake-ups waiting for more (outside the lock).
  void uyandir();

  const int fd_;
  const QString yol_;
  const KullanimdakiAkisDosyasi kullanimda_;
  mutable std::mutex kilit_;
  qint64 boyut_ = -1;
  bool boyutVar_ = false;
  qint64 yazilan_ = 0;
  bool bitti_ = false;
  bool tam_ = false;
  std::vector<std::function<void()>> bekleyenler_;
};

// The folders of stream files under the support folder (one sub-folder per device).
QStringList akisKlasorAdlari();
// Deletes what an earlier run left in those folders (regular files and links in each
// device's folder; nothing a link points at, nothing outside): at start, before anything
// streams. The number of files deleted.
int akisArtiklariniTemizle(const QString &destek);

} // namespace kavilo
