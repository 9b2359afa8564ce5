#pragma once

// The camera screen: the live picture of one camera, photos and videos, the strip of
// this visit's captures and what becomes of them. Every capture is staged at once
// (KameraKurtarma) so that a crash loses none; "Kaydet" and leaving the screen go
// through the save-target dialog (gallery, album, share, or discard). A camera lost
// while in use (unplugged, its stream ended) stops a running recording, stages it and
// shows the waiting view until the device list brings one back ("Kamera bulunamadı."
// when none is left). Focus loss keeps the camera; minimising stops and stages a
// recording and releases the camera, coming back reopens it. The top bar toggles the
// framing grid and, for a camera with an exposure range, the exposure bar, which closes
// 3 s after it was opened or last moved; two fingers or a touchpad pinch zoom within the
// camera's range. The send card stays hidden
// while no send screen exists (logged once). Its texts are the camera's fixed Turkish
// texts. UI thread.

#include "ekranlar/ekran_kancalari.h"
#include "platform/kamera_arayuzu.h"
#include "servisler/kamera_servisi.h"

#include <QHash>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

namespace kavilo {

class KameraOnizleme;
struct KayitSecim;
class YatayPozlamaPaneli;
class Zamanlayici;

class KameraEkrani final : public QWidget, public GeriYakalayan {
  Q_OBJECT
public:
  static constexpr qint64 kEkranFlasiMs = 260, kOdakHalkasiMs = 1100, kCikisBeklemeMs = 10'000, kPozlamaPaneliMs = 3000;

  // `kamera`: the camera to drive (kameraArayuzuYap() when none).
  explicit KameraEkrani(std::unique_ptr<KameraArayuzu> kamera = {}, QWidget *ust = nullptr);
  ~KameraEkrani() override;

  bool geriYakala() override;

  // ---- state (tests read it)
  const std::vector<KameraCekim> &cekimler() const { return cekimler_; }
  bool hazir() const { return hazir_; }
  bool bekliyor() const { return bekliyor_; }
  std::optional<QString> hataMetni() const { return hata_; }
  bool videoModu() const { return videoModu_; }
  bool kayitta() const { return kayitta_; }
  bool mesgul() const { return mesgul_; }
  int seciliKamera() const { return secili_; }
  KameraArayuzu *kamera() const { return kamera_.get(); }
  // The recording badge's text ("01:15").
  QString kayitRozeti() const;
  // Whole minutes (at least two digits, not wrapping at 60), ":", two-digit seconds.
  static QString sureMetni(qint64 ms);
  FlasModu flas() const { return flas_; }
  // Whether the selected camera faces the user (webcams that name no side do).
  bool onKamera() const;
  bool ekranFlasiGorunur() const;
  bool odakGorunur() const;
  QPoint odakYeri() const;
  double zoom() const { return zoom_; }
  // "1.5x" while zoomed in, else empty.
  QString zoomRozeti() const;
  bool izgaraGorunur() const { return izgara_; }
  double pozlama() const { return pozlama_; }
  // Whether the open camera has an exposure range (the button and the bar exist only then).
  bool pozlamaVar() const { return pozlamaEnFazla_ > pozlamaEnAz_; }
  bool pozlamaPaneliAcik() const;
  YatayPozlamaPaneli *pozlamaPaneli() const { return pozlamaPaneli_; }
  KameraOnizleme *onizleme() const { return onizleme_; }
  // The strip's thumbnails, newest first (their object names are the staged paths).
  QList<QToolButton *> seritOgeleri() const;

  // ---- actions (the buttons call these)
  QCoro::Task<void> fotografCek();
  QCoro::Task<void> videoBaslatDurdur();
  void videoModuAyarla(bool video);
  QCoro::Task<void> kameraDegistir();
  // off → auto → always → torch → off.
  void flasDegistir();
  // A tap on the picture at `nokta` (in the body's coordinates): the focus ring for 1.1 s
  // and the focus and exposure point there.
  void odakla(QPointF nokta);
  void zoomAyarla(double zoom);
  // A pinch: its start remembers the zoom, each update sets that zoom × the gesture's scale.
  void zoomBaslat();
  void zoomGuncelle(double olcek);
  void izgaraDegistir();
  // The exposure button: opens or closes the bar.
  void pozlamaDegistir();
  // The exposure offset in EV (the bar's slider sets it).
  void pozlamaGuncelle(double ev);
  // The application quits: the captures left are saved into the camera folder under
  // automatic names (once); those saved leave the pending list.
  QCoro::Task<void> cikistaKaydet();
  QCoro::Task<bool> kaydetHedefiSor();
  // Whether the screen may close (asks through the save dialog when captures exist).
  QCoro::Task<bool> cikisKontrol();
  // Deletes one capture (its staged file and its pending entry).
  QCoro::Task<void> cekimSil(KameraCekim c);
  // The review (a tap on the strip): the viewer over all captures, newest first, deleting
  // through cekimSil.
  void cekimleriGoster();
  // The item the viewer shows for a capture (never stored).
  Oge geciciOge(const KameraCekim &c) const;
  // Staged video → its thumbnail, filled as they are made.
  const QHash<QString, QString> &videoThumblari() const { return videoThumblari_; }

Q_SIGNALS:
  // The screen asked to be closed (the navigator pops it).
  void kapatIstendi();
  void durumDegisti();

protected:
  void keyPressEvent(QKeyEvent *olay) override;

private:
  void arayuzuKur();
  void guncelle();
  void seritiKur();
  void uyar(const QString &metin);
  QCoro::Task<void> baslat();
  QCoro::Task<void> kamerayaGec(int sira, std::optional<int> geriDonus);
  QCoro::Task<void> kameraKayboldu();
  QCoro::Task<void> kaydiDurdurVeSahnele();
  void yasamDegisti(Qt::ApplicationState durum);
  QCoro::Task<void> kapatmayiDene();
  // Restarts the exposure bar's 3 s (cancelled when it is closed).
  void pozlamaZamanla();
  void katmanlariYerlestir();
  // the capture flow
  QCoro::Task<std::optional<QString>> cekimEkle(QString teslim, QString tur);
  QCoro::Task<bool> kaydetmePenceresi();
  QCoro::Task<bool> hedefeUygula(KayitSecim secim);
  QCoro::Task<std::vector<Oge>> kaydet(std::optional<QString> albumAdi, QString ad, std::optional<qint64> albumId);
  QCoro::Task<void> atil();
  QCoro::Task<void> cekimleriPaylas();
  QString teslimKlasoru() const;
  QCoro::Task<void> videoThumbUret(QString yol);
  // A capture left the list: its video thumbnail goes too.
  void thumbBirak(const QString &yol);
  std::optional<QString> onizlemeYolu() const;

  std::unique_ptr<KameraArayuzu> kamera_;
  std::vector<KameraCekim> cekimler_;
  QHash<QString, QString> videoThumblari_;
  int secili_ = 0;
  bool hazir_ = false, gecisSuruyor_ = false, bekliyor_ = false, mesgul_ = false;
  bool videoModu_ = false, kayitta_ = false, yasamlaBirakildi_ = false, kapandi_ = false;
  bool cikisSuruyor_ = false, fotoSuruyor_ = false;
  std::optional<QString> hata_;
  qint64 kayitBasi_ = 0;
  std::unique_ptr<Zamanlayici> kayitSayaci_, odakSayaci_, pozlamaSayaci_;
  FlasModu flas_ = FlasModu::kapali;
  double zoom_ = 1.0, sikistirmaBasZoom_ = 1.0;
  bool izgara_ = false, pozlamaAcik_ = false;
  double pozlama_ = 0.0, pozlamaEnAz_ = 0.0, pozlamaEnFazla_ = 0.0;
  bool otomatikKayitYapildi_ = false;

  QStackedWidget *yigin_ = nullptr;
  KameraOnizleme *onizleme_ = nullptr;
  QLabel *hataEtiketi_ = nullptr, *bekleEtiketi_ = nullptr, *rozet_ = nullptr;
  QToolButton *deklansor_ = nullptr, *degistir_ = nullptr, *flasDugme_ = nullptr;
  QToolButton *izgaraDugme_ = nullptr, *pozlamaDugme_ = nullptr;
  YatayPozlamaPaneli *pozlamaPaneli_ = nullptr;
  QWidget *beyazKatman_ = nullptr, *odakHalkasi_ = nullptr;
  QLabel *zoomEtiketi_ = nullptr;
  QPushButton *fotoModu_ = nullptr, *videoModuDugme_ = nullptr, *kaydetDugme_ = nullptr, *paylasDugme_ = nullptr;
  QWidget *serit_ = nullptr;
  QHBoxLayout *seritDuzeni_ = nullptr;
};

} // namespace kavilo
