#pragma once

// The full refresh behind the root view's refresh button, and items for files outside
// the database.
//
// The refresh asks which paired devices answer, rescans every watched folder, backs up
// with each of the user's own and family devices, one after the other, and refreshes the
// remote indexes. The device query, the manual backup flow and the remote-index refresh
// belong to the sync services; each is a hook here, and an unset hook's step is skipped
// with one log line.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

class IndeksleyiciServisi;
class Veritabani;

class TamYenilemeServisi {
public:
  TamYenilemeServisi() = delete;

  // True while a refresh runs.
  static Gozlenebilir<bool> &calisiyor();

  // Runs one refresh for the screen `ekran` (it ends early once the screen is gone);
  // returns at once while another runs. Errors are raised after `calisiyor` is false.
  static QCoro::Task<void> calistir(QPointer<QObject> ekran, Veritabani &db, IndeksleyiciServisi &indeksleyici);

  // Reachability query of the paired devices, as a manual query.
  static std::function<QCoro::Task<void>()> baglantilariSorgula;
  // The manual backup flow with one device, quiet when there is nothing to do.
  static std::function<QCoro::Task<void>(Cihaz, QPointer<QObject>)> manuelYedekle;
  // Refreshes the index of every paired device.
  static std::function<QCoro::Task<void>()> uzakIndeksleriTazele;
};

// An item for the file at `yol` (absolute) of kind `tur` that is not in the database:
// key "gezgin:" + path, its folder, name, size and modification time, nothing else.
// Reads the file's status on the calling thread; stores nothing.
Oge sentetikOge(const QString &yol, const QString &tur);

} // namespace kavilo
