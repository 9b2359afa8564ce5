/*
 * Drives zlib over memory buffers: compression is a single `deflate` call, inflation a loop that
 * `besle` can resume because the stream state stays in `z_` between calls. `gzipAc` runs that loop
 * once and then checks how it stopped.
 */
#include "cekirdek/gzip.h"

#include <zlib.h>

namespace kavilo {

struct GzipAcici::Z {
  z_stream s{};
};

std::optional<QByteArray> gzipSikistir(const QByteArray &veri, int duzey) {
  z_stream z{};
  // 15 + 16: a window of 2^15 bytes inside a gzip header and trailer.
  if (deflateInit2(&z, duzey, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  QByteArray cikti;
  cikti.resize(qsizetype(deflateBound(&z, uLong(veri.size()))));
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(veri.constData()));
  z.avail_in = uInt(veri.size());
  z.next_out = reinterpret_cast<Bytef *>(cikti.data());
  z.avail_out = uInt(cikti.size());
  // deflateBound gave the worst-case size, so one call finishes the stream and any other result is
  // a failure.
  const int r = deflate(&z, Z_FINISH);
  const qsizetype yazilan = qsizetype(z.total_out);
  deflateEnd(&z);
  if (r != Z_STREAM_END)
    return std::nullopt;
  cikti.resize(yazilan);
  return cikti;
}

GzipAcici::GzipAcici(bool zlibDe) : z_(std::make_unique<Z>()) {
  // 32: gzip or zlib, told apart by the header; 16: gzip only.
  hazir_ = inflateInit2(&z_->s, 15 + (zlibDe ? 32 : 16)) == Z_OK;
}

GzipAcici::~GzipAcici() {
  if (hazir_)
    inflateEnd(&z_->s);
}

bool GzipAcici::besle(const QByteArray &girdi, QByteArray &cikti, qint64 sinir) {
  if (!hazir_)
    return false;
  z_stream &z = z_->s;
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(girdi.constData()));
  z.avail_in = uInt(girdi.size());
  char parca[16384];
  // A full `parca` (avail_out 0) means zlib may hold more output even with no input left. At
  // exactly `sinir` bytes the loop goes on, so that the stream's end can still be read; a pass
  // adds up to 16384 bytes, so `cikti` may overshoot by that much.
  while (!bitti_ && cikti.size() <= sinir && (z.avail_in > 0 || z.avail_out == 0)) {
    z.next_out = reinterpret_cast<Bytef *>(parca);
    z.avail_out = sizeof parca;
    const int r = inflate(&z, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
      return false;
    cikti.append(parca, qsizetype(sizeof parca - z.avail_out));
    bitti_ = r == Z_STREAM_END;
    // No progress without more input, which is not damage: the next piece carries on from here.
    if (r == Z_BUF_ERROR && z.avail_in == 0)
      break;
  }
  return true;
}

qint64 GzipAcici::artan() const { return hazir_ ? qint64(z_->s.avail_in) : 0; }

std::optional<QByteArray> gzipAc(const QByteArray &veri, qint64 sinir) {
  GzipAcici a(false);
  QByteArray cikti;
  // A stream cut short passes `besle` but fails `bittiMi`; a second gzip member after the first is
  // left unread and shows in `artan`.
  if (!a.besle(veri, cikti, sinir) || !a.bittiMi() || a.artan() != 0 || cikti.size() > sinir)
    return std::nullopt;
  return cikti;
}

} // namespace kavilo
