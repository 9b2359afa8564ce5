#pragma once

// The album screens: the album list (`AlbumListeEkrani`, every album newest first as a
// column of album cards, two columns in landscape), the album card with its preview grid,
// and the sharing screen (`AlbumPaylasimEkrani`, opened by `albumPaylasimEkraniniAc`),
// where the user picks the paired family and friend devices, also group by group, that
// may see an album. Saving invites the newly chosen devices and withdraws the permission
// of the removed ones.
//
// An album of the user's own has an options menu: rename, delete, and, once the
// conversations exist, share and send. Albums another device shared (`paylasimModu`) are
// read-only here. Album, device, user and group names may come from peers: they are
// shown as plain text only. UI thread only.

#include "cekirdek/akis.h"
#include "ekranlar/iletisim_arayuzu.h"
#include "veritabani/kayitlar.h"
#include "widgets/klasor_karti.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kavilo {

class BaglantiSeridi;
class CihazKapagi;
class KlasorKartiListesi;
class KartKaydirici;
class Veritabani;

// The preview of an album's items: the first 12 stored thumbnails in 4 columns of square
// cells (a dark cell with a faint file icon without one). It makes no thumbnails.
class AlbumIcerikIzgarasi : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSeritYuksekligi = 96;
  static constexpr int kSeritKaroGenisligi = 80;
  explicit AlbumIcerikIzgarasi(QWidget *ust = nullptr);
  void ogeleriAyarla(std::vector<Oge> ogeler);
  // The album's links: a strip of link tiles, shown while the album has no items.
  void baglantilariAyarla(std::vector<Baglanti> baglantilar);
  std::vector<QRectF> hucreler() const;
  BaglantiSeridi *serit() const { return serit_; }

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;

private:
  void seridiGuncelle();
  std::vector<Oge> ogeler_;
  QSet<QString> istenenler_;
  BaglantiSeridi *serit_;
  bool baglantiVar_ = false;
};

class AlbumKarti : public KlasorKarti {
  Q_OBJECT
public:
  AlbumKarti(Album album, Veritabani &vt, QWidget *ust = nullptr);

  const Album &album() const { return album_; }
  int ogeSayisi() const { return static_cast<int>(ogeler_.size()); }
  int baglantiSayisi() const { return baglantiSayisi_; }
  // The entries of the options menu ("ad", "paylas", "gonder", "sil"; none for a shared album).
  QStringList secenekler() const;

  // Renames to `yeniAd` trimmed; nothing for an empty or unchanged name. True when the
  // album carries the new name; a database error shows a short error and changes nothing.
  QCoro::Task<bool> adUygula(QString yeniAd);
  // Deletes the album (its items and files stay); true when deleted.
  QCoro::Task<bool> silUygula();
  // The dialogs around them.
  QCoro::Task<void> yenidenAdlandir();
  QCoro::Task<void> sil();
  QCoro::Task<void> gonder();
  void ac();

signals:
  void ogelerGeldi();
  // A short message was shown (tests read it).
  void bildirildi(const QString &metin);

private:
  void bildir(const QString &metin);
  void secenekMenusu();

  Album album_;
  Veritabani &vt_;
  AlbumIcerikIzgarasi *izgara_;
  std::vector<Oge> ogeler_;
  int baglantiSayisi_ = 0;
  Abonelik ogeAboneligi_;
  Abonelik baglantiAboneligi_;
};

class AlbumListeEkrani : public QWidget {
  Q_OBJECT
public:
  using Suzgec = std::function<bool(const Album &)>;
  AlbumListeEkrani(Veritabani &vt, Suzgec suzgec = {}, std::optional<QString> baslik = std::nullopt,
                   QWidget *ust = nullptr);

  const std::vector<AlbumKarti *> &kartlar() const { return kartlar_; }
  bool bosMetinGorunur() const;

signals:
  void listelendi();

private:
  void albumlerGeldi(const std::vector<Album> &albumler);

  Veritabani &vt_;
  Suzgec suzgec_;
  QWidget *bos_ = nullptr;
  KartKaydirici *kaydirici_ = nullptr;
  KlasorKartiListesi *liste_ = nullptr;
  std::vector<AlbumKarti *> kartlar_;
  bool geldi_ = false;
  Abonelik abonelik_;
};

// The rename dialog: one field filled with the current name; Enter or "Kaydet" answers
// with the field's text, "İptal" with nothing.
class AlbumAdDialogu : public QDialog {
  Q_OBJECT
public:
  AlbumAdDialogu(const QString &ad, QWidget *ust);
  QLineEdit *alan() const { return alan_; }
  QCoro::Task<std::optional<QString>> sor();

private:
  QLineEdit *alan_;
};

// The delete dialog: `"name" silinsin mi?`, the number of items that stay, "İptal" and
// "Albümü sil".
class AlbumSilDialogu : public QDialog {
  Q_OBJECT
public:
  AlbumSilDialogu(const QString &ad, int ogeSayisi, QWidget *ust);
  QString icerikMetni() const { return icerik_; }
  QPushButton *silDugmesi() const { return sil_; }
  QCoro::Task<bool> sor();

private:
  QString icerik_;
  QPushButton *sil_;
};

// What the sharing screen reaches outside itself; empty members take the process's own
// (the installed conversations, the LAN service's refresh).
struct AlbumPaylasimBaglantilari {
  IletisimArayuzu *iletisim = nullptr;
  std::function<QCoro::Task<void>(QString cihazId)> paylasimDegisti;
};

class AlbumPaylasimEkrani : public QWidget {
  Q_OBJECT
public:
  AlbumPaylasimEkrani(Veritabani &vt, Album album, AlbumPaylasimBaglantilari baglantilar = {}, QWidget *ust = nullptr);

  // Loading (run once when the screen is made).
  bool yuklendi() const { return cihazlar_.has_value(); }
  const std::vector<Cihaz> &cihazlar() const;
  const std::map<QString, std::pair<Grup, QStringList>> &gruplar() const { return gruplar_; }
  const QSet<QString> &secim() const { return secim_; }
  const QSet<QString> &acilistaPaylasilan() const { return acilista_; }
  bool kaydediliyor() const { return kaydediliyor_; }

  void cihazSec(const QString &cihazId);
  // A group chip: on when every member device is selected.
  bool grupSecili(const QString &kumeId) const;
  void grupAyarla(const QString &kumeId, bool acik);

  // The save button's action; nothing while a save runs.
  QCoro::Task<void> kaydet();
  // The number of a layer's cells in a row for the current width.
  int sutunSayisi() const;

signals:
  void yuklemeBitti();
  // A short message: after a save, or a failed one.
  void bildirildi(const QString &metin);
  void kapatildi();

protected:
  void resizeEvent(QResizeEvent *) override;
  void keyPressEvent(QKeyEvent *e) override;

private:
  QCoro::Task<void> yukle();
  void ciz();
  void kapat();
  void gridiYerlestir();

  Veritabani &vt_;
  Album album_;
  AlbumPaylasimBaglantilari b_;
  std::optional<std::vector<Cihaz>> cihazlar_;
  std::map<QString, std::pair<Grup, QStringList>> gruplar_;
  QSet<QString> secim_;
  QSet<QString> acilista_;
  bool kaydediliyor_ = false;
  QVBoxLayout *govde_ = nullptr;
  QWidget *icerik_ = nullptr;
  QPushButton *kaydetDugmesi_ = nullptr;
  std::vector<CihazKapagi *> kapaklar_;
  std::vector<QPushButton *> cipler_;
  std::vector<std::pair<QWidget *, std::vector<CihazKapagi *>>> izgaralar_;
};

// Pushes the sharing screen of `album` and completes when it is gone. Without the
// conversations there is nobody to invite: nothing opens (one log line).
QCoro::Task<void> albumPaylasimEkraniniAc(Veritabani &vt, Album album);

} // namespace kavilo
