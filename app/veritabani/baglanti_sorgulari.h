#pragma once

// Saved links, link folders and their albums.
//
// Reached through the database object (Veritabani::baglantilar()); every operation runs on its
// worker as described in veritabani.h. Call from the UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

class Veritabani;

// The fields of a link that link sync compares and carries.
struct BaglantiAlanlari {
  QString adres;
  QString baslik;
  QString tur;
  QString logo;
  QString kaynak;
  std::optional<qint64> listeId;
  friend bool operator==(const BaglantiAlanlari &, const BaglantiAlanlari &) = default;
};

// What one merge of a peer's links writes, as its plan gives it. Each change carries the
// fields the plan saw (`onceki`): a row that no longer has them was changed meanwhile
// and is left alone, so an edit made while the merge ran is never overwritten.
struct BaglantiBirlesimi {
  struct Cocuk {
    qint64 id = 0;
    BaglantiAlanlari onceki;
    bool kalir = false; // stays, moved to the top level; otherwise deleted with its folder
  };
  // A link deleted with its children and their album memberships. A child not listed,
  // or changed meanwhile, stays at the top level.
  struct Silme {
    qint64 id = 0;
    BaglantiAlanlari onceki;
    std::vector<Cocuk> cocuklar;
  };
  // A new row; its folder is the row whose uuid is `ustUuid` (stored, or inserted before
  // it by this merge). A uuid already stored is skipped.
  struct Ekleme {
    QString uuid;
    BaglantiAlanlari alanlar; // listeId unused
    std::optional<QString> ustUuid;
    QDateTime olusturma;
  };
  // A stored row's fields overwritten (its creation time and thumbnail stay).
  struct Guncelleme {
    qint64 id = 0;
    BaglantiAlanlari onceki;
    BaglantiAlanlari yeni; // listeId unused
    std::optional<QString> ustUuid;
  };
  std::vector<Silme> silmeler;
  std::vector<Ekleme> eklemeler;
  std::vector<Guncelleme> guncellemeler;

  // Which of them were written, in the same order; per deletion, per child whether it
  // stayed at the top level.
  struct Sonuc {
    std::vector<bool> silindi;
    std::vector<std::vector<bool>> cocukKaldi;
    std::vector<bool> eklendi;
    std::vector<bool> guncellendi;
  };
};

class BaglantiSorgulari {
public:
  explicit BaglantiSorgulari(Veritabani &db) : db_(db) {}
  BaglantiSorgulari(const BaglantiSorgulari &) = delete;
  BaglantiSorgulari &operator=(const BaglantiSorgulari &) = delete;

  // ---- Links (baglanti_sorgulari) ----
  // Where link writes send their notices (baglanti_degisim.h).
  class BaglantiDegisimAlicisi;
  // Installs the receiver that link writes tell after their commit (null removes it).
  void baglantiDegisimAlicisiAyarla(std::shared_ptr<BaglantiDegisimAlicisi> alici);

  struct BaglantiEkleSecenekleri {
    QString kaynak;
    std::optional<qint64> listeId;
    QString logo;
    std::optional<QDateTime> olusturma;
    bool yinele = false;
  };
  struct BaglantiGuncellemesi {
    std::optional<QString> baslik;
    std::optional<QString> kucukResimYolu;
    std::optional<QString> logo;
    std::optional<QString> tur;
  };
  // Returns the row that holds `adres` under the same parent, else inserts one.
  QCoro::Task<Baglanti> baglantiEkle(QString adres, QString baslik, QString tur, QString uuid,
                                     BaglantiEkleSecenekleri secenekler);
  QCoro::Task<Baglanti> baglantiEkle(QString adres, QString baslik, QString tur, QString uuid);
  QCoro::Task<void> baglantiGuncelle(qint64 id, BaglantiGuncellemesi alanlar);
  QCoro::Task<qint64> baglantiAlanlariYaz(qint64 id, QString adres, QString baslik, QString kaynak,
                                          std::optional<qint64> listeId, QString logo, QString tur);
  QCoro::Task<void> baglantiSil(qint64 id);
  QCoro::Task<void> klasorKanallariniSil(qint64 listeId);
  QCoro::Task<void> baglantilariKlasoreTasi(std::vector<qint64> idler, qint64 hedefId);
  // Restores one link file of the folder mirror; true when inserted. A malformed map
  // fails with VeritabaniHatasi and inserts nothing.
  QCoro::Task<bool> baglantiGeriYukle(QJsonObject yedek, QString kucukResimYolu);
  // Writes a merge of link sync in one transaction (deletions, then inserts in order,
  // then updates) and tells the change log nothing: the merge keeps its own times.
  // A failure writes nothing.
  QCoro::Task<BaglantiBirlesimi::Sonuc> baglantiBirlesimiUygula(BaglantiBirlesimi birlesim);
  QCoro::Task<void> baglantiAlbumeEkle(qint64 albumId, qint64 baglantiId);

  // One child of a link folder as a playlist import stores it.
  struct KanalSatiri {
    QString adres;
    QString baslik;
    QString tur;
    QString uuid;
    QString logo;
  };
  // A link folder and its children in one transaction: the folder (`liste`, never
  // matched against existing rows), then each child in order unless the folder already
  // holds its address (the first of two equal addresses stays). Every new row is told
  // to the change log after the commit; a failure stores nothing. Returns the folder.
  QCoro::Task<Baglanti> listeKlasoruEkle(QString adres, QString baslik, QString uuid, QString logo, QString kaynak,
                                         std::vector<KanalSatiri> kanallar);
  // Replaces the children of the imported playlist `listeId` in one transaction: the old
  // children and their album memberships go (not told to the change log), the new ones
  // are stored as listeKlasoruEkle stores them, and `logo`, when given, becomes the
  // folder's logo. The new children (and the folder, when its logo was set) are told
  // after the commit. A row that is not a `liste` with a `kaynak` is left alone: false.
  QCoro::Task<bool> listeKanallariniYenile(qint64 listeId, std::vector<KanalSatiri> kanallar,
                                           std::optional<QString> logo);

  QCoro::Task<std::vector<Baglanti>> tumBaglantilarListe();
  QCoro::Task<std::vector<Baglanti>> tumBaglantilar();
  SonDegerAkisi<std::vector<Baglanti>> baglantilariIzle();
  SonDegerAkisi<std::vector<Baglanti>> tumBaglantiSatirlariniIzle();
  QCoro::Task<std::vector<Baglanti>> listeKanallari(qint64 listeId);
  SonDegerAkisi<std::vector<Baglanti>> listeKanallariniIzle(qint64 listeId);
  QCoro::Task<std::optional<Baglanti>> listeKaynaktan(QString kaynak);
  QCoro::Task<std::optional<Baglanti>> ustBaglantiAdresle(QString adres);
  QCoro::Task<std::optional<Baglanti>> sayfaBaglantisi(QString adres);
  SonDegerAkisi<std::vector<BaglantiAlbum>> baglantiAlbumleriniIzle();
  SonDegerAkisi<std::vector<Baglanti>> albumBaglantilariniIzle(qint64 albumId);

private:
  // Tells the change log, after the commit of the write that changed these links.
  void baglantiDegisimBildir(const QStringList &degisenler, const QStringList &silinenler);

  std::shared_ptr<BaglantiDegisimAlicisi> baglantiDegisimAlicisi_;
  bool baglantiDegisimAlicisiYokYazildi_ = false;

  Veritabani &db_;
};

} // namespace kavilo
