#pragma once

// A draggable round thumb over the right edge of a long scrolling area. It sits at the
// height of the area's scroll fraction and shows the day and short month of the item at
// that fraction; while dragged it grows, scrolls the area directly and shows the full
// date and, when the item's day has a label, the label beside it.
//
// The widget is a child of the scroll area and keeps its own geometry to the thumb row,
// so the rest of the area takes the pointer as before. UI thread only.

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractScrollArea;
class QVariantAnimation;

namespace kavilo {

class Zamanlayici;

namespace hizli_tarih {
constexpr double kBaskiCapi = 46;         // the thumb's diameter
constexpr double kBuyumePayi = 0.14 * 46; // room for the enlarged thumb
constexpr double kEnAzKaydirma = 500;     // the scroll range below which no thumb shows
constexpr int kEnAzTarih = 25;            // the number of dates at or below which no thumb shows
constexpr double kHareketEsigi = 0.002;   // scroll changes below this do not move the thumb
constexpr int kEtiketSuresiMs = 3000;

// The item under the fraction: -1 without dates, else round(kesir × (n − 1)) with
// halves away from zero, clamped to the list.
int indeks(double kesir, int n);
// The length of the thumb's track.
double izUzunlugu(double yukseklik, double ustBosluk, double altBosluk, double altGuvenli = 0);
bool gorunur(double enCokKaydirma, int tarihSayisi, bool tarihVar);
// The fraction after a drag by `delta` from `kesir`.
double suruklemeKesri(double kesir, double iz, double delta);
// The fraction of a scroll offset.
double kaydirmaKesri(double konum, double enCok);
} // namespace hizli_tarih

class HizliTarihKaydirici : public QWidget {
  Q_OBJECT
public:
  explicit HizliTarihKaydirici(QAbstractScrollArea *alan);
  ~HizliTarihKaydirici() override;

  // One date and one label ("" for none) per item, in display order.
  void verileriAyarla(QVector<QDateTime> tarihler, QStringList etiketler);
  void bosluklariAyarla(double ust, double alt);

  double kesir() const { return kesir_; }
  bool surukleniyor() const { return surukleniyor_; }
  bool etiketGosteriliyor() const { return etiketGoster_; }
  bool baskiGorunur() const;
  int indeks() const { return hizli_tarih::indeks(kesir_, static_cast<int>(tarihler_.size())); }
  std::optional<QDateTime> tarih() const;
  std::optional<QString> etiket() const;
  // Where the thumb is, in the scroll area's coordinates.
  QRectF baskiAlani() const;

  // The drag steps (also driven by the mouse handlers).
  void surukleBasladi();
  void surukleGuncelle(double dikeyDelta);
  void surukleBitti();

protected:
  void paintEvent(QPaintEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void kaydirmaDinle();
  void yerlestir();
  double iz() const;
  QSize satirBoyutu() const;

  QPointer<QAbstractScrollArea> alan_;
  QVector<QDateTime> tarihler_;
  QStringList etiketler_;
  double ust_ = 10;
  double alt_ = 0;
  double kesir_ = 0;
  bool surukleniyor_ = false;
  bool etiketGoster_ = false;
  double sonFareY_ = 0;
  std::unique_ptr<Zamanlayici> gizle_;
  QVariantAnimation *olcek_ = nullptr;
  double olcekDegeri_ = 1.0;
};

} // namespace kavilo
