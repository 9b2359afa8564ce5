#pragma once

// The video editor: a player of the file looping the trimmed range, the drawings, text
// boxes and emoji stickers laid over the fitted picture, and a bottom panel of four pages
// (trim and colour, drawing tools, text, emoji). Saving asks first (with the output
// format), then runs the edit job beside the source while a progress bar and a cancel
// button show; the editor closes with the written file, or stays with the reason when
// the job fails. Texts are the editor's own (no localisation lookup) except the failure
// line.
//
// The overlay's coordinates are logical pixels of the preview area as it was when the
// first mark was made (the recipe's pw × ph); a resize later only scales the drawing.
// The display is kept awake through the editors' wake hook, and held awake while the
// job runs. Pushed with the navigator's hook; `videoDuzenleAc` completes with the result.
// UI thread.

#include "cekirdek/akis.h"
#include "ekranlar/ekran_kancalari.h"
#include "turev/duzenleme/medya_duzenle_metadata.h"

#include <QPointF>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace kavilo {

class AralikKaydirici;
class MpvMotor;
class VideoDuzenleIsi;
class VideoDuzenleKatmani;

// The editor's result: the file that holds the edit, and whether it replaced the source.
struct MedyaDuzenleSonuc {
  bool uzerineYazildi = false;
  QString yol;
};

class MedyaVideoGifDuzenleEkrani final : public QWidget, public GeriYakalayan {
  Q_OBJECT
public:
  enum class Mod { genel, cizim, metin, sticker };
  // The emoji palette, in order.
  static const QStringList &emojiler();
  // "mm:ss" of a duration: minutes within the hour, two digits each.
  static QString sureMetni(qint64 ms);

  MedyaVideoGifDuzenleEkrani(bool yerel, QString yol, QString tur, MedyaCiktiModu mod, QWidget *ust = nullptr);
  ~MedyaVideoGifDuzenleEkrani() override;

  std::shared_ptr<std::optional<MedyaDuzenleSonuc>> sonuc() const { return sonuc_; }
  bool geriYakala() override;
  // Closes with `s` (none: left without a result).
  void kapat(std::optional<MedyaDuzenleSonuc> s);

  // ---- state ----
  const QString &yol() const { return yol_; }
  bool hazir() const { return hazir_; }
  bool kaydediliyor() const { return kaydediliyor_; }
  qint64 baslangicMs() const { return baslangic_; }
  qint64 bitisMs() const { return bitis_; }
  qint64 sureMs() const { return sure_; }
  bool trimGoster() const { return sure_ > 0; }
  Mod mod() const { return mod_; }
  MedyaRenkModu renk() const { return renk_; }
  MedyaVideoProfil profil() const { return profil_; }
  NotCizimArac arac() const { return arac_; }
  QRgb cizimRengi() const { return cizimRengi_; }
  double kalinlik() const { return kalinlik_; }
  const QList<NotCizimStroke> &cizgiler() const { return cizgiler_; }
  const QList<DraggedTextBox> &metinKutulari() const { return metinKutulari_; }
  const QList<MedyaStickerOverlay> &stickerlar() const { return stickerlar_; }
  const std::optional<QString> &seciliMetinId() const { return seciliMetinId_; }
  QSizeF onizlemeBoyutu() const { return onizlemeBoyutu_; }
  MpvMotor *oynatici() const { return oynatici_; }
  bool gifMod() const { return mod0_ == MedyaCiktiModu::gif; }
  bool videoMod() const { return mod0_ == MedyaCiktiModu::video; }

  // ---- operations ----
  void modDegistir(Mod m);
  void renkSec(MedyaRenkModu r);
  void aracSec(NotCizimArac a);
  void cizimRengiSec(QRgb c);
  // Removes the last drawing.
  void cizimGeriAl();
  void emojiEkle(const QString &emoji);
  // The text dialog ("Metin ekle"), then the new box.
  QCoro::Task<void> yeniMetinKutu();
  // A box with `icerik` (trimmed; nothing for an empty one) selected, on the text page.
  void metinKutusuEkle(const QString &icerik);
  // The trim (held to 0 … total, the end at least a second after the start), the player
  // sent to the start.
  void kirpmaAyarla(qint64 baslangicMs, qint64 bitisMs);
  MedyaDuzenleMetadata metadataOlustur(bool trimsiz) const;
  // Plays the trimmed range from its start, or pauses.
  void oynatDuraklat();

  // ---- the overlay's input, in preview coordinates ----
  void cizimBaslat(QPointF p);
  void cizimSurdur(QPointF p);
  void cizimBitir();
  const QList<QPointF> &aktifNoktalar() const { return aktifNoktalar_; }
  std::optional<NotCizimStroke> aktifCizgi() const;
  // The box or sticker under `p` taken to be moved (true when there is one).
  bool tasimaBaslat(QPointF p);
  void tasimaSurdur(QPointF p);
  void tasimaBitir();
  // The preview area's size now (the first size is kept once there is a mark).
  void onizlemeBoyutuGeldi(QSizeF boyut);

  // ---- zoom and pan of the preview ----
  static constexpr double kEnFazlaYakinlik = 4.0;
  // The fitted picture scaled about its centre by the zoom, then moved by the pan, in
  // media-area coordinates (identity at 1×).
  QTransform donusum() const;
  double yakinlik() const { return yakinlik_; }
  // The picture's size contained in the media area, unzoomed.
  QSizeF sigdirilmisBoyut() const { return sigdirilmis().size(); }
  // Zooms by `carpan` (held to 1 … 4×) keeping the screen point `ekranNoktasi` over the
  // same place of the picture.
  void yakinlastir(double carpan, QPointF ekranNoktasi);
  // Moves the zoomed picture by `fark`; it always covers the media area where it can.
  void kaydir(QPointF fark);
  void donusumSifirla();

  // ---- saving ----
  // The sheet "Düzenlemeyi kaydet?" (with the format); yes runs the job.
  void kayitSayfasiAc();
  QWidget *kayitSayfasi() const { return kayitSayfasi_; }
  // Runs the job into `bicim` and closes with its file; on a failure stays with the reason.
  QCoro::Task<void> kaydet(VideoBicim bicim);
  // Cancels a running job (the editor stays).
  void kayitIptal();
  VideoDuzenleIsi *is() const { return is_.get(); }
  QString hataMetni() const;

  // ---- parts, for the tests ----
  QToolButton *kaydetDugmesi() const { return kaydet_; }
  AralikKaydirici *kirpmaKaydirici() const { return kaydirici_; }
  VideoDuzenleKatmani *katman() const { return katman_; }
  QWidget *ilerlemePaneli() const { return ilerlemePaneli_; }

Q_SIGNALS:
  void degisti();
  void kapandi();

protected:
  void keyPressEvent(QKeyEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

private:
  QCoro::Task<void> videoBaslat();
  void videoDinle();
  void arayuzuKur();
  QWidget *ustCubukKur();
  QWidget *altPanelKur();
  QWidget *genelSayfasi();
  QWidget *cizimSayfasi();
  QWidget *metinSayfasi();
  QWidget *stickerSayfasi();
  QWidget *ilerlemePaneliKur();
  void guncelle();
  void yerlestir();
  // The picture contained and centred in the media area.
  QRectF sigdirilmis() const;
  void kaydirmaSinirla();
  void renkOnizle();
  bool isaretVar() const;

  bool yerel_;
  QString yol_, tur_;
  MedyaCiktiModu mod0_;
  std::shared_ptr<std::optional<MedyaDuzenleSonuc>> sonuc_ = std::make_shared<std::optional<MedyaDuzenleSonuc>>();
  std::shared_ptr<bool> kapandi_ = std::make_shared<bool>(false);

  MpvMotor *oynatici_ = nullptr;
  std::vector<Abonelik> abonelikler_;
  qint64 baslangic_ = 0, bitis_ = 0, sure_ = 0;
  bool hazir_ = false, kaydediliyor_ = false, resimVar_ = false;
  MedyaVideoProfil profil_ = MedyaVideoProfil::sd;
  MedyaRenkModu renk_ = MedyaRenkModu::renkli;
  Mod mod_ = Mod::genel;
  QList<NotCizimStroke> cizgiler_;
  QList<DraggedTextBox> metinKutulari_;
  QList<MedyaStickerOverlay> stickerlar_;
  QList<QPointF> aktifNoktalar_;
  std::optional<QPointF> cizimBas_, cizimSon_;
  NotCizimArac arac_ = NotCizimArac::kalem;
  QRgb cizimRengi_ = 0xFFF44336;
  double kalinlik_ = 3;
  std::optional<QString> seciliMetinId_;
  QSizeF onizlemeBoyutu_;
  QSize resimBoyutu_;
  double yakinlik_ = 1;
  QPointF kaydirma_; // of the picture's centre from the fitted one
  // what a move drags: a text box's id or a sticker's, and the offset of the press
  std::optional<QString> tasinanKutu_, tasinanSticker_;
  QPointF tasimaFarki_;
  std::shared_ptr<VideoDuzenleIsi> is_;
  QString hata_;
  double ilerleme_ = 0;

  QToolButton *kaydet_ = nullptr;
  QStackedWidget *govde_ = nullptr;
  QWidget *medya_ = nullptr, *kare_ = nullptr, *gorunum_ = nullptr, *medyaBekliyor_ = nullptr;
  VideoDuzenleKatmani *katman_ = nullptr;
  QWidget *altPanel_ = nullptr;
  QList<QToolButton *> modDugmeleri_;
  QStackedWidget *sayfalar_ = nullptr;
  QLabel *kirpmaYazisi_ = nullptr;
  AralikKaydirici *kaydirici_ = nullptr;
  QList<QToolButton *> renkCipleri_, aracDugmeleri_, renkNoktalari_;
  QToolButton *geriAlDugmesi_ = nullptr;
  QWidget *ilerlemePaneli_ = nullptr;
  QProgressBar *ilerlemeCubugu_ = nullptr;
  QLabel *hataYazisi_ = nullptr;
  QPointer<QWidget> kayitSayfasi_;
  bool kapaniyor_ = false;
};

// Pushes the editor on `yol` (video mode) and completes with its result, or none when
// the user left it (or there is no navigator: one log line).
QCoro::Task<std::optional<MedyaDuzenleSonuc>> videoDuzenleAc(QString yol);

} // namespace kavilo
