#pragma once

// A discovered receiver: Chromecast (CastV2) or DLNA renderer. Devices are equal by id.

#include "telvora/string_map.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

namespace telvora {

enum class CastProtocol {
  chromecast,
  dlna,
  airplay
};

// "chromecast"; the text form is "CastProtocol.chromecast".
QString castProtocolName(CastProtocol protocol);
QString castProtocolText(CastProtocol protocol);

class CastDevice {
public:
  CastDevice() = default;
  CastDevice(QString id, QString name, CastProtocol protocol, QHostAddress address, int port, StringMap metadata = {});

  const QString &id() const { return id_; }
  const QString &name() const { return name_; }
  CastProtocol protocol() const { return protocol_; }
  const QHostAddress &address() const { return address_; }
  QString addressText() const { return address_.toString(); }
  int port() const { return port_; }
  const StringMap &metadata() const { return metadata_; }

  bool operator==(const CastDevice &other) const { return id_ == other.id_; }

  // {"id","name","protocol","address","port","metadata"} in this order.
  QByteArray toJson() const;
  // CastDevice(name, CastProtocol.x, address:port)
  QString toString() const;

private:
  QString id_;
  QString name_;
  CastProtocol protocol_ = CastProtocol::chromecast;
  QHostAddress address_;
  int port_ = 0;
  StringMap metadata_;
};

// Text that came from the network, fit to show and log: control characters dropped, at
// most 128 characters.
QString cleanNetworkText(const QString &text);

} // namespace telvora
