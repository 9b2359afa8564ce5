#pragma once

// The library's errors. Misuse is a StateError with a fixed text; load failures are
// MediaLoadFailedException; a DLNA renderer's SOAP fault is a ProtocolException.

#include "telvora/cast_device.h"

#include <QString>

#include <stdexcept>

namespace telvora {

class CastException : public std::exception {
public:
  explicit CastException(QString message);
  const QString &message() const { return message_; }
  virtual QString toString() const;
  const char *what() const noexcept override { return text_.constData(); }

protected:
  void refreshText();

private:
  QString message_;
  QByteArray text_;
};

class ProtocolException : public CastException {
public:
  ProtocolException(CastProtocol protocol, QString message);
  CastProtocol protocol() const { return protocol_; }
  QString toString() const override;

private:
  CastProtocol protocol_;
};

class MediaLoadFailedException : public CastException {
public:
  using CastException::CastException;
};

// A call that the object's state does not allow ("Not connected. Call connect() first.").
class StateError : public std::logic_error {
public:
  explicit StateError(const QString &message) : std::logic_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

// A wait that ran out of time ("Chromecast connect timed out after 15 seconds").
class TimeoutError : public std::runtime_error {
public:
  explicit TimeoutError(const QString &message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

// A connection that failed or was lost (TLS refused, handshake silent, peer gone).
class ConnectionError : public std::runtime_error {
public:
  explicit ConnectionError(const QString &message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

} // namespace telvora
