#pragma once

// The layer inspector: while `TaniDebugYardimcisi::katmanModuAktif()` is on, a layer
// over the content area takes every press and names the widget under it: the deepest
// child there (QWidget::childAt from the content widget), its chain of parents up to
// the content widget, the nearest of our own widgets on that chain (Qt's generic
// building blocks are passed over), the screen it lies in and a listing of the subtree
// around it. The result opens in a sheet over the window; while the sheet is open the
// layer lets presses through. A widget's name is its class name (without the namespace),
// followed by "-[" objectName "]" when it has one. UI thread only.

#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace kavilo {

struct KatmanAnalizi {
  QString dokunulan;
  std::optional<QString> ekranAdi;
  QString ozelIsim;
  std::optional<QString> kisaAd;
  QStringList ataZinciri; // from the tapped widget up to the content widget
  // Where the subtree listing starts (the seventh widget up the chain, else the content
  // widget). The listing is written when first asked for (the sheet shows it behind a
  // button), not at every tap: on a tree of thousands of widgets that was most of a tap's
  // cost. Empty when that widget has gone.
  QPointer<QWidget> altAgacKoku;
  QString altAgac() const;
  std::optional<QRect> dikdortgen; // in window coordinates

  // "Özel isim: …" and the other short lines; the full text adds the chain and the subtree.
  QString kisaMetin() const;
  QString tamMetin() const;

private:
  mutable std::optional<QString> altAgac_;
};

namespace tani {
inline constexpr int kAltAgacEnFazlaSatir = 2000;
inline constexpr int kAltAgacDerinlik = 8;
QString ogeAdi(const QObject *o);
QString cekirdekAd(const QString &ad);
bool genelMi(const QString &cekirdek);
std::optional<QString> kisaAd(const QString &cekirdek);
// The listing from `baslangic` (depth 0), two spaces a level, each branch cut at depth 8
// with a line of "…"; past 2000 lines one line "… (+n satır)".
QString altAgacYaz(const QWidget *baslangic);
// The analysis at `pencereKonumu` (window coordinates) under `kok`; none when nothing
// of it lies there.
std::optional<KatmanAnalizi> analizEt(QWidget *kok, QPoint pencereKonumu);
} // namespace tani

class KatmanSonucSayfasi;

class TaniKatmanGosterici final : public QWidget {
  Q_OBJECT
public:
  // Lies over `icerik` (the content widget it analyses), a child of `ust`.
  TaniKatmanGosterici(QWidget *icerik, QWidget *ust);
  ~TaniKatmanGosterici() override;
  // A press at `pencereKonumu`: analyses and opens the sheet.
  void dokunuldu(QPoint pencereKonumu);
  const std::optional<KatmanAnalizi> &sonAnaliz() const { return analiz_; }
  KatmanSonucSayfasi *sayfa() const { return sayfa_; }
  QToolButton *kapatDugmesi() const { return kapat_; }

protected:
  void paintEvent(QPaintEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void resizeEvent(QResizeEvent *olay) override;
  void hideEvent(QHideEvent *olay) override;

private:
  void sayfaKapandi();
  QPointer<QWidget> icerik_;
  std::optional<KatmanAnalizi> analiz_;
  QPointer<KatmanSonucSayfasi> sayfa_;
  QToolButton *kapat_ = nullptr;
};

// The result sheet: over the window's lower part (60 % of its height at first, dragged
// between 30 % and 95 % by its top edge).
class KatmanSonucSayfasi final : public QWidget {
  Q_OBJECT
public:
  KatmanSonucSayfasi(const KatmanAnalizi &a, QWidget *pencere);
  QString baslik() const;
  QString altBaslik() const;
  QPlainTextEdit *altAgacAlani() const { return altAgac_; }
  QToolButton *dugme(const QString &ad) const; // "kisaKopyala", "tamKopyala", "kapat"
  void altAgaciGoster(bool goster);
  qreal oran() const { return oran_; }
  void oranAyarla(qreal oran);

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void mouseMoveEvent(QMouseEvent *olay) override;
  void paintEvent(QPaintEvent *olay) override;

private:
  void yerlestir();
  KatmanAnalizi a_;
  qreal oran_ = 0.6;
  std::optional<qreal> suruklemeY_;
  QLabel *baslik_ = nullptr, *altBaslik_ = nullptr;
  QPlainTextEdit *altAgac_ = nullptr;
  QWidget *altAgacKutusu_ = nullptr;
  QWidget *detayDugmesi_ = nullptr;
};

} // namespace kavilo
