#pragma once

// The file browser's side of the whole-drive index: the only file of the browser that
// reaches the index service. UI thread; the summary reader it hands out may be read on
// workers.

#include "cekirdek/akis.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QObject;

namespace kavilo::gezgin {

// A reader over a copy of the folder summaries as they are now.
std::function<std::optional<qint64>(const QString &)> fsOzetOkuyucu();
bool fsTaraniyor();
bool fsOzetYok();
std::optional<QDateTime> fsSonTarama();
// Calls `f` whenever the index changes, while `baglam` lives.
Abonelik fsDinle(QObject *baglam, std::function<void()> f);
QCoro::Task<void> fsYukle();
QCoro::Task<void> fsTara(QStringList kokler);

} // namespace kavilo::gezgin
