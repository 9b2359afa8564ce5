/*
 * Keeps an exception's message both as text and as UTF-8 bytes in text_, behind a prefix that
 * tells the kind.
 */
#include "telvora/cast_exception.h"

namespace telvora {

CastException::CastException(QString message) : message_(std::move(message)) {
  text_ = ("CastException: " + message_).toUtf8();
}

QString CastException::toString() const { return "CastException: " + message_; }

void CastException::refreshText() { text_ = toString().toUtf8(); }

ProtocolException::ProtocolException(CastProtocol protocol, QString message)
    : CastException(std::move(message)), protocol_(protocol) {
  // The base constructor filled text_ with its own prefix; protocol_ is set by now.
  refreshText();
}

QString ProtocolException::toString() const {
  return "ProtocolException(" + castProtocolName(protocol_) + "): " + message();
}

} // namespace telvora
