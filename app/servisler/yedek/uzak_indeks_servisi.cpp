#include "servisler/yedek/uzak_indeks_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_senkron_kancalari.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "servisler/yedek/uzak_thumbnail_on_cek_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <exception>

namespace kavilo {

namespace {

// Only our own remote thumbnails are deleted, whatever path a row names.
bool uzakThumbKlasorunde(const QString &kok, const QString &yol) {
  return !kok.isEmpty() && QDir::isAbsolutePath(yol) && QDir::cleanPath(yol).startsWith(kok);
}

} // namespace

QCoro::Task<qint64> uzakIndeksiTazele(Veritabani &db, Cihaz cihaz, bool tamZorla) {
  if (cihaz.guvenToken.isEmpty() || cihaz.eslesmeKoptu)
    co_return 0;
  const QString id = cihaz.cihazId;
  // The client lives in this frame, so it outlives the pull it makes.
  LanSenkronIstemcisi istemci(db, lanIstemciKancalari(AktarimKuyrugu::ornek, &db));
  bool lanHatasi = false;
  if (LanAgServisi::lanYoluVar(cihaz)) {
    qint64 yeni = 0;
    try {
      QCoro::Task<QList<YeniOge>> cekim = istemci.indeksiAl(cihaz.guvenToken, cihaz.sonIp, id, tamZorla);
      const QList<YeniOge> yeniler = co_await std::move(cekim);
      yeni = yeniler.size();
    } catch (const std::exception &e) {
      qWarning().noquote() << "UzakIndeks: " + id + " LAN çekimi hata: " + QString::fromUtf8(e.what());
      lanHatasi = true;
    }
    if (!lanHatasi) {
      arkaPlandaBaslat(UzakThumbnailOnCekServisi::calistir(db, id), QStringLiteral("UzakThumbnailOnCek"));
      co_return yeni;
    }
  }
  InternetSenkronYolu *internet = internetSenkronYolu();
  if (!internet) {
    internetYokYaz(QStringLiteral("UzakIndeks"), QStringLiteral("LAN'da olmayan cihazın index tazelemesi"));
    co_return 0;
  }
  QCoro::Task<std::vector<Oge>> cekim = internet->yeniOgeleriCek(id, cihaz.guvenToken, tamZorla);
  std::vector<Oge> yeniler = co_await std::move(cekim);
  const qint64 sayi = qint64(yeniler.size());
  isciyeBirak(std::move(yeniler)); // a whole index's rows are not freed on the UI thread
  // Off the LAN too the device's screens want its thumbnails: the prefetch takes the
  // internet road itself, and ends at once when the device cannot be reached.
  arkaPlandaBaslat(UzakThumbnailOnCekServisi::calistir(db, id), QStringLiteral("UzakThumbnailOnCek"));
  co_return sayi;
}

QCoro::Task<bool> uzakCihazVerileriniSil(Veritabani &db, QString cihazId) {
  QStringList yollar;
  try {
    QCoro::Task<QStringList> temizleme = db.cihazlar().uzakCihazVerileriniTemizle(cihazId);
    yollar = co_await std::move(temizleme);
  } catch (const std::exception &e) {
    qWarning().noquote() << "UzakIndeks: " + cihazId + " kayıtları silinemedi: " + QString::fromUtf8(e.what());
    co_return false;
  }
  const QString destek = klasorler::destek();
  const QString kok = destek.isEmpty() ? QString() : QDir::cleanPath(destek + QStringLiteral("/thumbs/uzak")) + u'/';
  auto sil = [kok, yollar] {
    for (const QString &y : yollar)
      if (uzakThumbKlasorunde(kok, y) && QFile::exists(y))
        QFile::remove(y); // one that cannot be deleted is skipped
  };
  QCoro::Task<void> silme = isciyeVer(std::move(sil));
  co_await std::move(silme);
  co_return true;
}

QCoro::Task<qint64> eslesmeSonrasiIndeksTazele(Veritabani &db, Cihaz cihaz) {
  KAVILO_ASSERT(!cihaz.cihazId.isEmpty(), co_return 0);
  QCoro::Task<bool> silme = uzakCihazVerileriniSil(db, cihaz.cihazId);
  const bool silindi = co_await std::move(silme);
  if (!silindi)
    co_return 0;
  cihaz.indeksDamgasi = 0;
  QCoro::Task<qint64> tazeleme = uzakIndeksiTazele(db, std::move(cihaz));
  const qint64 yeni = co_await std::move(tazeleme);
  co_return yeni;
}

// The LAN road resets a re-paired device's index through this; it may not include this
// layer itself.
[[maybe_unused]] const bool kLanIndeksSifirlayicisi =
    (LanAgServisi::indeksSifirlayiciKur(&eslesmeSonrasiIndeksTazele), true);

QCoro::Task<void> tumUzakIndeksleriTazele(Veritabani &db) {
  std::vector<Cihaz> cihazlar;
  try {
    QCoro::Task<std::vector<Cihaz>> okuma = db.cihazlar().tumCihazlar();
    cihazlar = co_await std::move(okuma);
  } catch (const std::exception &e) {
    qWarning().noquote() << "UzakIndeks: cihazlar okunamadı: " + QString::fromUtf8(e.what());
    co_return;
  }
  for (const Cihaz &c : cihazlar) {
    if (c.eslesmeKoptu)
      continue;
    QCoro::Task<qint64> tazeleme = uzakIndeksiTazele(db, c);
    co_await std::move(tazeleme);
  }
}

} // namespace kavilo
