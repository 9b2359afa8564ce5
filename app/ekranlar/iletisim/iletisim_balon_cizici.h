#pragma once

// The one delegate of the timeline: it lays out and paints date pills, deletion traces
// and every kind of balloon from the row and the balloon facts (iletisim_balonlari.h).
// The same layout gives the rectangles of a balloon's buttons, which the screen covers
// with real buttons for the visible rows (reachable by Tab, Enter and screen readers).
// Heights are cached by row key and width. UI thread only.

#include "ekranlar/iletisim/iletisim_balonlari.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace kavilo {

class IletisimSatirModeli;

struct BalonYerlesimi {
  int yukseklik = 0;
  QRect balon;  // the balloon (or pill, or trace line) in row coordinates
  QRect etiket; // the sender label above it, or empty
  QRect izgara; // item balloons: the cell grid
  QList<QRect> hucreler;
  QRect halka;
  struct Dugme {
    BalonDugmesi tur;
    QRect alan;
    QString metin;
  };
  QList<Dugme> dugmeler;
};

// A balloon's background as it is kept: the balloon's size, its status colour (none: the
// neutral one), the theme and the device pixel ratio.
struct BalonSusuIstegi {
  QSize alan;
  std::optional<QRgb> renk;
  bool koyu = false;
  qreal dpr = 1;
};

class IletisimBalonCizici final : public QStyledItemDelegate {
  Q_OBJECT
public:
  IletisimBalonCizici(IletisimSatirModeli *model, bool grup, QObject *ust = nullptr);

  // The sender label of a device id in a group.
  std::function<QString(const QString &cihazId)> gonderenEtiketi;
  // The busy flags of answers on the way, by record id.
  std::function<bool(const QString &kayitId)> mesgulMu;
  // The thumbnail or preview of a record for a cell (null: the placeholder).
  std::function<QPixmap(const IletisimKaydi &k, bool hazir, int boyut)> hucreResmi;

  BalonYerlesimi yerlesim(int satir, int genislik) const;
  // What the row reads as, for screen readers: the lines the balloon paints (title, text,
  // the line under it and its status), one a line; a date pill its date.
  QString erisimMetni(int satir) const;
  void unut(const QString &anahtar) { yukseklikler_.remove(anahtar); }
  // Keeps `kopya` (from yuvarlakHucre) as `resim`'s cell of `boyut` at `dpr`.
  void hucreKopyasiKoy(const QPixmap &resim, QSize boyut, qreal dpr, const QPixmap &kopya) const;
  // How many cells' rounded copies this delegate has made itself.
  int arayuzdeYuvarlanan() const { return arayuzdeYuvarlanan_; }
  // The background row `satir` will want at `genislik` in `pal` and `dpr`, when it is
  // kept as a picture and none is kept yet; made ahead on a worker (balonSusuResmi) and
  // handed back with balonSusuKoy, the row's first paint only copies it.
  std::optional<BalonSusuIstegi> eksikBalonSusu(int satir, int genislik, const QPalette &pal, qreal dpr) const;

  QSize sizeHint(const QStyleOptionViewItem &secenek, const QModelIndex &indeks) const override;
  void paint(QPainter *p, const QStyleOptionViewItem &secenek, const QModelIndex &indeks) const override;

private:
  bool etiketli(const IletisimSatiri &s) const;
  // The facts of a balloon that is not an item's (album, expression, pairing, group).
  TekBalonBilgisi tekBalon(const IletisimSatiri &s) const;
  // A cell's picture with rounded corners, from a rounded copy kept per picture, cell
  // size and device pixel ratio.
  void hucreCiz(QPainter &p, const QRect &h, const QPixmap &resim) const;
  struct HucreAnahtari {
    qint64 resim;
    QSize boyut;
    qreal dpr;
    bool operator==(const HucreAnahtari &) const = default;
    friend size_t qHash(const HucreAnahtari &a, size_t tohum = 0) {
      return qHashMulti(tohum, a.resim, a.boyut.width(), a.boyut.height(), a.dpr);
    }
  };
  IletisimSatirModeli *model_;
  bool grup_;
  mutable QHash<QString, QPair<int, int>> yukseklikler_; // key → (width, height)
  // Rounded cells, at most about 24 MB (cost in KiB).
  mutable QCache<HucreAnahtari, QPixmap> hucreler_{24 * 1024};
  mutable int arayuzdeYuvarlanan_ = 0;
};

// A picture scaled to cover a cell of `boyut` logical pixels at `dpr`,
// centred, its corners (radius 8) left transparent: what a cell shows, ready to be copied
// unscaled. Any thread.
QImage yuvarlakHucre(const QImage &resim, QSize boyut, qreal dpr);

// The balloon's background: a gradient of the status colour, or the neutral one, with
// its shadow. Kept as one picture per size, colour, theme and device pixel ratio.
void balonSusu(QPainter &p, const QRectF &alan, std::optional<QRgb> renk, bool koyu);
// That picture's key among the kept pictures, the picture made on any thread, and kept
// for the paints to come (UI thread).
QString balonSusuAnahtari(const BalonSusuIstegi &i);
QImage balonSusuResmi(const BalonSusuIstegi &i);
void balonSusuKoy(const BalonSusuIstegi &i, const QImage &resim);

} // namespace kavilo
