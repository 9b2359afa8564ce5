#pragma once

// The save-target dialog of the save flow (captures, collages, shared files): it asks
// once how and where to save and answers one KayitSecim; the caller saves, shares or
// sends by it. Beside it the album chooser and its new-album name dialog. None of them
// writes a file. All three sit in PremiumDialogKabugu; Escape or a press beside the card
// dismisses them (nothing). Their texts are the flow's fixed Turkish texts. UI thread.

#include "servisler/kamera_servisi.h"
#include "veritabani/kayitlar.h"
#include "widgets/dugmeler/secim_karti.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QListWidget;

namespace kavilo {

class Veritabani;

enum class KayitFormat { resim, pdfGoruntu, pdfMetin };
enum class KayitHedef { galeri, album, dokuman, gonder, paylas };

struct KayitSecim {
  KayitFormat format = KayitFormat::resim;
  KayitHedef hedef = KayitHedef::galeri;
  QString ad;
  bool sil = false;
  VideoBicim videoBicim = VideoBicim::sd;
  bool uzerineYaz = false;
  friend bool operator==(const KayitSecim &, const KayitSecim &) = default;
};

struct KayitDialoguSecenekleri {
  std::optional<QString> onizlemeYol; // an image shown as a 56 px thumbnail
  bool silGoster = true;
  bool uzerineYazGoster = false;
  bool video = false;
  bool gonderGoster = true; // the send card (hidden while no send screen exists)
};

// The targets offered for a format, in their order.
std::vector<KayitHedef> kayitHedefleri(KayitFormat format);

// The save-target dialog's view; kayitDialoguGoster makes, shows and waits for one.
class KayitDialogu : public PremiumDialogKabugu {
  Q_OBJECT
public:
  KayitDialogu(int adet, bool belge, QString varsayilanAd, KayitDialoguSecenekleri s, QWidget *ust = nullptr);
  ~KayitDialogu() override;

  // The answer once closed with a choice; nothing when cancelled or dismissed.
  const std::optional<KayitSecim> &sonuc() const { return sonuc_; }
  // The current choices and the controls (the cards call these; tests too).
  KayitFormat format() const { return format_; }
  KayitHedef hedef() const { return hedef_; }
  void formatSec(KayitFormat f);
  void hedefSec(KayitHedef h);
  void videoSec(VideoBicim v);
  void uzerineYazSec(bool acik);
  void bitir(bool sil);
  QLineEdit *adAlani() const { return adAlani_; }
  QLabel *baslik() const { return baslik_; }
  // The thumbnail once it is shown (none for a missing or undecodable file).
  QLabel *onizleme() const { return onizleme_; }

private:
  void kur();
  // The targets of the format, less the send card when it is not shown.
  std::vector<KayitHedef> hedefler(KayitFormat f) const;

  int adet_;
  bool belge_;
  QString varsayilanAd_;
  KayitDialoguSecenekleri s_;
  KayitFormat format_ = KayitFormat::resim;
  KayitHedef hedef_ = KayitHedef::galeri;
  VideoBicim video_ = VideoBicim::sd;
  bool uzerineYaz_ = false;
  std::optional<KayitSecim> sonuc_;
  QLabel *baslik_ = nullptr;
  QLabel *onizleme_ = nullptr;
  QLineEdit *adAlani_ = nullptr;
  struct Parcalar; // the cards of each row
  std::unique_ptr<Parcalar> p_;
};

// Shows the save-target dialog over `baglam` and completes with the choice, or with
// nothing (cancelled, dismissed, or `baglam` gone).
QCoro::Task<std::optional<KayitSecim>> kayitDialoguGoster(QWidget *baglam, int adet, bool belge, QString varsayilanAd,
                                                          KayitDialoguSecenekleri s = {});

// The album chooser's view, made with the albums read before it opens.
class AlbumSecici : public PremiumDialogKabugu {
  Q_OBJECT
public:
  AlbumSecici(std::vector<Album> albumler, QWidget *ust = nullptr);
  const std::optional<Album> &secilen() const { return secilen_; }
  QListWidget *liste() const { return liste_; }
  QPushButton *yeniDugmesi() const { return yeni_; }
  // "Yeni albüm": asks for a name; a name that is not blank makes the album and closes
  // the chooser with it, anything else leaves it open as it was.
  QCoro::Task<void> yeniAlbum();

protected:
  void showEvent(QShowEvent *olay) override;

private:
  void yerleriYaz();

  std::vector<Album> albumler_;
  std::optional<Album> secilen_;
  QListWidget *liste_ = nullptr;
  QPushButton *yeni_ = nullptr;
  bool yeniSuruyor_ = false;
};

// The album chooser: every album, newest first; completes with the chosen one, a new
// one, or nothing.
QCoro::Task<std::optional<Album>> albumSecDialogu(QWidget *baglam, Veritabani &db);

// The new-album name dialog's view ("Oluştur" answers the text as typed).
class YeniAlbumDialogu : public PremiumDialogKabugu {
  Q_OBJECT
public:
  explicit YeniAlbumDialogu(QWidget *ust = nullptr);
  QLineEdit *alan() const { return alan_; }

private:
  QLineEdit *alan_ = nullptr;
};

// The typed name, or nothing.
QCoro::Task<std::optional<QString>> yeniAlbumAdi(QWidget *baglam);

} // namespace kavilo
