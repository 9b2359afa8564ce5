/*
 * Provides a coroutine that completes without doing any work.
 */
#include "widgets/kurulum/arkaplan_izni.h"

namespace kavilo {

QCoro::Task<void> arkaplanIzniKurulumDialogu() { co_return; }

} // namespace kavilo
