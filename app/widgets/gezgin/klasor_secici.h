#pragma once

// The folder picker: the desktop's own folder dialog (through its portal where one is
// offered), behind one function that tests replace; and its awaited form, which the
// in-app picker screen takes over once start-up installs it. UI thread only.

#include <QString>

#include <qcoro/qcorotask.h>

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

// The awaited form, for screens: a replacement set with klasorSeciciAyarla (tests)
// answers first, then the in-app picker when one is installed, else the system dialog.
using EkranKlasorSecici = std::function<QCoro::Task<std::optional<QString>>(QWidget *ust, QString baslangic)>;
QCoro::Task<std::optional<QString>> klasorSecBekle(QWidget *ust, QString baslangic);
// Installs the in-app picker (null: none); returns the one before.
EkranKlasorSecici ekranKlasorSeciciAyarla(EkranKlasorSecici secici);

} // namespace kavilo
