#pragma once

// The thumbnail of an item of this device. `YerelThumbnailState` chooses the result (the
// stored thumbnail path, a recorded failure, or a thumbnail made by the thumbnail
// service and recorded in the database), shares one job per item key through a
// process-wide table of results, and remakes a thumbnail file that does not decode once.
// It is no widget: the gallery's cell drawer holds one per visible item, and the small
// widget `YerelThumbnail` shows one for screens that place a single picture.
// UI thread.

#include "veritabani/kayitlar.h"
#include "widgets/tek_seferlik_sonuc.h"

#include <QPointer>
#include <QWidget>

namespace kavilo {

class KucukResimUretici;
class Veritabani;

// Whether the item's last thumbnail attempt failed for its current file size.
bool thumbnailHatasiKayitli(const Oge &oge);

class YerelThumbnailState : public QObject {
  Q_OBJECT
public:
  enum class Durum {
    Bekliyor,
    Yok,
    Var
  };

  // `uretici` null: the application's thumbnail service. `vt` may be null (nothing recorded).
  YerelThumbnailState(Oge oge, Veritabani *vt, KucukResimUretici *uretici = nullptr, QObject *ust = nullptr);

  // A new row of the item: nothing happens when key, thumbnail path and size are the same.
  void ogeAyarla(const Oge &oge);
  const Oge &oge() const { return oge_; }

  Durum durum() const;
  // The thumbnail path when `durum()` is Var.
  QString yol() const;

  // The thumbnail file did not decode: remake it once (until the item changes).
  void bozukOnar();

  // Empties the process-wide table of results (settings: clear the thumbnail cache).
  static void onbellegiBosalt();
  // Drops the result of item `uuid` (its file changed): the next state makes it afresh.
  static void unut(const QString &uuid);
  static int onbellekBoyutu();

signals:
  void degisti();

private:
  void uretimiBaslat();
  void bagla();
  TekSeferlikSonucPtr uretipKaydet(const QString &yol, bool yenile);

  Oge oge_;
  QPointer<Veritabani> vt_;
  KucukResimUretici *uretici_;
  TekSeferlikSonucPtr future_;
  bool onarimBasladi_ = false;
  QMetaObject::Connection baglanti_;
};

// A single local thumbnail covering the widget: a light grey box with a small ring while
// pending, the media placeholder when there is none, the picture otherwise.
class YerelThumbnail : public QWidget {
  Q_OBJECT
public:
  YerelThumbnail(Oge oge, Veritabani *vt, bool adGoster, QWidget *ust = nullptr);
  void ogeAyarla(const Oge &oge);
  YerelThumbnailState *durum() const { return durum_; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  YerelThumbnailState *durum_;
  bool adGoster_;
};

// The light grey box with a small progress ring of a pending thumbnail.
void bekleyenThumbnailCiz(QPainter &p, const QRectF &alan);
// `resim` drawn to cover `alan` (cropped to fill, centred or aligned to the top).
void kaplayarakCiz(QPainter &p, const QRectF &alan, const QPixmap &resim, bool uste = false);

} // namespace kavilo
