#pragma once

// The casting controller: the chosen TV, what is on it, and the preferences. Of it this
// build has the settings (whether a video's end, and a slide's time, moves on to the next
// item, stored under "yayin_otomatik_sonraki", default true), the choice of a TV, the
// pictures (photos, drawn images and the standby card through the picture server,
// loaded on DLNA TVs by AVTransport), the DLNA volume, and stopping, which leaves a DLNA
// TV blank. Videos, streams and the Chromecast picture link are not in this build: a
// Chromecast TV can be chosen but shows nothing (one log line).
//
// One instance, `ornek()`, made on first use; nothing of it (client, server) exists
// before it is used. UI thread. A generation number guards every request that puts
// something on the TV: a request overtaken by a newer one or by `durdur` returns false
// and leaves the state alone.

#include "cekirdek/akis.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace telvora {
class CastDevice;
class CastService;
class DlnaHttpClient;
template <typename T>
class Broadcast;
} // namespace telvora

namespace kavilo {

class TercihDeposu;
class YayinFotoSunucusu;

enum class YayinDurumu {
  kapali,     // no TV chosen
  hazir,      // a TV chosen, nothing sent yet
  yukleniyor, // a picture is being prepared or sent
  yayinda,    // a picture or the standby card is on the TV
  hata        // the last send failed; hataKodu() holds the key
};

class YayinServisi : public QObject {
  Q_OBJECT
public:
  static inline const QString kOtomatikSonrakiAnahtari = QStringLiteral("yayin_otomatik_sonraki");
  static inline const QString kBeklemeAnahtari = QStringLiteral("_kavilo_bekleme");

  static YayinServisi &ornek();
  ~YayinServisi() override;

  // Reads the preferences once per process; notifies in every case.
  QCoro::Task<void> ayarlariYukle();
  bool otomatikSonraki() const { return otomatikSonraki_; }
  // Sets the value, notifies, then stores it (a failed write is ignored).
  QCoro::Task<void> otomatikSonrakiAyarla(bool deger);

  // The chosen TV, or null.
  const telvora::CastDevice *cihaz() const { return cihaz_.get(); }
  YayinDurumu durum() const { return durum_; }
  const QString &hataKodu() const { return hataKodu_; }
  const QString &anahtar() const { return anahtar_; }
  bool beklemede() const { return anahtar_ == kBeklemeAnahtari; }
  bool videoAcik() const { return videoAcik_; }
  bool duraklatildi() const { return duraklatildi_; }
  double ses() const { return ses_; }
  Gozlenebilir<std::chrono::milliseconds> konum{std::chrono::milliseconds(0)};
  Gozlenebilir<std::chrono::milliseconds> sure{std::chrono::milliseconds(0)};

  // Stops any running search and starts a new one (Chromecast by mDNS, DLNA by SSDP, 8 s):
  // the search's stream of device lists, which ends with it.
  std::shared_ptr<telvora::Broadcast<QList<telvora::CastDevice>>> kesfet();
  // Stops and drops the running search; nothing without one.
  void kesfiDurdur();

  // Stops what was cast, chooses the TV, reads its volume and shows the standby card.
  QCoro::Task<void> sec(telvora::CastDevice cihaz);
  // A DLNA renderer at a typed address ("10.0.0.5", "10.0.0.5:1400", a description URL).
  QCoro::Task<std::optional<telvora::CastDevice>> dlnaAdresleBul(QString metin);
  // Stops casting and forgets the TV; a DLNA TV is left blank.
  QCoro::Task<void> durdur();

  // A photo file (scaled to 1920 px, upright) as `anahtar`; true when it is on the TV.
  QCoro::Task<bool> fotoGoster(QString dosya, QString anahtar);
  // An image drawn onto a black 1920 × 1080 card.
  QCoro::Task<bool> gorselGoster(QImage resim, QString anahtar);
  // The standby card (the user's name, the hint in the UI language).
  QCoro::Task<void> beklemeGoster();
  QCoro::Task<void> beklet() { return beklemeGoster(); }
  // The volume by `adim` (kept within 0 … 1), sent to a DLNA TV.
  QCoro::Task<void> sesDegistir(double adim);

  // The store used (absent: the settings store's); tests set their own and start over.
  static void depoAyarla(TercihDeposu *depo);
  void testIcinSifirla();

signals:
  void degisti();

private:
  YayinServisi();
  TercihDeposu *depo() const;
  telvora::DlnaHttpClient &dlnaIstemci();
  bool dlnaMi() const;
  QCoro::Task<bool> jpegGoster(QByteArray jpeg, QString anahtar, std::optional<quint64> no);
  void hata(const QString &anahtar, const QString &neden);
  void kapanista();

  bool ayarlarYuklendi_ = false;
  bool otomatikSonraki_ = true;
  std::unique_ptr<telvora::CastDevice> cihaz_;
  YayinDurumu durum_ = YayinDurumu::kapali;
  QString hataKodu_;
  QString anahtar_;
  bool videoAcik_ = false;
  bool duraklatildi_ = false;
  double ses_ = 0.5;
  quint64 no_ = 0;
  std::unique_ptr<telvora::DlnaHttpClient> dlnaIstemci_;
  std::unique_ptr<telvora::CastService> kesif_;
  std::unique_ptr<YayinFotoSunucusu> fotoSunucusu_;
  std::optional<QByteArray> beklemeJpeg_;
  QString beklemeAnahtari_;
  bool chromecastYokYazildi_ = false;
};

} // namespace kavilo
