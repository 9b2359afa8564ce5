/*
 * Connects the sync server's and client's callbacks to the transfer queue, the access log and the
 * database. Each factory returns a struct of lambdas that hold references or raw pointers to those
 * objects, so they do not keep them alive. Log records and backup acceptances are started as
 * background tasks, and those hooks return without waiting for them. The client's three index
 * hooks share one table keyed by device id, through which start, progress and end reach the same
 * queue job.
 */
#include "servisler/lan_ag/lan_senkron_kancalari.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "servisler/senkron/senkron_hedef_servisi.h"

#include <QHash>

#include <memory>

namespace kavilo {

namespace {

LogTur logTuru(LanSunucuKancalari::ErisimTuru t) {
  switch (t) {
  case LanSunucuKancalari::ErisimTuru::meta:
    return LogTur::meta;
  case LanSunucuKancalari::ErisimTuru::yedekleme:
    return LogTur::yedekleme;
  case LanSunucuKancalari::ErisimTuru::karsiErisim:
    return LogTur::karsiErisim;
  }
  return LogTur::karsiErisim;
}

// A pull in progress, as its job sees it.
struct CekimDurumu {
  AktarimIsiPtr is;
  // Set by indeksBitti and polled by the job's work; nothing else tells the job that its pull is
  // over.
  bool bitti = false;
};

} // namespace

LanSunucuKancalari lanSunucuKancalari(AktarimKuyrugu &kuyruk, IletisimLogServisi &log, Veritabani *db) {
  LanSunucuKancalari k;
  k.erisim = [&log](const LanSunucuKancalari::Erisim &e) {
    IletisimLogServisi::Ekleme ek;
    ek.boyut = e.boyut;
    ek.detaylar = e.detaylar;
    // An access without details still counts as one item; one with three details counts as three.
    ek.ogeSayisi = e.detaylar.isEmpty() ? 1 : e.detaylar.size();
    // The bytes of an answer are counted where the socket writes them, not here.
    ek.sayacaYaz = false;
    arkaPlandaBaslat(log.ekle(e.cihazAdi, logTuru(e.tur), LogYon::gonder, std::move(ek)),
                     QStringLiteral("LanSenkronSunucusu"));
  };
  k.gidenBasladi = [&kuyruk](const LanSunucuKancalari::Giden &g) {
    AktarimKuyrugu::Gonderim gon;
    gon.bilgi = g.bilgi;
    gon.dosyaAdi = g.dosyaAdi;
    gon.yedek = g.yedek;
    gon.tamam = g.tamam;
    gon.toplam = g.toplam;
    kuyruk.gonderIlerleme(g.cihazId, g.cihazAdi, gon);
  };
  k.gelenYedekKabul = [](const QString &cihazId, const QString &klasorAdi, bool kabul) {
    arkaPlandaBaslat(GelenYedekKabul::ayarla(cihazId, klasorAdi, kabul), QStringLiteral("LanSenkronSunucusu"));
  };
  // Without a database these two hooks stay unset.
  if (db) {
    k.otoKabulKaydet = [db](const QString &cihazId, const QStringList &klasorAdlari) {
      arkaPlandaBaslat(otoKabulKaydet(*db, cihazId, klasorAdlari), QStringLiteral("LanSenkronSunucusu"));
    };
    k.gelenSilme = [db](const QString &, const Oge &oge) { GelenSilmeToplayici::ekle(*db, oge); };
  }
  return k;
}

LanIstemciKancalari lanIstemciKancalari(AktarimKuyrugu &kuyruk, Veritabani *db) {
  // Owned jointly by the three index lambdas, so it outlives this function for as long as one of
  // them exists.
  auto cekimler = std::make_shared<QHash<QString, std::shared_ptr<CekimDurumu>>>();
  LanIstemciKancalari k;
  if (db)
    k.otoKabulKlasorAdlari = [db](const QString &cihazId) { return otoKabulKlasorAdlari(*db, cihazId); };
  k.indeksBasladi = [&kuyruk, cekimler](const QString &cihazId) {
    auto d = std::make_shared<CekimDurumu>();
    // The job mirrors the pull that runs outside the queue: its work waits until the pull
    // has ended (or the user stopped the job).
    d->is =
        AktarimKuyrugu::isYap(cihazId, AktarimTuru::metaveri, AktarimYonu::indir,
                              cihazId + QStringLiteral(" · ") + AppL10n::t(QStringLiteral("aktarim_galeri_bilgileri")),
                              [d](AktarimIsiPtr is) -> QCoro::Task<void> {
                                while (!d->bitti && !is->iptalMi())
                                  co_await bekle(200);
                              });
    cekimler->insert(cihazId, d);
    kuyruk.ekle(d->is);
  };
  k.indeksIlerleme = [cekimler](const QString &cihazId, qint64 girdi) {
    // An unknown id yields a null pointer, so progress reported before the start or after the end
    // is ignored.
    if (auto d = cekimler->value(cihazId)) {
      d->is->toplam = girdi;
      d->is->ilerleme = 0;
    }
  };
  k.indeksBitti = [cekimler](const QString &cihazId, qint64 yeni, bool basarili) {
    // Taking the entry out makes a second end for the same pull do nothing.
    const auto d = cekimler->take(cihazId);
    if (!d)
      return;
    if (basarili) {
      // A successful pull that went through entries counts at least 1: 0 new of 40 gives 1, 7 new
      // gives 7, and 0 new with a total of 0 stays 0.
      d->is->tamam = std::max<qint64>(yeni, d->is->toplam > 0 ? 1 : 0);
      d->is->ilerleme = 1;
    }
    // Set after a failure too, or the job would go on polling until the user stopped it.
    d->bitti = true;
  };
  return k;
}

} // namespace kavilo
