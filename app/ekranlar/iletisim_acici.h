#pragma once

// How screens below the conversations open one: the directory's rows, the device menu
// and the device screen call `iletisimAc`, and the shell installs the conversation
// screens' opener when its navigator is made. Until then a call writes one line and
// does nothing. UI thread only.

#include <QString>

#include <functional>

class QWidget;

namespace kavilo {

class Veritabani;

// Exactly one of `cihazId` (a device conversation) and `kumeId` (a group's) is set.
using IletisimAcici = std::function<void(QWidget *baglam, Veritabani &db, QString cihazId, QString kumeId)>;

void iletisimAciciKur(IletisimAcici acici);
bool iletisimAciciVar();
void iletisimAc(QWidget *baglam, Veritabani &db, const QString &cihazId, const QString &kumeId = {});

} // namespace kavilo
