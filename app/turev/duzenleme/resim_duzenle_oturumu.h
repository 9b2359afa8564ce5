#pragma once

// The photo editor's state and every operation on it, without its screen: a set of one or
// more pictures edited one at a time (crop, quarter turns, pen and shapes, text boxes, a
// filter, an effect and four colour adjustments per picture, undo and redo), the preview
// the canvas shows, switching (the edits of the picture left are baked into a work
// file), and saving (copies or replacements, never losing a photo or its capture date;
// or, in path-return mode, PNG files in the work folder).
//
// The screen drives it and redraws on `degisti` (one signal per change). Lives on the UI
// thread; decoding, filtering, turning, cropping and encoding run on workers over copies
// of the pixels, and every step checks afterwards that the session still exists.
//
// A picture that can't be opened leaves the canvas empty with `acmaHatasi` set (the
// screen shows it); the user can switch away or close, and saving skips it. Above 64
// megapixels a picture is refused, never saved smaller over its original.

#include "turev/duzenleme/foto_ayar.h"
#include "turev/duzenleme/metin_kutusu.h"
#include "turev/duzenleme/resim_cizim_painter.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

struct ResimDuzenleSonuc {
  QString yol;
  bool uzerineYazildi = false;
  bool operator==(const ResimDuzenleSonuc &) const = default;
};

class ResimDuzenleOturumu : public QObject {
  Q_OBJECT
public:
  struct Ayarlar {
    QString resimYolu;
    QStringList resimYollari; // when not empty: the whole set, in strip order
    bool yollariDondur = false; // path-return mode
  };
  struct KayitSonucu {
    bool tamam = false;                  // everything that needed writing was written
    QList<ResimDuzenleSonuc> sonuclar;   // normal mode, in picture order
    QStringList yollar;                  // path-return mode, one per picture
  };

  static constexpr qint64 kEnFazlaPiksel = 64LL * 1000 * 1000;

  explicit ResimDuzenleOturumu(Ayarlar ayarlar, QObject *ebeveyn = nullptr);
  // The work folder goes with the session unless it holds the results of path-return mode.
  ~ResimDuzenleOturumu() override;

  // Loads the first picture, makes the work folder and removes stale ones; none awaited.
  void ac();

  // ---- the active picture ----
  const QImage &resim() const { return resim_; }
  QSizeF resimBoyutu() const { return resimBoyutu_; }
  const std::optional<QString> &acmaHatasi() const { return acmaHatasi_; }
  const QString &aktifPath() const { return aktifPath_; }
  bool kirpildiVeyaDonduruldu() const { return degistiFlag_; }

  // ---- tools and drawing ----
  AracTip arac() const { return arac_; }
  void aracDegistir(AracTip arac);
  QRgb cizimRengi() const { return cizimRengi_; }
  void cizimRengiAyarla(QRgb renk);
  double cizimKalinligi() const { return cizimKalinligi_; }
  void cizimKalinligiAyarla(double k);
  void cizimBaslat(QPointF p);
  void cizimGuncelle(QPointF p);
  void cizimBitir();
  void cizimDuraklat();
  const QList<CizimAksiyonu> &cizimler() const { return cizimler_; }
  const QList<CizimAksiyonu> &geriAlinanCizimler() const { return geriAlinanCizimler_; }
  const QList<QPointF> &aktifNoktalar() const { return aktifNoktalar_; }
  const std::optional<QPointF> &sekilBaslangic() const { return sekilBaslangic_; }
  const std::optional<QPointF> &sekilBitis() const { return sekilBitis_; }

  // ---- text boxes ----
  const QList<DraggedTextBox> &metinKutulari() const { return metinKutulari_; }
  // Creating and deleting a box are undoable steps; changing one is not.
  void metinKutusuEkle(const DraggedTextBox &kutu);
  void metinKutusuSil(const QString &id);
  void metinKutusuGuncelle(const DraggedTextBox &kutu);
  void metinGeriAlKaydet();

  // ---- history: text-box steps first, then drawings ----
  bool geriAlinabilir() const { return !metinGeriYigini_.isEmpty() || !cizimler_.isEmpty(); }
  bool ileriAlinabilir() const { return !metinIleriYigini_.isEmpty() || !geriAlinanCizimler_.isEmpty(); }
  void geriAl();
  void ileriAl();

  // ---- crop and rotation ----
  bool kirpmaModu() const { return kirpmaModu_; }
  const std::optional<QRectF> &kirpmaDikdortgeni() const { return kirpmaDikdortgeni_; }
  const std::optional<int> &kirpmaHandle() const { return kirpmaHandle_; }
  // Lays the frame 8 % of the shorter side inside every edge.
  void kirpmaBaslat();
  // The handle under a picture point at the current zoom: corners 0…3, move 4, edges 5…8.
  std::optional<int> hangiHandle(QPointF p) const;
  // A drag begins at `p` (takes the handle under it) / moves to `p` / ends.
  void kirpmaTut(QPointF p);
  void kirpmaGestureUpdate(QPointF p);
  void kirpmaBirak();
  // Applies the frame; false (crop mode stays) when it is under 20 px clipped to the picture.
  QCoro::Task<bool> kirpmaOnaylaVeUygula();
  void kirpmaIptal();
  // A quarter turn clockwise; drawings and text boxes go.
  QCoro::Task<bool> rotasyonUygula();
  // The screen's zoom (the crop's hit radii follow it).
  double olcek() const { return olcek_; }
  void olcekAyarla(double z);
  // The zoom that fits `resim` into `alan` with 16 units each side, within 0.2…5.
  static double sigdirmaOlcegi(QSizeF alan, QSizeF resim);

  // ---- view state ----
  const QList<GorunumDurumu> &gorunumler() const { return gorunumler_; }
  const GorunumDurumu &gorunum() const { return gorunumler_[aktifIndex_]; }
  // Sets the active picture's view (and, with apply-to-all, every other one's).
  void gorunumAyarla(const GorunumDurumu &g);
  bool tumuneUygula() const { return tumuneUygula_; }
  void tumuneUygulaAyarla(bool acik);
  void gorunumSifirla();

  // The active picture scaled to `cihazBoyutu` device pixels and seen through its view,
  // as the canvas shows it. Filtered on a worker and kept per view and size: until the
  // asked-for one is ready (`onizlemeHazir`) this gives the last one made (null at first).
  QImage onizleme(QSize cihazBoyutu);

  // ---- the set ----
  const QStringList &kaynaklar() const { return kaynaklar_; }
  const QStringList &isler() const { return isler_; }
  int aktifIndex() const { return aktifIndex_; }
  const QSet<int> &islenenler() const { return islenenler_; }
  bool gecisSuruyor() const { return gecisSuruyor_; }
  bool aktifDegisti() const;
  QCoro::Task<bool> resmeGec(int i);
  QCoro::Task<bool> aktifiIsle();
  QCoro::Task<std::optional<QString>> calisma();
  const std::optional<QString> &calismaKlasoru() const { return calismaKlasoru_; }
  QCoro::Task<void> eskiCalismalariTemizle();

  // ---- rendering and saving ----
  // The active picture with its crop, turn, drawings and text boxes (and its view when
  // `filtreli`), at its own pixel size.
  QCoro::Task<std::optional<QImage>> duzenlenmisResim(bool filtreli = true);
  // The dialog's answer: "uzerine" replaces the sources, "ayri" writes copies (ignored
  // in path-return mode). Pictures written by an earlier, failed save are not rewritten.
  QCoro::Task<KayitSonucu> kaydet(QString cevap);
  bool kaydediliyor() const { return kaydediliyor_; }

signals:
  void degisti();
  void onizlemeHazir();
  // A message for the user (already in the current language).
  void bildirim(const QString &metin);

private:
  struct Cizilen {
    QImage resim;
    QString hata; // empty with a null picture: unchanged, nothing to write
  };
  struct OnizlemeAnahtari {
    qint64 resim = 0;
    GorunumDurumu gorunum;
    QSize boyut;
    bool operator==(const OnizlemeAnahtari &) const = default;
  };

  static QCoro::Task<void> klasorHazirla(QPointer<ResimDuzenleOturumu> ben);
  QCoro::Task<void> resimYukle();
  QCoro::Task<Cizilen> digerResim(int i);
  void aktifSifirla();
  void gorunumDegisti();
  ResimCizimPainter cizici(bool filtreli) const;

  bool yollariDondur_ = false;
  QStringList kaynaklar_, isler_;
  QList<GorunumDurumu> gorunumler_;
  int aktifIndex_ = 0;
  QString aktifPath_;
  QSet<int> islenenler_;
  std::optional<QString> calismaKlasoru_;
  bool gecisSuruyor_ = false;

  QImage resim_;
  QSizeF resimBoyutu_;
  std::optional<QString> acmaHatasi_;
  bool degistiFlag_ = false;
  bool yukleniyor_ = false;

  AracTip arac_ = AracTip::tasima;
  QRgb cizimRengi_ = 0xFFF44336;
  double cizimKalinligi_ = 3.0;
  QList<QPointF> aktifNoktalar_;
  std::optional<QPointF> sekilBaslangic_, sekilBitis_;
  QList<CizimAksiyonu> cizimler_, geriAlinanCizimler_;
  QList<DraggedTextBox> metinKutulari_;
  QList<QList<DraggedTextBox>> metinGeriYigini_, metinIleriYigini_;

  bool kirpmaModu_ = false;
  std::optional<QRectF> kirpmaDikdortgeni_;
  std::optional<int> kirpmaHandle_;
  QPointF kirpmaSonNokta_;
  bool donduruluyor_ = false;
  double olcek_ = 1.0;

  bool tumuneUygula_ = false;

  std::optional<OnizlemeAnahtari> onizlemeAnahtari_, istenenOnizleme_;
  QImage onizleme_;
  quint64 onizlemeNesli_ = 0;
  QImage olcekli_; // resim_ at the last preview size
  qint64 olcekliAnahtar_ = 0;

  bool kaydediliyor_ = false;
  QHash<int, ResimDuzenleSonuc> yazilanlar_; // by an earlier save that then failed
};

} // namespace kavilo
