#pragma once

// The line framing of the LAN TCP protocols: every message is one compact JSON object in
// UTF-8 followed by one line feed; nothing else frames it.
//
// One TcpCerceveOkuyucu per connection, made before the first read, listens to the
// socket from its construction and hands out successive lines. A line may be at most
// `sinir` bytes (64 KiB until the peer has authenticated, then what the caller sets);
// received bytes are held only up to that bound, the rest waits in the socket, so a peer
// cannot grow the buffer further. Deadlines come from saat(). UI thread only.

#include "servisler/lan/json_satir_bicim.h"

#include <QByteArray>
#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QAbstractSocket;

namespace kavilo {

// A read that ran out of time, of the same kind as a connection time-out.
class ZamanAsimiHatasi : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A line given up because the bytes that all unfinished lines of one server hold
// together would pass their budget (SatirButcesi).
class SatirButcesiHatasi : public SatirBicimHatasi {
public:
  using SatirBicimHatasi::SatirBicimHatasi;
};

// The bytes that the readers of one server may hold together beyond the first `sinir`
// bytes of the reader's own limit (the part of a long line over it). UI thread only.
class SatirButcesi {
public:
  explicit SatirButcesi(qint64 sinir) : sinir_(sinir) {}
  qint64 sinir() const { return sinir_; }
  qint64 kullanilan() const { return kullanilan_; }
  // Takes `fark` bytes (gives them back when negative); false, taking nothing, when the
  // budget lacks them.
  bool ayir(qint64 fark) {
    if (fark > 0 && kullanilan_ + fark > sinir_)
      return false;
    kullanilan_ += fark;
    return true;
  }

private:
  qint64 sinir_;
  qint64 kullanilan_ = 0;
};

class TcpCerceveOkuyucu {
public:
  // The largest line before the peer has authenticated.
  static constexpr qint64 kDogrulamaOncesiSinir = 64 * 1024;
  // The largest line after it, unless the caller sets another.
  static constexpr qint64 kVarsayilanSinir = 256LL * 1024 * 1024;
  // Lines from this size on are parsed on a worker.
  static constexpr qint64 kIscideCozmeEsigi = 1024 * 1024;

  // Starts listening to `soket`, which must outlive the reader or be destroyed by its
  // owner only after the reader (a destroyed socket counts as closed). The socket's own
  // read buffer is bounded as well.
  explicit TcpCerceveOkuyucu(QAbstractSocket *soket, qint64 sinir = kDogrulamaOncesiSinir);
  ~TcpCerceveOkuyucu();
  TcpCerceveOkuyucu(const TcpCerceveOkuyucu &) = delete;
  TcpCerceveOkuyucu &operator=(const TcpCerceveOkuyucu &) = delete;

  // The bound on one line, from the next read on (a positive number of bytes).
  void sinirAyarla(qint64 sinir);
  qint64 sinir() const;

  // Lines longer than the bound: `uzunSinir` gets the first bytes of a line that reached
  // the bound without its line feed and answers how long that line may be (its kind is
  // one that carries a long list), or 0 when it may not pass the bound. What such lines
  // hold beyond the bound is drawn from `butce`, shared with the server's other readers
  // (null: no budget); a reader whose line would pass it throws SatirButcesiHatasi.
  void uzunSatirlar(std::function<qint64(QByteArrayView bas)> uzunSinir, std::shared_ptr<SatirButcesi> butce);

  // The next non-empty line, without its line feed, within `sureMs` milliseconds; none
  // when the connection has ended and no complete line is left (a partial last line is
  // dropped). Throws ZamanAsimiHatasi "JSON satırı okunamadı" at the deadline and
  // SatirBicimHatasi for a line over the bound.
  QCoro::Task<std::optional<QByteArray>> satirOku(qint64 sureMs);

  // The next message: the line read as strict UTF-8 JSON. A JSON object is returned; any
  // other JSON value gives none, as does the end of the connection (bitti() tells the
  // two apart). Throws as satirOku, and SatirBicimHatasi for malformed UTF-8 or JSON.
  QCoro::Task<std::optional<QJsonObject>> oku(qint64 sureMs);
  // What oku makes of a line satirOku gave (a long line is parsed on a worker).
  static QCoro::Task<std::optional<QJsonObject>> coz(QByteArray satir);

  // True once the connection has ended or failed and no complete line is left.
  bool bitti() const;

private:
  struct Durum;
  std::shared_ptr<Durum> d_;
};

// Writes `jsonMetni` (one compact JSON object) and a line feed to the connection's
// output. Returns at once; it neither waits for the bytes to leave nor flushes.
void tcpJsonGonder(QAbstractSocket &soket, const QByteArray &jsonMetni);

} // namespace kavilo
