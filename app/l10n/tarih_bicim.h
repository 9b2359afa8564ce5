#pragma once

// Dates in the current language, with fixed Unicode (CLDR) date patterns.
//
// Qt's locale data (CLDR) gives the names and digits. A language for which Qt has no
// data formats in English. The locale chosen for each language and the prepared
// formatter of each pattern and locale are cached for the process. UI thread only.

#include <QDate>
#include <QString>

namespace kavilo {

class TarihBicim {
public:
  // Day heading, "dd MMMM y EEEE": "05 Mart 2026 Perşembe".
  static QString gunBasligi(const QDate &tarih);
  // Full month name, "MMMM".
  static QString ayAdi(const QDate &tarih);
  // Abbreviated month name, "MMM".
  static QString ayKisa(const QDate &tarih);
  // "d MMM", then a space and the year when the year is not the current local year.
  static QString gunAy(const QDate &tarih);

  // `tarih` with the CLDR pattern `desen` in the language `dilKodu`. Supported fields:
  // d dd, M to MMMMM, L to LLLLL, y yy yyyy, E to EEEEE; text in single quotes.
  // A pattern it cannot format is formatted in English (US) instead.
  static QString bicimle(const QString &desen, const QDate &tarih, const QString &dilKodu);
  // The language whose date data serves `dilKodu`: the code itself when Qt has data for
  // it, else "en".
  static QString tarihDili(const QString &dilKodu);
};

} // namespace kavilo
