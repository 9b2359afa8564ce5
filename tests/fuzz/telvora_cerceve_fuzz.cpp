// Arbitrary bytes as the stream of a CastV2 connection, cut at a point the first byte
// picks: the parser never takes more than one frame's worth beyond the cap, and a message
// it gives frames and parses back to the same text fields. The same bytes as one message:
// our decoder and the protocol-buffer runtime agree on whether they read and on the text.
#include "src/protocols/chromecast/cast_channel.pb.h"
#include "telvora/cast_message.h"

#include <cstddef>
#include <cstdint>

using namespace telvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  if (boyut == 0)
    return 0;
  const QByteArray girdi(reinterpret_cast<const char *>(veri) + 1, qsizetype(boyut - 1));
  {
    const auto biz = decodeCastMessage(girdi.constData(), int(girdi.size()));
    proto::CastMessage m;
    const bool onlar = m.ParsePartialFromArray(girdi.constData(), int(girdi.size()));
    if (biz.has_value() != onlar)
      __builtin_trap();
    if (biz && (biz->payloadUtf8 != QString::fromStdString(m.payload_utf8()) ||
                biz->nameSpace != QString::fromStdString(m.namespace_()) || biz->payloadType != int(m.payload_type()) ||
                biz->payloadBinary.isNull() == m.has_payload_binary()))
      __builtin_trap();
  }
  const qsizetype kes = qMin<qsizetype>(veri[0], girdi.size());
  CastFrameParser p;
  QList<CastMessage> hepsi;
  for (const QByteArray &parca : {girdi.left(kes), girdi.mid(kes)}) {
    const auto r = p.feed(parca);
    hepsi += r.messages;
    if (p.buffered() > qsizetype(CastFrameParser::maxFrameLength) + 4)
      __builtin_trap();
  }
  for (const auto &m : hepsi) {
    CastFrameParser geri;
    const auto r = geri.feed(frameMessage(CastMessage::text(m.sourceId, m.destinationId, m.nameSpace, m.payloadUtf8)));
    if (r.messages.size() != 1 || r.messages[0].nameSpace != m.nameSpace || r.messages[0].payloadUtf8 != m.payloadUtf8)
      __builtin_trap();
  }
  return 0;
}
