#pragma once

// Country dialling codes offered for phone numbers: 196 countries ordered by their
// English name. Any thread.

#include <QList>
#include <QString>

namespace kavilo {

struct UlkeKodu {
  QString kod;       // ISO 3166-1 alpha-2, upper case
  QString ad;        // English name
  QString aramaKodu; // "+" and digits
};

// The whole table, in order.
const QList<UlkeKodu> &ulkeKodlari();

// The first row whose code equals `kod` without regard to case; the row of "TR" when
// there is none.
const UlkeKodu &ulkeKoduBul(const QString &kod);

} // namespace kavilo
