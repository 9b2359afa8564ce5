#pragma once

// The casting controller: the chosen TV, what is on it, and the preferences. Of it this
// build has the settings (whether a video's end, and a slide's time, moves on to the next
// item, stored under "yayin_otomatik_sonraki", default true; the stream quality cap and
// whether streams may be seeked on the TV), the choice of a TV, the pictures (photos,
// drawn images and the standby card through the picture server, loaded on DLNA TVs by
// AVTransport), videos, audio and web streams with play/pause, seeking and resume
// positions, the DLNA volume, and stopping, which leaves a DLNA TV blank. Rotated videos
// are converted upright once and reused (a remote rotated item is downloaded first, its
// percentage in `ilerleme`). Pictures reach a Chromecast through the controller's own
// CastV2 link, which also sets its volume when no video plays.
//
// One instance, `ornek()`, made on first use; nothing of it (client, server) exists
// before it is used. UI thread. A generation number guards every request that puts
// something on the TV: a request overtaken by a newer one or by `durdur` returns false
// and leaves the state alone.

#include "cekirdek/akis.h"
#include "servisler/medya/yayin_akis.h"


#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace telvora {
class CastDevice;
struct CastMedia;
class CastService;
class CastSession;
class DlnaHttpClient;
class MediaProxy;
class Subscription;
template <typename T>
class Broadcast;
} // namespace telvora

namespace kavilo {

class TercihDeposu;
class YayinFotoKanali;
class YayinFotoSunucusu;
class YayinTvVideolari;

enum class YayinDurumu {
  kapali,     // no TV chosen
  hazir,      // a TV chosen, nothing sent yet
  yukleniyor, // a picture or video is being prepared or sent
  yayinda,    // a picture, the standby card or a video is on the TV
  hata        // the last send failed; hataKodu() holds the key
};

class YayinServisi : public QObject {
  Q_OBJECT
public:
  static inline const QString kOtomatikSonrakiAnahtari = QStringLiteral("yayin_otomatik_sonraki");
  static inline const QString kBeklemeAnahtari = QStringLiteral("_kavilo_bekleme");
  static inline const QString kAkisKaliteAnahtari = QStringLiteral("yayin_akis_kalite");
  static inline const QString kTvSarmaAnahtari = QStringLiteral("yayin_tv_sarma");

  // What `videoGoster` sends: a local file, or a URL (a remote item, or a web stream with
  // `akis`), with what the caller knows of it.
  struct VideoIstegi {
    QString dosya;
    QString url;
    std::optional<std::chrono::milliseconds> bilinenSure; // under 1 µs: none
    yayin_akis::Basliklar basliklar;                      // headers the source needs
    bool akis = false;
    std::optional<std::chrono::milliseconds> baslangic; // a stream's start, used once
    std::optional<int> kalite;                          // a stream's quality cap, used once
  };

  static YayinServisi &ornek();
  ~YayinServisi() override;

  // Reads the preferences once per process; notifies in every case.
  QCoro::Task<void> ayarlariYukle();
  bool otomatikSonraki() const { return otomatikSonraki_; }
  // Sets the value, notifies, then stores it (a failed write is ignored).
  QCoro::Task<void> otomatikSonrakiAyarla(bool deger);
  // The stream quality cap in lines (480, 720 or 0: none), "yayin_akis_kalite", 720.
  int akisKalite() const { return akisKalite_; }
  // Streams may be seeked on the TV ("yayin_tv_sarma", true).
  bool tvSarma() const { return tvSarma_; }
  QCoro::Task<void> tvSarmaAyarla(bool deger);
  // Sets the cap; a seekable stream on the TV is reloaded at its position in the new variant.
  QCoro::Task<void> akisKalitesiAyarla(int kalite);

  // The chosen TV, or null.
  const telvora::CastDevice *cihaz() const { return cihaz_.get(); }
  // The chosen TV's name as it came from the network, or empty.
  QString cihazAdi() const;
  YayinDurumu durum() const { return durum_; }
  const QString &hataKodu() const { return hataKodu_; }
  const QString &anahtar() const { return anahtar_; }
  bool beklemede() const { return anahtar_ == kBeklemeAnahtari; }
  bool videoAcik() const { return videoAcik_; }
  bool duraklatildi() const { return duraklatildi_; }
  double ses() const { return ses_; }
  Gozlenebilir<std::chrono::milliseconds> konum{std::chrono::milliseconds(0)};
  Gozlenebilir<std::chrono::milliseconds> sure{std::chrono::milliseconds(0)};
  // The saved resume position offered once a video has started, or null.
  Gozlenebilir<std::optional<std::chrono::milliseconds>> devamKonumu{std::nullopt};
  // The preparation's percentage (a download's, 0 during a conversion); null when nothing
  // is prepared.
  Gozlenebilir<std::optional<int>> ilerleme{std::nullopt};
  const QString &baslik() const { return baslik_; }
  // The last stream was refused by its source.
  bool akisReddedildi() const { return akisReddedildi_; }
  // The current video is a web stream.
  bool akis() const { return akis_; }
  // Called at a video's end when automatic next is on; true when the viewer moved on.
  std::function<bool()> sonrakine;
  std::optional<int> slaytSaniyeOzel;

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

  // A video, audio file or stream to the TV; true when the TV took it.
  QCoro::Task<bool> videoGoster(QString baslik, QString anahtar, VideoIstegi istek);
  QCoro::Task<void> oynatDuraklat();
  // Negative: 0; at or past a known end: the end − 1 s.
  QCoro::Task<void> konumaGit(std::chrono::milliseconds hedef);
  QCoro::Task<void> sar(std::chrono::milliseconds adim) { return konumaGit(konum.deger() + adim); }

  // Whether a stream's source refuses the request with these headers, and whether it is
  // HLS; nothing when the probe failed.
  static QCoro::Task<std::optional<yayin_akis::Inceleme>> akisInceleme(QString url, yayin_akis::Basliklar basliklar);

  // The store used (absent: the settings store's); tests set their own and start over.
  static void depoAyarla(TercihDeposu *depo);
  void testIcinSifirla();
  // Test only: puts the controller in a state as if it had got there (screens are tested
  // on it); an empty `cihazAdi` means no TV. Notifies.
  struct TestDurumu {
    QString cihazAdi;
    bool dlna = true;
    YayinDurumu durum = YayinDurumu::hazir;
    bool videoAcik = false;
    bool duraklatildi = false;
    bool beklemede = false;
    bool akis = false;
    bool otomatikSonraki = true;
    bool tvSarma = true;
    int akisKalite = 720;
    double ses = 0.5;
    QString baslik;
  };
  void testIcinDurumAyarla(const TestDurumu &d);

signals:
  void degisti();

private:
  YayinServisi();
  TercihDeposu *depo() const;
  telvora::DlnaHttpClient &dlnaIstemci();
  bool dlnaMi() const;
  YayinTvVideolari &tvVideolari();
  QCoro::Task<bool> jpegGoster(QByteArray jpeg, QString anahtar, std::optional<quint64> no);
  void hata(const QString &anahtar, const QString &neden);
  // On aboutToQuit: the session disconnected (within kKapanisAyrilmaMs) and disposed, the
  // picture server and link closed, conversions and downloads killed.
  void kapanista();
  static constexpr int kKapanisAyrilmaMs = 1500;
  // Closes the video session; `tvyiDurdur` tells the TV to stop first.
  QCoro::Task<void> videoyuKapat(bool tvyiDurdur = false);
  void abonelikleriKes();
  void videoDurumu(int durum);
  void konumuSakla();
  void gecisBaslat();
  // `onceDurdur`: a DLNA TV is stopped before the session's load (the retry has done so).
  QCoro::Task<void> yukle(telvora::CastSession *o, telvora::CastDevice d, bool akisYolu, telvora::CastMedia medya,
                          yayin_akis::Basliklar basliklar, bool onceDurdur);
  QCoro::Task<void> akisiTvyeVer(telvora::CastDevice d, QString url, QString baslik, yayin_akis::Basliklar basliklar,
                                 bool hls);
  QCoro::Task<void> canliTsYukle(telvora::CastDevice d, QString url, QString baslik);
  QCoro::Task<void> hlsSar(std::chrono::milliseconds konum);
  void hlsSayaciBaslat();
  void hlsProxyKapat();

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

  // Video.
  int akisKalite_ = 720;
  bool tvSarma_ = true;
  QString baslik_;
  bool akisReddedildi_ = false;
  bool akis_ = false;
  std::unique_ptr<telvora::CastSession> oturum_;
  std::vector<telvora::Subscription> abonelikler_;
  bool oynadi_ = false;
  bool gecis_ = false;
  QTimer gecisSayaci_; // one restartable 4 s window after seeks
  std::chrono::milliseconds enBuyukKonum_{0};
  std::optional<std::chrono::milliseconds> bilinenSure_;
  QDateTime sonKayit_ = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
  std::unique_ptr<YayinTvVideolari> tvVideolari_;
  std::shared_ptr<YayinFotoKanali> fotoKanali_; // shared: a send in flight keeps it alive
  void fotoKanaliniKapat();

  // Streams on a DLNA TV.
  std::shared_ptr<telvora::MediaProxy> hlsProxy_;
  QString akisUrl_;
  yayin_akis::Basliklar akisBasliklari_;
  std::optional<QString> hlsUrl_;
  std::optional<std::chrono::milliseconds> hlsSure_;
  std::chrono::milliseconds sarmaTabani_{0};
  std::chrono::milliseconds hlsGecen_{0};
  std::unique_ptr<QTimer> hlsSayac_;
  QString canliBaslik_ = QStringLiteral("KAVILO");
  const QString canliMime_ = QStringLiteral("video/mpeg");
  std::optional<std::chrono::milliseconds> baslangicIstegi_;
  std::optional<int> kaliteIstegi_;
};

} // namespace kavilo
