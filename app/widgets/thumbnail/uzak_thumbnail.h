#pragma once

// The thumbnail of an item that lives on a paired device. `UzakThumbnailState` uses the
// thumbnail already copied here, or fetches it from the owner through a process-wide
// limit of three downloads at a time (first come, first served), a per-device circuit
// breaker, retries after 3, 6 and 9 s, up to three such cycles while the device stays
// reachable, and a final give-up recorded in the database. All cells of one item share
// one download.
//
// The transfers themselves (LAN, internet data channel), the reachability question and
// the sync core's device marks are answered by an `UzakThumbnailKaynagi` installed with
// `uzakThumbnailKaynagiAyarla`; while none is installed remote items show their
// placeholder.
//
// `UzakThumbnailKuyrugu` holds the pause flag the viewer sets and the continue stamp the
// prefetch raises. UI thread.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kavilo {

class Veritabani;
class Zamanlayici;

// What the remote thumbnail needs of the sync subsystem.
class UzakThumbnailKaynagi {
public:
  virtual ~UzakThumbnailKaynagi() = default;
  // A thumbnail prefetch for the device is running.
  virtual bool onCekCalisiyorMu(const QString &cihazId) = 0;
  // The device failed an access less than 15 s ago.
  virtual bool kisaSureliErisilemez(const QString &cihazId) = 0;
  // Records a failed or a successful access of the device.
  virtual void erisimIsaretle(const QString &cihazId, bool basarili) = 0;
  // Whether the device is reachable now.
  virtual QCoro::Task<bool> erisilebilirMi(QString cihazId) = 0;
  // Transfers the item's thumbnail (LAN first, then the internet channel) and returns
  // the path it was stored at, "" when none came.
  virtual QCoro::Task<QString> getir(Oge oge) = 0;
  // The remote-cache clean-up after a successful transfer.
  virtual void onbellekTemizle() = 0;
};

// Installs the source (null: none). Not owned.
void uzakThumbnailKaynagiAyarla(UzakThumbnailKaynagi *kaynak);
UzakThumbnailKaynagi *uzakThumbnailKaynagi();

struct UzakThumbnailKuyrugu {
  static Gozlenebilir<bool> &duraklat();
  static Gozlenebilir<qint64> &devamDamgasi();
};

// Per-device breaker: the 8th failure in a row opens it for 45 s.
class ThumbDevreKesici {
public:
  static void basarisiz(const QString &cihazId);
  static void basari(const QString &cihazId);
  static bool acikMi(const QString &cihazId);
  static void sifirla(); // tests
};

// Three slots across the process, handed over in request order.
class EszamanliIndirmeSinirlayici {
public:
  static QCoro::Task<void> izinAl();
  static void birak();
  static int tutulan();
  static int bekleyen();
  static void sifirla(); // tests
};

class UzakThumbnailState : public QObject {
  Q_OBJECT
public:
  UzakThumbnailState(Oge oge, Veritabani *vt, QObject *ust = nullptr);
  ~UzakThumbnailState() override;

  void ogeAyarla(const Oge &oge);
  const Oge &oge() const { return oge_; }

  // The file to show, or "".
  QString yol() const { return yol_; }
  // No download runs or is planned: show the placeholder.
  bool nihai() const { return nihai_; }
  bool bekliyor() const { return bekliyor_; }
  int deneme() const { return deneme_; }
  int dongu() const { return dongu_; }

  // The shown file did not decode: delete it and fetch again, once per item and run.
  void bozukOnar();

  // An item that cannot have a thumbnail (a document other than a PDF).
  static bool uretilemez(const Oge &oge);
  static bool vazgecildi(const QString &uuid);
  static void sifirla(); // tests: forgets give-ups, repairs and downloads in flight

signals:
  void degisti();

private:
  void yoluAyarla();
  void indirBaslat();
  QCoro::Task<void> indir();
  void nihaiYap();
  void devamSinyali();
  void sifirlaSayaclar();

  Oge oge_;
  QPointer<Veritabani> vt_;
  QString yol_;
  bool nihai_ = false;
  int deneme_ = 0;
  int dongu_ = 0;
  bool bekliyor_ = false;
  std::unique_ptr<Zamanlayici> yeniden_;
  Abonelik devam_;
};

// A single remote thumbnail covering the widget; `yerTutucu` paints the placeholder of a kind.
class UzakThumbnailGorseli : public QWidget {
  Q_OBJECT
public:
  using YerTutucu = std::function<void(QPainter &, const QRectF &, const QString &tur)>;
  UzakThumbnailGorseli(Oge oge, Veritabani *vt, YerTutucu yerTutucu, QWidget *ust = nullptr);
  void ogeAyarla(const Oge &oge);
  UzakThumbnailState *durum() const { return durum_; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  UzakThumbnailState *durum_;
  YerTutucu yerTutucu_;
};

} // namespace kavilo
