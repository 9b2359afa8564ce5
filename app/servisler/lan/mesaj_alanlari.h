#pragma once

// Typed members of a LAN protocol line. Absent or null members give the stated default;
// a member of another JSON type throws MesajTurHatasi, and the connection that carried
// it ends.

#include "servisler/lan/mesaj_tur_hatasi.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>

#include <optional>

namespace kavilo::mesaj_alani {

[[noreturn]] void turHatasi(QLatin1StringView anahtar, const char *beklenen);

// A text member: absent or null gives `yoksa`.
QString metinOku(const QJsonObject &m, QLatin1StringView anahtar, const QString &yoksa = {});
// A text member: absent or null gives none.
std::optional<QString> secimliMetinOku(const QJsonObject &m, QLatin1StringView anahtar);
// A boolean member: absent or null gives none.
std::optional<bool> mantikOku(const QJsonObject &m, QLatin1StringView anahtar);
// A number member cut towards zero and held within qint64; absent or null gives none.
std::optional<qint64> tamsayiOku(const QJsonObject &m, QLatin1StringView anahtar);
// An array member; absent or null gives an empty one.
QJsonArray diziOku(const QJsonObject &m, QLatin1StringView anahtar);

} // namespace kavilo::mesaj_alani
