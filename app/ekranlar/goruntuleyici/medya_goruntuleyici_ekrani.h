#pragma once

// The full-screen viewer every item opens in: a pager over a fixed list of items (one
// page per item; the gallery's shared list, never copied), with a top bar (back button
// and file name), a page counter, the thumbnail strip, the item information panel and
// the action bar above the pages. Local images and GIFs page and zoom; the other kinds
// show the scrub preview until their pages exist. While it is open the viewer owns the
// media keys and pauses the remote thumbnail downloads of the screens below; closing it
// (back button, Escape, the mouse's back button, the navigator) runs its closing order
// in the destructor. UI thread only.

#include "cekirdek/akis.h"
#include "ekranlar/goruntuleyici/uzak_sahip_bekcisi.h"
#include "veritabani/kayitlar.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QAbstractButton;
class QLabel;
class QMenu;
class QToolButton;

namespace kavilo {

class GradyanDaireButon;
class GoruntuleyiciVideo;
struct ResimDuzenleSonuc;
struct MedyaDuzenleSonuc;
class OgeBilgiPaneli;
class PdfSayfaGorunumu;
class SayfaGezici;
class SeritGezgini;
class CevrimdisiSatiri;
class SesKontrolCubugu;
class TekSeferlikBitis;
enum class Simge;
class Veritabani;
class YakinlastirilabilirResim;
class Zamanlayici;

struct GoruntuleyiciSecenekleri {
  // Opened from the camera's capture review: nothing goes to the recently viewed list.
  bool kameraModu = false;
  // Opened from an album in sharing mode.
  bool paylasimliAlbum = false;
  // Seconds per image: the viewer runs a slideshow (a video page plays to its end).
  std::optional<int> slaytSaniye;
  // The camera review's delete: called in place of the deletion, then the viewer closes.
  std::function<QCoro::Task<void>(Oge)> silindiginde;
};

class MedyaGoruntuleyiciEkrani : public QWidget {
  Q_OBJECT
public:
  MedyaGoruntuleyiciEkrani(Veritabani &db, std::shared_ptr<const std::vector<Oge>> ogeler, int baslangicIndex,
                           GoruntuleyiciSecenekleri secenekler = {}, QWidget *ust = nullptr);
  ~MedyaGoruntuleyiciEkrani() override;

  // A local item of kind "video" whose name ends in ".gif" (any case) as an image.
  static Oge gifDuzelt(const Oge &oge);
  // The downscaled decode width of local images on a screen `mantiksalGenislik` wide at
  // `dpr`: twice its physical width, kept within 720 … 4096.
  static int hedefGenislik(int mantiksalGenislik, qreal dpr);

  int sayfaSayisi() const { return sayi_; }
  int guncelIndex() const { return guncelIndex_; }
  const Oge &oge(int indeks) const;
  const Oge &guncelOge() const { return oge(guncelIndex_); }
  // Replaces the entry with the same uuid (after `gifDuzelt`); -1 when there is none.
  int ogeyiUuidIleGuncelle(const Oge &yeni);

  double sesSeviyesi() const { return sesSeviyesi_; }
  bool kontrollerGorunur() const { return kontrollerGorunur_; }
  bool tamEkran() const { return tamEkran_; }
  bool bilgiPaneliAcik() const { return bilgiPaneliAcik_; }
  bool seritGorunur() const { return seritGorunur_; }
  bool yakinlastirmaKilidi() const { return yakinlastirmaKilidi_; }
  // A text selection exists on the current page (PDF or text file): paging by swipe is off.
  bool metinSecili() const { return metinSecili_; }
  bool cokluDokunma() const { return cokluDokunma_; }
  std::optional<int> onizlemeIndex() const { return onizlemeIndex_; }
  QString gostergeMetni() const { return gostergeMetni_; }
  QString sayacMetni() const;

  SayfaGezici *gezici() const { return gezici_; }
  SeritGezgini *serit() const { return serit_; }
  OgeBilgiPaneli *bilgiPaneli() const;
  QWidget *sayac() const;
  // The image view of a built page, or null (not an image page or not built).
  YakinlastirilabilirResim *resimGorunumu(int indeks) const;
  // The local videos' sessions, controls and gestures.
  GoruntuleyiciVideo *video() const { return video_; }
  // The audio controls: the bar of portrait and the column of landscape (null until the
  // first audio page).
  SesKontrolCubugu *sesCubugu() const { return sesCubugu_; }
  SesKontrolCubugu *sesSutunu() const { return sesSutunu_; }
  // A paired device's audio item with no copy here plays from the owner's media server
  // on the LAN, else streams over the internet sync into a cache file served at the
  // loopback server's /ses_akis/ (goruntuleyici_uzak_ses.cpp). A stream that would not
  // start, or whose owner went (the watch of UzakSahipBekcisi, as for a remote video,
  // playback waiting this long for data among its signs; or the stream ending short),
  // leaves the item here: its page shows a retry row ("goruntuleyici_uzak_koptu" when
  // the owner went mid-play).
  bool sesAkisiBasarisizMi(const QString &uuid) const { return sesAkisiBasarisiz_.contains(uuid); }
  bool sesAkisiKoptuMu(const QString &uuid) const { return sesKoptu_.contains(uuid); }
  qint64 uzakSesBeklemeSiniriMs = 30'000;
  // The remote audio stream playing now: its item key ("" when none).
  QString uzakSesUuid() const { return uzakSes_ ? uzakSes_->uuid : QString(); }
  // Tries the current page's remote audio again (the retry row's tap).
  void uzakSesiYenidenDene();
  // The offline-keeping row under the audio controls of a paired device's audio item
  // (null until the first audio page). Its tap keeps the item offline
  // (UzakOnbellekYoneticisi::cevrimdisiKaydet, one save per item at a time, its progress
  // on the row) or, once asked, drops the copy (cevrimdisiKaldir); the item's row is
  // read again afterwards.
  CevrimdisiSatiri *cevrimdisiSatiri() const { return cevrimdisiSatiri_; }
  QCoro::Task<void> cevrimdisiDegistir(Oge oge);
  bool cevrimdisiKaydediliyor(const QString &uuid) const { return cevrimdisiKaydediliyor_.contains(uuid); }
  // Asked before the offline copy is dropped (the item); unset: the viewer's dialog
  // ("ses_cevrimdisi_kaldir_onay_baslik", "evet"/"hayir").
  std::function<QCoro::Task<bool>(Oge)> cevrimdisiKaldirmaSorusu;

  // Remote images and documents (goruntuleyici_uzak_resim.cpp). A paired device's image
  // with no copy here comes whole over the LAN when its owner is seen there; else its
  // medium-size copy (the SD copy, kept under resim_sd_indirilen) comes over the internet
  // sync's data channel, with an SD/HD pill whose HD downloads the file over it. A
  // remote document comes whole, after a confirmation above kBuyukBelge bytes. Only the
  // current page starts work (a neighbour shows a ring); the device lookup, the SD
  // fetch and the download run once per key however often a page is built, and a
  // failed SD fetch is tried again only by a build kSdTekrarMs after it, or at once by
  // "Tekrar dene" or a pull.
  static constexpr qint64 kBuyukBelge = 10 * 1024 * 1024;
  static constexpr qint64 kSdTekrarMs = 30'000;
  bool resimHdIstenir(const QString &uuid) const;
  // The pill's tap: HD (the file downloaded) or back to SD; a running download goes on.
  void resimHdAyarla(const QString &uuid, bool hd);
  // Deletes the SD copy and fetches it again (pull-to-refresh and "Tekrar dene").
  void sdYenile(const Oge &oge);
  // The large document's "indir": confirmed for the viewer's life.
  void buyukBelgeOnayla(const QString &uuid);
  bool buyukBelgeOnaylandi(const QString &uuid) const { return buyukOnaylanan_.contains(uuid); }
  // The retry block's tap: the failed download is forgotten and tried again.
  void indirmeyiYenidenDene(const Oge &oge);
  // A running full download's share of an image or document (none: not running).
  std::optional<double> uzakIndirmeYuzdesi(const QString &uuid) const;

  // The media names of the keys ("oynatDuraklat", "durdur", "sonraki", "onceki",
  // "ileri", "geri"), also given by the host's global media keys.
  void medyaTusu(const QString &ad);
  // Landscape with an audio or video item current: the pages keep `kYanSutun` px free at
  // both sides, and the top and bottom bars give way to side columns.
  bool yatayMedya() const;
  static constexpr int kYanSutun = 64;
  // The pages' side inset moving to its place (240 ms; tests drive its time).
  QVariantAnimation *yanPayAnimasyonu() { return &yanPayAnim_; }
  void bilgiPaneliniAc(bool acik);
  void tamEkranAyarla(bool acik);
  // Jumps to the next image or video after the current page (audio and documents are
  // passed over); false when there is none.
  bool yayinSonrakine();
  // The slideshow still moves on (it stops at the last image or video).
  bool slaytSuruyor() const;
  static constexpr int kSlaytAdimiMs = 500;

  // Remote images and documents (goruntuleyici_uzak_resim.cpp).
  struct CihazGelecegi {
    bool bitti = false;
    std::optional<Cihaz> cihaz;
  };
  struct SdGelecegi {
    quint64 nesil = 0;
    bool bitti = false;
    std::optional<QString> dosya;
  };
  struct IndirmeGelecegi {
    quint64 nesil = 0;
    bool bitti = false;
    bool tamam = false;
  };
  QWidget *uzakResimGoster(int indeks, QWidget *ust);
  QWidget *uzakOgeBekleniyor(int indeks, QWidget *ust);
  QWidget *dosyaYoksaGoster(int indeks, QWidget *ust);
  QWidget *buyukDosyaOnayiGoster(const Oge &oge, QWidget *ust);
  QWidget *komsuSayfaBeklemede(QWidget *ust);
  QWidget *halkaSayfasi(qreal alfa, const QString &ad, QWidget *ust);
  QWidget *indirmeGostergesi(const QString &uuid, QWidget *ust);
  QWidget *sdOnizlemeGoster(const Oge &oge, QWidget *ust);
  QWidget *sdArkaPlan(const Oge &oge, QWidget *ust);
  QWidget *sdHataKarti(const Oge &oge, QWidget *ust);
  QWidget *hdSdDugmesi(const QString &uuid, QWidget *ust);
  CihazGelecegi cihazAl(const QString &cihazId);
  SdGelecegi sdAl(const Oge &oge);
  QCoro::Task<void> sdIndir(Oge oge, quint64 nesil);
  IndirmeGelecegi uzakOgeyiIndir(const Oge &oge);
  QCoro::Task<void> tamIndir(Oge oge, quint64 nesil);
  void uzakYuzdeGuncelle(const QString &uuid, qint64 alinan, qint64 toplam);
  // Builds again, after the current event, the pages whose item is `uuid` (or that wait
  // for the device `cihazId`).
  void uzakSayfalariYenile(const QString &uuid, const QString &cihazId = {});
  QHash<QString, CihazGelecegi> cihazGelecekleri_;
  QHash<QString, SdGelecegi> sdGelecekleri_;
  QHash<QString, qint64> sdHataZamani_;
  QHash<QString, IndirmeGelecegi> indirmeler_;
  QHash<QString, double> uzakIndirmeYuzdesi_;
  qint64 sonUzakYuzdeCizimi_ = 0;
  QSet<QString> buyukOnaylanan_;
  QHash<QString, QString> indirilenYollar_; // what this viewer's full downloads gave, by uuid
  // 400 ms after a page settles, the next page's SD copy, when it is a remote image the
  // LAN cannot serve (after the current page's own SD fetch, when one runs).
  void uzakOnCek(int indeks);
  QCoro::Task<void> uzakOnCekDevam(int indeks);
  std::unique_ptr<Zamanlayici> onCekZamanlayici_;
  std::optional<int> onCekBekleyen_; // the prefetch of this page waits for its SD fetch
  quint64 uzakNesil_ = 0;

  // Casting (goruntuleyici_yayin.cpp). While a TV is chosen the page the pager rests on
  // for kYayinBeklemeMs goes to the TV: an image as a photo, a video or audio file as a
  // video, a PDF page as its mirrored picture; the TV's photo moves on by itself after
  // the slideshow's seconds. A video the TV plays is covered by the TV layer; when the
  // TV goes, the video resumes here where the TV was.
  static constexpr int kYayinBeklemeMs = 450;
  static constexpr int kPdfDenemeSayisi = 10;
  static constexpr int kPdfDenemeAraligiMs = 400;
  static constexpr int kResimDenemeSayisi = 16;
  static constexpr int kResimDenemeAraligiMs = 500;
  // What the cast button opens: the TV picker, or the TV menu once a TV is chosen,
  // completing when it closes. Start-up sets it; while unset a press logs once and
  // opens nothing.
  using YayinSecici = std::function<QCoro::Task<void>(QWidget *baglam)>;
  static YayinSecici &yayinSecici();
  // Makes the remote control of the TV layer (light on dark) inside `ebeveyn`. Start-up
  // sets it; while unset the layer holds an empty slot of the remote's place.
  using KumandaYapici = std::function<QWidget *(QWidget *ebeveyn)>;
  static KumandaYapici &kumandaYapici();
  // The cast button's press: the casting choice, then the current page to the TV when a
  // TV is chosen and does not show it already.
  QCoro::Task<void> yayinDugmesi();
  GradyanDaireButon *yayinDugmesiWidget() const { return yayinDugmesi_; }
  // The TV plays the current page's video (the TV layer is up).
  bool tvdeOynuyor() const { return tvdeOynuyor_; }
  QWidget *tvKatmani() const;
  // The TV's photo slideshow is armed.
  bool tvSlaytiKurulu() const;
  void kapat();

  // Editing (goruntuleyici_duzenle.cpp): the current item can be edited here: a local
  // image or video (no paired device's, whose path is a cache copy) whose file exists,
  // outside the camera's review and shared albums.
  bool duzenlenebilir() const;
  // Opens the photo editor on the current image, or the video editor on the current
  // video, and takes its result in (an edited video is indexed at once).
  QCoro::Task<void> duzenle();
  GradyanDaireButon *duzenleDugmesi() const { return duzenleDugmesi_; }

  // Documents (goruntuleyici_belge.cpp). The highlight colours offered for a PDF
  // selection, in order.
  static constexpr quint32 kVurguRenkleri[] = {0xFFFDD835, 0xFF66BB6A, 0xFF42A5F5, 0xFFEC407A};
  // The selection menu of a PDF view (null when it would have no entry); the caller shows it.
  QMenu *pdfMenusu(PdfSayfaGorunumu *gorunum, const QString &uuid);
  // The highlight colour dialog: the chosen colour, none when dismissed.
  QCoro::Task<std::optional<quint32>> vurguRengiSec();

  // Actions (goruntuleyici_eylemleri.cpp): share, send, save here and delete act on the
  // item current when pressed, one action at a time (presses meanwhile are ignored).
  // The file shown for an item: a local row's file; a paired device's item only through
  // its cache copy here, or for an image a copy of its cached SD preview (in a fresh
  // folder under sdKokKlasoru(), removed when the viewer closes); never the owner's path.
  struct GosterilenDosya {
    QString yol;
    QString geciciKlasor; // the SD copy's folder, else empty
  };
  std::optional<GosterilenDosya> gosterilenDosya(const Oge &o) const;
  // The SD copy's file name for the peer's `dosyaAdi`: its last component when that is
  // not empty, starts with no dot and has no backslash or control character, cut to 200 UTF-8
  // bytes on a code point with its extension kept; else `uuid` and ".jpg".
  static QString sdKopyaAdi(const QString &dosyaAdi, const QString &uuid);
  // The owner-only (0700) folder of the SD copies: $XDG_RUNTIME_DIR/kavilo/sd, else
  // "sd" in the cache folder; empty when neither can be made.
  static QString sdKokKlasoru();
  // Removes what an earlier run left there (the first viewer of a process does it).
  static void sdKokunuSupur();
  QCoro::Task<void> paylas();
  QCoro::Task<void> cihazaGonder();
  QCoro::Task<void> uzakOgeyiKaydet();
  QCoro::Task<void> silOnayla();
  // Tells the owner of a paired device's item to delete it: only an own or family
  // device with a trust token; over the LAN when it is there, else relayed.
  static QCoro::Task<void> uzaktanSil(Veritabani &db, QString cihazId, QString uuid);
  bool eylemSuruyor() const { return eylemSuruyor_; }
  // The action buttons by the key of their label ("galeri_duzenle", "yayin_tv",
  // "galeri_paylas", "gonder", "galeri_kaydet", "galeri_sil", "galeri_bilgi"); null for
  // another name.
  GradyanDaireButon *eylemDugmesi(const QString &ad) const;
  // The action buttons: 44 px circles, each in a slot 6 px wider at both sides and 8 px
  // taller above and below, spread evenly along the bar (60 px of buttons over a 12 px
  // bottom inset) or the right column.
  static constexpr int kEylemCapi = 44;
  static constexpr int kEylemYanPayi = 6;
  static constexpr int kEylemDikeyPayi = 8;
  static constexpr int kEylemCubuguYuksekligi = kEylemCapi + 2 * kEylemDikeyPayi + 12;
  // The base colour of the delete button: the theme's error colour, at the tone that
  // carries the white icon (the dark theme's error role is a light one).
  static QColor silRengi();
  // How the share window is opened (tests replace it; null restores PaylasimPenceresi::ac).
  using PaylasimAcici = std::function<QCoro::Task<void>(QWidget *, QStringList)>;
  static PaylasimAcici paylasimAciciAyarla(PaylasimAcici a);

signals:
  // The current page's picture was painted (or failed).
  void sayfaHazir(int indeks);
  // A full download of a remote image or document moved on (its share, 0 … 1).
  void uzakIndirmeIlerledi(const QString &uuid, double pay);

protected:
  void keyPressEvent(QKeyEvent *olay) override;
  void resizeEvent(QResizeEvent *olay) override;
  void paintEvent(QPaintEvent *olay) override;

private:
  class ResimSayfasi;
  friend class ResimSayfasi;

  // A round 40 px button of the viewer's bars and columns, its icon drawn once per process.
  static QToolButton *yuvarlakDugme(Simge s, const QString &ipucu, QWidget *ust);
  QWidget *medyaSayfasi(int indeks, QWidget *ust);
  QWidget *bulunamadi(QWidget *ust);
  QWidget *onizlemeSayfasi(const Oge &oge, QWidget *ust);
  void sayfaDegisti(int indeks);
  void sayfaBoyandi(int indeks);
  void uzakResimYokBildir(const Oge &oge);
  void komsulariBaslat();
  void sayfayaGit(int adim);
  void sesTusuyla(double adim);
  void gostergeGosterVeGizle(const QString &metin);
  void yakinlastirmaKilidiAyarla(bool acik);
  void uzakCihazAdiCoz();
  void onizlemeAyarla(std::optional<int> indeks);
  void yerlesimGuncelle();
  void katmanlariYerlestir();
  void yanPayiGuncelle();
  void renkleriGuncelle();
  void paneliKur();
  std::optional<QString> yerelYol(const Oge &oge) const;
  void duzenleDugmesiniGuncelle();
  GradyanDaireButon *aksiyonButonu(Simge s, const QString &etiketAnahtari, QColor renk, std::function<void()> eylem);
  void eylemDugmeleriniKur();
  void eylemDugmeleriniGuncelle();
  void eylemDugmeleriniYerlestir();
  void eylemBaslat(QCoro::Task<void> (MedyaGoruntuleyiciEkrani::*eylem)());
  QCoro::Task<void> resimDuzenlemeSonrasi(Oge oge, ResimDuzenleSonuc sonuc);
  QCoro::Task<void> videoDuzenlemeSonrasi(MedyaDuzenleSonuc sonuc);

  // Document pages (goruntuleyici_belge.cpp).
  QWidget *belgeSayfasi(int indeks, QWidget *ust);
  QWidget *pdfSayfasi(int indeks, const QString &yol, QWidget *ust);
  QWidget *hariciSayfa(const QString &yol, const QString &baslik, const QString &uzanti, const QString &neden,
                       QWidget *ust);
  // Asks whether a file with an execute bit may go to another application.
  static QCoro::Task<bool> calistirmaOnayi(QPointer<QWidget> ust, QString yol);
  int belgeAltBoslugu() const;
  void belgeSayfalariniGuncelle();
  void metinSecimDegisti(bool secili);
  void pdfSonSayfaZamanla(const QString &uuid, int sayfa);
  bool belgeKopyala();

  // Casting (goruntuleyici_yayin.cpp).
  class TvKatmani;
  void yayinaBaglan();
  void yayindanAyril();
  void yayinSayfasiDegisti(int indeks);
  QCoro::Task<void> yayinaGonder(int indeks);
  QCoro::Task<std::optional<QString>> uzakVideoYayinUrl(Oge o);
  void yayinMesaji(const QString &anahtar);
  void yayinDegisti();
  void slaytAyarla();
  void tvKatmaniniGuncelle();
  void tvKatmaniniYerlestir();
  bool yayinIcinGuncel(const QString &uuid) const;

  // The local slideshow (goruntuleyici_slayt.cpp).
  void slaytBaslat();
  void slaytSayfasiDegisti();
  void yerelSlaytAdimi();

  // Audio pages and their controls (goruntuleyici_ses.cpp).
  class SesSayfasi;
  friend class SesSayfasi;
  QWidget *sesKapakSayfasi(int indeks, QWidget *ust);
  qreal kapakUstBaslangici() const;
  qreal sesKontrolUstBaslangici() const;
  void sesOynaticiyaAc();
  void sesiDurdur();
  // Stops the audio player when the item of `indeks` is audio (the page is left).
  void sesiBirak(int indeks);
  void sesMedyaTusu(const QString &ad);
  void sesKatmanlariniKur();
  void sesKatmanlariniYerlestir();
  // Remote audio (goruntuleyici_uzak_ses.cpp).
  QCoro::Task<void> uzakSesYukle(int indeks);
  QCoro::Task<bool> uzakSesiAkitmayiDene(Oge oge, int indeks, quint64 deneme);
  bool uzakSesIstenir(int indeks, const QString &uuid, quint64 deneme) const;
  // Lets the stream go: off the loopback server, ended with every stream of its device,
  // its file removed.
  void uzakSesBirak();
  void uzakSesBekciTik();
  void uzakSesKoptu(const QString &neden);
  void sesSayfasiniYenile(const QString &uuid);
  void cevrimdisiSatiriniGuncelle();
  QCoro::Task<void> ogeSatiriTazele(QString uuid);

  Veritabani &db_;
  std::shared_ptr<const std::vector<Oge>> ogeler_;
  int sayi_;
  GoruntuleyiciSecenekleri secenekler_;
  // Entries replaced after a download or an edit, and GIFs shown as images.
  mutable std::unordered_map<int, Oge> degisen_;
  mutable std::unordered_map<int, bool> gifBakildi_;

  int guncelIndex_;
  double sesSeviyesi_ = 1;
  bool kontrollerGorunur_ = true;
  bool tamEkran_ = false;
  bool bilgiPaneliAcik_ = false;
  bool seritGorunur_ = false;
  bool yakinlastirmaKilidi_ = false;
  bool metinSecili_ = false;
  bool cokluDokunma_ = false;
  std::optional<qreal> basmaY_;
  std::optional<int> onizlemeIndex_;
  QString uzakCihazAdi_;
  QString gostergeMetni_;
  QColor arkaPlanRengi_ = Qt::black, onPlanRengi_ = Qt::white;
  QSet<QString> tamCozunurluk_;
  mutable QSet<QString> yerelDosyaVar_;
  QSet<QString> yerelYokBildirilen_;

  GoruntuleyiciVideo *video_ = nullptr;
  SayfaGezici *gezici_ = nullptr;
  QWidget *onizleme_ = nullptr;
  QPointer<OgeBilgiPaneli> panel_;
  QWidget *ustCubuk_ = nullptr;
  QLabel *baslik_ = nullptr;
  QLabel *sayac_ = nullptr;
  QLabel *gosterge_ = nullptr;
  SeritGezgini *serit_ = nullptr;
  QWidget *eylemCubugu_ = nullptr;
  GradyanDaireButon *duzenleDugmesi_ = nullptr;
  QHash<QString, GradyanDaireButon *> eylemDugmeleri_;
  std::vector<GradyanDaireButon *> eylemSirasi_; // in the bar's order
  bool eylemSuruyor_ = false;
  QStringList sdKlasorleri_; // SD copies' folders whose share or send returned
  SesKontrolCubugu *sesCubugu_ = nullptr;
  SesKontrolCubugu *sesSutunu_ = nullptr;
  CevrimdisiSatiri *cevrimdisiSatiri_ = nullptr;
  QSet<QString> cevrimdisiKaydediliyor_;
  QHash<QString, double> cevrimdisiYuzdesi_;
  QWidget *sesSolSutun_ = nullptr;
  bool eylemSutunda_ = false; // the action bar stands as the right column
  Abonelik sesSeviyesiAboneligi_;
  QSet<QString> sesAkisiBasarisiz_;
  QSet<QString> sesKoptu_; // of those, the streams whose owner went mid-play
  struct UzakSes {
    QString uuid, cihazId, yol; // yol: the cache file, deleted when the stream goes
    bool lan = false;           // from the owner's media server on the LAN (no file here)
    QUrl lanUrl;                // its address (lan only)
    bool goruldu = false;       // the player was seen on the item
    std::optional<UzakSahipBekcisi> bekci; // the watch of the owner while it plays
  };
  std::optional<UzakSes> uzakSes_;
  QString akisCihazId_; // the device of the last remote audio stream, until it stops
  quint64 uzakSesDenemesi_ = 0; // a page left or a new attempt makes older ones give up
  std::unique_ptr<Zamanlayici> uzakSesBekci_;
  std::shared_ptr<TekSeferlikBitis> uzakSesSuren_; // ends with the latest attempt
  QTimer gostergeZamanlayici_;
  QVariantAnimation panelAnim_;
  qreal panelAcilma_ = 0; // 0 closed … 1 open
  QVariantAnimation yanPayAnim_;
  qreal yanPay_ = 0;
  int yanHedef_ = 0;
  bool boyandi_ = false;
  Abonelik tamEkranAboneligi_;
  std::unique_ptr<Zamanlayici> slaytZamanlayici_;
  qint64 sayfaAcilisMs_ = 0;
  // The PDF's last page stored 800 ms after the reader rested on it; the pages rested on
  // in this viewer, by uuid (a PDF page built again opens there).
  std::unique_ptr<Zamanlayici> sonSayfaZamanlayici_;
  QHash<QString, qint64> pdfSonSayfalari_;
  bool slaytVideoBasladi_ = false;
  // Casting.
  bool tvdeOynuyor_ = false;
  qint64 tvKonumuMs_ = 0;
  std::unique_ptr<Zamanlayici> yayinZamanlayici_, tvSlaytZamanlayici_;
  // This viewer's token of the controller's next-item operation and slideshow override.
  quint64 yayinJetonu_ = 0;
  QMetaObject::Connection yayinBaglantisi_;
  Abonelik tvKonumAboneligi_;
  TvKatmani *tvKatmani_ = nullptr;
  GradyanDaireButon *yayinDugmesi_ = nullptr;
};

} // namespace kavilo
