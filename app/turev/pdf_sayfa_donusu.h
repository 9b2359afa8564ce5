#pragma once

// The turn (/Rotate, in degrees clockwise: 0, 90, 180 or 270) of every page of a PDF,
// inherited values resolved, which QtPdf 6.4 does not report; read with libqpdf. An
// empty list when the file cannot be read (the pages then count as unturned). Blocking,
// any thread; writes one log line on failure.

#include <QString>

#include <vector>

namespace kavilo {

std::vector<int> pdfSayfaDonusleri(const QString &yol);

} // namespace kavilo
