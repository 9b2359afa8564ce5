// Start-up's part of remote media: the process's loopback stream server for the player,
// and the video proxy and probed lengths as the internet sync's serving side uses them.

#include "baslangic/uygulama_baslangici.h"

#include "cekirdek/buyuyen_akis_kaynagi.h"
#include "platform/mpv_oynatici.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "turev/kucuk_resim_servisi.h"
#include "turev/video_proxy_servisi.h"

#include <QCoreApplication>
#include <QDebug>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// The live encoding's next block (a function of its own, so that the coroutine holds
// the encoding, not a lambda's captures).
QCoro::Task<std::optional<QByteArray>> canliSonraki(std::shared_ptr<CanliProxyAkisi> a) {
  QCoro::Task<std::optional<QByteArray>> g = a->sonraki();
  co_return co_await std::move(g);
}

QCoro::Task<std::optional<CanliVideoAkisi>> canliProxyBaslat(QString uuid, QString yol) {
  QCoro::Task<std::shared_ptr<CanliProxyAkisi>> g = VideoProxyServisi::proxyAkisiBaslat(std::move(uuid), std::move(yol));
  std::shared_ptr<CanliProxyAkisi> a = co_await std::move(g);
  if (!a)
    co_return std::nullopt;
  CanliVideoAkisi c;
  c.sonraki = [a] { return canliSonraki(a); };
  c.iptal = [a] { a->iptal(); };
  co_return c;
}

QCoro::Task<std::optional<QString>> proxyOlustur(QString uuid, QString yol, qint64 sure) {
  QCoro::Task<std::optional<QString>> g = VideoProxyServisi::proxyGetirVeyaOlustur(std::move(uuid), std::move(yol), sure);
  co_return co_await std::move(g);
}

VideoProxyKancalari videoProxyKancalari() {
  VideoProxyKancalari k;
  k.sureAl = [](QString yol) { return KucukResimServisi::sureMs(std::move(yol)); };
  k.onbellekte = [](QString uuid) { return VideoProxyServisi::onbellekteVarMi(uuid); };
  k.canliBaslat = [](QString uuid, QString yol) { return canliProxyBaslat(std::move(uuid), std::move(yol)); };
  k.olustur = [](QString uuid, QString yol, qint64 sure) { return proxyOlustur(std::move(uuid), std::move(yol), sure); };
  return k;
}

std::shared_ptr<YerelAkisSunucusu> &yerelAkisTutucusu() {
  static std::shared_ptr<YerelAkisSunucusu> s;
  return s;
}

} // namespace

void uzakMedyayiBaslat() {
  static std::atomic<bool> basladi{false};
  if (basladi.exchange(true))
    return;
  // Stream files an earlier run left (a crash, a kill) go before anything streams.
  if (const int n = akisArtiklariniTemizle(klasorler::destek()); n > 0)
    qInfo().noquote() << u"Baslangic: önceki çalışmadan kalan %1 akış dosyası silindi."_s.arg(n);
  auto sunucu = std::make_shared<YerelAkisSunucusu>();
  const bool dinliyor = sunucu->baslat();
  if (dinliyor)
    MpvOynatici::yerelAkisOnekiAyarla(sunucu->onek());
  QCoreApplication *uygulama = QCoreApplication::instance();
  if (!uygulama)
    return;
  QMetaObject::invokeMethod(
      uygulama,
      [sunucu, dinliyor] {
        VideoProxyServisi::artiklariTemizle();
        videoKancalariniKur(videoProxyKancalari());
        if (!dinliyor) {
          qInfo().noquote() << u"Baslangic: yerel akış sunucusu başlatılamadı — uzak medya akışı yok."_s;
          return;
        }
        yerelAkisTutucusu() = sunucu;
        yerelAkis = sunucu.get();
        // It stops before the services it serves go down.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
          MpvOynatici::yerelAkisOnekiAyarla(QString());
          yerelAkis = nullptr;
          if (std::shared_ptr<YerelAkisSunucusu> s = std::exchange(yerelAkisTutucusu(), {}))
            s->durdur();
        });
      },
      Qt::QueuedConnection);
}

} // namespace kavilo
