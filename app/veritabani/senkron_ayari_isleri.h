#pragma once

// Pieces of jobs for transactions that span several data areas: a service that must
// write sync settings and stamp items together runs them inside one Veritabani::islem
// job. They run on the worker, with the connection the job is given.

#include "veritabani/kayitlar.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavilo::vt {

class SqlBaglantisi;

// The settings of the device and the folder or album given (all of the device when
// neither is), in id order.
std::vector<SenkronAyari> senkronAyarlariOkuIs(SqlBaglantisi &b, const QString &cihazId, std::optional<qint64> klasorId,
                                               std::optional<qint64> albumId);
// Inserts `kayit` (replacing a row with the same key); the stored row.
SenkronAyari senkronAyariYazIs(SqlBaglantisi &b, const SenkronAyarlariCompanion &kayit);
void senkronAyariSilIs(SqlBaglantisi &b, qint64 id);
QStringList albumOgeUuidleriIs(SqlBaglantisi &b, qint64 albumId);
// Sets `guncelleme` = `anSaniye` on the rows of the keys.
void ogelerDamgalaIs(SqlBaglantisi &b, const QStringList &uuidler, qint64 anSaniye);

} // namespace kavilo::vt
