#pragma once

// The collection card of the home dashboard, the album list, the social apps screen,
// the device screens and the file browser: a title row (a coloured badge with an icon,
// the title, an optional second line, a busy mark, the count and size, extra views, a
// chevron) and a preview whose height follows the card's width. `KlasorKartiListesi` lays
// such cards out: one above the other in portrait, two columns of 280 px cells in
// landscape (the window at least as wide as it is tall).
//
// The card paints its frame and title row itself; the preview (`icerik`) and the extra
// views (`ekler`) are child widgets it places. The preview is clipped to a corner radius
// of 10; with no items the card shows the "genel_oge_yok" text instead of it. Texts are
// plain (never rich text) and shortened at user-perceived character boundaries.
// UI thread only.

#include "widgets/cizgi_simgeleri.h"

#include <QColor>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVariantAnimation;

namespace kavilo {

namespace widgets {
class Dalga;
class YuvarlakKap;
} // namespace widgets

// The cards' text face: the theme's body font at `boyut` px and weight `kalinlik`.
QFont kartYazisi(qreal boyut, int kalinlik);

struct KlasorKartiAyari {
  QString baslik;
  Simge ikon = Simge::klasor;
  QPixmap ikonGorseli; // shown in the badge instead of `ikon` when set
  bool ikonGorseliYuvarlak = false;
  QString altBaslik;
  // 0 shows the empty text instead of the preview; it also sets the preview height.
  int ogeSayisi = 0;
  std::optional<qint64> adet;
  QString boyutMetni;
  QColor renk;
  bool mesgulIsareti = false;
  bool okGizle = false;
  QString kartAnahtari;
  // In portrait the card takes its natural height, the preview's from its width.
  bool dogalYukseklik = false;
  qreal izgaraOrani = 1.0;
  qreal izgaraKenari = 4;
  qreal sutunAraligi = 3;
  qreal satirAraligi = 2;
  int enFazlaSatir = 3;
  int sutunSayisi = 5;
};

// Whether a widget's window is in landscape (at least as wide as tall).
bool yatayPencere(const QWidget *w);

class KlasorKarti : public QWidget {
  Q_OBJECT
public:
  static constexpr qreal kYaricap = 18;
  static constexpr qreal kIcPay = 9;

  KlasorKarti(KlasorKartiAyari ayar, QWidget *icerik, std::function<void()> dokununca = {}, QWidget *ust = nullptr);
  ~KlasorKarti() override;

  const KlasorKartiAyari &ayar() const { return ayar_; }
  // New values (the preview and the extra views stay).
  void ayarla(KlasorKartiAyari ayar);
  // The views at the end of the title row (taken over; the old ones are deleted).
  void eklerAyarla(std::vector<QWidget *> ekler);
  void dokunmaAyarla(std::function<void()> dokununca) { dokununca_ = std::move(dokununca); }
  QWidget *icerik() const { return icerik_; }

  // The preview height for a preview of `genislik`: rows of cells as the geometry gives
  // them (at least one, at most `enFazlaSatir`), the gaps between rows and 2.
  static qreal izgaraYuksekligi(const KlasorKartiAyari &a, qreal genislik);
  // "12 · 3.4 MB": the count when given, the size when not empty, joined by " · ".
  static QString ozetMetni(const std::optional<qint64> &adet, const QString &boyutMetni);

  // Adaptive: `dogalYukseklik` and the window in portrait.
  bool uyarlanir() const;
  bool hasHeightForWidth() const override { return uyarlanir(); }
  int heightForWidth(int genislik) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Where the parts lie now (tests).
  QRectF baslikAlani() const;
  QRectF onizlemeAlani() const;
  bool bosMetinGorunur() const { return ayar_.ogeSayisi <= 0; }

signals:
  void dokunuldu();

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void changeEvent(QEvent *e) override;
  // A subclass whose held press took the gesture: the release ending this press is no tap.
  void dokunmayiYut() { dokunmaYutulur_ = true; }

private:
  struct Yerlesim {
    QRectF baslik, onizleme;
  };
  Yerlesim yerlesim(QSizeF boyut) const;
  qreal baslikYuksekligi() const;
  qreal bosMetinYuksekligi() const;
  void yerlestir();
  void mesgulAnimasyonu();
  // The accessible name (the title) and description (the count and size).
  void erisimMetinleri();
  void baslikCiz(QPainter &p, const QRectF &alan);

  KlasorKartiAyari ayar_;
  QPointer<QWidget> icerik_;
  widgets::YuvarlakKap *kap_ = nullptr;
  std::vector<QPointer<QWidget>> ekler_;
  std::function<void()> dokununca_;
  bool dokunmaYutulur_ = false;
  widgets::Dalga *dalga_ = nullptr;
  QVariantAnimation *donme_ = nullptr;
  qreal aci_ = 0;
};

// The list of cards of a scrolling page. Portrait with natural heights: every card one
// above the other at its natural height, 14 apart. Portrait otherwise: every card in a
// box 280 tall, 14 apart. Landscape: two columns, cells 280 tall, 14 between rows and
// 12 between columns. The outer inset wraps it all. The list places the cards it is
// given (made its children) and hides the others it holds; their owner deletes them.
class KlasorKartiListesi : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHucreYuksekligi = 280;
  static constexpr int kSatirAraligi = 14;
  static constexpr int kSutunAraligi = 12;

  explicit KlasorKartiListesi(bool dogalYukseklik, QMargins dis = QMargins(10, 8, 10, 4), QWidget *ust = nullptr);

  void kartlariAyarla(const std::vector<QWidget *> &kartlar);
  const std::vector<QPointer<QWidget>> &kartlar() const { return kartlar_; }
  bool yatay() const { return yatayPencere(this); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int genislik) const override;
  QSize sizeHint() const override;

signals:
  // The height for the current width changed (a card's natural height, the cards).
  void yukseklikDegisti();

protected:
  bool event(QEvent *e) override;
  void resizeEvent(QResizeEvent *) override;

private:
  // The boxes of the cards for a width; the total height in `yukseklik`.
  std::vector<QRect> kutular(int genislik, int *yukseklik) const;
  void yerlestir();

  bool dogal_;
  QMargins dis_;
  std::vector<QPointer<QWidget>> kartlar_;
  int sonYukseklik_ = -1;
};

// A vertical scroll view over `icerik` (a widget with height-for-width): the content
// keeps the viewport's width and its own height for it, and follows its
// `yukseklikDegisti` when it has one.
class KartKaydirici : public QWidget {
  Q_OBJECT
public:
  KartKaydirici(KlasorKartiListesi *icerik, QWidget *ust = nullptr);
  KlasorKartiListesi *icerik() const { return icerik_; }
  QScrollArea *alan() const { return alan_; }

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void boyutla();
  QScrollArea *alan_;
  KlasorKartiListesi *icerik_;
};

} // namespace kavilo
