/*
 * Finds the packets of an MPEG transport stream at which a video keyframe begins, and copies the
 * PAT and PMT packets from its head. Both keyframe searches run through walkPackets(), which steps
 * over the file in 188-byte slots, has inspectSlot() judge each one and passes the result with its
 * absolute offset to a callback. One VideoPids object lives through a walk and tells video from
 * other streams. A file that cannot be opened ends in a std::runtime_error.
 */
#include "utils/ts_keyframe_scanner.h"

#include "telvora/cast_logger.h"
#include "utils/ts_remuxer.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace telvora {

namespace {

QString mibText(qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1); }

void openForScan(QFile &f) {
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("cannot open %1: %2").arg(f.fileName(), f.errorString()).toStdString());
}

// Which PIDs carry video: the PMT's video streams when the file's head names any, else
// every PID on which a video PES starts. Audio PIDs with random access flags never count.
class VideoPids {
public:
  // An out_of_range from the table readers leaves fixed_ empty, so isVideo() learns the PIDs as it
  // goes.
  explicit VideoPids(const QByteArray &head) {
    try {
      const int pmt = TsScan::findPmtPid(head);
      if (pmt >= 0)
        for (const auto &s : TsScan::readPmtStreams(head, pmt))
          if (categoryOfStreamType(s.streamType) == StreamCategory::video)
            fixed_.insert(s.pid);
    } catch (const std::out_of_range &) {
    }
  }
  bool isVideo(int pid, bool videoPesStart) {
    if (!fixed_.isEmpty())
      return fixed_.contains(pid);
    // A learned PID counts only from its first video PES on; earlier packets on it are passed
    // over.
    if (videoPesStart)
      seen_.insert(pid);
    return seen_.contains(pid);
  }

private:
  QSet<int> fixed_;
  QSet<int> seen_;
};

struct SlotInfo {
  bool keyframe = false;
  std::optional<qint64> pts;
};

// p must point at a full packet. A keyframe is a packet with the random access flag or, failing
// that, one that starts a PES and shows an IDR slice within the same packet.
SlotInfo inspectSlot(const unsigned char *p, VideoPids &videoPids) {
  SlotInfo out;
  const int afc = (p[3] >> 4) & 0x3;
  const int afLength = p[4];
  const bool rap = (afc == 2 || afc == 3) && afLength != 0 && (p[5] & 0x40);
  // Four header bytes, then with afc 3 the length byte and afLength more: afLength 7 puts the
  // payload at 12.
  const int payload = afc == 3 ? 5 + afLength : 4;
  const bool pusi = (p[1] & 0x40) != 0;
  const bool pesStart = (afc == 1 || afc == 3) && pusi && payload + 9 < kTsPacketSize && p[payload] == 0 &&
                        p[payload + 1] == 0 && p[payload + 2] == 1 && p[payload + 3] >= 0xE0 && p[payload + 3] <= 0xEF;
  if (!videoPids.isVideo(tsPid(p), pesStart))
    return out;
  bool idr = false;
  if (!rap && pesStart) {
    // Looks for a start code of three or four bytes followed by NAL type 5, the H.264 IDR slice.
    for (int j = payload + 9; j + 4 < kTsPacketSize && !idr; ++j) {
      if (p[j] == 0 && p[j + 1] == 0 && p[j + 2] == 1 && (p[j + 3] & 0x1F) == 5)
        idr = true;
      else if (j + 5 < kTsPacketSize && p[j] == 0 && p[j + 1] == 0 && p[j + 2] == 0 && p[j + 3] == 1 &&
               (p[j + 4] & 0x1F) == 5)
        idr = true;
    }
  }
  out.keyframe = rap || idr;
  if (out.keyframe && pesStart && payload + 14 < kTsPacketSize && (p[payload + 7] & 0x80)) {
    const unsigned char *t = p + payload + 9;
    // The 33 bits lie in pieces of 3, 8, 7, 8 and 7 with marker bits between: 21 00 05 BF 21 (hex)
    // gives 65536 + 24448 + 16 = 90000, one second at 90 kHz.
    out.pts = (qint64((t[0] >> 1) & 0x07) << 30) | (qint64(t[1]) << 22) | (qint64((t[2] >> 1) & 0x7F) << 15) |
              (qint64(t[3]) << 7) | qint64((t[4] >> 1) & 0x7F);
  }
  return out;
}

// Walks the packets from the first sync byte in chunks of 1,024 slots.
template <typename OnSlot>
void walkPackets(QFile &f, OnSlot onSlot) {
  // Bytes before the first 0x47 are skipped; without one the walk ends with no callback.
  char c = 0;
  qint64 start = 0;
  for (;;) {
    const qint64 r = f.read(&c, 1);
    if (r < 0)
      throw std::runtime_error(f.errorString().toStdString());
    if (r == 0)
      return;
    if (static_cast<unsigned char>(c) == 0x47)
      break;
    ++start;
  }
  if (!f.seek(start))
    throw std::runtime_error(f.errorString().toStdString());
  VideoPids videoPids(f.read(TsKeyframeScanner::kPatPmtWindow));
  // Reading the head moved the position; without going back the first packets would be missed.
  if (!f.seek(start))
    throw std::runtime_error(f.errorString().toStdString());
  QByteArray buf(TsKeyframeScanner::kChunkSize, Qt::Uninitialized);
  qint64 pos = start;
  for (;;) {
    const qint64 n = f.read(buf.data(), buf.size());
    if (n < 0)
      throw std::runtime_error(f.errorString().toStdString());
    if (n < kTsPacketSize)
      return;
    const auto *d = reinterpret_cast<const unsigned char *>(buf.constData());
    // A slot without the sync byte is skipped but the grid stays, with no new search for sync.
    for (qint64 off = 0; off + kTsPacketSize <= n; off += kTsPacketSize)
      if (d[off] == 0x47)
        onSlot(pos + off, inspectSlot(d + off, videoPids));
    pos += n;
  }
}

} // namespace

QString MediaSource::toString() const {
  return QStringLiteral("MediaSource(%1, %2 bytes)").arg(contentType).arg(length);
}

std::vector<qint64> TsKeyframeScanner::findKeyframeOffsets(const QString &file) {
  QFile f(file);
  openForScan(f);
  // Offset 0 is always in the result, keyframe or not; the callback leaves it out to avoid a
  // double.
  std::vector<qint64> out{0};
  if (f.size() < kTsPacketSize)
    return out;
  walkPackets(f, [&](qint64 offset, const SlotInfo &slot) {
    if (slot.keyframe && offset > 0)
      out.push_back(offset);
  });
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  CastLogger::debug(
      QStringLiteral("TsKeyframeScanner: found %1 keyframes in %2MB file").arg(out.size()).arg(mibText(f.size())));
  return out;
}

std::optional<std::vector<KeyframeInfo>> TsKeyframeScanner::findKeyframeOffsetsWithPts(const QString &file) {
  QFile f(file);
  openForScan(f);
  if (f.size() < kTsPacketSize)
    return std::nullopt;
  std::vector<KeyframeInfo> out;
  walkPackets(f, [&](qint64 offset, const SlotInfo &slot) {
    if (!slot.keyframe || !slot.pts)
      return;
    // The list has to begin at offset 0: a first keyframe at 564 with PTS 90000 gives {0, 90000}
    // and {564, 90000}.
    if (out.empty() && offset > 0)
      out.push_back({0, *slot.pts});
    out.push_back({offset, *slot.pts});
  });
  if (out.empty())
    return std::nullopt;
  std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.offset < b.offset; });
  out.erase(std::unique(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.offset == b.offset; }),
            out.end());
  CastLogger::debug(QStringLiteral("TsKeyframeScanner: found %1 keyframes with PTS in %2MB file (PTS range: %3s - %4s)")
                        .arg(out.size())
                        .arg(mibText(f.size()))
                        .arg(QString::number(double(out.front().pts) / 90000.0, 'f', 3))
                        .arg(QString::number(double(out.back().pts) / 90000.0, 'f', 3)));
  return out;
}

std::optional<QByteArray> TsKeyframeScanner::extractPatPmt(const QString &file) {
  QFile f(file);
  openForScan(f);
  if (f.size() < kTsPacketSize)
    return std::nullopt;
  const QByteArray data = f.read(kPatPmtWindow);
  const auto *d = reinterpret_cast<const unsigned char *>(data.constData());
  QByteArray pat;
  QByteArray pmt;
  int pmtPid = -1;
  for (qsizetype off = 0; off + kTsPacketSize <= data.size(); off += kTsPacketSize) {
    const auto *p = d + off;
    if (p[0] != 0x47)
      continue;
    const int pid = tsPid(p);
    if (pat.isEmpty() && pid == 0) {
      pat = data.mid(off, kTsPacketSize);
      const int afc = (p[3] >> 4) & 0x3;
      const int payload = afc == 3 ? 5 + p[4] : 4;
      if (payload >= kTsPacketSize)
        continue;
      // p[payload] is the pointer field, the number of bytes to skip before the section starts.
      const int s = payload + 1 + p[payload];
      if (s + 12 < kTsPacketSize) {
        const int sectionLength = ((p[s + 1] & 0x0F) << 8) | p[s + 2];
        // Entries run from s + 8 up to the four CRC bytes: with sectionLength 13 they end before s
        // + 12, which leaves room for one.
        if (s + sectionLength - 1 < kTsPacketSize)
          for (int e = s + 8; e + 4 <= s + sectionLength - 1; e += 4)
            if (((p[e] << 8) | p[e + 1]) != 0) {
              // Program number 0 names the network PID, so the first other entry is taken; bytes
              // E1 00 give PID 256.
              pmtPid = ((p[e + 2] & 0x1F) << 8) | p[e + 3];
              break;
            }
      }
      continue;
    }
    // A PMT packet counts only after the PAT, which is what tells its PID.
    if (!pat.isEmpty() && pmtPid >= 0 && pid == pmtPid) {
      pmt = data.mid(off, kTsPacketSize);
      break;
    }
  }
  if (pat.isEmpty())
    return std::nullopt;
  if (!pmt.isEmpty()) {
    CastLogger::info(QStringLiteral("TsKeyframeScanner: extracted PAT+PMT (376 bytes, PMT PID=%1)").arg(pmtPid));
    return pat + pmt;
  }
  CastLogger::info(QStringLiteral("TsKeyframeScanner: extracted PAT only (188 bytes)"));
  return pat;
}

} // namespace telvora
