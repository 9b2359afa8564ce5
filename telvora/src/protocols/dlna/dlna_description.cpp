/*
 * Turns the text that renderers send during SSDP discovery into a CastDevice. A search answer
 * yields a location and a USN, the XML found at that location is parsed into a description, and
 * the description is converted into a device. Elements are found with regular expressions rather
 * than an XML parser, so only simple tags without attributes are recognised. Names and other
 * display text pass through cleanNetworkText before they are stored, and control URLs are resolved
 * and checked against the description's host.
 */
#include "telvora/dlna_discovery.h"

#include "telvora/cast_logger.h"

#include <QRegularExpression>

#include <stdexcept>

namespace telvora {

// HTTP-style header lines need CRLF endings, and the blank line at the end closes the request.
QByteArray SsdpMessage::mSearch(const QString &st) {
  return QStringLiteral("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nST: %1\r\n"
                        "MX: 3\r\n\r\n")
      .arg(st)
      .toLatin1();
}

SsdpResponse SsdpMessage::parseResponse(const QString &text) {
  SsdpResponse out;
  const QStringList lines = text.split('\n');
  // Starts at 1 because the first line is the status line, not a header.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith('\r'))
      line.chop(1);
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
      continue;
    const QString name = line.left(colon).trimmed().toLower();
    const QString value = line.mid(colon + 1).trimmed();
    if (name == "location")
      out.location = value;
    else if (name == "usn")
      out.usn = value;
  }
  return out;
}

// Cuts the USN at the first "::", so "uuid:abc::urn:x" gives "uuid:abc". A USN without the
// separator is returned whole, and one that starts with it gives an empty string, which callers
// must check for.
std::optional<QString> SsdpMessage::extractUuid(const std::optional<QString> &usn) {
  if (!usn)
    return std::nullopt;
  const qsizetype at = usn->indexOf("::");
  return at < 0 ? *usn : usn->left(at);
}

// Decodes in a single pass and never rescans its own output, so "&amp;lt;" becomes "&lt;" and not
// "<". A reference it can't decode stays in the text as written.
QString unescapeXml(const QString &text) {
  if (!text.contains('&'))
    return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const qsizetype end = text.indexOf(';', i);
    // Limits how far a semicolon may lie from the ampersand, so a stray "&" isn't paired with one
    // much later in the text. "&#x10FFFF;" has a distance of 9 and fits.
    if (end < 0 || end - i > 12) {
      out += text[i];
      continue;
    }
    const QString ref = text.mid(i + 1, end - i - 1);
    std::optional<char32_t> c;
    if (ref == "amp")
      c = U'&';
    else if (ref == "lt")
      c = U'<';
    else if (ref == "gt")
      c = U'>';
    else if (ref == "quot")
      c = U'"';
    else if (ref == "apos")
      c = U'\'';
    else if (ref.startsWith('#')) {
      bool ok = false;
      const uint v =
          ref.startsWith("#x") || ref.startsWith("#X") ? ref.mid(2).toUInt(&ok, 16) : ref.mid(1).toUInt(&ok, 10);
      // Zero, surrogates and values above the Unicode range are refused; toUInt clears ok when the
      // number overflows or has bad digits.
      if (ok && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
        c = char32_t(v);
    }
    if (!c) {
      out += text[i];
      continue;
    }
    out += QString::fromUcs4(&*c, 1);
    // Jumps to the semicolon, and the loop's increment then steps past it.
    i = end;
  }
  return out;
}

namespace {
// Returns the first match only. The tag name is case-sensitive and the content may hold no nested
// tags. An empty element gives an empty string, a missing one gives nullopt.
std::optional<QString> elementValue(const QString &xml, const QString &name) {
  const QRegularExpression re("<" + QRegularExpression::escape(name) + ">([^<]*)</" + QRegularExpression::escape(name) +
                              ">");
  const auto m = re.match(xml);
  if (!m.hasMatch())
    return std::nullopt;
  return unescapeXml(m.captured(1).trimmed());
}

QString originOf(const QUrl &url) {
  QUrl o;
  o.setScheme(url.scheme());
  o.setHost(url.host());
  o.setPort(url.port());
  return o.toString();
}
} // namespace

DlnaDeviceDescription::DlnaDeviceDescription(QString friendlyName_, std::optional<QString> manufacturer_,
                                             std::optional<QString> modelName_, QString udn_, std::optional<QString> av,
                                             std::optional<QString> rc, std::optional<QString> cm, QString location_)
    : friendlyName(std::move(friendlyName_)), manufacturer(std::move(manufacturer_)), modelName(std::move(modelName_)),
      udn(std::move(udn_)), avTransportControlUrl(std::move(av)), renderingControlUrl(std::move(rc)),
      connectionManagerControlUrl(std::move(cm)), location(std::move(location_)) {}

DlnaDeviceDescription DlnaDeviceDescription::parse(const QString &xml, const QString &location) {
  const QUrl loc(location);
  const auto urlBase = elementValue(xml, "URLBase");
  // Without a URLBase, relative control URLs resolve from the host's root, not from the directory
  // of the description.
  const QUrl base = urlBase ? QUrl(*urlBase) : QUrl(originOf(loc));
  std::optional<QString> av, rc, cm;
  static const QRegularExpression serviceRe(QStringLiteral("<service>(.*?)</service>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
  // The lazy match ends at the nearest closing tag, so each service is searched alone and its type
  // can't be paired with the control URL of another.
  for (auto it = serviceRe.globalMatch(xml); it.hasNext();) {
    const QString block = it.next().captured(1);
    const auto type = elementValue(block, "serviceType");
    const auto control = elementValue(block, "controlURL");
    if (!type || !control)
      continue;
    QUrl url = control->startsWith("http://") || control->startsWith("https://") ? QUrl(*control)
                                                                                 : base.resolved(QUrl(*control));
    // Control requests go only to the host the description came from.
    if ((url.scheme() != "http" && url.scheme() != "https") || url.host() != loc.host()) {
      CastLogger::warning("DLNA: control URL " + cleanNetworkText(url.toString()) +
                          " is not on the description's host " + loc.host() + ", dropped");
      continue;
    }
    const QString text = url.toString();
    // Matching on part of the type accepts any version suffix. If a type occurs twice, the later
    // block wins.
    if (type->contains("AVTransport"))
      av = text;
    else if (type->contains("RenderingControl"))
      rc = text;
    else if (type->contains("ConnectionManager"))
      cm = text;
  }
  const auto name = elementValue(xml, "friendlyName");
  const QString cleanName = name ? cleanNetworkText(*name) : QString();
  auto clean = [](const std::optional<QString> &v) -> std::optional<QString> {
    if (!v)
      return std::nullopt;
    return cleanNetworkText(*v);
  };
  return DlnaDeviceDescription(cleanName.isEmpty() ? QStringLiteral("Unknown") : cleanName,
                               clean(elementValue(xml, "manufacturer")), clean(elementValue(xml, "modelName")),
                               cleanNetworkText(elementValue(xml, "UDN").value_or(QString())), av, rc, cm, location);
}

// Throws if the location's host isn't a literal IP address, because CastDevice is built from an
// address and no name lookup happens here.
CastDevice DlnaDeviceDescription::toCastDevice(const std::optional<QString> &fallbackId) const {
  const QUrl url(location);
  const QHostAddress address(url.host());
  if (address.isNull())
    throw std::invalid_argument("the description's host is not an IP address: " + url.host().toStdString());
  // A port missing from the URL falls back to the scheme's default.
  const int port = url.port(url.scheme() == "https" ? 443 : 80);
  StringMap meta;
  if (avTransportControlUrl)
    meta.insert("avTransportControlUrl", *avTransportControlUrl);
  if (renderingControlUrl)
    meta.insert("renderingControlUrl", *renderingControlUrl);
  if (connectionManagerControlUrl)
    meta.insert("connectionManagerControlUrl", *connectionManagerControlUrl);
  if (manufacturer)
    meta.insert("manufacturer", *manufacturer);
  if (modelName)
    meta.insert("modelName", *modelName);
  QString id = udn;
  if (id.isEmpty())
    id =
        fallbackId && !fallbackId->isEmpty() ? *fallbackId : "dlna:" + address.toString() + ":" + QString::number(port);
  return CastDevice(id, friendlyName, CastProtocol::dlna, address, port, meta);
}

} // namespace telvora
