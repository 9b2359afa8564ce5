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
  // The link change log (baglanti_degisim.h).
  class BaglantiDegisimKaydi;
  // Installs the change log that link writes tell after their commit (null removes it).
  void baglantiDegisimKaydiAyarla(std::shared_ptr<BaglantiDegisimKaydi> kayit);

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

  std::shared_ptr<BaglantiDegisimKaydi> baglantiDegisimKaydi_;
  bool baglantiDegisimKaydiYokYazildi_ = false;

  Veritabani &db_;
};

} // namespace kavilo
