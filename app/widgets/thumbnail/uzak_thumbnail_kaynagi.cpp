/*
 * Brings the thumbnail of a paired device's item to a local file and answers whether that device
 * can be reached. A request starts with the device's row in the database, tries a LAN transfer and
 * falls back to the internet road; the caller gets a file path, or an empty string when neither
 * road delivered. The prefetch state and the failure memory are passed through from the sync
 * services. One instance serves the process: kur creates and installs it, and kaldir must run
 * before the database it refers to goes away.
 */
#include "widgets/thumbnail/uzak_thumbnail_kaynagi.h"

#include "cekirdek/denetim.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/thumbnail_arsivi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "servisler/yedek/cevrim_kontrol_servisi.h"
#include "servisler/yedek/uzak_thumbnail_on_cek_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>

#include <exception>
#include <memory>
#include <optional>

namespace kavilo {

namespace {

// The owner of the instance. uzakThumbnailKaynagiAyarla receives only a raw pointer to it, so that
// pointer has to be changed before this one lets go.
std::unique_ptr<UzakThumbnailKaynakServisi> &surecOrnegi() {
  static std::unique_ptr<UzakThumbnailKaynakServisi> o;
  return o;
}

} // namespace

UzakThumbnailKaynakServisi::UzakThumbnailKaynakServisi(Veritabani &db) : db_(db) {}

bool UzakThumbnailKaynakServisi::onCekCalisiyorMu(const QString &cihazId) {
  return UzakThumbnailOnCekServisi::calisiyorMu(cihazId);
}

bool UzakThumbnailKaynakServisi::kisaSureliErisilemez(const QString &cihazId) {
  return UzakCihazErisimDurumu::kisaSureliErisilemez(cihazId);
}

void UzakThumbnailKaynakServisi::erisimIsaretle(const QString &cihazId, bool basarili) {
  if (basarili)
    UzakCihazErisimDurumu::basariliIsaretle(cihazId);
  else
    UzakCihazErisimDurumu::basarisizIsaretle(cihazId);
}

QCoro::Task<bool> UzakThumbnailKaynakServisi::erisilebilirMi(QString cihazId) {
  if (LanAgServisi::cihazLanUzerindeMi(cihazId))
    co_return true;
  // Stays false when the question throws, so an error reads as unreachable and does not spread to
  // the caller.
  bool ulasilir = false;
  try {
    QCoro::Task<bool> soru = CevrimKontrolServisi::sor(db_, cihazId);
    ulasilir = co_await std::move(soru);
  } catch (const std::exception &e) {
    qWarning().noquote() << "UzakThumbnailKaynagi: " + cihazId + " erişim sorusu hata: " + QString::fromUtf8(e.what());
  }
  co_return ulasilir;
}

QCoro::Task<QString> UzakThumbnailKaynakServisi::getir(Oge oge) {
  const QString id = oge.cihazId;
  KAVILO_ASSERT(!id.isEmpty(), co_return QString());
  std::optional<Cihaz> cihaz;
  try {
    QCoro::Task<std::optional<Cihaz>> okuma = db_.cihazlar().cihazGetir(id);
    cihaz = co_await std::move(okuma);
  } catch (const std::exception &e) {
    qWarning().noquote() << "UzakThumbnailKaynagi: " + id + " okunamadı: " + QString::fromUtf8(e.what());
    co_return QString();
  }
  // Both roads below hand over guvenToken, so an unknown device, an empty token or a broken
  // pairing ends here before any transfer.
  if (!cihaz || cihaz->guvenToken.isEmpty() || cihaz->eslesmeKoptu)
    co_return QString();
  // The client lives in this frame, so it outlives the transfer it makes.
  LanSenkronIstemcisi istemci(db_);
  const QString ip = cihaz->sonIp;
  if (!ip.isEmpty() && LanAgServisi::cihazLanUzerindeMi(id) && !UzakLanErisimDurumu::lanAtlanmali(id, ip)) {
    QCoro::Task<bool> indirme = istemci.thumbnailIndir(cihaz->guvenToken, ip, oge.uuid);
    const bool alindi = co_await std::move(indirme);
    if (alindi) {
      UzakLanErisimDurumu::lanBasariliIsaretle(id, ip);
      co_return uzakThumbnailKlasoru() + u'/' + oge.uuid + QStringLiteral(".jpg");
    }
    // No return here: a failed LAN transfer is noted for this device and address, and the same
    // request goes on to the internet road.
    UzakLanErisimDurumu::lanBasarisizIsaretle(id, ip);
  }
  // Off the LAN, or the LAN did not bring it: the internet road's single thumbnail.
  InternetSenkronYolu *yol = internetSenkronYolu();
  if (!yol) {
    birKezYaz(QStringLiteral("UzakThumbnailKaynagi: internet senkronu yok; thumbnail yalnız LAN'dan alınıyor."));
    co_return QString();
  }
  QCoro::Task<bool> internettenIndirme = yol->thumbnailIndir(id, cihaz->guvenToken, oge.uuid);
  if (!co_await std::move(internettenIndirme))
    co_return QString();
  co_return uzakThumbnailKlasoru() + u'/' + oge.uuid + QStringLiteral(".jpg");
}

void UzakThumbnailKaynakServisi::onbellekTemizle() {
  birKezYaz(QStringLiteral("UzakThumbnailKaynagi: uzak önbellek yöneticisi bu sürümde yok; temizlik atlandı."));
}

UzakThumbnailKaynakServisi &UzakThumbnailKaynakServisi::kur(Veritabani &db) {
  auto yeni = std::make_unique<UzakThumbnailKaynakServisi>(db);
  // The new instance is installed before the move below destroys the old one, so the installed
  // pointer does not dangle on a second call.
  uzakThumbnailKaynagiAyarla(yeni.get());
  surecOrnegi() = std::move(yeni);
  UzakThumbnailOnCekServisi::paketKancasiAyarla([](const QString &) {
    // The number only has to differ from the last one: a stamp of 4 becomes 5 with the next pack.
    Gozlenebilir<qint64> &damga = UzakThumbnailKuyrugu::devamDamgasi();
    damga.ayarla(damga.deger() + 1);
  });
  return *surecOrnegi();
}

void UzakThumbnailKaynakServisi::kaldir() {
  // A source that someone else installed in the meantime stays in place. The check comes before
  // the reset, which frees the object the pointer names.
  if (uzakThumbnailKaynagi() == surecOrnegi().get())
    uzakThumbnailKaynagiAyarla(nullptr);
  UzakThumbnailOnCekServisi::paketKancasiAyarla({});
  surecOrnegi().reset();
}

} // namespace kavilo
