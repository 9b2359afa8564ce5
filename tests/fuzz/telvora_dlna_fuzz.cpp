// Arbitrary bytes as an SSDP answer and as a device description: nothing fails other than
// the documented argument error, names stay within 128 characters without control
// characters, and control URLs stay on the description's host.
#include "telvora/dlna_discovery.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

using namespace telvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  const QByteArray girdi(reinterpret_cast<const char *>(veri), qsizetype(boyut));
  const SsdpResponse r = SsdpMessage::parseResponse(QString::fromLatin1(girdi));
  (void)SsdpMessage::extractUuid(r.usn);
  const auto d =
      DlnaDeviceDescription::parse(QString::fromUtf8(girdi), QStringLiteral("http://192.168.1.50:49152/d.xml"));
  if (d.friendlyName.size() > 128 || d.friendlyName.isEmpty())
    __builtin_trap();
  for (const QChar c : d.friendlyName)
    if (c.category() == QChar::Other_Control)
      __builtin_trap();
  for (const auto &u : {d.avTransportControlUrl, d.renderingControlUrl, d.connectionManagerControlUrl})
    if (u && QUrl(*u).host() != QStringLiteral("192.168.1.50"))
      __builtin_trap();
  try {
    (void)d.toCastDevice(QStringLiteral("uuid:x"));
  } catch (const std::invalid_argument &) {
  }
  return 0;
}
