/*
 * Rewrites 188-byte transport stream packets held in memory. The joiner follows the PAT to the PMT
 * in each input segment, picks a video stream from one and an audio stream from the other, moves
 * their packets to fixed PIDs and interleaves them behind a new PAT and PMT. The caller's counter
 * map links the segments of one stream, so they must be muxed in playing order with the same map.
 * The DVB filter works chunk by chunk instead: an unfinished packet waits in pending_ for the next
 * process call, and flush hands over what is left at the end.
 */
#include "utils/ts_remuxer.h"

#include <array>
#include <stdexcept>

namespace telvora {

namespace {

const unsigned char *remuxBytes(const QByteArray &data) {
  return reinterpret_cast<const unsigned char *>(data.constData());
}

bool isPusi(const unsigned char *p) { return (p[1] & 0x40) != 0; }

// Copies the packets of one PID to another, renumbering the counters of those that carry
// payload; returns how many packets with a sync byte were not taken.
qint64 copyFilteredPackets(const QByteArray &data, int sourcePid, int targetPid, ContinuityCounters &counters,
                           QList<QByteArray> &sink) {
  qint64 dropped = 0;
  const auto *d = remuxBytes(data);
  // Packets are taken at multiples of 188 from the first byte; an incomplete one at the end is
  // left out.
  for (qsizetype off = 0; off + kTsPacketSize <= data.size(); off += kTsPacketSize) {
    const auto *p = d + off;
    if (p[0] != 0x47)
      continue;
    const int pid = tsPid(p);
    // The last test alone would drop foreign packets. The others matter when the source PID itself
    // is 0, 0x1FFF or a service PID: nothing is copied then.
    if (pid == 0 || pid == 0x1FFF || isDvbServicePid(pid) || pid != sourcePid) {
      ++dropped;
      continue;
    }
    QByteArray copy(reinterpret_cast<const char *>(p), kTsPacketSize);
    auto *c = reinterpret_cast<unsigned char *>(copy.data());
    // The upper three bits hold flags, among them the payload start, and must survive; the lower
    // 13 bits are the PID. Target 257 (0x101) puts 0x01 in these low bits and 0x01 in the next
    // byte.
    c[1] = static_cast<unsigned char>((c[1] & 0xE0) | ((targetPid >> 8) & 0x1F));
    c[2] = static_cast<unsigned char>(targetPid & 0xFF);
    const int afc = (c[3] >> 4) & 0x3;
    // Values 1 and 3 mean that the packet carries payload, and just those advance the counter: a
    // stored 15 is written and 0 is stored for the next packet.
    if (afc == 1 || afc == 3) {
      const int cc = counters.value(targetPid, 0);
      c[3] = static_cast<unsigned char>((c[3] & 0xF0) | (cc & 0x0F));
      counters[targetPid] = (cc + 1) % 16;
    }
    sink.append(copy);
  }
  return dropped;
}

struct TypedStream {
  int streamType = 0;
  int pid = 0;
  StreamCategory category = StreamCategory::other;
};

// An empty list, as for a segment without a usable PAT, makes mux treat that input as having no
// stream to offer.
QList<TypedStream> inspectSegment(const QByteArray &segment) {
  QList<TypedStream> out;
  const int pmtPid = TsScan::findPmtPid(segment);
  if (pmtPid < 0)
    return out;
  for (const auto &s : TsScan::readPmtStreams(segment, pmtPid))
    out.append({s.streamType, s.pid, categoryOfStreamType(s.streamType)});
  return out;
}

// The first match in PMT order wins. The pointer leads into the given list, so that list must
// outlive it unchanged.
const TypedStream *pickByCategory(const QList<TypedStream> &streams, StreamCategory category) {
  for (const auto &s : streams)
    if (s.category == category)
      return &s;
  return nullptr;
}

// The map holds the value to write now, not the last one written. The upper half of byte 3 is
// kept, since it says whether payload follows.
void stampCounter(QByteArray &packet, int pid, ContinuityCounters &counters) {
  const int cc = counters.value(pid, 0);
  packet[3] = char((packet[3] & 0xF0) | (cc & 0x0F));
  counters[pid] = (cc + 1) % 16;
}

} // namespace

bool isDvbServicePid(int pid) {
  switch (pid) {
  case 0x10:
  case 0x11:
  case 0x12:
  case 0x13:
  case 0x14:
  case 0x1E:
  case 0x1F:
    return true;
  default:
    return false;
  }
}

QString streamCategoryName(StreamCategory category) {
  switch (category) {
  case StreamCategory::video:
    return QStringLiteral("_StreamCategory.video");
  case StreamCategory::audio:
    return QStringLiteral("_StreamCategory.audio");
  case StreamCategory::other:
    break;
  }
  return QStringLiteral("_StreamCategory.other");
}

// A type not listed becomes other, which mux does not pick, so such a stream stays out of the
// joined output.
StreamCategory categoryOfStreamType(int streamType) {
  switch (streamType) {
  case 0x01:
  case 0x02:
  case 0x10:
  case 0x1B:
  case 0x24:
    return StreamCategory::video;
  case 0x03:
  case 0x04:
  case 0x0F:
  case 0x11:
  case 0x81:
  case 0x87:
    return StreamCategory::audio;
  default:
    return StreamCategory::other;
  }
}

int TsScan::findPmtPid(const QByteArray &data) {
  const auto *d = remuxBytes(data);
  const qsizetype n = data.size();
  for (qsizetype off = 0; off + kTsPacketSize <= n; off += kTsPacketSize) {
    const auto *p = d + off;
    if (p[0] != 0x47 || tsPid(p) != 0 || !isPusi(p))
      continue;
    // Byte 4 is the pointer field, the number of bytes between it and the section. With pointer 0
    // the table id is at byte 5 of the packet.
    const qsizetype s = off + 5 + p[4];
    if (s + 8 >= n)
      return -1;
    const qsizetype sectionLength = ((d[s + 1] & 0x0F) << 8) | d[s + 2];
    // Four-byte entries follow the eight-byte section header and stop before the CRC. A section
    // length of 13 gives the limit s + 12, room for exactly one entry.
    for (qsizetype e = s + 8; e + 4 <= s + sectionLength - 1; e += 4) {
      if (e + 4 > n)
        throw std::out_of_range("PAT program entry past the end of the data");
      // Program number 0 names the network PID, not a PMT, and is passed over.
      if (((d[e] << 8) | d[e + 1]) != 0)
        return ((d[e + 2] & 0x1F) << 8) | d[e + 3];
    }
  }
  return -1;
}

QList<PmtStream> TsScan::readPmtStreams(const QByteArray &data, int pmtPid) {
  QList<PmtStream> out;
  const auto *d = remuxBytes(data);
  const qsizetype n = data.size();
  for (qsizetype off = 0; off + kTsPacketSize <= n; off += kTsPacketSize) {
    const auto *p = d + off;
    if (p[0] != 0x47 || tsPid(p) != pmtPid || !isPusi(p))
      continue;
    const qsizetype end = off + kTsPacketSize;
    const qsizetype s = off + 5 + p[4];
    // The twelve fixed bytes must lie inside the packet before the two lengths below are read.
    if (s + 12 >= end)
      return out;
    const qsizetype sectionLength = ((d[s + 1] & 0x0F) << 8) | d[s + 2];
    const qsizetype programInfoLength = ((d[s + 10] & 0x0F) << 8) | d[s + 11];
    // Entries start after the program descriptors and are bounded by both the CRC and the packet
    // end. Without program descriptors, length 23 gives the limit s + 22, so entries at s + 12 and
    // s + 17 are read.
    for (qsizetype e = s + 12 + programInfoLength; e + 5 <= s + sectionLength - 1 && e + 5 <= end;) {
      const int esInfoLength = ((d[e + 3] & 0x0F) << 8) | d[e + 4];
      out.append({d[e], ((d[e + 1] & 0x1F) << 8) | d[e + 2]});
      e += 5 + esInfoLength;
    }
    return out;
  }
  return out;
}

// Runs from the highest bit down, starts with all ones and has no final inversion, so the CRC over
// a section including its own stored CRC is 0.
std::uint32_t Crc32Mpeg::compute(const unsigned char *data, qsizetype size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i << 24;
      for (int b = 0; b < 8; ++b)
        c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (qsizetype i = 0; i < size; ++i)
    crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
  return crc;
}

namespace {
// The CRC goes in highest byte first. The section length written earlier must already count these
// four bytes.
QByteArray withCrc(QByteArray section) {
  const std::uint32_t crc = Crc32Mpeg::compute(section);
  for (int shift = 24; shift >= 0; shift -= 8)
    section.append(char((crc >> shift) & 0xFF));
  return section;
}
} // namespace

QByteArray PsiBuilder::wrapPsiInTsPacket(int pid, const QByteArray &section) {
  // Filling with 0xFF first provides the stuffing that must follow a short section.
  QByteArray packet(kTsPacketSize, char(0xFF));
  packet[0] = char(0x47);
  packet[1] = char(0x40 | ((pid >> 8) & 0x1F));
  packet[2] = char(pid & 0xFF);
  packet[3] = char(0x10);
  packet[4] = char(0x00);
  // 183 bytes remain after the four header bytes and the pointer field. The PMT that mux builds
  // for two streams needs 26.
  const qsizetype n = std::min<qsizetype>(section.size(), 183);
  std::copy_n(section.constData(), n, packet.data() + 5);
  return packet;
}

QByteArray PsiBuilder::buildPatPacket() {
  const int pmt = TsAltAudioRemuxer::kPmtPid;
  QByteArray s;
  // Length 13 counts what follows it: five header bytes, one four-byte program entry and the CRC.
  s.append(char(0x00)).append(char(0xB0)).append(char(13));
  s.append(char(0x00)).append(char(0x01)).append(char(0xC1)).append(char(0x00)).append(char(0x00));
  s.append(char(0x00)).append(char(0x01)).append(char(0xE0 | ((pmt >> 8) & 0x1F))).append(char(pmt & 0xFF));
  return wrapPsiInTsPacket(0, withCrc(s));
}

QByteArray PsiBuilder::buildPmtPacket(int pcrPid, const QList<PmtStream> &streams) {
  // Nine fixed bytes after the length field plus four of CRC make 13, and each stream adds five:
  // two streams give 23.
  const int sectionLength = 13 + 5 * int(streams.size());
  QByteArray s;
  s.append(char(0x02)).append(char(0xB0 | ((sectionLength >> 8) & 0x0F))).append(char(sectionLength & 0xFF));
  s.append(char(0x00)).append(char(0x01)).append(char(0xC1)).append(char(0x00)).append(char(0x00));
  s.append(char(0xE0 | ((pcrPid >> 8) & 0x1F))).append(char(pcrPid & 0xFF));
  s.append(char(0xF0)).append(char(0x00));
  for (const auto &st : streams) {
    s.append(char(st.streamType));
    s.append(char(0xE0 | ((st.pid >> 8) & 0x1F))).append(char(st.pid & 0xFF));
    // The descriptor length is zero, so descriptors of the source PMT are not carried over.
    s.append(char(0xF0)).append(char(0x00));
  }
  return wrapPsiInTsPacket(TsAltAudioRemuxer::kPmtPid, withCrc(s));
}

QString RemuxedSegment::toString() const {
  return QStringLiteral("RemuxedSegment(packets=%1, video=%2, audio=%3, dropped=%4, bytes=%5)")
      .arg(packets)
      .arg(video)
      .arg(audio)
      .arg(dropped)
      .arg(bytes.size());
}

RemuxedSegment TsAltAudioRemuxer::mux(const QByteArray &videoSegment, const QByteArray &audioSegment,
                                      ContinuityCounters &continuityCounters) {
  const auto videoStreams = inspectSegment(videoSegment);
  const auto audioStreams = inspectSegment(audioSegment);
  const TypedStream *video = pickByCategory(videoStreams, StreamCategory::video);
  const TypedStream *audio = pickByCategory(audioStreams, StreamCategory::audio);
  RemuxedSegment out;
  // With nothing to join, the video segment passes through unchanged and the counters stay as they
  // were.
  if (!video && !audio) {
    out.bytes = videoSegment;
    out.packets = videoSegment.size() / kTsPacketSize;
    return out;
  }
  QList<PmtStream> pmtStreams;
  if (video)
    pmtStreams.append({video->streamType, kVideoPid});
  if (audio)
    pmtStreams.append({audio->streamType, kAudioPid});
  QByteArray pat = PsiBuilder::buildPatPacket();
  // Players take their clock from this PID. Copied packets keep their adaptation fields, so a PCR
  // in the chosen stream arrives with them.
  QByteArray pmt = PsiBuilder::buildPmtPacket(video ? kVideoPid : kAudioPid, pmtStreams);
  // The builders write counter 0; stamping lets the tables count on from the previous segment.
  stampCounter(pat, 0, continuityCounters);
  stampCounter(pmt, kPmtPid, continuityCounters);

  QList<QByteArray> v;
  QList<QByteArray> a;
  if (video)
    out.dropped += copyFilteredPackets(videoSegment, video->pid, kVideoPid, continuityCounters, v);
  if (audio)
    out.dropped += copyFilteredPackets(audioSegment, audio->pid, kAudioPid, continuityCounters, a);

  const qint64 nv = v.size();
  const qint64 na = a.size();
  out.bytes.reserve(qsizetype((2 + nv + na) * kTsPacketSize));
  out.bytes.append(pat).append(pmt);
  qint64 written = 0;
  for (qint64 k = 1; k <= nv; ++k) {
    out.bytes.append(v[k - 1]);
    // After k video packets, k * na / nv audio packets must be out. Four video and two audio
    // packets give the targets 0, 1, 1, 2, hence the order V V A V V A.
    const qint64 upTo = k * na / nv;
    for (; written < upTo; ++written)
      out.bytes.append(a[written]);
  }
  // Has work just when there is no video, because the last round above reaches na.
  for (; written < na; ++written)
    out.bytes.append(a[written]);
  out.packets = out.bytes.size() / kTsPacketSize;
  out.video = nv;
  out.audio = na;
  return out;
}

QByteArray TsDvbStripper::process(const QByteArray &chunk) {
  if (chunk.isEmpty())
    return {};
  QByteArray data = pending_ + chunk;
  pending_.clear();
  QByteArray out;
  out.reserve(data.size());
  const auto *d = remuxBytes(data);
  qsizetype p = 0;
  while (p + kTsPacketSize <= data.size()) {
    // Bytes up to the next 0x47 are discarded without being counted. The outer condition then
    // checks again that a whole packet is there.
    if (d[p] != 0x47) {
      while (p < data.size() && d[p] != 0x47)
        ++p;
      continue;
    }
    const int pid = tsPid(d + p);
    auto it = pidCounts_.find(pid);
    if (it == pidCounts_.end()) {
      // Keeps the order of first appearance, which the hash cannot give. Past the limit a new PID
      // is still counted but no longer listed.
      if (firstPids_.size() < kMaxFirstPids)
        firstPids_.append(pid);
      it = pidCounts_.insert(pid, 0);
    }
    ++it.value();
    if (isDvbServicePid(pid)) {
      ++dropped_;
    } else {
      ++kept_;
      out.append(reinterpret_cast<const char *>(d + p), kTsPacketSize);
    }
    p += kTsPacketSize;
  }
  // Fewer than 188 bytes remain here. An aligned first chunk of 400 bytes yields two packets and
  // leaves 24 bytes for the next call.
  if (p < data.size())
    pending_ = data.mid(p);
  return out;
}

// For use after the last chunk: the tail comes back as it is, neither filtered nor counted, and
// the buffer is empty afterwards.
QByteArray TsDvbStripper::flush() { return std::exchange(pending_, QByteArray()); }

QString TsDvbStripper::firstPidsText() const {
  QStringList parts;
  for (qsizetype i = 0; i < firstPids_.size() && i < 16; ++i)
    parts << QStringLiteral("0x%1×%2").arg(firstPids_[i], 4, 16, QChar('0')).arg(pidCounts_.value(firstPids_[i]));
  return parts.join(' ');
}

QString TsDvbStripper::toString() const {
  return QStringLiteral("TsDvbStripper(kept=%1, dropped=%2)").arg(kept_).arg(dropped_);
}

} // namespace telvora
