#pragma once

// The state of one LanSenkronSunucusu, shared by its connections' tasks: private to the
// server's sources (lan_senkron_sunucusu.cpp, lan_senkron_bildirimleri.cpp).

#include "cekirdek/tek_seferlik_bitis.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan/tcp_baglanti_kumesi.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"
#include "servisler/senkron/lan_senkron_kurallari.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "servisler/senkron/senkron_sunucu_cekirdegi.h"
#include "veritabani/veritabani.h"

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <stdexcept>
#include <utility>

namespace kavilo {

namespace ls = lan_senkron;
using lan_kural::IzinBaglami;

// Thrown into a connection's task that resumes after the server object is gone: it ends
// there, before it touches the database, the settings or the owner's hooks again.
struct SahibiGitti : std::runtime_error {
  SahibiGitti() : std::runtime_error("sunucu kapandı") {}
};

struct LanSenkronSunucusu::Ic : std::enable_shared_from_this<LanSenkronSunucusu::Ic> {
  Veritabani &veri;
  std::shared_ptr<GuvenTokenKumesi> tokenlar;
  AyarlarServisi *ayarlar;
  LanSunucuKancalari kancalar;
  // The longest key-list request ("oge_var_mi", "thumbnail_batch_request").
  qint64 satirSiniri = kUzunIstekSiniri;
  // What all unfinished lines of the authenticated connections hold beyond their first
  // 64 KiB, together.
  std::shared_ptr<SatirButcesi> butce = std::make_shared<SatirButcesi>(kSatirButcesi);
  // Lines each device may still send now (refilled at kSaniyedeIstek a second up to
  // kHizKovasi), per token.
  struct Kova {
    double jeton = 0;
    qint64 sonMs = 0;
  };
  QHash<QString, Kova> kovalar;

  std::unique_ptr<QTcpServer> dinleyici4, dinleyici6;
  TcpBaglantiKumesi baglantilar{
      kDogrulanmamisEnFazla, kKaynakBasinaEnFazla,
      QStringLiteral("LanSenkronSunucusu: doğrulanmamış bağlantı sınırı aşıldı, fazlası kapatılıyor")};
  // Token -> (device id, display name), for one generation of the token set.
  QHash<QString, std::pair<QString, QString>> gondericiler;
  quint64 gondericiNesli = 0;

  // What this port serves, shared with the internet road; its database and hooks are
  // this state's, checked at every use.
  SenkronSunucuCekirdegi cekirdek{SenkronSunucuCekirdegi::Yol{
      [this]() -> Veritabani & { return db(); }, [this]() -> const LanSunucuKancalari & { return kancalar; },
      QStringLiteral("LanSenkronSunucusu"), QString()}};

  Ic(Veritabani &v, std::shared_ptr<GuvenTokenKumesi> t, AyarlarServisi *a, LanSunucuKancalari k)
      : veri(v), tokenlar(std::move(t)), ayarlar(a), kancalar(std::move(k)) {
    baglantilar.eslesmisAdresTesti(
        [zayif = std::weak_ptr<GuvenTokenKumesi>(tokenlar)](const QString &adres) {
          const std::shared_ptr<GuvenTokenKumesi> k = zayif.lock();
          return k && k->eslesmisAdresMi(adres);
        });
  }

  // The tasks of open connections hold this state past the server object; the database
  // and the settings are the owner's and may be gone after it. Checked wherever a task
  // goes on after a wait.
  bool sahipGitti = false;
  void sahipDenetle() const {
    if (sahipGitti)
      throw SahibiGitti();
  }
  Veritabani &db() const {
    sahipDenetle();
    return veri;
  }

  // ---- hooks, each guarded
  template <typename F, typename... A>
  static void kanca(const F &f, A &&...a) {
    if (!f)
      return;
    try {
      f(std::forward<A>(a)...);
    } catch (const std::exception &e) {
      qWarning().noquote() << "LanSenkronSunucusu: kanca hatası:" << e.what();
    }
  }

  QString cihazAdi() const { return ayarlar ? ayarlar->cihazAdi() : QString(); }
  std::optional<QString> eslesmeKoku() const {
    if (!ayarlar)
      return std::nullopt;
    const auto k = ayarlar->eslesmeKlasoru();
    if (!k || k->trimmed().isEmpty())
      return std::nullopt;
    return k;
  }

  // ---- connections
  void yeniBaglanti(QTcpServer *dinleyici);
  QCoro::Task<void> baglantiIsle(QTcpSocket *soket, QString kaynak);
  QCoro::Task<void> istekleriDinle(QTcpSocket &soket, TcpCerceveOkuyucu &okuyucu, QString token);
  // Waits until the device with `token` may send its next line.
  QCoro::Task<void> hizBekle(QString token);

  // ---- what one request knows of the device
  QCoro::Task<IzinBaglami> baglamOku(QString token, bool albumlerle);
  QCoro::Task<std::pair<QString, QString>> gonderici(QString token);
  QCoro::Task<void> gidenBildir(QString token);

  // ---- handlers
  QCoro::Task<void> ozetGonder(QTcpSocket &s, QString token);
  QCoro::Task<void> baglantiListesiGonder(QTcpSocket &s, QString token, bool bildir);
  QCoro::Task<void> indexGonder(QTcpSocket &s, QString token, ls::IndeksIstegi istek);
  QCoro::Task<void> yedekListesiGonder(QTcpSocket &s, QString token);
  QCoro::Task<void> esitlenenGonder(QTcpSocket &s, QString token);
  QCoro::Task<void> ogeVarMiGonder(QTcpSocket &s, QString token, QStringList uuidler);
  QCoro::Task<std::optional<QString>> izinliThumbnail(const IzinBaglami &b, const Oge &o);
  QCoro::Task<void> thumbnailGonder(QTcpSocket &s, QString token, QString uuid);
  QCoro::Task<void> thumbnailleriTopluGonder(QTcpSocket &s, QString token, QStringList uuidler);
  QCoro::Task<void> dosyaGonder(QTcpSocket &s, QString token, QString uuid, bool yedek);
  QCoro::Task<void> kayitliSayisiGonder(QTcpSocket &s, QString token);
  QCoro::Task<void> klasorListesiGonder(QTcpSocket &s, QString token);

  // ---- notices
  QCoro::Task<void> senkronTetikleAlindi(QString token, ls::SenkronTetigi tetik);
  QCoro::Task<void> klasorYonAlindi(QString token, ls::KlasorYonBildirimi bildirim);
  QCoro::Task<void> karsiKlasorYonAyarla(QString token, ls::KarsiKlasorYonu ayar);
  QCoro::Task<void> ogeSilAlindi(QString token, QString uuid);
};

} // namespace kavilo
