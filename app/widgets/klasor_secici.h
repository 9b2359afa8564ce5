#pragma once

// The folder picker: the desktop's own folder dialog (through its portal where one is
// offered), behind one function that tests replace. UI thread only.

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kavilo {

// The folder the user chose starting in `baslangic`, or nothing when the dialog was
// closed without a choice.
using KlasorSecici = std::function<std::optional<QString>(QWidget *ust, const QString &baslangic)>;

std::optional<QString> klasorSec(QWidget *ust, const QString &baslangic);
// Replaces the picker (null restores the system dialog); returns the one before.
KlasorSecici klasorSeciciAyarla(KlasorSecici secici);

} // namespace kavilo
