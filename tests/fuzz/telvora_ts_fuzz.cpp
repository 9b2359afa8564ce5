// Arbitrary bytes as transport stream segments: the remuxer never reads past its input
// (malformed tables are range errors), its output is whole packets, the stripper loses
// nothing but DVB packets and resync garbage, and the file scans keep their promises.
#include "utils/ts_keyframe_scanner.h"
#include "utils/ts_remuxer.h"

#include <QFile>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <unistd.h>

using namespace telvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  const QByteArray girdi(reinterpret_cast<const char *>(veri), qsizetype(boyut));
  const qsizetype yari = girdi.size() / 2;
  ContinuityCounters sayaclar;
  try {
    const RemuxedSegment r = TsAltAudioRemuxer::mux(girdi.left(yari), girdi.mid(yari), sayaclar);
    if (r.packets != r.bytes.size() / 188)
      __builtin_trap();
    for (const auto &[pid, cc] : sayaclar.asKeyValueRange())
      if (cc < 0 || cc > 15)
        __builtin_trap();
  } catch (const std::out_of_range &) {
  }

  TsDvbStripper s;
  qsizetype cikan = 0;
  for (qsizetype at = 0; at < girdi.size(); at += 300) {
    const QByteArray o = s.process(girdi.mid(at, 300));
    if (o.size() % 188 != 0)
      __builtin_trap();
    cikan += o.size();
  }
  cikan += s.flush().size();
  if (cikan > girdi.size() || s.firstPids().size() > TsDvbStripper::kMaxFirstPids)
    __builtin_trap();

  static const QString yol = QStringLiteral("/tmp/telvora_ts_fuzz_%1.ts").arg(::getpid());
  {
    QFile f(yol);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return 0;
    f.write(girdi);
  }
  const auto konumlar = TsKeyframeScanner::findKeyframeOffsets(yol);
  if (konumlar.empty() || konumlar.front() != 0 || !std::is_sorted(konumlar.begin(), konumlar.end()))
    __builtin_trap();
  if (const auto k = TsKeyframeScanner::findKeyframeOffsetsWithPts(yol))
    if (k->empty() || k->front().offset != 0)
      __builtin_trap();
  if (const auto p = TsKeyframeScanner::extractPatPmt(yol))
    if (p->size() != 188 && p->size() != 376)
      __builtin_trap();
  return 0;
}
