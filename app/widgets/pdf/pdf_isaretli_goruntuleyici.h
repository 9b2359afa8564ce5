#pragma once

// The viewer's page of one PDF: the PDF view its builder makes, with freehand marks (pen
// and highlighter, drawn as fractions of the page so they follow every zoom), text
// highlights from the viewer's selection, and the marks file that keeps them and the
// last page (servisler/pdf_isaret_deposu). The marks are the view's layer, drawn off the
// UI thread; only the stroke being drawn is painted on each frame. Marks are saved at the end of every stroke,
// when marking ends and when the page goes away; a save that fails says so once and is
// tried again with the next one. A marks file whose rows cannot be read is moved aside
// before the first save writes a new one; one that is locked is never written over.
// While this PDF is on the TV (the casting controller's item is its key) the page mirrors
// itself: a 16:9 band of the view (framed on screen, the view shifted so the band lines up
// with the frame) or the whole view, captured at up to 1920 px wide and sent again a
// moment after every scroll, zoom or mark. UI thread.

#include "servisler/medya/pdf_isaret_deposu.h"
#include "widgets/pdf/pdf_sayfa_gorunumu.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QToolButton;
class QPushButton;

namespace kavilo {

class Zamanlayici;

class PdfIsaretliGoruntuleyici : public QWidget {
  Q_OBJECT
public:
  // Makes the PDF view inside `ust`, opened at `acilisSayfasi`, with the page painters
  // and a callback for every page change.
  using GoruntuleyiciKurucu = std::function<PdfSayfaGorunumu *(
      QWidget *ust, int acilisSayfasi, std::vector<PdfSayfaGorunumu::Boyaci> boyacilar, std::function<void(int)>)>;

  struct Secenekler {
    QString yol;  // the PDF's local file, and the key of its marks file
    QString uuid; // the item's key: the key of the highlight registry
    int baslangicSayfasi = 1;
    GoruntuleyiciKurucu goruntuleyiciKur;
    bool dugmelerGorunur = true;
    bool aktif = false;
    double altBosluk = 12;
  };

  static constexpr quint32 kRenkler[] = {0xFFE53935, 0xFF1E88E5, 0xFF43A047, 0xFFFDD835, 0xFF212121};
  static constexpr double kKalemKalinligi = 0.0045;
  static constexpr double kVurguKalinligi = 0.028;
  static constexpr int kSonSayfaMs = 800;

  explicit PdfIsaretliGoruntuleyici(Secenekler s, QWidget *ust = nullptr);
  ~PdfIsaretliGoruntuleyici() override;

  // Runs the add-text-highlight of the page registered under `uuid`; nothing without one.
  static void vurguEkle(const QString &uuid, const std::vector<PdfSayfaGorunumu::MetinAraligi> &araliklar,
                        quint32 renk);
  // The page registered under `uuid` sends its picture to the TV: false when none is
  // registered, no TV is chosen, the view cannot be captured or the TV refused it.
  static QCoro::Task<bool> tvyeGonder(QString uuid);
  static constexpr int kTvDuzeniMs = 450;

  // This PDF is what the TV shows.
  bool tvdeBu() const;
  // Band mode (the TV gets the 16:9 band; else the whole view) and whether the view is
  // shifted to line its band up with the frame.
  bool tvBant() const { return tvBant_; }
  bool tvDuzeni() const { return tvDuzeni_; }
  void tvBantDegistir();
  QWidget *tvCercevesi() const { return tvCercevesi_; }
  QToolButton *tvBantDugmesi() const { return tvBantDugmesi_; }
  bool tvGonderimiBekliyor() const;
  // The picture the TV gets: the view rendered at r = 1920 / width (kept within 1 … 3),
  // cut to its centred 16:9 band in band mode; null for a view without size.
  QImage yakala() const;

  void aktifAyarla(bool aktif);
  void altBoslukAyarla(double b);
  void dugmelerGorunurAyarla(bool g);

  PdfSayfaGorunumu *gorunum() const { return gorunum_; }
  const std::vector<IsaretCizgisi> &cizgiler() const { return cizgiler_; }
  bool isaretModu() const { return isaretModu_; }
  bool kirli() const { return kirli_; }
  int sayfa() const { return sayfa_; }
  quint32 renk() const { return renk_; }
  bool vurguKalemi() const { return vurguKalemi_; }
  bool depoAcik() const { return depo_ != nullptr; }
  QWidget *cizimKatmani() const;
  QWidget *aracCubugu() const { return arac_; }
  QToolButton *isaretDugmesi() const { return isaretle_; }

  // The toolbar's actions, as its buttons run them.
  void isaretModunuAc();
  void kalemSec(bool vurgu);
  void renkSec(quint32 renk);
  void geriAl();
  void sayfayiTemizle();
  void isaretBitti();

  // The drawing, in viewport coordinates of the PDF view.
  void cizimBasla(QPointF nokta);
  void cizimSurdur(QPointF nokta);
  void cizimBitir();

protected:
  void resizeEvent(QResizeEvent *olay) override;

private:
  class CizimKatmani;

  void yukle();
  void sayfaBoya(QPainter &p, const QRectF &r, const PdfSayfaGorunumu::SayfaBilgisi &s) const;
  // After a change of cizgiler_: the view's layer gets the new list; `eklendi` when marks
  // were only added at its end.
  void isaretlerDegisti(bool eklendi);
  void vurguEkleIc(const std::vector<PdfSayfaGorunumu::MetinAraligi> &araliklar, quint32 renk);
  QPointF normalize(QPointF nokta, const QRectF &sayfa) const;
  bool depoHazirla();
  void kaydet();
  void kaydedilemedi(const QString &neden);
  void sayfaDegisti(int sayfa);
  void yerlestir();
  void dugmeleriGuncelle();
  void yenidenBoya();
  void tvZamanla(int ms);
  QCoro::Task<bool> tvyeGonderIc();
  void yayinDegisti();

  Secenekler s_;
  PdfSayfaGorunumu *gorunum_ = nullptr;
  CizimKatmani *katman_ = nullptr;
  QWidget *dugmeler_ = nullptr;
  QToolButton *isaretle_ = nullptr;
  QWidget *arac_ = nullptr;
  QToolButton *kalem_ = nullptr, *vurguDugmesi_ = nullptr, *geriAlDugmesi_ = nullptr, *temizleDugmesi_ = nullptr;
  std::vector<QToolButton *> renkDugmeleri_;

  std::unique_ptr<PdfIsaretDeposu> depo_;
  // The marks file's rows did not parse: it is moved aside before the first write.
  bool depoBozuk_ = false;
  // A marks file exists that could not be read (locked, unreadable): never written over;
  // each save tries to read it again and puts its marks before ours.
  bool okunamadi_ = false;
  bool hataBildirildi_ = false;
  std::vector<IsaretCizgisi> cizgiler_;
  int acilisSayfasi_ = 1;
  bool isaretModu_ = false;
  bool vurguKalemi_ = false;
  quint32 renk_ = kRenkler[0];
  // The layer's generations since marks were last taken away or reordered, each with
  // the number of marks it holds: a page whose picture is of one of them gets the marks
  // added since drawn directly until its new picture comes.
  std::vector<std::pair<quint64, std::size_t>> katmanSayilari_;
  std::optional<IsaretCizgisi> mevcutCizgi_;
  std::optional<QRectF> mevcutSayfaKutusu_;
  bool kirli_ = false;
  int sayfa_ = 1;
  std::unique_ptr<Zamanlayici> sayfaZamanlayici_;
  bool tvBant_ = true;
  bool tvDuzeni_ = false;
  std::unique_ptr<Zamanlayici> tvZamanlayici_;
  QWidget *tvCercevesi_ = nullptr;
  QToolButton *tvBantDugmesi_ = nullptr;
  QMetaObject::Connection yayinBaglantisi_;
};

} // namespace kavilo
