/*
 * Keeps the table that the font panel lists and the strip's font button takes its label from, and
 * tells Qt which families may stand in for some of its entries.
 */
#include "widgets/duzenleme/yazi_tipleri.h"

#include <QFont>

namespace kavilo::NotYaziTipleri {

const QList<NotYaziTipi> &liste() {
  static const QList<NotYaziTipi> l = {
      {QStringLiteral("Times New Roman"), QStringLiteral("Times")},
      {QStringLiteral("Cinzel"), QStringLiteral("Cinzel")},
      {QStringLiteral("Pacifico"), QStringLiteral("Pacifico")},
      {QStringLiteral("Lobster"), QStringLiteral("Lobster")},
      {QStringLiteral("Dancing Script"), QStringLiteral("Dans")},
      {QStringLiteral("Playfair Display"), QStringLiteral("Playfair")},
      {QStringLiteral("Comfortaa"), QStringLiteral("Comfortaa")},
  };
  return l;
}

// Returns a copy of the entry, so the caller holds nothing that points into the table.
std::optional<NotYaziTipi> bul(const QString &aile) {
  if (aile.isEmpty())
    return std::nullopt;
  for (const NotYaziTipi &t : liste())
    if (t.aile == aile)
      return t;
  return std::nullopt;
}

QString etiketKisa(const QString &aile) {
  const auto t = bul(aile);
  return t ? t->kisa : QStringLiteral("Times");
}

// Qt turns to a substitute when the named family is not installed, so a real Lobster still wins
// over "Lobster Two". Run this before creating fonts of these families, since existing QFont
// objects may keep an earlier match.
void yedekleriKur() {
  static bool kuruldu = false;
  if (kuruldu)
    return;
  kuruldu = true;
  QFont::insertSubstitution(QStringLiteral("Lobster"), QStringLiteral("Lobster Two"));
  QFont::insertSubstitution(QStringLiteral("Pacifico"), QStringLiteral("Lobster Two"));
  QFont::insertSubstitution(QStringLiteral("Cinzel"), QStringLiteral("Liberation Serif"));
  QFont::insertSubstitution(QStringLiteral("Playfair Display"), QStringLiteral("Liberation Serif"));
}

} // namespace kavilo::NotYaziTipleri
