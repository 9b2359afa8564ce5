#pragma once

// The router of content shared into the application: it asks, kind by kind, what to do
// with a batch (web pages and unrecognised files one by one, then addresses, then the
// files left on the kind sheet) and carries out the choice. The sheets and screens it
// opens go through a face (`PaylasimYuzu`): the application's own over a context widget,
// or a test's that records them.
//
// The kind sheet offers opening, editing and the collage (only with images among the
// files), sending and saving through the save dialog. Choices whose service this build
// lacks are left out of their sheets (logged once): the in-app browser and the link
// dialogs. A web page opens in the desktop's browser through DosyaAcici, and an unknown
// file's `ac` saves a copy among the documents and opens it only through DosyaAcici.
// UI thread only.

#include "ekranlar/cihazlar/cihaz_uzun_basma_menusu.h"
#include "servisler/iletisim/paylasim_alici_servisi.h"
#include "servisler/kamera_servisi.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kavilo {

class Veritabani;

class PaylasimYuzu {
public:
  virtual ~PaylasimYuzu() = default;
  // Whether the calling screen is still shown.
  virtual bool gorunuyor() = 0;
  // A bottom sheet; the chosen entry's value or none.
  virtual QCoro::Task<std::optional<QString>> sayfaSec(QString baslik, QList<AltSayfaGirdisi> girdiler) = 0;
  virtual QCoro::Task<void> gonderimAc(std::vector<PaylasilanOge> ogeler) = 0;
  virtual QCoro::Task<void> arsivAc(QString yol) = 0;
  // The viewer over the items that have a media kind, else the first with the desktop.
  virtual QCoro::Task<void> medyaAc(std::vector<PaylasilanOge> ogeler) = 0;
  virtual QCoro::Task<void> disaridaAc(QString yol) = 0;
  // An unknown file: a copy saved among the documents, then opened through DosyaAcici
  // (the file itself when no copy was made).
  virtual QCoro::Task<void> belgelerdeAc(PaylasilanOge oge) = 0;
  virtual QCoro::Task<void> klasoreKaydet(std::vector<PaylasilanOge> ogeler) = 0;
  // The image editor over the images, the first shown first, in the mode that returns
  // the result paths; a non-empty result goes through the save dialog.
  virtual QCoro::Task<void> duzenle(QStringList resimler) = 0;
  // The collage layout for the images' count, then the collage page with them.
  virtual QCoro::Task<void> kolaj(QStringList resimler) = 0;
  // The save dialog over the records (`yollariKaydet`).
  virtual QCoro::Task<void> kaydet(std::vector<KameraCekim> cekimler) = 0;
  // Stores the addresses as links; `ac` then opens the first, else the links screen opens.
  virtual QCoro::Task<void> adresleriKaydet(QStringList adresler, bool ac) = 0;
  // Writes a link file for the address and opens the send screen with it.
  virtual QCoro::Task<void> adresGonder(QString adres) = 0;
  // Imports a playlist file as a link folder (skipped above 2 MiB or when its text is not
  // UTF-8) and opens what it made; done when that screen closed.
  virtual QCoro::Task<void> listeAc(PaylasilanOge liste) = 0;
  // Clears the routed batch from the receiver.
  virtual void temizle() = 0;
};

// Routes one batch; returns when the last choice was carried out or dismissed.
QCoro::Task<void> paylasimiYonlendir(PaylasimYuzu &yuz, std::vector<PaylasilanOge> ogeler);
// The address sheet for shared web addresses.
QCoro::Task<void> baglantiYonlendir(PaylasimYuzu &yuz, QStringList adresler);

// The application's face over `baglam` (its window holds the sheets); `partiNo` is the
// receiver's batch (none for a single file opened from a screen).
std::unique_ptr<PaylasimYuzu> uygulamaYuzu(QWidget *baglam, Veritabani &vt, std::optional<quint64> partiNo);

// Routes a batch of the receiver with the application's face.
QCoro::Task<void> partiyiYonlendir(QWidget *baglam, Veritabani &vt, PaylasimPartisi parti);
// Routes one file as a one-item batch (the file browser, conversation balloons, link files).
QCoro::Task<void> dosyayiUygulamadaAc(QWidget *baglam, Veritabani &vt, QString yol);
// Saves the records through the save dialog (gallery, album, send, share): false when
// nothing was saved (an empty list, the dialog or the album chooser left, a failure).
QCoro::Task<bool> yollariKaydet(QWidget *baglam, Veritabani &vt, std::vector<KameraCekim> cekimler);
// The kind sheet's records of the file items: each item's kind, "resim" when it has none.
std::vector<KameraCekim> kayitCekimleri(const std::vector<PaylasilanOge> &ogeler);
// Copies the items into a folder the user picks: hidden temporaries placed without
// replacing, under " (2)", " (3)"… names.
QCoro::Task<void> dosyayaKaydet(QWidget *baglam, std::vector<PaylasilanOge> ogeler);

} // namespace kavilo
