/*
 * Fetches the thumbnails that a paired device's items still lack, in packs, over the LAN or the
 * internet road. calistir admits one run per device, picks the items and passes their keys to
 * paketliIndir, which chooses the road once and works through the packs in order. The set of
 * running devices and the pack hook are process-wide and have no lock, so they belong to one
 * thread.
 */
#include "servisler/yedek/uzak_thumbnail_on_cek_servisi.h"

#include "cekirdek/denetim.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "servisler/yedek/cevrim_kontrol_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QSet>
#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

namespace kavilo {

namespace {

// Ids of the devices with a run in progress: calistir enters them, its Birak guard takes them out.
QSet<QString> &calisanCihazlar() {
  static QSet<QString> s;
  return s;
}

UzakThumbnailOnCekServisi::PaketKancasi &paketKancasi() {
  static UzakThumbnailOnCekServisi::PaketKancasi k;
  return k;
}

void internetYok() {
  birKezYaz(QStringLiteral("UzakThumbnailOnCek: internet senkronu yok; thumbnail'ler yalnız LAN'dan "
                           "alınıyor."));
}

// Called after each pack that ends without an escaping exception, also when it saved nothing.
void paketBitti(const QString &cihazId) {
  if (const auto &k = paketKancasi())
    k(cihazId);
}

// The packs of one run over the road chosen at its start.
QCoro::Task<void> paketliIndir(Veritabani &db, Cihaz cihaz, QStringList uuidler) {
  const QString id = cihaz.cihazId;
  const bool lan = LanAgServisi::lanYoluVar(cihaz);
  if (!lan) {
    // A recent failure is remembered, which spares asking a device that did not answer a moment
    // ago; the mark set below feeds this test in the next run.
    if (UzakCihazErisimDurumu::kisaSureliErisilemez(id))
      co_return;
    QCoro::Task<bool> soru = CevrimKontrolServisi::sor(db, id);
    const bool ulasilir = co_await std::move(soru);
    if (!ulasilir) {
      UzakCihazErisimDurumu::basarisizIsaretle(id);
      co_return;
    }
    UzakCihazErisimDurumu::basariliIsaretle(id);
  }
  // The client lives in this frame, so it outlives every transfer it starts.
  LanSenkronIstemcisi istemci(db);
  // mid cuts the last pack short: with a pack size of 50, 120 keys would go as 50, 50 and 20.
  for (qsizetype i = 0; i < uuidler.size(); i += UzakThumbnailOnCekServisi::kPaket) {
    const QStringList paket = uuidler.mid(i, UzakThumbnailOnCekServisi::kPaket);
    qint64 kaydedilen = 0;
    bool lanHatasi = false;
    if (lan) {
      try {
        QCoro::Task<qint64> indirme = istemci.thumbnailleriTopluIndir(cihaz.guvenToken, cihaz.sonIp, paket);
        kaydedilen = co_await std::move(indirme);
      } catch (const std::exception &e) {
        qWarning().noquote() << "UzakThumbnailOnCek: " + id + " LAN paketi hata: " + QString::fromUtf8(e.what());
        // The failed pack is given up for this run, and the next one tries the LAN again.
        lanHatasi = true;
      }
    }
    // Reached off the LAN, or when the LAN answered without saving anything. A pack that saved
    // even one thumbnail counts as done, and one that threw is not sent over the internet.
    if (kaydedilen == 0 && !lanHatasi) {
      // Nothing over the LAN: the internet road's batch (one archive per pack).
      if (InternetSenkronYolu *y = internetSenkronYolu()) {
        QCoro::Task<qint64> indirme = y->thumbnailleriTopluIndir(id, cihaz.guvenToken, paket);
        kaydedilen = co_await std::move(indirme);
      } else {
        internetYok();
      }
    }
    paketBitti(id);
  }
}

} // namespace

bool UzakThumbnailOnCekServisi::calisiyorMu(const QString &cihazId) { return calisanCihazlar().contains(cihazId); }

void UzakThumbnailOnCekServisi::paketKancasiAyarla(PaketKancasi kanca) { paketKancasi() = std::move(kanca); }

QCoro::Task<void> UzakThumbnailOnCekServisi::calistir(Veritabani &db, QString cihazId) {
  // No suspension lies between this test and the insert, so a second call for the same device
  // finds the mark.
  if (cihazId.isEmpty() || calisanCihazlar().contains(cihazId))
    co_return;
  calisanCihazlar().insert(cihazId);
  // At function scope: the mark goes on every way out, an error included.
  struct Birak {
    QString id;
    ~Birak() { calisanCihazlar().remove(id); }
  } birak{cihazId};
  QCoro::Task<std::optional<Cihaz>> cihazOkuma = db.cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> cihaz = co_await std::move(cihazOkuma);
  if (!cihaz || cihaz->guvenToken.isEmpty())
    co_return;
  QCoro::Task<std::vector<Oge>> ogeOkuma = db.ogeler().uzakCihazOgeleri(cihazId);
  const std::vector<Oge> ogeler = co_await std::move(ogeOkuma);
  QStringList uuidler;
  for (const Oge &o : ogeler) {
    // The limit counts items without a thumbnail, not items looked at; those that have one are
    // passed over for free.
    if (uuidler.size() >= kEnFazla)
      break;
    if (o.thumbnailYolu.isEmpty())
      uuidler << o.uuid;
  }
  if (uuidler.isEmpty())
    co_return;
  QCoro::Task<void> indirme = paketliIndir(db, *cihaz, std::move(uuidler));
  co_await std::move(indirme);
}

} // namespace kavilo
