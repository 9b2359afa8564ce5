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
  out.sourceId = QString::fromStdString(m.source_id());
  out.destinationId = QString::fromStdString(m.destination_id());
  out.nameSpace = QString::fromStdString(m.namespace_());
  out.payloadType = int(m.payload_type());
  out.payloadUtf8 = QString::fromStdString(m.payload_utf8());
  out.payloadBinary = QByteArray::fromStdString(m.payload_binary());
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
  buffer_ += chunk;
  qsizetype at = 0;
  while (buffer_.size() - at >= 4) {
    const quint32 n = qFromBigEndian<quint32>(buffer_.constData() + at);
    if (n > maxFrameLength) {
      failed_ = true;
      buffer_.clear();
      result.error = QStringLiteral("frame of %1 bytes exceeds the limit of %2").arg(n).arg(maxFrameLength);
      return result;
    }
    if (quint64(buffer_.size() - at) < quint64(n) + 4)
      break;
    auto message = decodeCastMessage(buffer_.constData() + at + 4, int(n));
    if (!message) {
      failed_ = true;
      buffer_.clear();
      result.error = QStringLiteral("undecodable CastMessage frame");
      return result;
    }
    result.messages.append(std::move(*message));
    at += qsizetype(n) + 4;
  }
  buffer_.remove(0, at);
  return result;
}

} // namespace telvora
