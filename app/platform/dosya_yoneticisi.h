#pragma once

// Shows a file or a folder in the desktop's file manager: the FileManager1 service of the
// session bus (which selects the item) when one answers, else the folder opened by its
// default handler. UI thread.

#include <QString>

namespace kavilo {

// `yol` is a file (shown selected in its folder) or a folder. False when neither way
// could be started.
bool klasordeGoster(const QString &yol);

} // namespace kavilo
