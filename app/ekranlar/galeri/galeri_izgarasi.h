#pragma once

// The gallery's virtualised grid: group headers and rows of cells whose heights are
// computed before layout, so any row is placed without measuring those before it. No
// widget per item: every visible cell is drawn by the cell drawer. Also shows the
// folder tiles of the folder grouping. UI thread only.

#include "ekranlar/galeri/galeri_hucre_cizici.h"
#include "ekranlar/galeri_duzeni.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace kavilo {

class HizliTarihKaydirici;
class Zamanlayici;

class GaleriIzgarasi : public QAbstractScrollArea {
  Q_OBJECT
public:
  enum class Kip {
    Gruplar,
    KlasorKarolari
  };

  explicit GaleriIzgarasi(QWidget *ebeveyn = nullptr);
  ~GaleriIzgarasi() override;

  void hucreCiziciAyarla(GaleriHucreCizici *cizici);
  GaleriHucreCizici *hucreCizici() const { return cizici_; }
  void hucreDurumuAyarla(const GaleriHucreDurumu &durum);
  // The header edit button is left out in a remote gallery.
  void uzakGaleriAyarla(bool uzak) {
    uzakGaleri_ = uzak;
    viewport()->update();
  }

  // Groups of the displayed list, with each group's label ("" for none).
  void gruplariAyarla(std::shared_ptr<const std::vector<Oge>> ogeler, galeri::Gruplar gruplar,
                      QStringList grupEtiketleri, bool listeModu);
  // Folder tiles: one per group (already in display order), each with its key as title.
  void klasorKarolariAyarla(std::shared_ptr<const std::vector<Oge>> ogeler, galeri::Gruplar gruplar);
  Kip kip() const { return kip_; }

  // Space kept free above the first row.
  void ustPayAyarla(int pay);
  int ustPay() const { return ustPay_; }

  // Selection mode and the selected items (asked per visible cell), and how far each
  // item has faded (1 shown, 0 gone; absent: all shown).
  void secimAyarla(bool secimModu, std::function<bool(int indeks)> seciliMi);
  void silinmeAyarla(std::function<double(const Oge &)> silinme);
  const galeri::Gruplar &gruplar() const { return gruplar_; }

  // Column settings of the two orientations (2..8).
  int sutunAyari() const;
  void sutunAyarla(int n, bool yatay);
  bool yatay() const;
  galeri::IzgaraOlcusu olcu() const { return olcu_; }

  const std::vector<galeri::Satir> &satirlar() const { return satirlar_; }
  const std::vector<double> &satirYukseklikleri() const { return yukseklik_; }
  double icerikYuksekligi() const { return konum_.empty() ? 0 : konum_.back(); }
  double baslikTemelYuksekligi() const;

  // The cell of a displayed item in viewport coordinates (empty when not laid out).
  QRect ogeDikdortgeni(int indeks) const;
  // The displayed item under a viewport point, -1 for none.
  int noktadakiOge(const QPoint &nokta) const;
  int noktadakiKlasor(const QPoint &nokta) const;
  // The first item whose row is visible, and the distance of that row's top from the
  // viewport's top; -1 when there is none.
  int ilkGorunurOge(int *ofset = nullptr) const;
  void ogeyeKaydir(int indeks, int ofset = 0);
  // The first row of a group (its header).
  void grubaKaydir(int grup);
  double grupKonumu(int grup) const;

  HizliTarihKaydirici *tarihKaydirici() const { return kaydirici_; }

signals:
  void ogeTiklandi(int indeks);
  void cevrimdisiRozetiTiklandi(int indeks);
  void klasorTiklandi(const QString &anahtar);
  void sagTiklandi(int indeks, const QPoint &global);
  // A left press held 500 ms or moved past the drag distance: the press point, then
  // every later move while the button stays down (the grid keeps the mouse even past
  // its edges), then the release.
  void uzunBasmaBasladi(const QPoint &global);
  void uzunBasmaHareket(const QPoint &global);
  void uzunBasmaBitti();
  void grupDuzenleTiklandi(int grup);
  // The check box that takes the edit button's place in selection mode.
  void grupSecimTiklandi(int grup);
  void sutunDegisti(int ayar);

protected:
  void paintEvent(QPaintEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void leaveEvent(QEvent *e) override;
  bool viewportEvent(QEvent *e) override;

private:
  void yerlesimiKur();
  void kaydirmaCubugunuGuncelle();
  int satirBul(double y) const;
  double etiketYuksekligi(const QString &etiket, double genislik) const;
  void baslikCiz(QPainter &p, const QRectF &satir, int grup);
  void klasorKarosuCiz(QPainter &p, const QRectF &kutu, int grup);
  QRectF klasorKarosu(int grup) const;
  QRectF duzenleButonu(int satir) const;
  void gorunurleriBildir();
  GaleriHucreDurumu durumu(int indeks) const;
  void yakinlastir(int yeni);

  QPointer<GaleriHucreCizici> cizici_;
  QMetaObject::Connection yenidenCizBagi_;
  GaleriHucreDurumu temelDurum_;
  bool uzakGaleri_ = false;
  Kip kip_ = Kip::Gruplar;
  std::shared_ptr<const std::vector<Oge>> ogeler_;
  galeri::Gruplar gruplar_;
  QStringList grupEtiketleri_;
  bool listeModu_ = false;
  int ustPay_ = 0;
  int dikey_ = galeri::kDikeyVarsayilan;
  int yatayAyar_ = galeri::kYatayVarsayilan;
  galeri::IzgaraOlcusu olcu_;
  std::vector<galeri::Satir> satirlar_;
  std::vector<double> yukseklik_;
  std::vector<double> konum_; // top of every row, and the total at the end
  int karoSutun_ = 3;
  double karoGenislik_ = 1, karoYukseklik_ = 1;
  HizliTarihKaydirici *kaydirici_ = nullptr;
  QTimer gorunurZamanlayici_;
  std::unique_ptr<Zamanlayici> uzunBasma_; // 500 ms of saat()
  QPoint basmaNoktasi_;
  int basilanOge_ = -1;
  bool basmaGecerli_ = false;
  bool surukleniyor_ = false;
  bool secimModu_ = false;
  std::function<bool(int)> seciliMi_;
  std::function<double(const Oge &)> silinme_;
  int ustundeki_ = -1;
  int tutamBaslangici_ = -1;
  double yerelOlcek_ = 1.0;
  std::pair<int, int> sonGorunur_{-1, -1};
};

} // namespace kavilo
