#pragma once

// The version check's part that the signalling client uses: the download address of a
// new-version message.

#include <QJsonObject>
#include <QString>

namespace kavilo {

class SurumKontrolServisi {
public:
  SurumKontrolServisi() = delete;
  // The text under "indirmeLinki", or "" when it is missing or not a text.
  static QString linkSec(const QJsonObject &mesaj) { return mesaj.value(QStringLiteral("indirmeLinki")).toString(); }
};

} // namespace kavilo
