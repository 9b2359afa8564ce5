#pragma once

// The one browsing screen: any source of items (all local media, one kind, a folder, an
// album, a list of item keys, the items received from or synced with a paired device,
// a device's own items) as a day- or folder-grouped, zoomable grid with a filter bar,
// the layout choices and the fast date scroller. The screen follows one database watch
// and regroups every new delivery (on a worker when the list is large), keeping the
// scroll position on the same item. UI thread only.

#include "cekirdek/akis.h"
#include "ekranlar/galeri_duzeni.h"
#include "ekranlar/galeri_hucre_cizici.h"

#include <QHash>
#include <QPointer>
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

class GaleriIzgarasi;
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

class AnaGaleriEkrani : public QWidget {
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

  const AnaGaleriParametreleri &parametreler() const { return p_; }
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
};

} // namespace kavilo
