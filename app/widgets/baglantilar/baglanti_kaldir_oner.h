#pragma once

// After a saved link failed to open while the internet is reachable, offers to remove
// it: a dialog naming the link with "keep" and "remove". Answers true when the link
// (with the links inside it, when it is a folder) was deleted. A link that is not
// stored (negative id), a failing internet check or a caller that has closed meanwhile
// give false without asking. UI thread only.

#include "veritabani/kayitlar.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace kavilo {

class Veritabani;

QCoro::Task<bool> baglantiKaldirOner(QPointer<QWidget> baglam, Veritabani &db, Baglanti baglanti);

} // namespace kavilo
