// The build setting of the maker's contact address, kept in a file of its own so that
// only this file is built again when it changes.

#include <QString>

#ifndef KAVILO_ILETISIM_ADRESI
#define KAVILO_ILETISIM_ADRESI ""
#endif

namespace kavilo {

QString kurulumIletisimAdresi() { return QStringLiteral(KAVILO_ILETISIM_ADRESI); }

} // namespace kavilo
