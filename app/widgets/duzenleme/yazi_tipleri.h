#pragma once

// The text boxes' font table: seven families in a fixed order with their short labels.
// The families come from the system's fonts through fontconfig; the four that Debian does
// not ship are answered by stand-ins (`yedekleriKur`), while boxes keep the table's names.

#include <QList>
#include <QString>

#include <optional>

namespace kavilo {

struct NotYaziTipi {
  QString aile;
  QString kisa;
};

namespace NotYaziTipleri {
const QList<NotYaziTipi> &liste();
// The entry whose family equals `aile` exactly (case-sensitive); none for an empty one.
std::optional<NotYaziTipi> bul(const QString &aile);
// Its short label, or "Times" when it is not in the table.
QString etiketKisa(const QString &aile);
// Lobster and Pacifico → "Lobster Two", Cinzel and Playfair Display → "Liberation Serif";
// "Times New Roman" is left to fontconfig's metric alias. Once per process, UI thread.
void yedekleriKur();
} // namespace NotYaziTipleri

} // namespace kavilo
