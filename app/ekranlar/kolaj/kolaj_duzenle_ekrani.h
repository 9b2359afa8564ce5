#pragma once

// The collage page: a title bar with the save button, a hint line, the free layout's list
// of crop shapes beside the paper (an A-series sheet in the window, the collage drawn on
// it from previews decoded one at a time on a worker, 1400 px wide, taking the gestures of
// `KolajKagidi`), the tool panel (filter or effect strip, background panel; its height
// animated), the toolbar (by the selection) and, while a save runs, a busy row. The
// toolbar's operations replace a photo (a picked file) or edit it (the photo editor in
// path-return mode, whose work folder the page holds while it is open), order and delete
// items and layers, and add emoji and text (the bottom sheets). Saving draws a copy of the
// collage at print size on a worker, encodes it and writes it to a private temporary
// file, then asks how to save it (the save dialog), copies it into the camera folder or an
// album, shares it, and closes with true; the temporary file goes once the copy is made.
// A failure keeps the page and the file and says so. UI thread only.

#include "turev/kolaj/kolaj_belgesi.h"
#include "turev/kolaj/kolaj_jestleri.h"

#include <QHash>
#include <QImage>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace kavilo {

struct KayitSecim;
class FiltreSeridi;
class KolajKagidi;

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
  QWidget *kagit() const;
  KolajKagidi *kagitAlani() const { return kagit_; }
  KolajDuzenDurumu &durum() { return durum_; }
  const KolajDuzenDurumu &durum() const { return durum_; }

  // ---- the toolbar and the panels ----
  // The toolbar's buttons by their label keys, in order; "ayrac" for the divider.
  QStringList aracDugmeAdlari() const;
  QToolButton *aracDugmesi(const QString &anahtar) const;
  QScrollArea *aracCubugu() const { return aracKaydirma_; }
  // The open panel's strip (filter or effect) or null.
  FiltreSeridi *filtreSeridi() const { return seridi_; }
  QWidget *panelKabi() const { return panelKabi_; }
  QWidget *kirpmaListesi() const { return kirpma_; }
  // Opens or closes a panel as the toolbar does ("kolaj_once_sec" without a photo).
  void panelDugmesi(KolajPanel p);
  // A crop shape from the list.
  void sekilSec(KolajSekil s);

  // ---- operations ----
  QCoro::Task<void> resmiDegistir();
  QCoro::Task<void> resmiDuzenle();
  void sirala(int adim);
  void sil();
  QCoro::Task<void> emojiEkle();
  QCoro::Task<void> metinDuzenle(std::optional<int> indeks);
  // Applies a decoded photo `gorsel` of `yol` to the cell or item of `tur`, `indeks` as a
  // replacement does; false when that selection is gone.
  bool resimYerlestir(KolajSecimTuru tur, int indeks, const QString &yol, QImage gorsel);
  // Photo `foto` becomes `yol` with `gorsel` (an edit).
  void resimGuncelle(int foto, const QString &yol, QImage gorsel);
  // The folders held from the cleanup while the page is open.
  const QStringList &tutulanKlasorler() const { return tutulanlar_; }
  void ipucu(const QString &metin);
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

  void secimDegisti();
  void aracCubugunuKur();
  void paneliKur();
  void kirpmaListesiniKur();
  void kirpmaIsaretle();
  void panelYuksekliginiAyarla();
  QToolButton *aracDugmesiYap(const QString &anahtar, int simge, bool vurgulu);
  void resizeEvent(QResizeEvent *e) override;

  KolajBelgesi belge_;
  KolajDuzenDurumu durum_{belge_};
  QHash<int, QImage> gorseller_;
  // what the toolbar and the panel were built for
  struct Imza {
    KolajSecimTuru tur = KolajSecimTuru::yok;
    int indeks = -1;
    KolajPanel panel = KolajPanel::yok;
    bool metin = false;
    std::optional<int> foto;
    int filtre = -1, efekt = -1;
    bool gorsel = false;
    bool operator==(const Imza &) const = default;
  };
  std::optional<Imza> aracImzasi_, panelImzasi_;
  QScrollArea *aracKaydirma_ = nullptr;
  QWidget *aracSira_ = nullptr;
  QHBoxLayout *aracDuzen_ = nullptr;
  QWidget *panelKabi_ = nullptr;
  QWidget *panelIcerik_ = nullptr;
  FiltreSeridi *seridi_ = nullptr;
  QWidget *kirpma_ = nullptr;
  QHBoxLayout *anaSira_ = nullptr;
  std::optional<bool> kirpmaGenis_;
  QStringList tutulanlar_;
  bool onizlemelerBitti_ = false;
  bool kaydediliyor_ = false;
  QString geciciYol_;
  QPushButton *kaydet_ = nullptr;
  QWidget *mesgul_ = nullptr;
  KolajKagidi *kagit_ = nullptr;
  std::shared_ptr<bool> sonuc_ = std::make_shared<bool>(false);
};

// Opens the collage page for `dosyalar` (at least one) in `ayar`; true after a save.
QCoro::Task<bool> kolajDuzenle(QWidget *baglam, KolajAyar ayar, QStringList dosyalar);

} // namespace kavilo
