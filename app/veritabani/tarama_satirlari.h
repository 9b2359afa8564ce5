#pragma once

// Narrow reads of local item rows for the indexer's scans and pipeline.

#include "veritabani/tablolar.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace kavilo {

class Veritabani;

// Live local rows whose content signature does not begin with the row's size and "-":
// signed while the file still grew (a copy in progress), or changed since. Only the
// columns that locate the file are filled (key, device, folder, name, relative path,
// cached copy, kind, size, signature).
QCoro::Task<std::vector<Oge>> boyutuUymayanImzalilar(Veritabani &db);

} // namespace kavilo
