#pragma once

// Conversation records, groups and their members.
//
// Reached through the database object (Veritabani::iletisim()); every operation runs on its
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

// What the conversation strip needs of every record, without the records: per direct
// peer (a record with no group and a peer id) its newest record time, the times of its
// incoming records not deleted and its pairing requests; per group the times of its
// incoming records not deleted. The unread counts follow from these and the read marks.
struct KonusmaSayimi {
  struct Es {
    QString esCihazId;
    QDateTime sonKayit;
    std::vector<qint64> gelenMs; // incoming, not `silindi`; ms
    // The pairing requests' `dosyaAdi` and `icerik`, newest first.
    std::vector<std::pair<QString, QString>> eslesmeler;
  };
  std::vector<Es> esler; // newest record first
  QHash<QString, std::vector<qint64>> grupGelenMs;

  // The same from records given newest first (any set of them).
  static KonusmaSayimi kayitlardan(const std::vector<IletisimKaydi> &kayitlar);
};

// A conversation's records as iletisimIzle or iletisimKumeIzle give them, shared rather
// than copied, with what changed since the delivery before (after a write the watch reads
// only the rows the write changed, and so can say which).
struct KonusmaTeslimi {
  std::shared_ptr<const std::vector<IletisimKaydi>> kayitlar;
  // Counts the deliveries of one watch from 1 (again after it stopped).
  quint64 surum = 0;
  // The ids of the records changed, added or removed since delivery `surum - 1`; none
  // when anything may have changed (a first delivery, a write of many rows).
  std::optional<QStringList> degisenler;
};

// A peer's direct records as its conversation file lists them, in row order: no group
// records, no pairing ones. Texts are their stored UTF-8 bytes, undecoded, one after
// another in one block; one query fills it, with no allocation per row.
struct SohbetDosyasiSatirlari {
  enum Metin {
    id,
    yon,
    grupId,
    tur,
    dosyaAdi,
    ogeTuru,
    onizleme,
    icerik,
    yerelYol,
    tasinanYol,
    durum,
    kMetinSayisi
  };
  QByteArray metinler;
  // Where each row's texts begin in `metinler`, kMetinSayisi per row in the order
  // above, and the end of the last one.
  std::vector<qsizetype> sinirlar{0};
  std::vector<qint64> boyutlar;
  std::vector<qint64> zamanSaniyeleri; // `zaman` as stored: seconds

  std::size_t satirSayisi() const { return boyutlar.size(); }
  QByteArrayView metin(std::size_t satir, Metin m) const {
    const std::size_t i = satir * kMetinSayisi + std::size_t(m);
    return QByteArrayView(metinler.constData() + sinirlar[i], sinirlar[i + 1] - sinirlar[i]);
  }
};

class IletisimSorgulari {
public:
  explicit IletisimSorgulari(Veritabani &db) : db_(db) {}
  IletisimSorgulari(const IletisimSorgulari &) = delete;
  IletisimSorgulari &operator=(const IletisimSorgulari &) = delete;

  // ---- Conversation records (iletisim_sorgulari) ----
  struct IletisimSorgusu {
    std::optional<QString> esCihazId;
    std::optional<QString> yon;
    std::optional<QStringList> durumlar;
    std::optional<QString> kumeId;
    bool grupDahil = false;
  };
  QCoro::Task<void> iletisimKaydet(IletisimKayitlariCompanion kayit);
  QCoro::Task<std::optional<IletisimKaydi>> iletisimKaydiGetir(QString id);
  // Writes the present values and guncelleme = now on every listed record.
  QCoro::Task<qint64> iletisimGuncelle(QStringList idler, IletisimKayitlariCompanion kayit);
  QCoro::Task<std::vector<IletisimKaydi>> iletisimSorgu(IletisimSorgusu secenekler);
  QCoro::Task<std::vector<IletisimKaydi>> iletisimSorgu();
  // The rows of `esCihazId`'s conversation file (the records iletisimSorgu gives for the
  // peer, less those of `tur` "eslesme").
  QCoro::Task<SohbetDosyasiSatirlari> sohbetDosyasiSatirlari(QString esCihazId);
  QCoro::Task<qint64> iletisimSilKalici(QStringList idler);
  SonDegerAkisi<std::vector<IletisimKaydi>> iletisimIzle(QString esCihazId);
  SonDegerAkisi<std::vector<IletisimKaydi>> iletisimKumeIzle(QString kumeId);
  SonDegerAkisi<std::vector<IletisimKaydi>> tumIletisimIzle(bool grupDahil = false);
  // The records of iletisimIzle and iletisimKumeIzle with what changed (KonusmaTeslimi).
  SonDegerAkisi<KonusmaTeslimi> konusmaIzle(QString esCihazId);
  SonDegerAkisi<KonusmaTeslimi> kumeKonusmasiIzle(QString kumeId);
  // The newest `n` records of what konusmaIzle and kumeKonusmasiIzle deliver, in the same
  // order (the last `n` of theirs): a screen's first frame does not wait for a long
  // conversation to be read whole. A plain job, so it runs before watches already queued.
  // A group's also holds every outgoing record that shares a batch id (`grupId`) with an
  // outgoing one of the newest: a send's copies to its members, which are stored one
  // after another and may be older; they come before the newest `n`.
  QCoro::Task<std::vector<IletisimKaydi>> konusmaSonu(QString esCihazId, int n);
  QCoro::Task<std::vector<IletisimKaydi>> kumeKonusmasiSonu(QString kumeId, int n);
  // Every record summed up in one pass over a few columns (see KonusmaSayimi), then kept
  // up to date from the rows each write changed.
  SonDegerAkisi<KonusmaSayimi> konusmaSayimiIzle();

  // ---- What peers report and offer (the conversation service's writes) ----
  // Ranks of the statuses that move only forward (gonderiliyor and bekliyor 0, ulasti 1,
  // indiriliyor 2, indirildi 3); none for the others.
  static std::optional<int> durumSirasi(const QString &durum);
  // A status that peer `esCihazId` reported about `idler`, applied in SQL to that peer's
  // records only: one conditional UPDATE per 500 ids, all in one transaction; the number
  // of records changed. A record changes when it is not `silindi`, does not hold `durum`
  // already, and
  //   - the report is `silindi`; or
  //   - it is neither `reddedildi` nor `kapatildi` (final: only `silindi` moves them), and
  //     it has no rank (`suresi_doldu`, `hata`: a late report reopens them), or the report
  //     has none, or its rank is below the report's.
  // `ulasti` and `indirildi` touch outgoing records only (`yalnizGiden` is then implied);
  // `yalnizOge` keeps the update to records of kind `oge`.
  QCoro::Task<qint64> iletisimDurumBildir(QString esCihazId, QStringList idler, QString durum, bool yalnizGiden,
                                          bool yalnizOge = false);
  // Inserts each record whose id is not stored yet (INSERT … ON CONFLICT(id) DO NOTHING
  // RETURNING id, one transaction): `yeniler` are the ids inserted; `eslesenler` those,
  // and the ids already stored with the same peer and direction, in the given order
  // (an id stored for another peer or the other direction is in neither).
  struct YoksaEkleSonucu {
    QStringList yeniler;
    QStringList eslesenler;
  };
  QCoro::Task<YoksaEkleSonucu> iletisimYoksaEkle(std::vector<IletisimKayitlariCompanion> kayitlar);
  // Sets `durum` (and guncelleme = now) on the listed records that still hold one of
  // `eskiDurumlar` and, when given, belong to `esCihazId` and `yon`; the ids changed (in no
  // given order). One transaction.
  struct DurumDegisimi {
    QStringList idler;
    QString durum;
    QStringList eskiDurumlar;
    std::optional<QString> esCihazId;
    std::optional<QString> yon;
  };
  QCoro::Task<QStringList> iletisimDurumDegistir(DurumDegisimi d);

  // ---- Groups and members ----
  QCoro::Task<void> grupKaydet(GruplarCompanion kayit);
  QCoro::Task<std::optional<Grup>> grupGetir(QString kumeId);
  QCoro::Task<std::vector<Grup>> tumGruplar();
  SonDegerAkisi<std::vector<Grup>> gruplariIzle();
  // The group's member rows and the row itself, in one transaction.
  QCoro::Task<void> grupSil(QString kumeId);
  // One applied version in one transaction: the row upserted, every member row of the
  // group replaced by `uyeler`, then `davetliler` (invited devices not yet members)
  // written again. A failure leaves the old rows as they were.
  QCoro::Task<void> grupUygula(GruplarCompanion satir, std::vector<GrupUyeleriCompanion> uyeler,
                               std::vector<GrupUyeleriCompanion> davetliler);
  // What an applied version changes besides, in the same transaction: records written
  // (insert or update), and the group's outgoing records to devices no longer in it that
  // are still `gonderiliyor` or `ulasti` made `suresi_doldu` (`hepsiDustu`: to every device,
  // when this device is the one out).
  struct GrupUygulamaEki {
    std::vector<IletisimKayitlariCompanion> kayitlar;
    QStringList dusenler;
    bool hepsiDustu = false;
  };
  QCoro::Task<void> grupUygula(GruplarCompanion satir, std::vector<GrupUyeleriCompanion> uyeler,
                               std::vector<GrupUyeleriCompanion> davetliler, GrupUygulamaEki ek);
  QCoro::Task<void> grupUyesiKaydet(GrupUyeleriCompanion kayit);
  QCoro::Task<std::vector<GrupUyesi>> grupUyeleriGetir(QString kumeId);
  // The member rows of several groups in one job (each as grupUyeleriGetir gives them),
  // by group id; a group without rows is absent.
  QCoro::Task<QHash<QString, std::vector<GrupUyesi>>> gruplarinUyeleriGetir(QStringList kumeIdler);
  SonDegerAkisi<std::vector<GrupUyesi>> grupUyeleriIzle(QString kumeId);
  SonDegerAkisi<std::vector<GrupUyesi>> tumGrupUyeleriIzle();
  QCoro::Task<qint64> grupUyeleriniSil(QString kumeId);
  QCoro::Task<qint64> grupUyesiSil(QString kumeId, QString cihazId);

private:
  Veritabani &db_;
};

} // namespace kavilo
