#pragma once

// The one browsing screen: any source of items (all local media, one kind, a folder, an
// album, a list of item keys, the items received from or synced with a paired device,
// a device's own items) as a day- or folder-grouped, zoomable grid with a filter bar,
// the layout choices and the fast date scroller. The screen follows one database watch
// and regroups every new delivery (on a worker when the list is large), keeping the
// scroll position on the same item. UI thread only.

#include "cekirdek/akis.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/galeri/galeri_hucre_cizici.h"
#include "ekranlar/galeri_duzeni.h"
#include "turev/kolaj/kolaj_modeli.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

namespace kavilo {

class BaglantiSeridi;
class GaleriIzgarasi;
class GaleriMenuFab;
class Zamanlayici;
class TercihDeposu;
class Veritabani;

struct AnaGaleriParametreleri {
  QString baslik;
  std::optional<QString> tur;
  std::optional<QString> cihazId;
  std::optional<QString> klasorYolu;
  std::optional<qint64> albumId;
  std::optional<QStringList> uuidler;
  std::optional<QString> alinanCihazId;
  bool esitlenenler = false;
  bool uzakGaleri = false;
  bool filtreCubugu = false;
  bool cihazEkrani = false;
  bool gidenRozeti = false;
  bool gondermeSecimi = false;
  bool iletisimSecimi = false;
};

// An operation started from the floating menu: choose what to do, then the items.
enum class GaleriIslem {
  gonder,
  paylas,
  album,
  kolaj
};

// Which watch serves the screen.
enum class GaleriKaynagi {
  Esitlenen,
  Uuidler,
  Album,
  Alinan,
  UzakTur,
  Ogeler
};
struct GaleriKaynakSecimi {
  GaleriKaynagi kaynak = GaleriKaynagi::Ogeler;
  QString cihazId; // for Esitlenen, Alinan, UzakTur
};
// The watch of the parameters and the selected source ("" the screen's own, "giden",
// "gelen:<device>").
GaleriKaynakSecimi galeriKaynagiSec(const AnaGaleriParametreleri &p, const QString &secilenKaynak);

class AnaGaleriEkrani : public QWidget, public GeriYakalayan {
  Q_OBJECT
public:
  using HucreCiziciFabrikasi = std::function<GaleriHucreCizici *(QObject *ebeveyn)>;
  // The drawer every gallery screen takes its cells from (set once at start-up).
  static void hucreCiziciFabrikasiAyarla(HucreCiziciFabrikasi fabrika);
  static bool hucreCiziciFabrikasiVar();
  // The preferences store of the layout choices; unset, the settings store's is used.
  static void tercihDeposuAyarla(TercihDeposu *depo);

  AnaGaleriEkrani(Veritabani &veritabani, AnaGaleriParametreleri parametreler, QWidget *ebeveyn = nullptr);
  ~AnaGaleriEkrani() override;

  static constexpr int kAlbumSeritKaroGenisligi = 108;

  const AnaGaleriParametreleri &parametreler() const { return p_; }
  // The strip of an album's links (shown while the album has any).
  BaglantiSeridi *albumSeridi() const { return albumSeridi_; }
  // The last unfiltered result and the displayed list (filtered and ordered).
  const std::vector<Oge> &kaynakOgeleri() const { return *kaynak_; }
  const std::vector<Oge> &gorunenOgeler() const { return *gorunen_; }
  // Deliveries applied so far (the first result of the watch counts).
  int teslimSayisi() const { return teslim_; }

  // The filter chips.
  std::optional<QString> medyaFiltresi() const { return filtre_; }
  void medyaFiltresiSec(std::optional<QString> deger);
  int yinelenenSayisi();
  // Count shown on a chip (none = all media).
  int cipSayisi(const std::optional<QString> &deger);
  QStringList cipDegerleri() const;

  // The layout choices (from the store at start; `yerlesimUygula` is what the dialog's
  // apply button does, and writes all three preferences).
  bool azalanSiralama() const { return azalan_; }
  bool klasorYerlesimi() const { return klasorYerlesimi_; }
  bool dosyaKaroGorunumu() const { return dosyaKaro_; }
  bool sesDokumanGalerisi() const;
  bool listeDizilimi() const;
  bool klasorGorunumuKullanilsinMi() const;
  void yerlesimUygula(bool azalan, bool klasor, bool karo);
  void yerlesimDuzeniDialogu();

  // Folder view: the key whose content is open (none: the folder tiles).
  std::optional<QString> acikKlasor() const { return acikKlasor_; }
  void klasorAc(std::optional<QString> anahtar);
  const QHash<QString, QString> &klasorYollari() const { return klasorYollari_; }

  // The source selector (own devices that synced items here); values "" and
  // "gelen:<device>".
  bool kaynakSecicisiVar() const;
  bool kaynakGorunur() const;
  QString secilenKaynak() const { return secilenKaynak_; }
  void kaynakSec(const QString &deger);
  QStringList kaynakDegerleri() const;

  GaleriIzgarasi *izgara() const { return izgara_; }
  const QHash<QString, QString> &gunEtiketleri() const { return gunEtiketleri_; }

  // Selection: the mode, the selected indices into the displayed list in the order they
  // were selected, and the item indices in on-screen order (group by group).
  bool secimModu() const { return secimModu_; }
  const QList<int> &secilenIndeksler() const { return secilen_; }
  const std::vector<int> &siraliIndeksler() const { return sirali_; }
  void tumunuSec();
  void secimiKapat();
  // The keys of the selection bar's buttons now shown, left to right.
  QStringList secimCubuguDugmeleri() const;
  // The auto-scroll step of a running drag selection (logical pixels per 16 ms tick).
  double kaydirmaHizi() const { return kaydirmaHizi_; }
  // Items whose deletion is pending (their tiles fade out over 320 ms).
  QStringList silinenUuidler() const { return silinenUuidler_.keys(); }
  // The bar's delete: asks, then hands the selected items to the deletion service.
  QCoro::Task<void> silOnayla();
  // The other bar actions (galeri_eylemleri.cpp).
  QCoro::Task<void> topluYenidenAdlandirDialogu();
  // The selected local images in the photo editor; what it saved is indexed at once.
  QCoro::Task<void> secimiDuzenle();
  QCoro::Task<void> seciliUzakOgeleriKaydet();
  QCoro::Task<void> klasoreTasiDialogu();
  // The header edit button of an open folder: renames that folder, which stays open.
  QCoro::Task<void> klasoruYenidenAdlandir(QString anahtar);
  // How a paired device's item is saved here (tests; unset: UzakMedyaKaydetServisi).
  using UzakKaydedici = std::function<QCoro::Task<std::optional<QString>>(Veritabani &, Oge)>;
  static void uzakKaydediciAyarla(UzakKaydedici k);
  // How a selected item becomes a readable file for sharing (tests; unset:
  // UzakMedyaKaydetServisi::geciciIndir, a local item's own file).
  static void geciciIndiriciAyarla(UzakKaydedici k);

  // A prepared file of the selection: the item's kind and a local path with its content.
  struct Dosya {
    QString tur;
    QString yol;
  };
  // The selected items as files, in selection order; a paired device's items are
  // fetched behind a dialog whose button stops after the current item and goes on with
  // what is ready. None (with a message) when nothing could be prepared.
  QCoro::Task<std::optional<std::vector<Dosya>>> seciliDosyalar();
  // The bar's share: the prepared files in the share window; the selection stays.
  QCoro::Task<void> paylas();
  // The bar's "ekle": adds the selection to a typed new album or a picked one.
  QCoro::Task<void> albumeTasiDialogu();
  // A day group header's edit button: labels the day (album, day folder, stored label).
  QCoro::Task<void> grubuAdlandir(QString baslik, QVector<int> indeksler);
  // The label shown for a group of item indices, or empty.
  QString grupEtiketi(const QVector<int> &indeksler) const;
  // The slideshow button: the displayed photos and videos (a paired device's, or local
  // ones whose file exists), an interval asked for, then the slideshow screen over the
  // local ones, or the viewer's slideshow when a paired device's item is among them.
  QCoro::Task<void> slaytGosterisiBaslat();
  // The operation runner of the floating button: start (selection mode on, selection
  // cleared), back (ends it), end, and apply (the operation button).
  std::optional<GaleriIslem> islem() const { return islem_; }
  void islemBaslat(GaleriIslem x);
  void islemGeri();
  void islemiBitir();
  QCoro::Task<void> islemUygula();
  // While an operation runs the screen is not left by a back request: each one steps the
  // operation back instead.
  bool geriYakala() override;
  // The floating button (hidden while no button belongs on the screen).
  GaleriMenuFab *menuFab() const { return fab_; }
  // A collage operation's photo count limits the selection (none: no limit).
  void kolajSiniriAyarla(std::optional<int> sinir) { kolajSiniri_ = sinir; }
  // The collage operation: the menu's entry (the layout picker, then image items only,
  // the selection limited to the layout's count), the selection bar's layout change
  // (nothing chosen ends the operation; a smaller count keeps the first selected) and
  // the bar's collage of the selection as it stands.
  QCoro::Task<void> kolajBaslat();
  QCoro::Task<void> kolajSemaDegistir();
  QCoro::Task<void> secimdenKolaj();
  const std::optional<KolajAyar> &kolajAyari() const { return kolajAyari_; }

protected:
  void resizeEvent(QResizeEvent *olay) override;

signals:
  // A tile was tapped: the displayed list and the index (the viewer opens from here).
  void ogeAcilmakIstendi(int indeks);
  // A new displayed list was laid out.
  void gosterildi();

private:
  void izlemeyiBaslat();
  void sonucIsle(std::shared_ptr<const std::vector<Oge>> liste);
  void goster(bool konumuKoru);
  void icerigiUygula();
  void ustCubuguKur();
  void filtreCubugunuKur();
  void filtreCubugunuGuncelle();
  void yinelenenleriGuncelle();
  void yerlesimTercihiniYukle();
  QCoro::Task<void> yerlesimTercihiniKaydet();
  void ogeTiklandi(int indeks);
  TercihDeposu *depo() const;
  void kaynakYukle();
  void kaynakSeciciyiKur();

  // Selection (galeri_secim.cpp).
  void secimCubugunuKur();
  void secimDegisti();
  bool kolajSiniriUygun(int eklenecek);
  bool secili(int indeks) const { return seciliKume_.contains(indeks); }
  void secimModunaGec(int indeks);
  void ogeSecimDegistir(int indeks, bool sec);
  void grupSecimDegistir(const QVector<int> &indeksler, bool sec);
  void secimiBosaltinca();
  void seciliyiAyarla(QList<int> yeni);
  int konumdakiIndeks(const QPoint &global) const;
  void surukleSecimBasla(const QPoint &global);
  void surukleSecimHareket(const QPoint &global);
  void surukleSecimBitti();
  void surukleGuncelle();
  void surukleAraligiUygula(int hedef);
  void kaydirmaTiki();
  void sagTikMenusu(const QPoint &global);
  QToolButton *secimDugmesi(const QString &anahtar, const QString &simge, const QString &ipucu,
                            std::function<void()> eylem);
  void secimDugmeleriniGuncelle();
  std::vector<Oge> seciliOgeler() const;
  void silinmeyiBaslat(const std::vector<Oge> &ogeler);
  void silinmeBitti(const QStringList &anahtarlar);
  QCoro::Task<bool> seciliDosyalariPaylas();
  // The selected photos' files in the collage page; true after a save.
  QCoro::Task<bool> seciliylerleKolaj(KolajAyar ayar);
  void fabGuncelle();
  void yerleriYaz() const;
  void fabYerlestir();

  Veritabani &vt_;
  AnaGaleriParametreleri p_;
  QString secilenKaynak_;
  SonDegerAkisi<std::vector<Oge>> akis_;
  Abonelik abonelik_;
  Abonelik etiketAboneligi_;
  Abonelik baglantiAboneligi_;
  std::shared_ptr<const std::vector<Oge>> kaynak_;
  std::shared_ptr<const std::vector<Oge>> gorunen_;
  const std::vector<Oge> *yinelenenHesaplanan_ = nullptr;
  galeri::Yinelenenler yinelenenler_;
  std::optional<QString> filtre_;
  bool azalan_ = true;
  bool klasorYerlesimi_ = false;
  bool dosyaKaro_ = false;
  std::optional<QString> acikKlasor_;
  QHash<QString, QString> klasorYollari_;
  QHash<QString, QString> gunEtiketleri_;
  QHash<QString, bool> sosyalTahmin_;
  int albumBaglantiSayisi_ = 0;
  BaglantiSeridi *albumSeridi_ = nullptr;
  bool paylasimliAlbum_ = false;
  int teslim_ = 0;
  quint64 nesil_ = 0;
  QString korunanUuid_;
  int korunanOfset_ = 0;

  // The regrouped content, applied on the UI thread.
  struct Icerik;
  std::shared_ptr<Icerik> icerik_;

  QLabel *baslikEtiketi_ = nullptr;
  QWidget *filtreCubugu_ = nullptr;
  QHBoxLayout *cipDuzeni_ = nullptr;
  QList<QPushButton *> cipler_;
  QStackedWidget *govde_ = nullptr;
  QLabel *bosMetin_ = nullptr;
  QWidget *klasorSatiri_ = nullptr;
  QLabel *klasorBasligi_ = nullptr;
  GaleriIzgarasi *izgara_ = nullptr;
  QPointer<GaleriHucreCizici> cizici_;
  QComboBox *kaynakSecici_ = nullptr;
  std::vector<Cihaz> kendiCihazlarim_;
  QSet<QString> esitlenenCihazIdleri_;
  std::vector<Abonelik> ilkSonucAbonelikleri_;

  // Selection state.
  bool secimModu_ = false;
  QList<int> secilen_;
  QSet<int> seciliKume_;
  std::optional<int> kolajSiniri_;
  std::optional<KolajAyar> kolajAyari_;
  std::vector<int> sirali_;
  QHash<int, int> indeksKonumlari_;
  std::optional<int> surukleCapa_;
  bool surukleEkle_ = true;
  QList<int> surukleOncesi_;
  std::optional<QPoint> surukleKonum_;
  std::unique_ptr<Zamanlayici> kaydirmaZamanlayici_;
  double kaydirmaHizi_ = 0;
  double kaydirmaKonumu_ = 0;
  bool donukGoster_ = false; // a delivery waits for selection mode to end
  QWidget *ustCubuk_ = nullptr;
  QWidget *filtreAlani_ = nullptr;
  QWidget *secimCubugu_ = nullptr;
  QLabel *secimBasligi_ = nullptr;
  QHBoxLayout *secimDugmeDuzeni_ = nullptr;
  QHash<QString, qint64> silinenUuidler_; // key -> when its fade began (saat() ms)
  std::unique_ptr<Zamanlayici> solmaZamanlayici_;
  std::optional<GaleriIslem> islem_;
  GaleriMenuFab *fab_ = nullptr;
};

} // namespace kavilo
