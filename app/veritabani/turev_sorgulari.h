#pragma once

// Derived data of items: deferred thumbnail writes, signatures, completion passes, and
// emptying the whole database.
//
// Reached through the database object (Veritabani::turevler()); every operation runs on its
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

class Zamanlayici;
class Veritabani;

class TurevSorgulari {
public:
  explicit TurevSorgulari(Veritabani &db) : db_(db) {}
  TurevSorgulari(const TurevSorgulari &) = delete;
  TurevSorgulari &operator=(const TurevSorgulari &) = delete;

  // ---- Derived data of items: deferred thumbnail writes, completion passes ----

  // Queue a thumbnail path (replacing a pending one of the same item) or a failure
  // size; both reach the database together 1200 ms after the first pending entry.
  void thumbnailErtelenmisAta(const QString &uuid, const QString &yol);
  void thumbnailHatasiErtelenmisIsaretle(const QString &uuid, qint64 boyut);
  // The result of one thumbnail attempt of the post-scan pipeline: a path on success,
  // otherwise the file size at which it failed. Queued as above.
  struct ThumbnailSonucu {
    QString uuid;
    QString yol;            // empty: the attempt failed
    qint64 hataBoyutu = -1; // the file size, when it failed
  };
  void thumbnailSonucuTeslimEt(const ThumbnailSonucu &sonuc);
  // The path waiting to be written for the item, if any.
  std::optional<QString> bekleyenThumbnail(const QString &uuid) const;

  // Evicts a file's images from the UI's decoded-image cache; installed by the
  // thumbnail service. While none is installed, eviction is skipped.
  void goruntuOnbellegindenAtAyarla(std::function<void(const QString &)> at);

  QCoro::Task<void> thumbnailleriTopluAta(QHash<QString, QString> yollar);
  QCoro::Task<void> imzalariYaz(QHash<QString, QString> imzalar);
  QCoro::Task<void> thumbnailleriTopluTemizle(QStringList uuidler);
  QCoro::Task<void> yerelOnbellekYollariniTopluBosalt(QStringList yollar);

  QCoro::Task<std::vector<Oge>> imzasizYerelOgeler();
  QCoro::Task<std::vector<Oge>> medyaBilgisiEksikVideolar();
  QCoro::Task<std::vector<Oge>> sureEksikVideoSesler();
  QCoro::Task<std::vector<Oge>> thumbnailsizYerelDokumanlar();
  QCoro::Task<std::vector<Oge>> thumbnailsizYedeklenenler();

  QCoro::Task<QSet<QString>> cevrimdisiYerelOnbellekYollari();
  QCoro::Task<void> thumbHataDamgalariniSifirla();
  QCoro::Task<QStringList> turThumbnailleriniSifirla();
  QCoro::Task<QStringList> tumThumbnailleriSifirla();
  // Empties all thirteen tables in one transaction; afterwards nothing is pending.
  QCoro::Task<void> tumVeriyiSil();

private:
  void thumbYazimiZamanla();
  QCoro::Task<void> thumbToplusuYaz(std::vector<std::pair<QString, QString>> yollar,
                                    std::vector<std::pair<QString, qint64>> hatalar);
  void goruntuOnbellegindenAt(const QString &yol);

  // Insertion-ordered pending entries, item uuid first.
  std::vector<std::pair<QString, QString>> bekleyenThumbYollari_;
  std::vector<std::pair<QString, qint64>> bekleyenThumbHatalari_;
  std::shared_ptr<Zamanlayici> thumbZamanlayici_;
  std::function<void(const QString &)> goruntuOnbellegindenAt_;

  Veritabani &db_;
};

} // namespace kavilo
