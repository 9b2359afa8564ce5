#pragma once

// The cover cards of the home dashboard: the category covers of all media, documents
// and audio (`KlasorKapagi`) and of the albums (`AlbumlerKapagi`, with its grid of album
// cells), the recently viewed cover, the links cover and the conversation card. Each
// follows its own watch: a category cover applies the first summary at once and then at
// most one per 450 ms, always the newest, so that a scan writing thousands of rows does
// not repaint it thousands of times; its summary query runs only when its result is
// applied, so that it does not slow the scan's writes either. A tap opens the gallery, the album list or the
// links screen on the navigator. UI thread only.

#include "cekirdek/akis.h"
#include "cekirdek/seyrek_sorgulayici.h"
#include "veritabani/kayitlar.h"
#include "veritabani/ozet_sorgulari.h"
#include "widgets/klasor_karti.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <QLoggingCategory>

namespace kavilo {

// What the cards show, line by line ("kavilo.anasayfa.debug=true" in QT_LOGGING_RULES):
// each applied summary and the order of the shown cards. Off by default.
Q_DECLARE_LOGGING_CATEGORY(anasayfaKayitlari)

class BaglantiKarosu;
class IndeksleyiciServisi;
class ThumbnailYigini;
class Veritabani;

// A category of the home: its card id, title, kind filter and icon.
struct KlasorKategori {
  QString id;
  QString baslik;
  std::optional<QString> tur;
  Simge ikon = Simge::galeri;
};

// The categories by card id ("tumu", "dokuman", "ses", "albumler", "gelenler"), with the
// titles of the current language; none for another id.
std::optional<KlasorKategori> klasorKategorisi(const QString &id);

// A summary card whose summaries are coalesced (450 ms) and whose busy mark follows the
// indexer's scan state.
class OzetKarti : public KlasorKarti {
  Q_OBJECT
public:
  OzetKarti(KlasorKartiAyari ayar, ThumbnailYigini *yigin, const IndeksleyiciServisi *indeksleyici,
            QWidget *ust = nullptr);
  ~OzetKarti() override;

  // Starts following the card summary of `filtre`: read at once, then again at the end
  // of each 450 ms interval in which the items or folders changed.
  void ozetiIzle(Veritabani &vt, OzetSorgulari::KartFiltresi filtre);
  ThumbnailYigini *yigin() const { return yigin_; }
  qint64 sayi() const { return sayi_; }
  qint64 boyut() const { return boyut_; }
  const std::vector<Oge> &ogeler() const { return ogeler_; }
  // Summaries applied so far, and summary queries run (tests, bench).
  int uygulananSayisi() const { return uygulanan_; }
  int gelenSayisi() const { return gelen_; }

signals:
  void ozetUygulandi();

protected:
  // Fills the card's values from the applied summary (the size text, the count).
  virtual void ayarlariDoldur(KlasorKartiAyari &a) const;

private:
  void uygula(OzetSorgulari::KartOzeti o);

  ThumbnailYigini *yigin_;
  std::vector<Oge> ogeler_;
  qint64 sayi_ = 0;
  qint64 boyut_ = 0;
  int uygulanan_ = 0;
  int gelen_ = 0;
  std::unique_ptr<SeyrekSorgulayici<OzetSorgulari::KartOzeti>> seyrek_;
  Abonelik ozet_;
  Abonelik tarama_;
};

// The category cover of all media, documents or audio: this device's items of the
// category (folders of social apps and backups of other devices left out).
class KlasorKapagi : public OzetKarti {
  Q_OBJECT
public:
  KlasorKapagi(KlasorKategori kategori, Veritabani &vt, const IndeksleyiciServisi *indeksleyici,
               QWidget *ust = nullptr);
  const KlasorKategori &kategori() const { return kategori_; }
  void ac();

private:
  KlasorKategori kategori_;
  Veritabani &vt_;
};

// The cells of up to 12 albums: each album's newest item's stored thumbnail, or a dark
// cell with an album icon, under a pill with the album's name.
class AlbumKapaklariIzgarasi : public QWidget {
  Q_OBJECT
public:
  AlbumKapaklariIzgarasi(Veritabani &vt, QWidget *ust = nullptr);
  void albumleriAyarla(std::vector<Album> albumler);
  const std::vector<Album> &albumler() const { return albumler_; }
  // The cover item of an album cell (none while its watch has not answered or it is empty).
  std::optional<Oge> kapak(qint64 albumId) const;
  std::vector<QRectF> hucreler() const;

signals:
  void kapakDegisti();

protected:
  void paintEvent(QPaintEvent *) override;

private:
  Veritabani &vt_;
  std::vector<Album> albumler_;
  QHash<qint64, std::optional<Oge>> kapaklar_;
  std::vector<Abonelik> abonelikler_;
};

class AlbumlerKapagi : public KlasorKarti {
  Q_OBJECT
public:
  AlbumlerKapagi(Veritabani &vt, QWidget *ust = nullptr);
  int albumSayisi() const { return static_cast<int>(albumler_.size()); }
  AlbumKapaklariIzgarasi *izgara() const { return izgara_; }
  void ac();

private:
  Veritabani &vt_;
  AlbumKapaklariIzgarasi *izgara_;
  std::vector<Album> albumler_;
  Abonelik abonelik_;
};

// The recently viewed items, in the order of the list (a deleted item left out).
class SonGoruntulenenKapagi : public KlasorKarti {
  Q_OBJECT
public:
  SonGoruntulenenKapagi(Veritabani &vt, QWidget *ust = nullptr);
  const std::vector<Oge> &ogeler() const { return ogeler_; }
  ThumbnailYigini *yigin() const { return yigin_; }
  void ac();

signals:
  void yenilendi();

private:
  QCoro::Task<void> yenile();
  Veritabani &vt_;
  ThumbnailYigini *yigin_;
  std::vector<Oge> ogeler_;
  quint64 nesil_ = 0;
  Abonelik liste_;
};

// The cells of up to 12 links, each a plain link tile (not selected, no actions: a tap
// belongs to the card), in the album grid's geometry.
class BaglantiKaroIzgarasi : public QWidget {
  Q_OBJECT
public:
  explicit BaglantiKaroIzgarasi(QWidget *ust = nullptr);
  void baglantilariAyarla(std::vector<Baglanti> baglantilar);
  const std::vector<BaglantiKarosu *> &karolar() const { return karolar_; }

protected:
  void resizeEvent(QResizeEvent *e) override;

private:
  void yerlestir();
  std::vector<BaglantiKarosu *> karolar_;
};

// The saved links that are in no list: the first 12 as link tiles, the count of all.
class BaglantilarKapagi : public KlasorKarti {
  Q_OBJECT
public:
  BaglantilarKapagi(Veritabani &vt, std::function<void()> ac, QWidget *ust = nullptr);
  int baglantiSayisi() const { return sayi_; }
  BaglantiKaroIzgarasi *izgara() const { return izgara_; }

private:
  int sayi_ = 0;
  BaglantiKaroIzgarasi *izgara_;
  Abonelik abonelik_;
};

// The conversation card: the downloaded incoming items of every peer, the strip of
// conversations below (or above) its title row.
class GelenlerKarti : public QWidget {
  Q_OBJECT
public:
  GelenlerKarti(Veritabani &vt, std::function<void()> dokununca, QWidget *ust = nullptr);
  qint64 sayi() const { return sayi_; }
  qint64 boyut() const { return boyut_; }
  // "1.5k · 3.2 MB", or empty while nothing was downloaded.
  QString ozetMetni() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  QRectF baslikAlani() const;
  std::function<void()> dokununca_;
  QWidget *bant_ = nullptr;
  qint64 sayi_ = 0;
  qint64 boyut_ = 0;
  Abonelik abonelik_;
};

} // namespace kavilo
