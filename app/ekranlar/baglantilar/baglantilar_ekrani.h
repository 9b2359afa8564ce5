#pragma once

// The links screen: every top-level link (pages, streams, video and audio addresses and
// link folders) grouped by the local day it was saved, as a grid of tiles or a list of
// 64 px rows, under a strip of cards of the in-app browser's open tabs. It searches all
// links (children of folders included), opens a link by its kind, and in selection
// mode plays, shares or deletes the selected links; a held tile can be dragged onto
// the delete target.
//
// One virtualised view (BaglantiListesi) draws everything: row heights are known before
// layout and no widget stands for a tile, a row or a tab card. The screen owns only its
// own state; the links follow the database's watch and the tabs follow
// BaglantiServisi::sekmeDegisim. The pages a link opens in (player, link folder, in-app
// browser) come through baglantiSayfalari(); while one is empty, what would open it is
// not offered. UI thread only.

#include "ekranlar/baglantilar/baglantilar_duzeni.h"
#include "ekranlar/ekran_kancalari.h"
#include "veritabani/kayitlar.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDrag;
class QLabel;
class QMenu;
class QMimeData;
class QLineEdit;
class QToolButton;

namespace kavilo {

class Abonelik;
struct KlasorSonuc;
class KaroDosyaDenetcisi;
class TercihDeposu;
class Veritabani;
class Zamanlayici;

// The pages links open in; each makes the page or answers null. Empty: not built.
struct BaglantiSayfalari {
  std::function<QWidget *(Veritabani &db, Baglanti baglanti, std::vector<Baglanti> liste)> oynatici;
  std::function<QWidget *(Veritabani &db, Baglanti klasor)> klasor;
  std::function<QWidget *(Veritabani &db, QString adres)> tarayici;
};
BaglantiSayfalari &baglantiSayfalari();

// Pushes the page that opens `baglanti` (a folder: the link folder screen; a page: the
// in-app browser at its address; anything else: the player with `liste`) and completes
// when that page is closed; at once when the page does not exist (one log line).
QCoro::Task<void> baglantiAc(QWidget *baglam, Veritabani &db, Baglanti baglanti, std::vector<Baglanti> liste = {});

// The private type a dragged link travels as; other programs' drops carry none of it.
inline constexpr const char *kBaglantiMime = "application/x-kavilo-baglanti-id";

// The virtualised content of the links screen: the tab strip, day headings, tiles or
// rows, the empty text and the space at the end.
class BaglantiListesi : public QAbstractScrollArea {
  Q_OBJECT
public:
  static constexpr int kKenar = 12;
  static constexpr int kKaroEnFazla = 150;
  static constexpr int kAralik = 6;
  static constexpr int kSatirYuksekligi = 64;
  static constexpr int kSekmeKartGenisligi = 170;
  static constexpr int kSekmeKartYuksekligi = 64;
  static constexpr int kAltBosluk = 90;

  enum class SatirTuru {
    Sekmeler,
    Baslik,
    Ogeler,
    Bos,
    Alt
  };
  struct Satir {
    SatirTuru tur = SatirTuru::Ogeler;
    int grup = 0;
    int bas = 0; // positions in the group
    int son = 0;
  };

  explicit BaglantiListesi(QWidget *ust = nullptr);
  ~BaglantiListesi() override;

  // The shown links, their titled day groups and the folders' child counts.
  void icerikAyarla(const baglantilar::Icerik &icerik, bool listeGorunumu, QString bosMetni);
  void sekmeleriAyarla(std::vector<baglantilar::SekmeKarti> kartlar, QString baslik);
  void secimAyarla(std::vector<qint64> secim);
  // The tile a drag left in place (drawn faint).
  void suruklenenAyarla(std::optional<qint64> id);
  // A folder's icon colour.
  std::function<std::optional<quint32>(const Baglanti &)> klasorRengi;
  // Whether a tile takes a drop of the dragged link `id` (the screen's own drag only).
  std::function<bool(int indeks, qint64 id)> birakmaKabul;
  // The tile a drop of an accepted drag is over (drawn with a ring), or -1.
  int birakmaHedefi() const { return birakmaHedefi_; }
  // The folder menu button of shown link `indeks` (a folder's tile or row; empty for
  // others, for a selected row, or when not laid out).
  QRect klasorMenuDugmesi(int indeks) const;
  // Drops every answer about pictures on disk (the next paint asks again).
  void dosyalariTazele();

  const std::vector<Baglanti> &gosterilen() const { return gosterilen_; }
  const std::vector<Satir> &satirlar() const { return satirlar_; }
  const std::vector<baglantilar::SekmeKarti> &sekmeKartlari() const { return kartlar_; }
  bool listeGorunumu() const { return liste_; }
  const QString &bosMetni() const { return bosMetni_; }
  // Geometry in viewport coordinates (empty when not laid out or scrolled away).
  QRect ogeDikdortgeni(int indeks) const;
  int noktadakiOge(const QPoint &nokta) const;
  QRect sekmeKartiDikdortgeni(int kart) const;
  QRect kapatDugmesi(int kart) const;
  int sutun() const { return sutun_; }

  // What the pointer did (indexes into gosterilen / sekmeKartlari).
  std::function<void(int)> dokunuldu;
  std::function<void(int)> uzunBasildi; // a 500 ms hold on a row or a search's child
  std::function<void(int)> sagTiklandi;
  std::function<void(int)> suruklemeBasladi; // a 500 ms hold on a top-level grid tile
  std::function<void(int)> sekmeDokunuldu;
  std::function<void(int)> sekmeKapatildi;
  std::function<void()> geriIstendi; // the mouse's back button
  std::function<void(int indeks, QPoint genel)> klasorMenusuIstendi;
  std::function<void(int indeks)> karoyaBirakildi;

protected:
  void paintEvent(QPaintEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;
  bool viewportEvent(QEvent *e) override;

private:
  struct Isabet {
    enum Tur {
      Hic,
      Oge,
      Kart,
      Kapat,
      Menu
    } tur = Hic;
    int indeks = -1;
  };
  Isabet isabet(const QPoint &nokta) const;
  bool halaBasilan(const Isabet &i) const;
  void yerlesimiKur();
  int satirBul(double y) const;
  double satirUstu(int satir) const { return konum_[std::size_t(satir)]; }
  void sekmeleriCiz(QPainter &p, const QRectF &satir);
  void satirCiz(QPainter &p, const QRectF &kutu, int indeks);
  QRectF karo(int satir, int konum) const;
  void menuDugmesiCiz(QPainter &p, const QRectF &r, bool koyu);
  void birakmaHedefiAyarla(int indeks);

  std::vector<Baglanti> gosterilen_;
  QHash<qint64, int> cocukSayisi_;
  galeri::Gruplar gruplar_;
  bool liste_ = false;
  QString bosMetni_;
  std::vector<baglantilar::SekmeKarti> kartlar_;
  QString sekmeBasligi_;
  int sekmeKaydirma_ = 0;
  QSet<qint64> secim_;
  std::optional<qint64> suruklenen_;
  std::vector<Satir> satirlar_;
  std::vector<double> konum_; // top of every row, and the total at the end
  int sutun_ = 1;
  double karoG_ = 1, karoY_ = 1;
  KaroDosyaDenetcisi *denetci_ = nullptr;
  std::unique_ptr<Zamanlayici> uzunBasma_; // 500 ms of saat()
  Isabet basilan_;
  qint64 basilanId_ = 0; // the link pressed, so a delivery meanwhile cannot redirect the press
  QPoint basmaNoktasi_;
  bool basmaGecerli_ = false;
  int birakmaHedefi_ = -1;
};

// The delete target shown while a tile is dragged: a circle 28 above the bottom edge, 64
// across idle and 84 while a tile hovers, the change animated over 120 ms on saat().
// It takes only the link drag its screen runs (`kabul` answers for the dragged id), so
// another program's drop is refused whatever it carries.
class BaglantiSilmeHedefi : public QWidget {
  Q_OBJECT
public:
  static constexpr int kBos = 64;
  static constexpr int kUstunde = 84;
  static constexpr int kSureMs = 120;
  explicit BaglantiSilmeHedefi(QWidget *ust = nullptr);
  ~BaglantiSilmeHedefi() override;
  double cap() const { return cap_; }
  bool ustunde() const { return ustunde_; }
  std::function<bool(qint64 id)> kabul;
  std::function<void()> birakildi;
  std::function<void()> boyutOturdu; // the change of size has ended

protected:
  void paintEvent(QPaintEvent *e) override;
  void dragEnterEvent(QDragEnterEvent *e) override;
  void dragLeaveEvent(QDragLeaveEvent *e) override;
  void dropEvent(QDropEvent *e) override;

private:
  void hedefe(bool ustunde);
  bool kabulEder(const QMimeData *veri) const;
  double cap_ = kBos;
  double baslangicCap_ = kBos;
  qint64 baslangicMs_ = 0;
  bool ustunde_ = false;
  std::unique_ptr<Zamanlayici> adim_;
};

class BaglantilarEkrani final : public QWidget, public GeriYakalayan {
  Q_OBJECT
public:
  explicit BaglantilarEkrani(Veritabani &db, QWidget *ust = nullptr);
  ~BaglantilarEkrani() override;

  // The preference store the screen reads and writes its view choice in (tests); null:
  // the settings store's.
  static void tercihDeposuAyarla(TercihDeposu *depo);
  // How a drag is run (tests record it instead); null: QDrag::exec.
  using SuruklemeCalistirici = std::function<void(QDrag *)>;
  static void suruklemeCalistiriciAyarla(SuruklemeCalistirici c);
  // The image a drag carries: a 72 × 72 rounded square in the primary colour with `n`.
  static QPixmap suruklemeResmi(int n);

  bool geriYakala() override;

  // The state, for the shell and tests.
  const std::vector<qint64> &secim() const { return secim_; }
  bool aramaModu() const { return aramaModu_; }
  bool listeGorunumu() const { return liste_; }
  bool surukleniyor() const { return surukleniyor_; }
  BaglantiListesi *liste() const { return liste_w_; }
  BaglantiSilmeHedefi *silmeHedefi() const { return silmeHedefi_; }

  // The actions of the bar (each also reachable by its button).
  void aramaDegistir();
  void gorunumDegistir();
  void secimiTemizle();
  QCoro::Task<void> hepsiniCal();
  QCoro::Task<void> listeyiPaylas();
  QCoro::Task<void> sil();
  // The add menu, the folder menu of a shown folder, and what they run.
  void ekleMenusuAc();
  void klasorMenusuAc(const Baglanti &klasor, QPoint genel);
  QCoro::Task<void> adresEkle();
  QCoro::Task<void> klasorMenuSecimi(QString secim, Baglanti klasor);
  // The selection's new folder and add to album, and a drop on the tile of `hedef`.
  QCoro::Task<void> klasorOlustur();
  QCoro::Task<void> albumeEkle();
  QCoro::Task<void> birlestir(Baglanti hedef);

protected:
  void keyPressEvent(QKeyEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void showEvent(QShowEvent *e) override;

private:
  void cubuguKur();
  void cubuguGuncelle();
  void yenidenKur();
  void satirlarGeldi(const std::vector<Baglanti> &satirlar);
  QCoro::Task<void> sekmeleriOku();
  QCoro::Task<std::vector<Baglanti>> acilmisHedef(std::vector<Baglanti> hedef);
  void dokun(int indeks);
  void secimeEkle(qint64 id);
  void suruklemeyeBasla(int indeks);
  void yerlestir();
  void yerleriPlanla();
  void yerleriYaz();
  TercihDeposu *depo() const;
  QCoro::Task<std::optional<Baglanti>> yeniKlasor();
  // These run to their end when the screen closes meanwhile.
  static QCoro::Task<void> ayarlariUygula(Veritabani &db, Baglanti klasor, KlasorSonuc sonuc);
  static QCoro::Task<void> albumDurumu(Veritabani &db, Baglanti klasor, bool acik);
  static QCoro::Task<void> albumuEsitle(Veritabani &db, Baglanti klasor);
  void tasindi(int n);

  Veritabani &db_;
  std::vector<Baglanti> satirlar_;
  bool satirlarGeldi_ = false;
  baglantilar::Icerik icerik_;
  std::vector<qint64> secim_;
  bool aramaModu_ = false;
  bool liste_ = false;
  bool surukleniyor_ = false;
  bool silmeyeBirakildi_ = false;
  std::optional<qint64> suruklenen_;
  std::optional<Baglanti> karoyaBirakildi_; // the tile the running drag was dropped on
  quint64 sekmeNesli_ = 0;
  bool yerPlanli_ = false;

  QWidget *cubuk_ = nullptr;
  QToolButton *kapat_ = nullptr;
  QLabel *baslik_ = nullptr;
  QLineEdit *arama_ = nullptr;
  QToolButton *ara_ = nullptr;
  QToolButton *gorunum_ = nullptr;
  QToolButton *hepsiniCal_ = nullptr;
  QToolButton *paylas_ = nullptr;
  QToolButton *sil_ = nullptr;
  QToolButton *klasorOlustur_ = nullptr;
  QToolButton *albumeEkle_ = nullptr;
  QToolButton *ekle_ = nullptr;
  BaglantiListesi *liste_w_ = nullptr;
  BaglantiSilmeHedefi *silmeHedefi_ = nullptr;
  QToolButton *tarayici_ = nullptr;
  std::unique_ptr<Abonelik> satirAboneligi_, sekmeAboneligi_, ayarAboneligi_;
};

} // namespace kavilo
