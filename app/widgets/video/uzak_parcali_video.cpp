/*
 * Prepares a remote video for chunked playback: it asks the service for an offer, estimates the
 * byte rate and builds a cache around a fetch function. For each range the cache wants, that
 * function starts a coroutine that pairs a network request with a ParcaIndirme, so cancelling goes
 * one way and completion the other.
 */
#include "widgets/video/uzak_parcali_video.h"

#include <QDebug>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// Arguments are taken by value because the coroutine may still be suspended when the caller's own
// variables are gone.
QCoro::Task<std::shared_ptr<ParcaIndirme>> uzakParcaGetir(QPointer<InternetSenkronServisi> s, QString cihazId,
                                                         QString guvenToken, QString uuid, QString kaynak,
                                                         qint64 toplam, qint64 bas, qint64 son,
                                                         std::function<void(const QByteArray &)> veri) {
  if (!s)
    co_return std::shared_ptr<ParcaIndirme>();
  // The cache's cancel reaches the request once there is one.
  auto istemKutusu = std::make_shared<std::weak_ptr<InternetParcaIstemi>>();
  auto indirme = std::make_shared<ParcaIndirme>([istemKutusu] {
    if (auto i = istemKutusu->lock())
      i->iptal();
  });
  // Held weakly so that the request's completion callback does not keep the download alive; a
  // completion after it is gone does nothing.
  std::weak_ptr<ParcaIndirme> zayif = indirme;
  QCoro::Task<std::shared_ptr<InternetParcaIstemi>> baslama =
      s->parcaIstemiBaslat(cihazId, guvenToken, uuid, kaynak, toplam, bas, son, std::move(veri), [zayif](bool tam) {
        if (auto i = zayif.lock())
          i->tamamla(tam);
      });
  std::shared_ptr<InternetParcaIstemi> istem = co_await std::move(baslama);
  if (!istem)
    co_return std::shared_ptr<ParcaIndirme>();
  *istemKutusu = istem;
  // A cancel during the co_await found the box still empty and could not reach the request, so it
  // is passed on here.
  if (indirme->iptalEdildiMi())
    istem->iptal();
  co_return indirme;
}

} // namespace

ParcaliVideoKaynagi::Getirici uzakParcaGetiricisi(QPointer<InternetSenkronServisi> s, QString cihazId,
                                                 QString guvenToken, QString uuid, QString kaynak, qint64 toplam) {
  return [s, cihazId, guvenToken, uuid, kaynak, toplam](qint64 bas, qint64 son,
                                                        std::function<void(const QByteArray &)> veri) {
    return uzakParcaGetir(s, cihazId, guvenToken, uuid, kaynak, toplam, bas, son, std::move(veri));
  };
}

QCoro::Task<std::optional<UzakParcaliVideo>> uzakParcaliVideoHazirla(QPointer<InternetSenkronServisi> s,
                                                                    QString cihazId, QString guvenToken, QString uuid,
                                                                    QString onbellekYolu, bool hd,
                                                                    qint64 bilinenSure) {
  if (!s)
    co_return std::nullopt;
  QCoro::Task<std::optional<InternetSenkronServisi::VideoKaynagi>> soru =
      s->videoBilgiAl(cihazId, guvenToken, uuid, hd);
  const std::optional<InternetSenkronServisi::VideoKaynagi> teklif = co_await std::move(soru);
  // The service may have been destroyed during the wait, so it is checked again before its pointer
  // is used further.
  if (!teklif || !s)
    co_return std::nullopt;
  const qint64 sure = teklif->sureMs > 0 ? teklif->sureMs : bilinenSure;
  // Bytes per second: 10,000,000 bytes over 80,000 ms give 125,000, logged as about 1000 kbit/s.
  // With no duration from either side a fixed rate is used.
  const qint64 hiz = sure >= 1 ? qint64(double(teklif->boyut) * 1000.0 / double(sure)) : 256'000;
  // The rate is raised to at least 1, since a tiny file with a long duration truncates to 0.
  auto kaynak = std::make_shared<ParcaliVideoKaynagi>(
      uzakParcaGetiricisi(s, cihazId, guvenToken, uuid, teklif->kaynak, teklif->boyut), teklif->boyut, onbellekYolu,
      uuid.left(8), std::max<qint64>(1, hiz));
  qInfo().noquote() << u"InternetSenkron[%1]: parçalı akış hazır (%2, kaynak=%3, boyut=%4, ~%5 kbit/s)."_s.arg(
                           cihazId, uuid, teklif->kaynak)
                           .arg(teklif->boyut)
                           .arg(std::llround(double(hiz) * 8.0 / 1000.0));
  co_return UzakParcaliVideo{kaynak, *teklif};
}

} // namespace kavilo
