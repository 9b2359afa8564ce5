#pragma once

// What the signalling server keeps of its devices, behind an asynchronous interface so
// that a later form with several nodes replaces only this (and the online map).
//
// A device row holds the id it registered under, the SHA-256 of the session key bound to
// that id (never the key), and what its last proven registration said of it. Calls are
// made from the server's event loop; each returns a task that resumes there.

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavilo::sunucu {

struct CihazKaydi {
  QString cihazId;
  QString anahtarOzeti; // lower-case hex SHA-256 of the bound key; "" while none is bound
  QString cihazAdi;
  QString platform;
  QString cihazDonanimId;
  QString kullaniciId;
  QString kullaniciAdi;
  QString dil;
  QString yerelIp;
  std::optional<qint64> yerelPort;
  QString altAg;
  qint64 sonGorulmeMs = 0;
};

class SunucuDeposu {
public:
  virtual ~SunucuDeposu() = default;

  // The row of `cihazId`, or nothing (also on a failure, which is logged).
  virtual QCoro::Task<std::optional<CihazKaydi>> cihazGetir(QString cihazId) = 0;
  // Binds `anahtarOzeti` to `cihazId` when no key is bound to it yet (a row is made when
  // there is none). True only when this call bound it: of two first registrations of
  // one id, one wins.
  virtual QCoro::Task<bool> anahtarBagla(QString cihazId, QString anahtarOzeti) = 0;
  // Writes the descriptive fields of `kayit` (never the key's digest), making the row
  // when there is none.
  virtual QCoro::Task<bool> bilgiYaz(CihazKaydi kayit) = 0;
  // The local address a device reported (`yerel_adres_bildir`).
  virtual QCoro::Task<bool> yerelAdresYaz(QString cihazId, QString yerelIp, std::optional<qint64> yerelPort,
                                          QString altAg) = 0;
  virtual QCoro::Task<bool> sonGorulmeYaz(QString cihazId, qint64 zamanMs) = 0;
};

// The store in one SQLite file at `yol`, on a worker thread of its own. Nothing when the
// file cannot be opened (logged).
std::unique_ptr<SunucuDeposu> sqliteDeposuAc(const QString &yol);

} // namespace kavilo::sunucu
