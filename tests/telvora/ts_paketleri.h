#pragma once

// Hand-made transport stream packets for the byte tools' tests.

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace ts_paketleri {

// A 188-byte packet: header, an optional adaptation field, then `payload`, padded with FF.
inline QByteArray paket(int pid, bool pusi, int afc, int cc, const QByteArray &payload = {},
                        const QByteArray &adaptation = {}) {
  QByteArray p(188, char(0xFF));
  p[0] = char(0x47);
  p[1] = char((pusi ? 0x40 : 0) | ((pid >> 8) & 0x1F));
  p[2] = char(pid & 0xFF);
  p[3] = char((afc << 4) | (cc & 0x0F));
  int at = 4;
  if (afc == 2 || afc == 3) {
    p[4] = char(adaptation.size());
    std::copy(adaptation.begin(), adaptation.end(), p.begin() + 5);
    at = 5 + int(adaptation.size());
  }
  if (afc == 1 || afc == 3)
    std::copy(payload.begin(), payload.begin() + std::min<qsizetype>(payload.size(), 188 - at), p.begin() + at);
  return p;
}

// A PES head of a video stream with a PTS, followed by `es`.
inline QByteArray pesBasi(std::int64_t pts, int streamId = 0xE0, const QByteArray &es = {}) {
  QByteArray h;
  h.append(char(0)).append(char(0)).append(char(1)).append(char(streamId));
  h.append(char(0)).append(char(0)); // length
  h.append(char(0x80)).append(char(0x80)).append(char(5));
  h.append(char(0x21 | ((pts >> 29) & 0x0E)));
  h.append(char((pts >> 22) & 0xFF));
  h.append(char(0x01 | ((pts >> 14) & 0xFE)));
  h.append(char((pts >> 7) & 0xFF));
  h.append(char(0x01 | ((pts << 1) & 0xFE)));
  return h + es;
}

// A PMT section (pointer field first) listing (stream type, PID) pairs.
inline QByteArray pmtYuku(const QList<std::pair<int, int>> &akislar, int pcrPid = 0x100) {
  QByteArray s;
  const int len = 13 + 5 * int(akislar.size());
  s.append(char(0)); // pointer field
  s.append(char(0x02)).append(char(0xB0 | (len >> 8))).append(char(len & 0xFF));
  s.append(char(0)).append(char(1)).append(char(0xC1)).append(char(0)).append(char(0));
  s.append(char(0xE0 | (pcrPid >> 8))).append(char(pcrPid & 0xFF)).append(char(0xF0)).append(char(0));
  for (const auto &[tip, pid] : akislar)
    s.append(char(tip)).append(char(0xE0 | (pid >> 8))).append(char(pid & 0xFF)).append(char(0xF0)).append(char(0));
  return s + QByteArray(4, char(0)); // CRC not checked by the readers
}

// A PAT section (pointer field first) with one program on `pmtPid`.
inline QByteArray patYuku(int pmtPid, int programNumber = 1) {
  QByteArray s;
  s.append(char(0));
  s.append(char(0x00)).append(char(0xB0)).append(char(13));
  s.append(char(0)).append(char(1)).append(char(0xC1)).append(char(0)).append(char(0));
  s.append(char(programNumber >> 8)).append(char(programNumber & 0xFF));
  s.append(char(0xE0 | (pmtPid >> 8))).append(char(pmtPid & 0xFF));
  return s + QByteArray(4, char(0));
}

inline QByteArray raiAlani() { return QByteArray(1, char(0x40)); }

} // namespace ts_paketleri
