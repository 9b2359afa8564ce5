#pragma once

// Saved links, link folders and their albums.
//
// Reached through the database object (Veritabani::baglantilar()); every operation runs on its
// worker as described in veritabani.h. Call from the UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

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
