/*
 * Gives a cast device its JSON and log forms, and cleans text that comes from the network. Both
 * forms take the protocol from castProtocolName, so a new protocol needs its name there first.
 */
#include "telvora/cast_device.h"

#include "utils/ordered_json.h"

namespace telvora {

QString castProtocolName(CastProtocol protocol) {
  switch (protocol) {
  case CastProtocol::chromecast:
    return QStringLiteral("chromecast");
  case CastProtocol::dlna:
    return QStringLiteral("dlna");
  case CastProtocol::airplay:
    return QStringLiteral("airplay");
  }
  // Reached for a value outside the enumerators; the name is then empty.
  return {};
}

QString castProtocolText(CastProtocol protocol) { return "CastProtocol." + castProtocolName(protocol); }

CastDevice::CastDevice(QString id, QString name, CastProtocol protocol, QHostAddress address, int port,
                       StringMap metadata)
    : id_(std::move(id)), name_(std::move(name)), protocol_(protocol), address_(std::move(address)), port_(port),
      metadata_(std::move(metadata)) {}

QByteArray CastDevice::toJson() const {
  auto meta = OrderedJson::object();
  for (const auto &[k, v] : metadata_.entries())
    meta.add(k, v);
  return OrderedJson::object()
      .add("id", id_)
      .add("name", name_)
      .add("protocol", castProtocolName(protocol_))
      .add("address", addressText())
      .add("port", port_)
      .add("metadata", meta)
      .toBytes();
}

QString CastDevice::toString() const {
  return "CastDevice(" + name_ + ", " + castProtocolText(protocol_) + ", " + addressText() + ":" +
         QString::number(port_) + ")";
}

// Drops control characters and stops at 128 kept UTF-16 units. Dropped ones do not count towards
// the limit, so "TV\n1" gives "TV1" with a length of 3.
QString cleanNetworkText(const QString &text) {
  QString out;
  out.reserve(qMin<qsizetype>(text.size(), 128));
  for (const QChar c : text) {
    if (out.size() >= 128)
      break;
    if (c.category() == QChar::Other_Control)
      continue;
    out += c;
  }
  return out;
}

} // namespace telvora
