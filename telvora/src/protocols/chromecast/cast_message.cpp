#include "telvora/cast_message.h"

#include "src/protocols/chromecast/cast_channel.pb.h"

#include <QtEndian>

namespace telvora {

CastMessage CastMessage::text(QString sourceId, QString destinationId, QString nameSpace, QString payload) {
  CastMessage m;
  m.sourceId = std::move(sourceId);
  m.destinationId = std::move(destinationId);
  m.nameSpace = std::move(nameSpace);
  m.payloadUtf8 = std::move(payload);
  return m;
}

QByteArray encodeCastMessage(const CastMessage &message) {
  proto::CastMessage m;
  m.set_protocol_version(proto::CastMessage_ProtocolVersion(message.protocolVersion));
  m.set_source_id(message.sourceId.toStdString());
  m.set_destination_id(message.destinationId.toStdString());
  m.set_namespace_(message.nameSpace.toStdString());
  m.set_payload_type(message.payloadType == 1 ? proto::CastMessage_PayloadType_BINARY
                                              : proto::CastMessage_PayloadType_STRING);
  if (message.payloadType == 1)
    m.set_payload_binary(message.payloadBinary.toStdString());
  else
    m.set_payload_utf8(message.payloadUtf8.toStdString());
  std::string out;
  m.SerializePartialToString(&out);
  return QByteArray(out.data(), qsizetype(out.size()));
}

std::optional<CastMessage> decodeCastMessage(const char *data, int size) {
  proto::CastMessage m;
  if (!m.ParsePartialFromArray(data, size))
    return std::nullopt;
  CastMessage out;
  out.protocolVersion = int(m.protocol_version());
  out.sourceId = QString::fromUtf8(m.source_id().data(), qsizetype(m.source_id().size()));
  out.destinationId = QString::fromUtf8(m.destination_id().data(), qsizetype(m.destination_id().size()));
  out.nameSpace = QString::fromUtf8(m.namespace_().data(), qsizetype(m.namespace_().size()));
  out.payloadType = int(m.payload_type());
  out.payloadUtf8 = QString::fromUtf8(m.payload_utf8().data(), qsizetype(m.payload_utf8().size()));
  if (m.has_payload_binary())
    out.payloadBinary = QByteArray(m.payload_binary().data(), qsizetype(m.payload_binary().size()));
  return out;
}

QByteArray writeLength(quint32 length) {
  QByteArray out(4, '\0');
  qToBigEndian(length, out.data());
  return out;
}

QByteArray frameMessage(const CastMessage &message) {
  const QByteArray body = encodeCastMessage(message);
  return writeLength(quint32(body.size())) + body;
}

CastFrameParser::Result CastFrameParser::feed(const QByteArray &chunk) {
  Result result;
  if (failed_)
    return result;
  // Without a partial frame held, frames are read from the chunk itself.
  const bool direct = buffer_.isEmpty();
  if (!direct)
    buffer_ += chunk;
  const QByteArray &data = direct ? chunk : buffer_;
  qsizetype at = 0;
  while (data.size() - at >= 4) {
    const quint32 n = qFromBigEndian<quint32>(data.constData() + at);
    if (n > maxFrameLength) {
      failed_ = true;
      buffer_.clear();
      result.error = QStringLiteral("frame of %1 bytes exceeds the limit of %2").arg(n).arg(maxFrameLength);
      return result;
    }
    if (quint64(data.size() - at) < quint64(n) + 4)
      break;
    auto message = decodeCastMessage(data.constData() + at + 4, int(n));
    if (!message) {
      failed_ = true;
      buffer_.clear();
      result.error = QStringLiteral("undecodable CastMessage frame");
      return result;
    }
    result.messages.append(std::move(*message));
    at += qsizetype(n) + 4;
  }
  if (direct)
    buffer_ = chunk.mid(at);
  else
    buffer_.remove(0, at);
  return result;
}

} // namespace telvora
