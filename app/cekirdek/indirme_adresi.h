#pragma once

// Which addresses the program downloads from on its own: https with a host, or plain
// http only to this machine (a loopback address or "localhost"), so that a fetched file
// or photo never travels unprotected over a network. Any thread.

#include <QUrl>

namespace kavilo {

bool indirmeAdresiIzinli(const QUrl &adres);

} // namespace kavilo
