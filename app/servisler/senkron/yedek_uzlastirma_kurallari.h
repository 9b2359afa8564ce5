#pragma once

// The pure rules of backup reconciliation: which answers of a peer are believed, which
// watched folder holds an item, and where a file may be removed. Kept apart from the
// service so that they can be tested as tables. Any thread.

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace kavilo::yedek_kural {

// A mass-delete answer, which a peer that lost our pairing, its database or its drive
// gives: the gone set is every asked key, or it has more than 20 keys and more than
// half of the asked ones. Such an answer deletes nothing.
inline constexpr qint64 kTopluSilmeEsigi = 20;
bool topluSilmeSupheli(qint64 sorulan, qint64 yok);

// Of a peer's gone keys, those that are item keys (32 lowercase hexadecimal
// characters) and were asked.
QSet<QString> gecerliYokAnahtarlari(const QSet<QString> &yanit, const QSet<QString> &sorulan);
// The same with `soruldu` telling whether a key was asked.
QSet<QString> gecerliYokAnahtarlari(const QSet<QString> &yanit, const std::function<bool(const QString &)> &soruldu);

// The canonical form of a path: cleaned (QDir::cleanPath), case-sensitive; empty for a
// path that is not absolute.
QString kanonikYol(const QString &yol);

// Does the watched folder `klasor` hold an item whose folder is `ogeKlasoru`: the two
// are equal, or `klasor` followed by "/" begins `ogeKlasoru` (so "/p/Pics" never holds
// "/p/Pics-private"). Both in canonical form; empty or relative paths hold nothing.
bool klasorIcerir(const QString &klasor, const QString &ogeKlasoru);

// Does `yol` lie strictly inside the folder `kok` (canonical forms; never `kok` itself).
bool kokIcindeMi(const QString &kok, const QString &yol);

} // namespace kavilo::yedek_kural
