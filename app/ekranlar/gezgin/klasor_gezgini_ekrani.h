#pragma once

// The file browser: any folder of the machine as cards or as a list, sorted four ways,
// with folder sizes from the whole-drive index and the media index's files shown before
// the disk read ends. One list model of the entries and two painting delegates (row and
// card); only the entries on screen ask for pictures. Folder reads, the merge with the
// indexes, the sort and the item index run on workers over values; the screen swaps each
// result in, and a result of a question nobody asks any more (an older generation) is
// dropped. As the shell's files page (`gomulu`) it shows the root listing and opens each
// folder as a browser of its own. UI thread.

#include "cekirdek/akis.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/gezgin/klasor_gezgini_modeli.h"
#include "ekranlar/gezgin/klasor_gezgini_secim.h"
#include "platform/kullanici_klasorleri.h"
#include "platform/suruculer.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMimeData;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;
class QToolButton;

namespace kavilo {

class TercihDeposu;
class Zamanlayici;
namespace gezgin {
struct CanliArama;
} // namespace gezgin
class Veritabani;
struct Cihaz;
class GezginResimleri;
class GezginSatirCizici;
class GezginKartCizici;
class GezginKaydirmaKatmani;

// The listing as rows: the folders first, then the files.
class GezginListeModeli final : public QAbstractListModel {
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;
  void koy(std::shared_ptr<const gezgin::Model> m);
  const gezgin::Model &model() const { return *m_; }
  int rowCount(const QModelIndex &ust = {}) const override;
  QVariant data(const QModelIndex &i, int rol) const override;
  // The entry of a row: one of the two is set.
  const gezgin::KlasorGirdi *klasor(int satir) const;
  const gezgin::DosyaGirdi *dosya(int satir) const;
  // Rows are dragged (their numbers travel in the payload) and folders take drops.
  Qt::ItemFlags flags(const QModelIndex &i) const override;
  QStringList mimeTypes() const override;
  QMimeData *mimeData(const QModelIndexList &satirlar) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  static constexpr auto kSurukleTuru = "application/x-kavilo-gezgin-satirlar";

private:
  std::shared_ptr<const gezgin::Model> m_ = std::make_shared<const gezgin::Model>();
};

class KlasorGezginiEkrani final : public QWidget, public GeriYakalayan {
  Q_OBJECT
public:
  struct Parametreler {
    bool aramaAcik = false;
    std::function<void(const Cihaz &)> cihazSecildi; // handed on to every browser it opens
    bool secici = false;
    std::optional<QByteArray> baslangicYolu; // native path of the first folder
    bool gomulu = false;
    // A page of these files (the recent files) in place of a folder.
    std::optional<QStringList> dosyaListesi;
  };
  // The root's entry of the recent files (a path no folder has).
  static inline const QString kSonDosyalarGirdisi = QStringLiteral("gezgin-son:");
  KlasorGezginiEkrani(Veritabani &db, Parametreler p, QWidget *ust = nullptr);
  ~KlasorGezginiEkrani() override;

  struct Dizin {
    QByteArray yerel;
    QString yol;
    bool operator==(const Dizin &) const = default;
  };
  // The navigation stack (canonical paths); the last is the open folder.
  const QList<Dizin> &yigin() const { return yigin_; }
  std::optional<Dizin> mevcutDizin() const;
  const gezgin::Model &model() const { return liste_->model(); }
  const gezgin::Tercihler &tercihler() const { return tercih_; }
  int sutunSayisi() const;
  QListView *gorunum() const { return gorunum_; }
  // The text shown in place of the listing ("" while the listing shows).
  QString govdeMetni() const;
  // The grouped results' page while it shows, else null.
  QWidget *grupluSayfa() const;
  QString baslik() const;
  bool okunuyor() const;
  // No read of the open folder and no listing is under way.
  bool hazir() const { return !kuruluyor_ && !okunuyor() && (!yigin_.isEmpty() || koklerHazir_); }

  // Opens a folder: in the shell's page a browser of its own, else one level deeper.
  void gir(const gezgin::KlasorGirdi &k);
  // One folder up, or false when the stack is at its base.
  bool geri();
  bool geriYakala() override;
  // A choice of the view menu ("g:liste", "s:boyut", "gizli", "yenile", ...).
  void menuSecim(const QString &deger);
  // The view menu for the current state (the caller owns it).
  QMenu *gorunumMenusuYap(QWidget *ust);
  // A tap on row `satir`; its right-click menu at `global`.
  void dokun(int satir);
  QMenu *sagTik(int satir, const QPoint &global);
  // The grid's column count as the user asks for it (pinch, Ctrl+wheel).
  void ayarla(int sutun);

  // ---- The start page's frame: the branded bar and the side rail ----
  // Not a picker, not the shell's page, no folder open, no search and no selection.
  bool baslangicSayfasi() const;
  bool railAcik() const { return railAcik_; }
  // Opens or closes the rail (sliding); opening is refused off the start page.
  void railAyarla(bool acik);
  QWidget *ustBar() const { return ustBar_; }
  QWidget *kenarSeridi() const;
  QWidget *railPerdesi() const;
  QWidget *rail() const { return rail_; }
  QWidget *profilDugmesi() const { return profil_; }
  // Where the rail's left edge stands now (0 open, -240 closed).
  qreal railKonumu() const { return railX_; }

  // ---- Picker mode ----
  // The picked items, in the order first picked.
  const std::vector<Oge> &seciciOgeleri() const { return seciciOgeleri_; }
  // The pick button of file row `satir`: picks it or drops the pick.
  void seciciDegistir(int satir);
  // Closes the screen with the picked items.
  void seciciBitir();
  // The items the screen was closed with; none while open or when left otherwise.
  std::shared_ptr<std::optional<std::vector<Oge>>> seciciSonucu() const { return seciciSonuc_; }
  QPushButton *ekleDugmesi() const { return ekleDugme_; }
  // The pick button's circle over an entry drawn in `hucre`.
  static QRect seciciDugmeAlani(const QRect &hucre, bool izgara);

  // The files opened by the viewer: the folder's files with a kind, and the index of
  // the tapped one (tests and the viewer hook).
  using GoruntuleyiciAc = std::function<void(std::shared_ptr<const std::vector<Oge>>, int)>;
  static void goruntuleyiciAyarla(GoruntuleyiciAc ac);
  // The preferences store the screens use in place of the settings' one (tests).
  static void tercihDeposuAyarla(TercihDeposu *depo);

  // ---- Selection and file operations ----
  bool secimModu() const { return secimModu_; }
  const QStringList &seciliDosyalar() const { return seciliDosyalar_; }
  const QStringList &seciliKlasorler() const { return seciliKlasorler_; }
  // Turns selection mode on and toggles row `satir` (the right-click entry).
  void secimAc(int satir);
  // Selection mode off and both sets emptied.
  void secimiKapat();
  // The selected files as items, in selection order (see gezgin::seciliOgeleriCoz).
  std::vector<Oge> seciliOgeleriCoz() const;
  gezgin::SecimCubugu secimDurumu() const;
  QWidget *secimCubugu() const { return secimCubugu_; }
  // The clipboard of this screen: the cut or copied files.
  struct Pano {
    std::vector<Oge> ogeler;
    bool kes = false;
  };
  const std::optional<Pano> &pano() const { return pano_; }
  void kes();
  void kopyala();
  // The operations; each ends with `islemBitti`. The payload of a drag is files or
  // folders, never both.
  struct SuruklenenYuk {
    std::vector<Oge> ogeler;
    QStringList klasorlar;
    bool bos() const { return ogeler.empty() && klasorlar.isEmpty(); }
  };
  QCoro::Task<void> sil();
  QCoro::Task<void> yapistir();
  QCoro::Task<void> klasorEkle();
  QCoro::Task<void> yukuTasi(SuruklenenYuk yuk, QString hedef);
  QCoro::Task<void> sabitle();
  QCoro::Task<void> paylas();
  void cikart();
  // Whether a drop of `yuk` on folder `hedef` is taken (not when it holds the folder).
  static bool birakilabilir(const SuruklenenYuk &yuk, const QString &hedef);
  // The payload of a drag starting at row `satir`: that entry, or the whole selection
  // of its kind when it is selected.
  SuruklenenYuk surukleYuku(int satir) const;

  // The archive browser and the extraction flow, reached through these (unset: each
  // use is logged once and nothing opens).
  struct ArsivKancalari {
    std::function<void(KlasorGezginiEkrani *, Veritabani &, QString yol)> ac;
    std::function<void(KlasorGezginiEkrani *, Veritabani &, QString yol)> cikart;
  };
  static void arsivKancalariAyarla(ArsivKancalari k);
  const Parametreler &parametreler() const { return p_; }

  // ---- Search ----
  bool aramaAcik() const { return aramaAcik_; }
  void aramaAc();
  void aramaKapat();
  // The field's text changed: a search 350 ms after the last change.
  void aramaDegisti(const QString &metin);
  // Searches the index now, then walks the disk for what it does not know yet.
  QCoro::Task<void> aramaYap(QString metin);
  // The clear button: no results, no walk.
  void aramaTemizle();
  // None: no search for the current text; empty: it found nothing.
  const std::optional<std::vector<gezgin::DosyaGirdi>> &aramaSonuclari() const { return aramaSonuclari_; }
  bool araniyor() const { return araniyor_; }
  bool canliAraniyor() const { return canliAraniyor_; }
  QLineEdit *aramaAlani() const { return aramaAlani_; }

signals:
  // Every time a new listing is in place.
  void listelendi();
  // An operation of the selection or the clipboard ended (its follow-up applied).
  void islemBitti();

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;
  void keyPressEvent(QKeyEvent *olay) override;
  void resizeEvent(QResizeEvent *olay) override;

private:
  Q_INVOKABLE void gorunumuUygula();
  void yenidenKur();
  QCoro::Task<void> modeliKur();
  QCoro::Task<void> diskOku(QByteArray yerel);
  QCoro::Task<void> indeksKur(std::vector<Oge> satirlar);
  QCoro::Task<void> kokleriYukle();
  QCoro::Task<void> korumaliYukle();
  // Opens `d` among `baglam` (the listing's files when none).
  QCoro::Task<void> dosyaAc(gezgin::DosyaGirdi d, std::optional<std::vector<gezgin::DosyaGirdi>> baglam = {});
  void cacheTemizle();
  void resimleriUnut();
  void tercihKaydet();
  void cubuguGuncelle();
  void secimCubugunuGuncelle();
  void secimCubuguKur();
  void aramaCubuguKur();
  void canliAramayiBaslat(QString sorgu, std::optional<QString> klasor, QSet<QString> gosterilen);
  void canliAramayiDurdur();
  void eskiyseTazele();
  void fsDegisti();
  // The results grouped by their labelled day folders, when any has one; false (nothing
  // shown) otherwise.
  bool grupluGoster();
  void sonDosyalariIzle();
  void dosyaListesiKur(const QStringList &yollar);
  void secimDegistir(int satir);
  QCoro::Task<gezgin::Koruma> korumaGetir();
  void islemSonrasi(int eksik, int korunan);
  // Opens the archive browser on `yol`: false (logged once) while there is none.
  bool arsivAc(const QString &yol);
  // A drag over the listing or its drop; false when it is not one of ours.
  bool surukleOlayi(QEvent *olay);
  void uzunBasmaDoldu();
  // Where the entries on screen and the bars' buttons stand in the window, for walks
  // that drive the program from outside (the "kavilo.gezgin" debug lines).
  void yerleriYazIste();
  void yerleriYaz() const;
  void surukle(int satir);
  bool yatay() const;
  void ustBarKur();
  void railKur();
  void railYerlestir();
  // Shows the one top bar the state asks for.
  void ustCubukSec();
  void seciciDugmesiniGuncelle();
  void seciciSecimiDegistir(const gezgin::DosyaGirdi &d);
  bool railKaydirmasi(QObject *nesne, QEvent *olay);
  static TercihDeposu *depo();

  Veritabani &db_;
  Parametreler p_;
  QList<Dizin> yigin_;
  int yiginTaban_ = 0;
  gezgin::Tercihler tercih_;
  gezgin::Sutunlar sutunlar_;
  gezgin::ParmakSayaci parmaklar_;
  QList<Surucu> suruculer_;
  QStringList volumKokleri_;
  QList<KullaniciKlasoru> kullaniciKlasorleri_;
  QList<gezgin::KokGirdisi> ekKokler_; // Downloads (without user folders) and the sync folder
  QStringList korumalilar_;
  std::shared_ptr<const gezgin::Indeks> indeks_ = std::make_shared<const gezgin::Indeks>();
  quint64 indeksNesli_ = 0;
  QHash<QByteArray, std::shared_ptr<const KlasorOkumasi>> diskCache_;
  QSet<QByteArray> okunuyor_;
  quint64 cacheNesli_ = 0; // bumped at every clear: reads started before it are dropped
  bool kuruluyor_ = false;
  bool koklerHazir_ = false; // the drives and the user folders are in
  bool tekrarKur_ = false;
  bool dizinOkunuyor_ = false;
  Abonelik ogeAboneligi_;
  Abonelik fsAboneligi_;
  Abonelik sonAboneligi_;
  QStringList sonMevcut_; // the recent files that exist, newest first
  quint64 sonNesli_ = 0;

  bool secimModu_ = false;
  QPoint surukleBaslangic_; // where the left button went down over row surukleSatir_
  int surukleSatir_ = -1;
  // A press held 500 ms on an entry: moved 28 px it drags, released in place it selects.
  std::unique_ptr<Zamanlayici> uzunBasma_;
  bool uzunBasildi_ = false;
  bool tiklamaYutulur_ = false; // the release ends a hold: it is no tap
  int surukleMesafe_ = 0;       // the longest travel from the press
  int suruklenenSatir_ = -1;    // drawn faded while its drag runs
  QStringList seciliDosyalar_;  // item keys in the order chosen
  QStringList seciliKlasorler_; // folder paths in the order chosen
  std::optional<Pano> pano_;
  std::vector<Oge> seciciOgeleri_; // picker mode: beside their keys in seciliDosyalar_
  std::shared_ptr<std::optional<std::vector<Oge>>> seciciSonuc_ = std::make_shared<std::optional<std::vector<Oge>>>();
  QPushButton *ekleDugme_ = nullptr;
  bool seciciBasildi_ = false;       // the left press went down on a pick button
  QPointF dokunmaBasi_, dokunmaSon_; // the grid's one-finger touch: where it began, where it is
  bool dokunmaIkiParmak_ = false;    // the touch became a pinch

  bool railAcik_ = false;
  qreal railX_ = -240;
  qreal perdeOpak_ = 0;
  QWidget *ustBar_ = nullptr;
  QWidget *profil_ = nullptr;
  GezginKaydirmaKatmani *kenar_ = nullptr;
  GezginKaydirmaKatmani *perde_ = nullptr;
  QWidget *rail_ = nullptr;
  QVariantAnimation *railAnimasyonu_ = nullptr;
  QVariantAnimation *perdeAnimasyonu_ = nullptr;
  QObject *railSuzgeci_ = nullptr;
  QPointF railBasi_; // where a press on the rail went down (global), for its fling
  qint64 railBasiMs_ = -1;

  bool aramaAcik_ = false;
  bool araniyor_ = false;
  bool canliAraniyor_ = false;
  bool tazelemeBekliyor_ = false;
  quint64 aramaNesli_ = 0; // bumped by every search and clear: older answers are dropped
  std::optional<std::vector<gezgin::DosyaGirdi>> aramaSonuclari_;
  std::unique_ptr<Zamanlayici> aramaZamanlayici_;
  std::shared_ptr<gezgin::CanliArama> canliOturum_;
  std::vector<gezgin::DosyaGirdi> canliYeni_;

  QToolButton *geriDugme_ = nullptr;
  QWidget *cubuk_ = nullptr;
  QWidget *secimCubugu_ = nullptr;
  QLabel *secimBaslik_ = nullptr;
  QToolButton *yapistirDugme_ = nullptr;
  QToolButton *yeniKlasorDugme_ = nullptr;
  QToolButton *araDugme_ = nullptr;
  QWidget *gruplu_ = nullptr; // the scrolling page of the grouped results
  QWidget *aramaCubugu_ = nullptr;
  QLineEdit *aramaAlani_ = nullptr;
  QToolButton *temizleDugme_ = nullptr;
  QLabel *baslik_ = nullptr;
  QToolButton *menuDugme_ = nullptr;
  QLabel *hata_ = nullptr;
  QStackedWidget *govde_ = nullptr;
  QLabel *bos_ = nullptr;
  QListView *gorunum_ = nullptr;
  GezginListeModeli *liste_ = nullptr;
  GezginResimleri *resimler_ = nullptr;
  GezginSatirCizici *satirCizici_ = nullptr;
  GezginKartCizici *kartCizici_ = nullptr;
};

} // namespace kavilo
