#pragma once

// What the home dashboard and the album screens take from the conversations: the
// per-peer summaries and the conversation strip of the conversation card, the album
// invitations and permission withdrawals of the sharing screen, and the send screen.
// The conversations install one implementation at start-up (`kur`); until then
// `ornek()` is null and the home leaves its conversation card out (one log line).
// Album invitations have a check of their own, `albumDavetiVar()`: an installed
// implementation may not send them yet, and then the album menu has no share entry, the
// sharing screen does not open and the device settings offer no album not shared so far.
// Sending is the send screen's own (`gonderimVar()`, gonderim_girisi.h). UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

class Veritabani;

// One conversation peer: a paired device or a device that has records.
struct IletisimCihazi {
  QString cihazId;
  QString ad;
  QString kullaniciAdi; // without "@"
  QString profilFotoYolu;
  std::optional<Cihaz> cihaz; // the paired row
  std::optional<QDateTime> sonKayit;
  int okunmamis = 0;

  // "@" and the user name, or empty.
  QString handle() const { return kullaniciAdi.isEmpty() ? QString() : u'@' + kullaniciAdi; }
  QString gorunenAd() const { return kullaniciAdi.isEmpty() ? ad : kullaniciAdi; }
};

// What one peer's conversation holds.
struct IletisimOzeti {
  IletisimCihazi es;
  QList<IletisimKaydi> ogeler;       // direct "oge" records not "silindi", newest first (shared on copy)
  qint64 gelenIndirilenSayisi = 0;   // "gelen" and "indirildi"
  qint64 gelenIndirilenBoyut = 0;
  qint64 toplamBoyut() const;
};

// A file handed to the send screen: its kind and full local path.
struct GonderimDosyasi {
  QString tur;
  QString yol;
  bool operator==(const GonderimDosyasi &) const = default;
};

class IletisimArayuzu {
public:
  virtual ~IletisimArayuzu() = default;

  // Calls `f` with one summary per peer now and after every change, while `baglam` lives.
  virtual Abonelik ozetleriDinle(Veritabani &vt, QObject *baglam,
                                 std::function<void(const std::vector<IletisimOzeti> &)> f) = 0;
  // The horizontal strip of conversation cards (128 high); `bos` is shown when there is
  // no peer and no group (taken over).
  virtual QWidget *iletisimBandi(Veritabani &vt, QWidget *bos, QWidget *ust) = 0;

  // Whether album invitations and permission withdrawals can be sent; the two calls
  // below are made only while this is true.
  virtual bool albumDavetleriVar() const = 0;
  // Stores an outgoing album invitation and sends it to the device. Errors reach the caller.
  virtual QCoro::Task<void> albumDavetGonder(QString cihazId, QString albumAdi, qint64 albumId, qint64 toplamBoyut,
                                             QString kapakYolu, qint64 ogeSayisi) = 0;
  // Closes the device's outgoing records of the album and tells the device.
  virtual QCoro::Task<void> albumIzniKapandi(QString cihazId, qint64 albumId) = 0;
  // Opens the send screen over the files that exist; true when something was sent,
  // none when no file was left.
  virtual QCoro::Task<std::optional<bool>> gonderimEkraniniAc(Veritabani &vt,
                                                              std::vector<GonderimDosyasi> dosyalar) = 0;

  static IletisimArayuzu *ornek();
  // Installs the implementation (null takes it away); it must outlive its use.
  static void kur(IletisimArayuzu *arayuz);
};

// Whether an implementation is installed and it sends album invitations.
bool albumDavetiVar();

} // namespace kavilo
