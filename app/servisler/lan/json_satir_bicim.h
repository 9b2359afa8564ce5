#pragma once

// One line of the LAN TCP protocols as text: strict UTF-8, then JSON. Plain functions
// over bytes (any thread), kept apart from the socket reader so they can be fuzzed alone.

#include <QByteArray>
#include <QJsonObject>

#include <optional>
#include <stdexcept>

namespace kavilo {

// A line that is not strict UTF-8, not JSON, or longer than the reader's bound. The
// connection cannot go on: the caller closes it.
class SatirBicimHatasi : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// True when `veri` is well-formed UTF-8 (no overlong forms, surrogates or code points
// past U+10FFFF).
bool katiUtf8Mi(const QByteArray &veri);

// A line as strict UTF-8 JSON: the object, none for another JSON value (an array, a
// number, a string); throws SatirBicimHatasi for malformed text.
std::optional<QJsonObject> jsonSatiriCoz(const QByteArray &satir);

} // namespace kavilo
