#pragma once

// One CastV2 message and its frame: a 4-byte big-endian length, then the protocol-buffer
// bytes of the message.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace telvora {

struct CastMessage {
  int protocolVersion = 0; // CASTV2_1_0
  QString sourceId;
  QString destinationId;
  QString nameSpace;
  int payloadType = 0; // STRING = 0, BINARY = 1
  QString payloadUtf8;
  QByteArray payloadBinary;

  // A text message as this library sends it.
  static CastMessage text(QString sourceId, QString destinationId, QString nameSpace, QString payload);
};

// The encoded message: every field of a text message, in number order.
QByteArray encodeCastMessage(const CastMessage &message);
// A decoded message; nothing when the bytes are no CastMessage. Missing fields take their
// defaults, so zero bytes are the all-defaults message.
std::optional<CastMessage> decodeCastMessage(const char *data, int size);

QByteArray writeLength(quint32 length);
QByteArray frameMessage(const CastMessage &message);

// Cuts a byte stream into messages. After an error it takes nothing more.
class CastFrameParser {
public:
  static constexpr quint32 maxFrameLength = 65536;

  struct Result {
    QList<CastMessage> messages;
    std::optional<QString> error;
  };
  Result feed(const QByteArray &chunk);
  qsizetype buffered() const { return buffer_.size(); }
  bool failed() const { return failed_; }

private:
  std::optional<CastMessage> decode(const char *data, int size);

  QByteArray buffer_;
  bool failed_ = false;
  // The last identifiers and namespace, as bytes and as text.
  QByteArray kaynakHam_, hedefHam_, alanHam_;
  QString kaynak_, hedef_, alan_;
};

} // namespace telvora
