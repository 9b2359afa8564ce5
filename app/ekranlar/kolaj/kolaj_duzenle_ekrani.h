#pragma once

// The collage page: a title bar with the save button, a hint line, the paper (an A-series
// sheet in the window, the collage drawn on it from previews decoded one at a time on a
// worker, 1400 px wide) and, while a save runs, a busy row. Saving draws a copy of the
// collage at print size on a worker, encodes it and writes it to a private temporary
// file, then asks how to save it (the save dialog), copies it into the camera folder or an
// album, shares it, and closes with true; the temporary file goes once the copy is made.
// A failure keeps the page and the file and says so. UI thread only.

#include "turev/kolaj/kolaj_belgesi.h"

#include <QHash>
#include <QImage>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;
class QPushButton;

namespace kavilo {

struct KayitSecim;

class KolajDuzenleEkrani final : public QWidget {
  Q_OBJECT
public:
  KolajDuzenleEkrani(KolajAyar ayar, QStringList dosyalar, QWidget *ust = nullptr);
  ~KolajDuzenleEkrani() override;

  const KolajBelgesi &belge() const { return belge_; }
  KolajBelgesi &belge() { return belge_; }
  void belgeDegisti();
  const QHash<int, QImage> &gorseller() const { return gorseller_; }
  bool onizlemelerBitti() const { return onizlemelerBitti_; }
  bool kaydediliyor() const { return kaydediliyor_; }
  QPushButton *kaydetDugmesi() const { return kaydet_; }
  QWidget *mesgulSatiri() const { return mesgul_; }
  QWidget *kagit() const { return kagit_; }
  // The temporary JPEG of the last export (kept after a cancel), or empty.
  const QString &geciciYol() const { return geciciYol_; }

  // The save button: export, dialog, target.
  QCoro::Task<void> kaydet();
  // True once a save went through; false when the page closed otherwise.
  std::shared_ptr<bool> sonuc() const { return sonuc_; }

private:
  enum class Uygulama {
    iptal,
    kaydedildi,
    hata
  };
  QCoro::Task<void> onizlemeleriYukle();
  QCoro::Task<Uygulama> hedefeUygula(KayitSecim secim, QString yol);
  void mesgulGoster(bool acik);

  KolajBelgesi belge_;
  QHash<int, QImage> gorseller_;
  bool onizlemelerBitti_ = false;
  bool kaydediliyor_ = false;
  QString geciciYol_;
  QPushButton *kaydet_ = nullptr;
  QWidget *mesgul_ = nullptr;
  QWidget *kagit_ = nullptr;
  std::shared_ptr<bool> sonuc_ = std::make_shared<bool>(false);
};

// Opens the collage page for `dosyalar` (at least one) in `ayar`; true after a save.
QCoro::Task<bool> kolajDuzenle(QWidget *baglam, KolajAyar ayar, QStringList dosyalar);

} // namespace kavilo
