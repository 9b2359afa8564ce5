#pragma once

// The viewer's thumbnail strip: every item of its list as a small thumbnail along the
// bottom edge, the current one in a framed slot in the middle, and a chip naming the day
// of the group the middle item belongs to. Dragging or wheeling it scrubs the list
// (`onizleme` with each index that comes under the frame), letting go snaps to the
// nearest slot and chooses it (`secildi`), a tap chooses the slot tapped; a new current
// index from outside glides the strip to it. One painted widget: only the visible slots
// are drawn, so the list may hold 100 000 items. UI thread only.

#include "veritabani/kayitlar.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

class SeritGezgini : public QWidget {
  Q_OBJECT
public:
  static constexpr int kAdim = 57;       // slot pitch
  static constexpr int kKucukBoy = 55;   // thumbnail
  static constexpr int kCerceveBoy = 62; // framed middle slot
  static constexpr int kYukseklik = 78;
  static constexpr int kKucukGenislik = 220; // decode width of the thumbnails

  using Erisim = std::function<const Oge &(int)>;
  // `yerelYol`: the file this device may open for an item, or none.
  using YerelYol = std::function<std::optional<QString>(const Oge &)>;

  SeritGezgini(int sayi, Erisim erisim, YerelYol yerelYol, int gecerli, QWidget *ust = nullptr);

  void renkAyarla(QColor arkaPlan, QColor onPlan);
  // The viewer's current index; glides there unless the strip itself chose it.
  void gecerliAyarla(int indeks);
  qreal ofset() const { return ofset_; }
  qreal enBuyukOfset() const { return qreal(std::max(0, sayi_ - 1)) * kAdim; }
  int ortadaki() const;
  bool kayiyor() const { return kaydiriliyor_; }
  // The label of the day chip now, and the indices where a day begins (walked on first
  // ask; the chip itself reads only the item at the middle).
  QString gunEtiketi() const { return etiket_; }
  const std::vector<int> &grupBaslari() const;

  // The item at `indeks` was replaced: its thumbnail's file is looked up again.
  void kaynakUnut(int indeks);

  // Tests: the snapping and gliding animations end at once.
  void animasyonsuzAyarla(bool b) { animasyonsuz_ = b; }

signals:
  void kaydirmaBasladi();
  void onizleme(int indeks);
  void secildi(int indeks);

protected:
  void paintEvent(QPaintEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void mouseMoveEvent(QMouseEvent *olay) override;
  void mouseReleaseEvent(QMouseEvent *olay) override;
  void wheelEvent(QWheelEvent *olay) override;
  void resizeEvent(QResizeEvent *olay) override;

private:
  void ofsetAyarla(qreal o);
  void kaydirmaGuncelle();
  void kaydirmaBitti();
  void animasyonla(qreal hedef, int sureMs, std::function<void()> bitince);
  void ortaya(int indeks);
  void etiketGuncelle();
  // Where a slot's thumbnail comes from: a file to decode (empty: none, a placeholder),
  // or the item's local file is missing. Looked up once per index while the strip
  // lives (as the pages test their files once per viewer), at most kKaynakSiniri kept.
  struct Kaynak {
    QString yol;
    bool eksik = false;
  };
  static constexpr int kKaynakSiniri = 4096;
  const Kaynak &kaynak(int indeks);
  static const QPixmap &eksikKaro(int kenar, qreal dpr);
  void kucukCiz(QPainter &p, const QRectF &alan, int indeks);
  int indeksNoktada(qreal x) const;

  int sayi_;
  Erisim erisim_;
  YerelYol yerelYol_;
  QColor arka_ = Qt::black, on_ = Qt::white;
  qreal ofset_;
  bool programli_ = false;
  int sonOrtalanan_ = -1;
  int sonOnizleme_ = -1;
  mutable std::optional<std::vector<int>> grupBaslari_;
  QVariantAnimation anim_;
  std::function<void()> animBitince_;
  bool animasyonsuz_ = false;
  // The drag.
  std::optional<QPointF> bas_;
  qreal basOfset_ = 0;
  bool kaydiriliyor_ = false;
  QTimer tekerBitti_;
  QHash<int, Kaynak> kaynaklar_;
  // The day chip and its cross-fade.
  QString etiket_, eskiEtiket_;
  QVariantAnimation solma_;
};

} // namespace kavilo
