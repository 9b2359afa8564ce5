/*
 * Builds the SOAP requests for the renderer and reads its answers. The builders all finish in
 * wrapSoap, which inserts their arguments as raw XML, so outside text has to be escaped before it
 * gets there. The readers search the answer as plain text through extractElement instead of
 * parsing it as XML. Missing or unreadable values become zero or UNKNOWN rather than an exception,
 * so one odd answer does not interrupt polling.
 */
#include "telvora/dlna_soap.h"

#include "telvora/network_utils.h"

namespace telvora {

namespace {

const QString soapBodyInstance = QStringLiteral("<InstanceID>0</InstanceID>");
const QString soapMasterChannel = QStringLiteral("<InstanceID>0</InstanceID><Channel>Master</Channel>");

// The vendor extension namespaces renderers are used to seeing; no element uses them.
const QString didlOpen = QStringLiteral(
    "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" xmlns:sec=\"http://www.sec.co.kr/\" "
    "xmlns:pv=\"http://www.pv.com/pvns/\">");

} // namespace

// Nothing is escaped here: arguments must already be well-formed XML.
QString DlnaSoapBuilder::wrapSoap(const QString &serviceType, const QString &action, const QString &arguments) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>") +
         "<u:" + action + " xmlns:u=\"" + serviceType + "\">" + arguments + "</u:" + action + ">" +
         QStringLiteral("</s:Body></s:Envelope>");
}

QString DlnaSoapBuilder::escapeXml(const QString &text) {
  QString out = text;
  // The ampersand must go first. Replaced later, it would hit the entities made by the other steps
  // and turn "&lt;" into "&amp;lt;".
  out.replace('&', QStringLiteral("&amp;"));
  out.replace('<', QStringLiteral("&lt;"));
  out.replace('>', QStringLiteral("&gt;"));
  out.replace('"', QStringLiteral("&quot;"));
  out.replace('\'', QStringLiteral("&apos;"));
  return out;
}

// Drops characters that XML 1.0 forbids even in escaped form, which escapeXml would let through.
// Tab, line feed and carriage return are kept, and surrogate pairs pass unchanged.
QString DlnaSoapBuilder::xmlText(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
      continue;
    out += c;
  }
  return out;
}

QString DlnaSoapBuilder::buildPlay() {
  return wrapSoap(dlna::avTransportService, QStringLiteral("Play"), soapBodyInstance + "<Speed>1</Speed>");
}

QString DlnaSoapBuilder::buildPause() {
  return wrapSoap(dlna::avTransportService, QStringLiteral("Pause"), soapBodyInstance);
}

QString DlnaSoapBuilder::buildStop() {
  return wrapSoap(dlna::avTransportService, QStringLiteral("Stop"), soapBodyInstance);
}

QString DlnaSoapBuilder::buildSeek(std::chrono::milliseconds position) {
  return wrapSoap(dlna::avTransportService, QStringLiteral("Seek"),
                  soapBodyInstance + "<Unit>REL_TIME</Unit><Target>" + NetworkUtils::formatDuration(position) +
                      "</Target>");
}

QString DlnaSoapBuilder::buildGetPositionInfo() {
  return wrapSoap(dlna::avTransportService, QStringLiteral("GetPositionInfo"), soapBodyInstance);
}

QString DlnaSoapBuilder::buildGetTransportInfo() {
  return wrapSoap(dlna::avTransportService, QStringLiteral("GetTransportInfo"), soapBodyInstance);
}

// The DIDL document travels as text inside another element, so it is escaped as a whole after its
// parts were. An "&" in the URI is "&amp;" in CurrentURI but "&amp;amp;" within the metadata. The
// protocolInfo and duration go into attributes unescaped and must not contain quotes or markup.
QString DlnaSoapBuilder::buildSetAVTransportURI(const QString &uri, const std::optional<QString> &duration,
                                                const QString &protocolInfo, const std::optional<QString> &title,
                                                std::optional<qint64> size) {
  QString didl = didlOpen + "<item id=\"0\" parentID=\"0\" restricted=\"0\"><dc:title>" +
                 (title ? escapeXml(xmlText(*title)) : QStringLiteral("Media")) +
                 "</dc:title><upnp:class>object.item.videoItem</upnp:class><res protocolInfo=\"" + protocolInfo + "\"";
  if (duration)
    didl += " duration=\"" + *duration + "\"";
  if (size)
    didl += " size=\"" + QString::number(*size) + "\"";
  didl += ">" + escapeXml(uri) + "</res></item></DIDL-Lite>";
  return wrapSoap(dlna::avTransportService, QStringLiteral("SetAVTransportURI"),
                  soapBodyInstance + "<CurrentURI>" + escapeXml(uri) + "</CurrentURI><CurrentURIMetaData>" +
                      escapeXml(didl) + "</CurrentURIMetaData>");
}

QString DlnaSoapBuilder::buildGetVolume() {
  return wrapSoap(dlna::renderingControlService, QStringLiteral("GetVolume"), soapMasterChannel);
}

// Expects a level already on the 0 to 100 scale; it is written without a range check.
QString DlnaSoapBuilder::buildSetVolume(int level) {
  return wrapSoap(dlna::renderingControlService, QStringLiteral("SetVolume"),
                  soapMasterChannel + "<DesiredVolume>" + QString::number(level) + "</DesiredVolume>");
}

// ---- answers

std::optional<QString> DlnaSoapParser::extractElement(const QString &xml, const QString &name) {
  // Matches the exact opening tag and takes its first occurrence, so an element with a namespace
  // prefix or attributes is not found.
  const QString open = "<" + name + ">";
  const qsizetype start = xml.indexOf(open);
  if (start < 0)
    return std::nullopt;
  const qsizetype from = start + open.size();
  const qsizetype end = xml.indexOf("</" + name + ">", from);
  if (end < 0)
    return std::nullopt;
  const QString text = xml.mid(from, end - from);
  // Only plain text counts as a value; an element with children gives nullopt. Entities in the
  // text are left undecoded.
  if (text.contains('<'))
    return std::nullopt;
  return text.trimmed();
}

// Reads hours, minutes and seconds and drops any fraction: "1:02:03.500" is 3600 + 120 + 3 = 3723
// s, returned as 3723000 ms. Text without exactly three fields, such as "NOT_IMPLEMENTED", gives
// zero.
std::chrono::milliseconds DlnaSoapParser::parseDuration(const QString &text) {
  const QStringList parts = text.trimmed().split(':');
  if (parts.size() != 3)
    return std::chrono::milliseconds(0);
  // A bad or negative field counts as zero by itself and does not spoil the others: "x:01:30"
  // gives 90 s.
  auto part = [](const QString &p) -> qint64 {
    bool ok = false;
    const qint64 v = p.trimmed().toLongLong(&ok);
    return ok && v >= 0 ? v : 0;
  };
  const qint64 h = part(parts[0]), m = part(parts[1]), s = part(parts[2].section('.', 0, 0));
  // Each field is bounded before the multiplication, so a huge number from the device cannot
  // overflow the sum.
  if (h > maxDurationSeconds || m > maxDurationSeconds || s > maxDurationSeconds)
    return std::chrono::milliseconds(0);
  const qint64 total = h * 3600 + m * 60 + s;
  if (total > maxDurationSeconds)
    return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(total * 1000);
}

QString DlnaSoapParser::parseTransportInfo(const QString &xml) {
  return extractElement(xml, QStringLiteral("CurrentTransportState")).value_or(QStringLiteral("UNKNOWN"));
}

PositionInfo DlnaSoapParser::parsePositionInfo(const QString &xml) {
  const QString zero = QStringLiteral("00:00:00");
  return {parseDuration(extractElement(xml, QStringLiteral("RelTime")).value_or(zero)),
          parseDuration(extractElement(xml, QStringLiteral("TrackDuration")).value_or(zero))};
}

// Missing, unreadable and negative volumes all give 0, so 0 does not prove that the device is
// muted. Values above 100 are cut to 100.
int DlnaSoapParser::parseVolume(const QString &xml) {
  const auto text = extractElement(xml, QStringLiteral("CurrentVolume"));
  if (!text)
    return 0;
  bool ok = false;
  const int v = text->toInt(&ok);
  if (!ok || v < 0)
    return 0;
  return std::min(v, 100);
}

} // namespace telvora
