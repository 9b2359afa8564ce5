#pragma once

// The watched folders of known social apps on the home: one card (`SosyalMedyaKarti`,
// card id "sosyal") that sums their items and shows one tile per folder, and the social
// apps screen behind it with one full cover per folder. A folder whose app key is not
// one of the five known apps is no social folder. No app here offers an icon, so tiles
// show the app's colour with the first character of its name. UI thread only.

#include "cekirdek/akis.h"
#include "ekranlar/anasayfa/anasayfa_kapaklari.h"
#include "veritabani/kayitlar.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace kavilo {

class IndeksleyiciServisi;
class KartKaydirici;
class KlasorKartiListesi;
class Veritabani;
struct SosyalUygulamaKlasoru;

// The social folders of an app-folder watch's delivery, in its order.
std::vector<Klasor> sosyalKlasorler(const std::vector<Klasor> &uygulamaKlasorleri);

// Opens the gallery of a social folder.
void sosyalKlasoruAc(Veritabani &vt, const Klasor &klasor, const QString &gorunenAd);

// One folder of the card: the app's letter box, its name and the folder's item count.
class SosyalKarosu : public QWidget {
  Q_OBJECT
public:
  SosyalKarosu(Klasor klasor, Veritabani &vt, QWidget *ust = nullptr);
  const Klasor &klasor() const { return klasor_; }
  qint64 sayi() const { return sayi_; }
  // The first user-perceived character of the app's display name ("?" for none).
  QString harf() const;
  QSize sizeHint() const override { return {200, 48}; }

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  Klasor klasor_;
  Veritabani &vt_;
  const SosyalUygulamaKlasoru *uygulama_;
  qint64 sayi_ = 0;
  QPixmap ikon_;
  Abonelik abonelik_;
};

class SosyalMedyaKarti : public QWidget {
  Q_OBJECT
public:
  SosyalMedyaKarti(std::vector<Klasor> klasorler, Veritabani &vt, QWidget *ust = nullptr);

  // A new delivery of the social folders: the summary watch is made again only when the
  // folder paths (as a list, in order) differ.
  void klasorleriAyarla(std::vector<Klasor> klasorler);
  const std::vector<SosyalKarosu *> &karolar() const { return karolar_; }
  // "12 · 3.4 MB" once a summary came; empty before.
  QString ozetMetni() const;
  // Summary watches made so far (tests).
  int ozetIzlemeSayisi() const { return izlemeSayisi_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int genislik) const override;
  QSize sizeHint() const override { return {360, heightForWidth(360)}; }

signals:
  void ozetGeldi();

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  struct Yerlesim {
    QRectF baslik;
    std::vector<QRectF> karolar;
    qreal yukseklik = 0;
  };
  Yerlesim yerlesim(qreal genislik) const;

  Veritabani &vt_;
  std::vector<Klasor> klasorler_;
  QStringList yollar_;
  std::vector<SosyalKarosu *> karolar_;
  std::optional<OzetSorgulari::KartOzeti> ozet_;
  Abonelik abonelik_;
  int izlemeSayisi_ = 0;
};

// The cover of one social folder on the social apps screen.
class UygulamaKlasoruKapagi : public OzetKarti {
  Q_OBJECT
public:
  UygulamaKlasoruKapagi(Klasor klasor, const SosyalUygulamaKlasoru &uygulama, Veritabani &vt,
                        const IndeksleyiciServisi *indeksleyici, QWidget *ust = nullptr);
  const Klasor &klasor() const { return klasor_; }

private:
  Klasor klasor_;
};

class SosyalMedyaEkrani : public QWidget {
  Q_OBJECT
public:
  SosyalMedyaEkrani(Veritabani &vt, const IndeksleyiciServisi *indeksleyici, QWidget *ust = nullptr);
  const std::vector<UygulamaKlasoruKapagi *> &kapaklar() const { return kapaklar_; }
  bool bosMetinGorunur() const;

private:
  void klasorlerGeldi(const std::vector<Klasor> &l);

  Veritabani &vt_;
  const IndeksleyiciServisi *indeksleyici_;
  QWidget *bos_ = nullptr;
  KartKaydirici *kaydirici_ = nullptr;
  KlasorKartiListesi *liste_ = nullptr;
  std::vector<UygulamaKlasoruKapagi *> kapaklar_;
  QStringList yollar_;
  Abonelik abonelik_;
};

} // namespace kavilo
