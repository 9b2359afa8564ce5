#pragma once

// A PDF as one vertical column of pages, fitted to the width, with no gap, on a black
// background. Ctrl+wheel and a pinch zoom 1–4× at the pointer (zoomed, a horizontal
// scroll pans); the current page is the one under the viewport's centre. Only the
// visible pages and their neighbours are rendered, on a thread of the view's own with a
// document of its own, at the drawn width × the pixel ratio and never beyond the band
// on screen. A layer (marks) is drawn the same way, on a worker into a picture of the
// band, composited over the page and stretched while a zoom runs (from one picture of the
// two made beforehand, when there is one), drawn again at the new scale once it settles;
// page painters draw over each page directly (the stroke being drawn). A drag selects
// text (across pages), a right click asks for the context menu, a click is reported after
// the double-click interval; links are not followed. The view takes no keys.
//
// Document coordinates are PDF points: the pages stacked top to bottom, each centred on
// the widest. Text selections come out as PDF points of each page (origin bottom-left of
// the unturned page, y up, the page's /Rotate undone), the form marks are stored in.
// UI thread only.

#include <QAbstractScrollArea>
#include <QPointer>
#include <QPolygonF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPdfDocument;
class QTimer;

namespace kavilo {

class Zamanlayici;

class PdfSayfaGorunumu : public QAbstractScrollArea {
  Q_OBJECT
public:
  static constexpr double kEnFazlaZoom = 4.0;

  // One page as painters see it: its number from 1, its size as drawn (turned) in
  // points, and its turn in degrees clockwise.
  struct SayfaBilgisi {
    int numara = 1;
    QSizeF boyut;
    int donus = 0;
  };
  // Paints over a page drawn at `dikdortgen` (viewport coordinates).
  using Boyaci = std::function<void(QPainter &, const QRectF &dikdortgen, const SayfaBilgisi &)>;
  // What is costly to draw and changes seldom: `ciz` runs on a worker thread (so it may use
  // only what it holds, a copy of its own), into a picture of a page's band, the page at
  // `dikdortgen`; `sayfalar` are the pages it draws anything on, from 1.
  struct Katman {
    Boyaci ciz;
    std::vector<int> sayfalar;
  };
  // A zoom counts as settled this long after its last step; the layer is drawn anew then.
  static constexpr int kYerlesmeMs = 150;
  // The selected text of one page: its fragments in PDF points (x = left, y = top edge,
  // reaching down to top − height).
  struct MetinAraligi {
    int sayfa = 1;
    std::vector<QRectF> parcalar;
    QString metin;
  };

  explicit PdfSayfaGorunumu(QWidget *ust = nullptr);
  ~PdfSayfaGorunumu() override;

  // Opens the file; false, with the reason in `yuklemeHatasi`, when it cannot be shown
  // (a password, a damaged file, no pages).
  bool yukle(const QString &yol, int baslangicSayfasi = 1);
  const QString &yuklemeHatasi() const { return hata_; }
  bool hazir() const { return !sayfalar_.empty(); }
  int sayfaSayisi() const { return int(sayfalar_.size()); }
  const SayfaBilgisi &sayfa(int numara) const;
  // The page under the viewport's centre, from 1.
  int guncelSayfa() const { return guncel_; }
  // Scrolls so that the top of page `numara` (clamped) is at the top.
  void sayfayaGit(int numara);

  // Where each page lies, in document coordinates, in page order.
  const std::vector<QRectF> &sayfaDuzeni() const { return duzen_; }
  QPointF gorunumdenBelgeye(QPointF gorunumNoktasi) const;
  QRectF belgedenGorunume(const QRectF &belge) const;
  // The painters run again (a repaint, not a rebuild).
  void gecersizKil();
  void boyacilarAyarla(std::vector<Boyaci> b);
  // Sets what the layer draws (nothing: no layer) and returns its generation, counting
  // up from 1. Pictures of an older generation stay shown until the new ones come.
  quint64 katmanAyarla(std::shared_ptr<const Katman> k);
  // The generation whose picture page `numara` shows: the current one when the page has
  // nothing to draw, 0 while no picture came.
  quint64 gosterilenKatmanNesli(int numara) const;

  double zoom() const { return zoom_; }
  // Sets the zoom (clamped to 1–4) keeping the document point under `nokta` in place.
  void zoomAyarla(double z, QPointF nokta);

  // The selection.
  bool secimVar() const { return !secim_.empty(); }
  bool tumuSecili() const { return tumu_; }
  QString seciliMetin() const;
  const std::vector<MetinAraligi> &secimAraliklari() const { return secim_; }
  void tumunuSec();
  void secimiKaldir();
  // Selects from one viewport point to another, as a drag does.
  void sec(QPointF bas, QPointF son);
  // The document lets its text be copied. QtPdf 6.4 does not say, so copying is allowed.
  bool kopyalamaIzinli() const { return true; }
  void kopyala() const;

  // A PDF box (x = left, y = top edge, height downwards) of a page as drawn at
  // `cizim` (the page's drawn rectangle): the page's turn applied, scaled, y flipped.
  static QRectF pdfdenCizime(const QRectF &kutu, const SayfaBilgisi &s, const QRectF &cizim);
  // A point of the drawn page as PDF points of the unturned page (origin bottom-left).
  static QPointF cizimdenPdfe(QPointF nokta, const SayfaBilgisi &s, const QRectF &cizim);

  // Renders asked of the thread so far (tests, the benchmark).
  int cizimSayisi() const { return cizimSayisi_; }
  // Every page on screen is drawn from a render at the current scale, and so is its
  // layer from the current generation; the two as one picture (for a zoom) are made.
  bool ekranCizili() const;
  // Layer pictures drawn so far (tests, the benchmark).
  int katmanCizimSayisi() const { return katmanCizimSayisi_; }
  // The size in pixels of the band held for page `numara` (empty when none).
  QSize bantBoyutu(int numara) const;
  // Page `numara` holds its band with its layer laid over it as one picture, for the
  // band and layer it shows now (tests, the benchmark).
  bool birlesikVar(int numara) const;
  // Whether a zoom frame draws that one picture in place of the two (tests compare the two).
  void birlesikKullan(bool kullan) { birlesikKullan_ = kullan; }

signals:
  void sayfaDegisti(int numara);
  // Scrolled or zoomed.
  void gorunumDegisti();
  void secimDegisti(bool var);
  void dokunuldu();
  void yakinlastirmaDegisti(bool yakin);
  void baglamMenusuIstendi(QPoint kuresel);
  // A render arrived and was painted.
  void cizildi();

protected:
  void paintEvent(QPaintEvent *olay) override;
  void resizeEvent(QResizeEvent *olay) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void mouseMoveEvent(QMouseEvent *olay) override;
  void mouseReleaseEvent(QMouseEvent *olay) override;
  void mouseDoubleClickEvent(QMouseEvent *olay) override;
  bool viewportEvent(QEvent *olay) override;

private:
  class Cizici;
  struct Bant {
    int genislik = 0; // the page's scaled width in device pixels it was rendered at
    QRect kirpma;     // the band, in device pixels of the scaled page
    QImage resim;
    quint64 sira = 0; // its place in the order of arrivals
  };
  // A page's band with the part of its layer over it, the pictures of places `bantSira` and
  // `katmanSira` (same width, the layer's band holding the page's): a stretched zoom frame
  // draws one opaque picture instead of two, the second one blended.
  struct Birlesik {
    quint64 bantSira = 0, katmanSira = 0;
    QImage resim;
  };
  struct KatmanResmi {
    quint64 nesil = 0; // the layer's generation it shows
    quint64 sira = 0;  // its request's place in the order of requests
    int genislik = 0;  // as for Bant
    QRect kirpma;
    QImage resim;
  };
  struct Konum {
    int sayfa = 0; // index
    QPointF nokta; // in QtPdf's selection space of the page
  };

  double olcek() const; // viewport pixels per point
  void duzenle();
  void kaydiraclariAyarla();
  void kaydirmaKoy(double belgeUst);
  void guncelBul();
  void bantlariIste();
  void bantGeldi(int sayfa, int genislik, QRect kirpma, QImage resim);
  void katmanlariIste();
  void katmanGeldi(int sayfa, KatmanResmi k);
  void birlesikIste(int sayfa); // index
  void birlesikGeldi(int sayfa, Birlesik b);
  const Birlesik *gecerliBirlesik(int sayfa) const;
  bool katmanCizer(int sayfa) const; // index
  void cizildiBildir();
  Konum konum(QPointF gorunumNoktasi) const;
  void secimKur(const Konum &a, const Konum &b);
  const QList<QPolygonF> &karakterler(int sayfa) const;
  void dokunusBaslat(QPointF nokta);
  void surukle(QPointF nokta);
  void dokunusBitir();

  std::unique_ptr<QPdfDocument> belge_;
  std::unique_ptr<Cizici> cizici_;
  QString yol_, hata_;
  std::vector<SayfaBilgisi> sayfalar_;
  std::vector<QRectF> duzen_;
  double enGenis_ = 1, toplamYukseklik_ = 0;
  double zoom_ = 1;
  int guncel_ = 1;
  // The document line at the top of the view as last asked for (by a page jump or the
  // user's scroll); a resize brings it back.
  double belgeUst_ = 0;
  bool programatik_ = false;
  std::vector<Boyaci> boyacilar_;
  std::vector<std::optional<Bant>> bantlar_;
  quint64 bantSirasi_ = 0;
  std::vector<std::optional<Birlesik>> birlesikler_;
  std::vector<char> birlesikBekliyor_; // one is being made
  bool birlesikKullan_ = true;
  bool istekPlanli_ = false;
  int cizimSayisi_ = 0;
  std::shared_ptr<const Katman> katman_;
  quint64 katmanNesli_ = 0, katmanSirasi_ = 0;
  std::vector<std::optional<KatmanResmi>> katmanlar_;
  std::vector<char> katmanBekliyor_; // a picture of the page is being drawn
  int katmanCizimSayisi_ = 0;
  QTimer *yerlesme_ = nullptr; // runs from each zoom step until the zoom settles

  std::vector<MetinAraligi> secim_;
  std::vector<QList<QPolygonF>> secimCokgenleri_; // per range, in selection space
  bool tumu_ = false;
  mutable std::vector<std::optional<QList<QPolygonF>>> karakterler_;

  std::optional<QPointF> bas_;
  std::optional<Konum> secimBas_;
  bool suruklendi_ = false;
  std::unique_ptr<Zamanlayici> tik_;
  double dokunAralik_ = 0;
  bool sikistiriyor_ = false;
};

} // namespace kavilo
