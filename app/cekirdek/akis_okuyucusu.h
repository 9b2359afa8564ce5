#pragma once

// What a byte server reads from: a source of known (or open) length that hands out one
// reader per answer, and the readers, which give bytes in order without ever blocking the
// server's thread. A reader with nothing to give yet says so and later calls the wake-up
// it was handed, once, from whatever thread the bytes arrived on.
//
// `AkisBlokKuyrugu` is the reader for producers that push: a bounded queue of blocks,
// filled on the producer's thread and drained on the server's. Thread-safe.

#include <QByteArray>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kavilo {

class AkisOkuyucusu {
public:
  static constexpr qint64 kBitti = -1;
  static constexpr qint64 kKesildi = -2;
  virtual ~AkisOkuyucusu() = default;
  // Up to `en` bytes into `hedef`: the count (> 0); 0 when none is there yet (then
  // `uyandir` is called once when there may be more; it may already have been called
  // by the time this returns); kBitti at the end of the data; kKesildi when it ends
  // before that (a failure, a displaced reader, a source that went).
  virtual qint64 al(char *hedef, qint64 en, const std::function<void()> &uyandir) = 0;
};

class AkisKaynagi {
public:
  virtual ~AkisKaynagi() = default;
  // Bytes in all; below 0 for an open length (a live stream: read from its start only).
  virtual qint64 boyut() const = 0;
  // A reader of bytes `bas`..`son`, both inclusive (for an open length 0 and -1). A
  // source that serves one reader at a time may end the earlier ones.
  virtual std::unique_ptr<AkisOkuyucusu> okuyucu(qint64 bas, qint64 son) = 0;
  // A descriptor of a file that holds bytes `bas`..`son` (both inclusive) at those very
  // offsets, whole now and never rewritten in place, for a server to send from without
  // a reader; the caller owns it and closes it. -1 when the source has no such file or
  // not all of those bytes yet: then ask `okuyucu`. Answering counts as a new reader.
  virtual int dosyaTanimlayicisi(qint64 bas, qint64 son) {
    (void)bas;
    (void)son;
    return -1;
  }
};

// A bounded queue between one producer and one reader. The producer adds blocks while
// there is room (`ekle` refuses above the bound, and says when the reader has gone),
// learns of room again through `yerAcilinca`, and ends with `bitir`. The reader's side
// is AkisOkuyucusu; destroying it (or `birak`) tells the producer to stop.
class AkisBlokKuyrugu final : public AkisOkuyucusu {
public:
  explicit AkisBlokKuyrugu(qint64 enFazlaBayt) : enFazla_(enFazlaBayt) {}

  enum class Ekleme {
    eklendi,
    dolu,
    kapali
  };
  // `dolu`: nothing taken, wait for `yerAcilinca`; `kapali`: the reader has gone.
  Ekleme ekle(QByteArray blok);
  // Called once (on the reader's thread) when the queued bytes fall below half the
  // bound, or at once when they already are or the reader has gone.
  void yerAcilinca(std::function<void()> f);
  // The end of the data; `tam`: all of it (else the reader still ends, short).
  void bitir(bool tam = true);
  bool kapaliMi() const;
  qint64 bekleyenBayt() const;

  // The reader's side.
  qint64 al(char *hedef, qint64 en, const std::function<void()> &uyandir) override;
  void birak();
  bool tamMi() const;
  // The reader the server owns: it gives what `kuyruk` holds and lets go of it when
  // destroyed, while the producer keeps its own share.
  static std::unique_ptr<AkisOkuyucusu> okuyucuOlarak(std::shared_ptr<AkisBlokKuyrugu> kuyruk);

private:
  mutable std::mutex kilit_;
  const qint64 enFazla_;
  std::deque<QByteArray> bloklar_;
  qint64 ilkKonum_ = 0; // bytes of the first block already taken
  qint64 bekleyen_ = 0;
  bool bitti_ = false;
  bool tam_ = false;
  bool kapali_ = false;
  std::function<void()> uyandir_;
  std::function<void()> yer_;
};

} // namespace kavilo
