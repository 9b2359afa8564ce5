#pragma once

// Devices, sync settings and the exchange of the item index with peers.
//
// Reached through the database object (Veritabani::cihazlar()); every operation runs on its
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

class CihazSorgulari {
public:
  explicit CihazSorgulari(Veritabani &db) : db_(db) {}
  CihazSorgulari(const CihazSorgulari &) = delete;
  CihazSorgulari &operator=(const CihazSorgulari &) = delete;

  // ---- Devices ----
  QCoro::Task<std::optional<Cihaz>> cihazGetir(QString cihazId);
  // Nothing for an empty token and when more than one device carries the token.
  QCoro::Task<std::optional<Cihaz>> cihazGetirByToken(QString token);
  QCoro::Task<std::vector<Cihaz>> tumCihazlar();
  // Every row in insertion order (rowid): an order that stays put as rows change.
  QCoro::Task<std::vector<Cihaz>> cihazlarEklemeSirasiyla();
  SonDegerAkisi<std::vector<Cihaz>> cihazlarIzle();

  // Insert, or update the given columns of the existing row; must give cihaz_id and ad.
  QCoro::Task<qint64> cihazKaydet(CihazlarCompanion kayit);
  // The updates below return the number of rows changed.
  QCoro::Task<qint64> cihazAdGuncelle(QString cihazId, QString ad);
  QCoro::Task<qint64> cihazKullaniciBilgiGuncelle(QString cihazId, std::optional<QString> kullaniciAdi,
                                                  std::optional<QString> kullaniciId);
  QCoro::Task<qint64> cihazProfilFotoGuncelle(QString cihazId, QString yol);
  QCoro::Task<qint64> cihazEslesmeKoptuAyarla(QString cihazId, bool koptu);
  QCoro::Task<qint64> cihazSonIpGuncelle(QString cihazId, QString ip);
  QCoro::Task<qint64> cihazUdpUcNoktasiGuncelle(QString cihazId, QString ip, qint64 port);
  QCoro::Task<qint64> cihazKatmanGuncelle(QString cihazId, qint64 katman);
  QCoro::Task<qint64> cihazYedekAlanlariYaz(QString cihazId, bool otomatikOnay, QString kategoriler);
  // Raises the stored stamp; never lowers it.
  QCoro::Task<qint64> cihazIndeksDamgasiGuncelle(QString cihazId, qint64 damgaMs);
  // Sets the stamp to 0, so the next pull asks for the whole index.
  QCoro::Task<qint64> cihazIndeksDamgasiSifirla(QString cihazId);
  // The device row and the day labels received from it, in one transaction.
  QCoro::Task<void> cihazSil(QString cihazId);
  // The peer's item rows and its stamp, in one transaction; returns their thumbnail
  // paths. Nothing for an empty id.
  QCoro::Task<QStringList> uzakCihazVerileriniTemizle(QString cihazId);

  // ---- Sync settings ----
  struct SenkronAyariSecimi {
    std::optional<QString> cihazId;
    std::optional<qint64> klasorId;
    std::optional<qint64> albumId;
  };
  // The rows matching every filter given, in id order (the oldest first).
  QCoro::Task<std::vector<SenkronAyari>> senkronAyarlariGetir(SenkronAyariSecimi secim = {});
  SonDegerAkisi<std::vector<SenkronAyari>> senkronAyarlariIzle();
  QCoro::Task<SenkronAyari> senkronAyariKaydet(SenkronAyarlariCompanion kayit);
  // Deletes the setting `eskiId` and saves `kayit`, in one transaction.
  QCoro::Task<SenkronAyari> senkronAyariDegistir(qint64 eskiId, SenkronAyarlariCompanion kayit);
  QCoro::Task<qint64> senkronAyariSil(qint64 id);
  QCoro::Task<qint64> senkronAyarlariTemizle(QString cihazId);

  // ---- Item index exchange ----
  // Newest guncelleme of the local rows (deleted included) in ms; 0 when none.
  QCoro::Task<qint64> yerelIndeksDamgasi();
  // Local rows changed at or after `sinceMs` (deleted included), or the whole live
  // local index when `sinceMs` < 1; newest tarih first.
  QCoro::Task<std::vector<Oge>> yerelOgelerDelta(qint64 sinceMs);
  // The same rows in the same order, only the columns an index answer sends, handed one
  // by one to `satir` on the database worker (it touches nothing of another thread's):
  // texts as their stored UTF-8 bytes, valid during the call only; a NULL where the
  // table forbids it fails as reading the record would.
  struct YerelIndeksSatiri {
    QByteArrayView uuid, tur, dosyaAdi, klasorYolu, goreliYol, thumbnailYolu, icerikImzasi, codec;
    qint64 boyut = 0, tarihSaniye = 0, sure = 0, genislik = 0, yukseklik = 0, donus = 0, faststart = -1;
    bool silindi = false;
  };
  QCoro::Task<void> yerelIndeksSatirlari(qint64 sinceMs, std::function<void(const YerelIndeksSatiri &)> satir);
  // Merges the index changes of the peer `cihazId` into its rows, in one transaction.
  // Only rows of that peer are touched: inserts carry its id, updates and deletions
  // are limited to its rows, and changed entries write only the index columns.
  // Refused whole, before anything is written, when an entry lacks a required field
  // or has an unsafe relative path, or when the id is empty.
  // Gives the keys of `eklenenler` that are live rows of the peer afterwards (inserted,
  // or back from deleted; a key another device holds is not), as uzakCanliAnahtarlar
  // would read them after the merge.
  QCoro::Task<QSet<QString>> uzakIndeksFarkiUygula(QString cihazId, std::vector<OgelerCompanion> eklenenler,
                                                   std::vector<OgelerCompanion> degisenler, QStringList silinenler);
  // Of `uuidler`, the keys that are live rows of the peer `cihazId` (looked up 500 at a
  // time; only keys are read).
  QCoro::Task<QSet<QString>> uzakCanliAnahtarlar(QString cihazId, QStringList uuidler);

private:
  Veritabani &db_;
};

} // namespace kavilo
