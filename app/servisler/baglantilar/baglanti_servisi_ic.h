#pragma once

// What the link service's sources (baglanti_servisi, baglanti_listeleri, baglanti_dosyalari)
// share among themselves: not for other callers.

#include <QString>
#include <QUuid>

namespace kavilo::baglanti_ic {

// The piece size of the service's file and stream reads.
inline constexpr qint64 kOkumaParcasi = 64 * 1024;

// A new id for a link, a folder or a playlist entry.
inline QString uuidYap() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace kavilo::baglanti_ic
