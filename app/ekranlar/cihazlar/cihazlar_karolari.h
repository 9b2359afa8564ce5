#pragma once

// The tiles and cards of the devices page that are more than a row:
// - `kisiAvatari`: a found person's round avatar, the server's photo (`SunucuAvatar`)
//   when the person has one, else the initials of the handle (the display name when
//   the handle is empty);
// - `OgeSonucHucresi`: a square cell of the found items: the stored thumbnail file
//   decoded 240 px wide, else another device's remote thumbnail, else this device's
//   thumbnail (made when missing); whatever fails shows the kind's placeholder with the
//   file name. The cell paints the picture itself and starts its work when it first
//   paints, so cells never scrolled into view cost no thumbnail work;
// - `OgeIzgarasi`: four columns of such cells, as tall as its content;
// - `KendiHesapKarti`: the card of this device's own account when the search finds it:
//   its devices without a row, each with a pair button while it is online (an
//   account-recovery request, own-device layer, after clearing the removed-by-hand mark);
// - `BekleyenIsteklerKarti`: the open outgoing pairing requests of the signalling
//   client, each labelled and withdrawable; hidden while there are none.
// Peer-given names are plain text. UI thread only.

#include "cekirdek/akis.h"
#include "ekranlar/cihazlar/cihazlar_kurallari.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"
#include "veritabani/kayitlar.h"

#include <QAbstractButton>
#include <QFrame>

#include <vector>

class QLabel;
class QPainter;
class QVBoxLayout;

namespace kavilo {

class InternetEslesmeServisi;
class TercihDeposu;
class UzakThumbnailState;
class Veritabani;
class YerelThumbnailState;

// The emoji standing for a platform icon kind.
QString platformSimgesi(PlatformIkonu ikon);

// A new avatar widget of `boyut` for the person.
QWidget *kisiAvatari(const BulunanKullanici &kisi, int boyut, QWidget *ust);

class OgeSonucHucresi final : public QAbstractButton {
  Q_OBJECT
public:
  static constexpr int kCozmeGenisligi = 240;
  OgeSonucHucresi(Oge oge, Veritabani *vt, QWidget *ust = nullptr);

  const Oge &oge() const { return oge_; }
  OgeHucreTuru tur() const { return tur_; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  void durumYap();
  void resimCiz(QPainter &p, const QRectF &alan);
  // The decoded file the cell shows now ("" while there is none).
  QString resimYolu() const;

  Oge oge_;
  Veritabani *vt_;
  OgeHucreTuru tur_;
  // The thumbnail's state of a remote or an own item, made when the cell first paints.
  UzakThumbnailState *uzak_ = nullptr;
  YerelThumbnailState *yerel_ = nullptr;
};

class OgeIzgarasi final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSutun = 4;
  static constexpr int kAralik = 4;
  explicit OgeIzgarasi(QWidget *ust = nullptr);

  void ekle(QWidget *hucre);
  void ekle(const QList<QWidget *> &hucreler);
  QList<QWidget *> hucreler() const { return hucreler_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int genislik) const override;
  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent *) override;

private:
  void yerlestir();
  QList<QWidget *> hucreler_;
};

class KendiHesapKarti final : public QFrame {
  Q_OBJECT
public:
  // `tercihler` holds the removed-by-hand list; `internet` sends the request (either may
  // be absent: the button then does what it can and logs the rest once).
  KendiHesapKarti(const BulunanKullanici &hesap, const std::vector<Cihaz> &cihazlar, const QString &kendiId,
                  TercihDeposu *tercihler, InternetEslesmeServisi *internet, QWidget *ust = nullptr);

  const QList<BulunanCihaz> &cihazlar() const { return cihazlar_; }

private:
  QList<BulunanCihaz> cihazlar_;
};

class BekleyenIsteklerKarti final : public QFrame {
  Q_OBJECT
public:
  explicit BekleyenIsteklerKarti(InternetEslesmeServisi *internet, QWidget *ust = nullptr);
  ~BekleyenIsteklerKarti() override;

  // The device rows the labels read names from.
  void cihazlarAyarla(std::vector<Cihaz> cihazlar);
  // The labels shown, in the client's order.
  QStringList etiketler() const;

private:
  void kur();

  InternetEslesmeServisi *internet_;
  std::vector<Cihaz> cihazlar_;
  QList<BekleyenEslesme> istekler_;
  QVBoxLayout *satirlar_ = nullptr;
  Abonelik abonelik_;
};

} // namespace kavilo
