#pragma once

// The cell drawer of the gallery grid: a picture tile (thumbnail, name, glow, badges,
// chips, selection marker), a document row in a document gallery's list mode, or an audio
// card (tile or band). It keeps the thumbnail state of the items the grid is about to
// show, decodes pictures on workers into the shared decoded-image cache and asks for one
// repaint per item per arrival. Painting does no file-system work except the cached
// existence test of a document row's thumbnail. UI thread.

#include "ekranlar/galeri/galeri_hucre_cizici.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QSet>

#include <memory>
#include <optional>
#include <unordered_map>

namespace kavilo {

class UzakThumbnailState;
class YerelThumbnailState;

enum class HucreTuru {
  DokumanSatiri,
  SesKarti,
  SesBandi,
  ResimKarosu
};
HucreTuru hucreTuru(const Oge &oge, const GaleriHucreDurumu &durum);

// The halo of a picture: green with a local offline copy, blue for a remote image whose
// medium-size copy is here, none otherwise.
std::optional<QColor> parlamaRengi(const Oge &oge, bool sdOnizlemeVar);

enum class KoseRozeti {
  Yok,
  YukariOk,
  Senkron
};
KoseRozeti koseRozeti(const Oge &oge, const GaleriHucreDurumu &durum);

bool boyutCipiGorunur(const Oge &oge, const GaleriHucreDurumu &durum);
bool cevrimdisiRozetiGorunur(const Oge &oge, const GaleriHucreDurumu &durum);

// What a tap on the offline badge does.
enum class CevrimdisiEylem {
  Hicbiri,
  KaldirmaOnayi,
  Kaydet
};
CevrimdisiEylem cevrimdisiEylemi(const Oge &oge, bool kaydediliyor);

// Where the parts of a picture tile lie in a cell.
struct ResimKarosuDuzeni {
  QRectF resim, ad, koseRozeti, videoIsareti, secim, turCipi, boyutCipi, cevrimdisiRozeti;
};
ResimKarosuDuzeni resimKarosuDuzeni(const QRectF &hucre, const Oge &oge, const GaleriHucreDurumu &durum);

class GaleriOgeKarosu : public GaleriHucreCizici {
  Q_OBJECT
public:
  static constexpr int kKaroGenisligi = 240;
  static constexpr int kSatirGenisligi = 120;

  explicit GaleriOgeKarosu(Veritabani *vt, QObject *ust = nullptr);
  ~GaleriOgeKarosu() override;

  void ciz(QPainter &boyaci, const QRect &hucre, const Oge &oge, const GaleriHucreDurumu &durum) override;
  GaleriHucreAlani alan(const QRect &hucre, const QPoint &nokta, const Oge &oge,
                        const GaleriHucreDurumu &durum) const override;
  void gorunurOgeler(const QList<Oge> &ogeler) override;

  // The offline badge's action (the screen calls it, with whether the item's key is in
  // its offline-saving set).
  void cevrimdisiRozetineTiklandi(const Oge &oge, bool kaydediliyor);

  // Items whose thumbnail state is kept (tests).
  int tutulanSayisi() const { return static_cast<int>(kayitlar_.size()); }

private:
  struct Kayit;
  Kayit &kayitBul(const Oge &oge);
  void cizimIste(const QString &uuid);
  void bekleyenleriCiz();
  void resimKarosu(QPainter &p, const QRectF &hucre, const Oge &oge, const GaleriHucreDurumu &durum);
  void dokumanSatiri(QPainter &p, const QRectF &hucre, const Oge &oge, const GaleriHucreDurumu &durum);
  void sesKarti(QPainter &p, const QRectF &hucre, const Oge &oge, const GaleriHucreDurumu &durum);
  // The decoded picture of `yol`, or null; asks for it (and a repaint of `uuid`) when missing.
  bool resmiAl(const QString &yol, int genislik, const QString &uuid, QPixmap *resim, bool *bozuk);

  QPointer<Veritabani> vt_;
  std::unordered_map<QString, std::unique_ptr<Kayit>> kayitlar_;
  QHash<QString, bool> belgeVar_;
  QHash<QString, QSet<QString>> yolBekleyenleri_; // decode key → items waiting for it
  QSet<QString> cizilecekler_;
  bool cizimZamanlandi_ = false;
};

} // namespace kavilo
