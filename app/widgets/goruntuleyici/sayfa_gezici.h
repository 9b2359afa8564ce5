#pragma once

// A horizontal pager of a fixed number of pages, one per view width. It keeps the
// current page and both neighbours built (through the builder it was given) and drops
// the others. Paged by a mouse or touch drag (which starts after 15 px and flings with
// the fast page physics), by a horizontal touchpad scroll or wheel, and by code (250 ms
// animated, or a jump). `sayfaDegisti` reports every change of the page in view (the
// rounded position). A page that takes touch events itself (the zoomable picture) still
// pages by a one-finger swipe, taken here through the event filter; a second finger ends
// that swipe, and no swipe starts again until every finger is up. A page whose widget
// carries the property kKendiSurukler (documents, where a drag selects text) is never
// swiped by a drag over it; the wheel and code still page. UI thread only.

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QTouchEvent;

namespace kavilo {

class SayfaGezici : public QWidget {
  Q_OBJECT
public:
  using Kurucu = std::function<QWidget *(int indeks, QWidget *ust)>;
  // The dynamic property (bool) of a page, or of a widget inside one, whose drags are its own.
  static constexpr const char *kKendiSurukler = "kavilo_kendiSurukler";

  SayfaGezici(int sayfaSayisi, int baslangic, Kurucu kurucu, QWidget *ust = nullptr);
  ~SayfaGezici() override;

  int sayfaSayisi() const { return sayi_; }
  int gecerliSayfa() const { return gecerli_; }
  // Position in pages (fractional while moving).
  qreal konum() const { return konum_; }
  bool hareketli() const { return surukleniyor_ || anim_.state() == QAbstractAnimation::Running; }

  // Paging by the user's drag and scroll (code still pages).
  void sayfalamaAyarla(bool acik) { sayfalamaAcik_ = acik; }
  bool sayfalamaAcik() const { return sayfalamaAcik_; }

  // Animates to `indeks` over 250 ms; nothing when it is outside the pages.
  void sayfayaGit(int indeks);
  // Moves to `indeks` at once.
  void atla(int indeks);

  // The built page of `indeks`, or null.
  QWidget *sayfa(int indeks) const { return sayfalar_.value(indeks); }
  // Builds the page of `indeks` again (when it is built).
  void yenidenKur(int indeks);
  // Every built page's index.
  QList<int> kurulanlar() const { return sayfalar_.keys(); }

signals:
  void sayfaDegisti(int indeks);
  // The pager came to rest on a page.
  void durdu(int indeks);
  // The left button went down and up anywhere over the pages (global positions), also
  // when a page took the press; `suruklendi`: the pages moved with it.
  void basildi(QPointF kuresel);
  void birakildi(QPointF kuresel, bool suruklendi);
  // The number of fingers down on a page that takes touch events changed (0 when the
  // last one left or the touch was cancelled).
  void parmakSayisiDegisti(int sayi);

protected:
  void resizeEvent(QResizeEvent *olay) override;
  bool eventFilter(QObject *nesne, QEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void mouseMoveEvent(QMouseEvent *olay) override;
  void mouseReleaseEvent(QMouseEvent *olay) override;
  void wheelEvent(QWheelEvent *olay) override;

private:
  void konumAyarla(qreal konum);
  void yerlestir();
  void kurVeAt();
  void izle(QObject *nesne);
  void basla(QPointF kuresel);
  bool tasi(QPointF kuresel);
  bool birak(QPointF kuresel);
  void hizala(int hedef);
  bool dokunma(QTouchEvent *olay);
  bool kendiSurukler(QObject *nesne) const;

  int sayi_;
  Kurucu kurucu_;
  qreal konum_;
  int gecerli_;
  QHash<int, QWidget *> sayfalar_;
  bool sayfalamaAcik_ = true;
  QVariantAnimation anim_;

  // The drag.
  std::optional<QPointF> bas_;
  bool surukleniyor_ = false;
  qreal basKonum_ = 0;
  QPointF sonNokta_;
  QElapsedTimer sonZaman_;
  qreal hiz_ = 0; // px/s, positive to the right
  // The touch on a page: fingers down, and whether a second one came during it.
  int parmak_ = 0;
  bool dokunCoklu_ = false;
  // The horizontal touchpad scroll.
  qreal tekerBirikim_ = 0;
  QTimer tekerBitti_;
};

} // namespace kavilo
