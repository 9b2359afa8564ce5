#pragma once

// The background-permission step of the first-run setup. This platform asks nothing
// for running in the background, so the step completes at once and changes nothing.

#include <qcoro/qcorotask.h>

namespace kavilo {

QCoro::Task<void> arkaplanIzniKurulumDialogu();

} // namespace kavilo
