#pragma once

// The video engine: one libmpv player per played video, with what the player reports as
// observable values that repeat only changes, and a release that goes through one
// process-wide chain (one release at a time, each waited for at most 8 s on the clock in
// force). `MpvMotor` is the only engine; tests make others to drive the chain.
//
// The picture is libmpv's render API (platform/mpv_cizici): on the software road the
// engine draws its own frames (`yazilimCizici`), on the GL road the page's GL widget
// makes the render context and the engine waits for it before it loads a file. UI thread.

#include "cekirdek/akis.h"
#include "servisler/medya/ag_suresi.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

class MpvOynatici;
class MpvYazilimCizici;
struct MpvAgGirdisi;

class VideoMotoru : public QObject {
  Q_OBJECT
public:
  // Engines made and not yet released, in this process.
  static int canliSayisi();
  // Waits at most this long for one release.
  static constexpr qint64 kBirakmaSiniriMs = 8000;

  ~VideoMotoru() override;

  // Opens the local file `yol` as the player's only media, paused unless `oynat`.
  // Empty on success, else the reason.
  virtual QCoro::Task<QString> ac(QString yol, bool oynat = false) = 0;
  virtual void oynat() = 0;
  virtual void duraklat() = 0;
  // An exact seek to the absolute position `us` (microseconds).
  virtual void git(qint64 us) = 0;
  // Volume 0 … 100 (clamped).
  virtual void sesAyarla(double ses) = 0;

  // What the player reports; each notifies only on a change.
  Gozlenebilir<bool> oynuyor{false};
  Gozlenebilir<bool> bitti{false}; // at the end (and kept open there)
  Gozlenebilir<qint64> konumUs{0};
  Gozlenebilir<qint64> sureUs{0};
  Gozlenebilir<qint64> tamponUs{0};
  // The shown picture's size (turned by the file's own rotation), once a frame exists.
  Gozlenebilir<std::optional<int>> genislik;
  Gozlenebilir<std::optional<int>> yukseklik;

  // Releases the engine in the process-wide order; completes when its release has
  // finished or was given up after kBirakmaSiniriMs. A second call completes at once.
  // The object itself may be destroyed right after the call.
  QCoro::Task<void> dispose();
  bool yokEdildi() const { return yokEdildi_; }

signals:
  // ac() failed or the player refused a source; the reason.
  void hata(const QString &neden);

protected:
  explicit VideoMotoru(QObject *ust = nullptr);
  // Takes out what must be released (the player and its render context) and returns the
  // work that releases it; the chain runs it later, once every earlier release is done.
  virtual std::function<QCoro::Task<void>()> birakmaIsi() = 0;

private:
  bool yokEdildi_ = false;
};

class MpvMotor final : public VideoMotoru {
  Q_OBJECT
public:
  // Logs the new live count; the player is made at once (a failure shows at ac()).
  explicit MpvMotor(QObject *ust = nullptr);
  ~MpvMotor() override;

  QCoro::Task<QString> ac(QString yol, bool oynat = false) override;
  // The LAN address of the owner whose media server ac() may open a stream of (the
  // player's gate, MpvOynatici::akisAdresiIzinliMi); empty: loopback streams only.
  void lanSahibiAyarla(QString adres) { lanSahibi_ = std::move(adres); }
  void oynat() override;
  void duraklat() override;
  void git(qint64 us) override;
  void sesAyarla(double ses) override;

  // The player, for the view's render context and for the controls' properties
  // (video-rotate, video-zoom); null once released.
  MpvOynatici *oynatici() const { return oynatici_.get(); }
  // The software road's frames (null on the GL road or once released).
  MpvYazilimCizici *yazilimCizici() const { return yazilim_.get(); }

  // Quarter turns clockwise (0…3) and zoom (1…4) of the picture: libmpv's video-rotate
  // and video-zoom on the GL road; on the software road the view turns and scales the
  // frames itself (libmpv 0.35's software output asserts on a turned picture).
  void donusAyarla(int ceyrek);
  void yakinlastirmaAyarla(double kat);
  Gozlenebilir<int> ceyrekDonus{0};
  Gozlenebilir<double> yakinlik{1.0};
  bool glYolu() const { return gl_; }

  // GL road: the view calls this once its render context exists, and gives the call
  // that frees it (with its GL context current), run before the core is released.
  void glHazir(std::function<void()> kapatici);
  // The view goes first: it freed its context itself.
  void glBirakildi();

  // Network form: opens `girdiler` (gated network addresses with their headers) as one
  // play list at `baslangic`, playing at once; every entry that loads counts, picture or
  // not. A refused source or an entry ending in error comes as hata(reason). Observes
  // "playlist-pos" (listeKonumu). On the GL road the list loads once the view's render
  // context exists (glHazir), given up with hata after kGlBeklemeMs. An entry without a
  // declared length (a live stream)
  // reports sureUs 0 (AgSuresi), never libmpv's growing estimate. Empty on success, else
  // the reason.
  QString adreslerAc(const std::vector<MpvAgGirdisi> &girdiler, int baslangic);
  static constexpr qint64 kGlBeklemeMs = 30000;
  // Jumps to entry `i` of the play list.
  void listeGit(int i);
  // Stops playing and keeps the play list (nothing current until listeGit).
  void listedeDur();
  Gozlenebilir<int> listeKonumu{-1};

  // The options every engine is made with (ao from KAVILO_MPV_AO, else "auto").
  static std::vector<std::pair<QByteArray, QByteArray>> secenekler(bool gl);

protected:
  std::function<QCoro::Task<void>()> birakmaIsi() override;

private:
  void ozellikGeldi(const QByteArray &ad, const QVariant &deger);
  void boyutuHesapla();
  void agSuresiniGuncelle();
  QString adresleriYukle(const std::vector<MpvAgGirdisi> &girdiler, int baslangic);

  std::unique_ptr<MpvOynatici> oynatici_;
  QString lanSahibi_;
  std::unique_ptr<MpvYazilimCizici> yazilim_;
  QString olusturmaHatasi_;
  bool gl_ = false;
  std::shared_ptr<bool> glHazir_ = std::make_shared<bool>(false);
  std::function<void()> glKapatici_;
  bool duraklatildi_ = true, sonda_ = false, yuklendi_ = false, ag_ = false;
  qint64 dw_ = 0, dh_ = 0, donus_ = 0;
  int durduruldu_ = 0; // ends still to come of entries listedeDur() stopped
  AgSuresi agSuresi_;   // the network entry's duration as reported
  // A network play list waiting for the GL road's render context.
  std::optional<std::pair<std::vector<MpvAgGirdisi>, int>> agBekleyen_;
};

} // namespace kavilo
