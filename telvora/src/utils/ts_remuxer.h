#pragma once

// Byte tools for MPEG-2 transport streams (188-byte packets behind a 0x47 sync byte):
// the joiner of one segment's video with another's audio behind a PAT and PMT of its own,
// and the filter that drops the DVB service-information packets of a stream in flight.
// Both work on bytes in memory only. Malformed tables raise std::out_of_range, never a
// read past the data.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

namespace telvora {

inline constexpr int kTsPacketSize = 188;

// PID of the packet at `p` (which holds at least three bytes).
inline int tsPid(const unsigned char *p) { return ((p[1] & 0x1F) << 8) | p[2]; }
// NIT, SDT/BAT, EIT, RST, TDT/TOT, DIT, SIT.
bool isDvbServicePid(int pid);

enum class StreamCategory {
  video,
  audio,
  other
};
QString streamCategoryName(StreamCategory category);
StreamCategory categoryOfStreamType(int streamType);

struct PmtStream {
  int streamType = 0;
  int pid = 0;
  bool operator==(const PmtStream &) const = default;
};

// The packet-aligned scans of the remuxer, also used by the keyframe scanner.
class TsScan {
public:
  // -1 without a PAT that names a program. Throws std::out_of_range when the PAT's
  // program entries run past the data.
  static int findPmtPid(const QByteArray &data);
  // The PMT's streams as far as they lie inside its packet.
  static QList<PmtStream> readPmtStreams(const QByteArray &data, int pmtPid);
};

class Crc32Mpeg {
public:
  static std::uint32_t compute(const unsigned char *data, qsizetype size);
  static std::uint32_t compute(const QByteArray &data) {
    return compute(reinterpret_cast<const unsigned char *>(data.constData()), data.size());
  }
};

class PsiBuilder {
public:
  // Transport stream 1, program 1 on PMT PID 0x1000; continuity counter 0.
  static QByteArray buildPatPacket();
  static QByteArray buildPmtPacket(int pcrPid, const QList<PmtStream> &streams);
  static QByteArray wrapPsiInTsPacket(int pid, const QByteArray &section);
};

struct RemuxedSegment {
  QByteArray bytes;
  qint64 packets = 0;
  qint64 video = 0;
  qint64 audio = 0;
  qint64 dropped = 0;

  QString toString() const;
};

// The next continuity counter per output PID, shared by every segment of one stream.
using ContinuityCounters = QMap<int, int>;

class TsAltAudioRemuxer {
public:
  static constexpr int kPmtPid = 0x1000;
  static constexpr int kVideoPid = 256;
  static constexpr int kAudioPid = 257;
  static RemuxedSegment mux(const QByteArray &videoSegment, const QByteArray &audioSegment,
                            ContinuityCounters &continuityCounters);
};

class TsDvbStripper {
public:
  static constexpr qsizetype kMaxFirstPids = 4096;

  QByteArray process(const QByteArray &chunk);
  QByteArray flush();

  qint64 kept() const { return kept_; }
  qint64 dropped() const { return dropped_; }
  const QHash<int, qint64> &pidCounts() const { return pidCounts_; }
  const QList<int> &firstPids() const { return firstPids_; }
  bool sawPat() const { return pidCounts_.contains(0); }
  // "0x0000×3 0x0100×12 …": the first 16 PIDs with their counts, for the end-of-stream line.
  QString firstPidsText() const;
  QString toString() const;

private:
  QByteArray pending_;
  qint64 kept_ = 0;
  qint64 dropped_ = 0;
  QHash<int, qint64> pidCounts_;
  QList<int> firstPids_;
};

} // namespace telvora
