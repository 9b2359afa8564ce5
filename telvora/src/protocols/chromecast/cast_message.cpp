#include "telvora/cast_message.h"

#include "src/protocols/chromecast/cast_channel.pb.h"

#include <QtEndian>

#include <cstring>
#include <string_view>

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

namespace {

// The message read in place: the wire format of CastMessage decoded by hand with the
// runtime's rules (a later field wins, an enum value the schema lacks is left out, an
// unknown field is skipped by its wire type, a zero or end-group tag fails), so that no
// message object and no intermediate strings are made.
struct Okunan {
  int protocolVersion = 0;
  std::string_view sourceId, destinationId, nameSpace, payloadUtf8, payloadBinary;
  int payloadType = 0;
  bool hasBinary = false;
};

class Okuyucu {
public:
  Okuyucu(const char *data, int size)
      : p_(reinterpret_cast<const quint8 *>(data)), son_(reinterpret_cast<const quint8 *>(data) + size) {}

  bool oku(Okunan &o) {
    while (p_ < son_) {
      quint32 etiket = 0;
      if (!etiketOku(etiket) || etiket == 0)
        return false;
      const quint32 alan = etiket >> 3, tur = etiket & 7;
      if (tur == 4)
        return false;
      if (alan == 0)
        return false;
      if (tur == 0 && (alan == 1 || alan == 5)) {
        quint64 v = 0;
        if (!varint(v))
          return false;
        // As the runtime reads an enum: the value cut to 32 bits, kept only when known.
        const auto d = static_cast<qint32>(static_cast<quint32>(v));
        if (alan == 1 && d == 0)
          o.protocolVersion = 0;
        else if (alan == 5 && (d == 0 || d == 1))
          o.payloadType = d;
        continue;
      }
      if (tur == 2 && alan >= 2 && alan <= 7 && alan != 5) {
        std::string_view v;
        if (!parca(v))
          return false;
        switch (alan) {
        case 2:
          o.sourceId = v;
          break;
        case 3:
          o.destinationId = v;
          break;
        case 4:
          o.nameSpace = v;
          break;
        case 6:
          o.payloadUtf8 = v;
          break;
        default:
          o.payloadBinary = v;
          o.hasBinary = true;
          break;
        }
        continue;
      }
      if (!atla(etiket, kDerinlik))
        return false;
    }
    return true;
  }

private:
  static constexpr int kDerinlik = 100;

  // A tag: at most five bytes, wrapping into 32 bits as the runtime's does.
  bool etiketOku(quint32 &etiket) {
    etiket = 0;
    for (int i = 0; i < 5; ++i) {
      if (p_ >= son_)
        return false;
      const quint8 b = *p_++;
      etiket |= quint32(b & 0x7f) << (7 * i);
      if (b < 0x80)
        return true;
    }
    return false;
  }
  bool varint(quint64 &v) {
    v = 0;
    for (int i = 0; i < 10; ++i) {
      if (p_ >= son_)
        return false;
      const quint8 b = *p_++;
      v |= quint64(b & 0x7f) << (7 * i);
      if (b < 0x80)
        return true;
    }
    return false;
  }
  // A length-delimited value: a length below 2^31 in at most five bytes, then its bytes.
  bool parca(std::string_view &v) {
    quint32 n = 0;
    for (int i = 0;; ++i) {
      if (i == 5 || p_ >= son_)
        return false;
      const quint8 b = *p_++;
      if (i == 4 && b >= 8)
        return false;
      n |= quint32(b & 0x7f) << (7 * i);
      if (b < 0x80)
        break;
    }
    if (n > quint64(son_ - p_))
      return false;
    v = std::string_view(reinterpret_cast<const char *>(p_), n);
    p_ += n;
    return true;
  }
  // An unknown field of tag `etiket`; a group to its end tag, `derinlik` groups deep.
  bool atla(quint32 etiket, int derinlik) {
    switch (etiket & 7) {
    case 0: {
      quint64 v = 0;
      return varint(v);
    }
    case 1:
      return sabit(8);
    case 2: {
      std::string_view v;
      return parca(v);
    }
    case 3: {
      if (--derinlik < 0)
        return false;
      while (true) {
        quint32 ic = 0;
        if (!etiketOku(ic) || ic == 0)
          return false;
        if ((ic & 7) == 4)
          return (ic >> 3) == (etiket >> 3);
        if ((ic >> 3) == 0 || !atla(ic, derinlik))
          return false;
      }
    }
    case 5:
      return sabit(4);
    default:
      return false;
    }
  }
  bool sabit(int n) {
    if (son_ - p_ < n)
      return false;
    p_ += n;
    return true;
  }

  const quint8 *p_;
  const quint8 *son_;
};

QString metin(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }

// The same text as last time, shared instead of decoded again (identifiers repeat).
const QString &tekrarli(QByteArray &ham, QString &metinHali, std::string_view v) {
  if (ham.size() != qsizetype(v.size()) || (!v.empty() && std::memcmp(ham.constData(), v.data(), v.size()) != 0)) {
    ham = QByteArray(v.data(), qsizetype(v.size()));
    metinHali = metin(v);
  }
  return metinHali;
}

// The message of what was read; the identifiers and namespace as the caller makes them.
template <typename Metin>
CastMessage mesajKur(const Okunan &o, Metin &&kimlik) {
  CastMessage out;
  out.protocolVersion = o.protocolVersion;
  out.sourceId = kimlik(0, o.sourceId);
  out.destinationId = kimlik(1, o.destinationId);
  out.nameSpace = kimlik(2, o.nameSpace);
  out.payloadType = o.payloadType;
  out.payloadUtf8 = metin(o.payloadUtf8);
  if (o.hasBinary)
    out.payloadBinary = QByteArray(o.payloadBinary.data(), qsizetype(o.payloadBinary.size()));
  return out;
}

} // namespace

std::optional<CastMessage> decodeCastMessage(const char *data, int size) {
  Okunan o;
  if (size < 0 || !Okuyucu(data, size).oku(o))
    return std::nullopt;
  return mesajKur(o, [](int, std::string_view v) { return metin(v); });
}

std::optional<CastMessage> CastFrameParser::decode(const char *data, int size) {
  Okunan o;
  if (size < 0 || !Okuyucu(data, size).oku(o))
    return std::nullopt;
  QByteArray *ham[] = {&kaynakHam_, &hedefHam_, &alanHam_};
  QString *metinler[] = {&kaynak_, &hedef_, &alan_};
  return mesajKur(o, [&](int i, std::string_view v) { return tekrarli(*ham[i], *metinler[i], v); });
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
    auto message = decode(data.constData() + at + 4, int(n));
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
