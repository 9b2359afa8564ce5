/*
 * Finds a playable path for a remote item by trying sources in turn, each one only when those
 * before it gave no path. Whichever source answers, its path is written to the item's row before
 * it is returned, so later readers of that row can find the copy. The caller's continue check is
 * asked after each awaited step, and a false answer ends the chain with no path. The database is
 * held by reference across those waits and must outlive the task.
 */
#include "ekranlar/goruntuleyici/uzak_tam_indirme.h"

#include "cekirdek/gorev.h"
#include "indeks/yedek_klasor_adlari.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan/lan_dosya_indirme.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "servisler/yedek/uzak_medya_kaydet_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace kavilo::uzak_indirme {

namespace {

constexpr qint64 kIndirmeKanaliMs = 20'000;

} // namespace

// The empty address is tested first, so the skip record is never asked about a blank one.
bool lanUygunMu(const Oge &oge, const Cihaz &c) {
  return !c.sonIp.isEmpty() && LanAgServisi::cihazLanUzerindeMi(oge.cihazId) &&
         !UzakLanErisimDurumu::lanAtlanmali(oge.cihazId, c.sonIp);
}

QCoro::Task<std::optional<QString>> indir(Veritabani &db, Oge oge, Secenekler s) {
  // An unset callback counts as "go on". The reference to s stays valid across the waits because s
  // is the coroutine's own copy.
  const auto suruyor = [&s] { return !s.suruyor || s.suruyor(); };
  const QString uuid = oge.uuid;
  const QString log = u"HD[%1]: "_s.arg(uuid);
  qInfo().noquote() << log + u"_uzakOgeyiIndir başladı — ad=%1, tur=%2, cihaz=%3"_s.arg(oge.dosyaAdi, oge.tur, oge.cihazId);
  std::optional<QString> dosya;
  // A backed-up copy here first: no transfer.
  QCoro::Task<std::optional<Oge>> yedekOkuma = db.ogeler().yedeklenmisKopya(uuid);
  const std::optional<Oge> yedek = co_await std::move(yedekOkuma);
  if (!suruyor())
    co_return std::nullopt;
  // A row alone is not enough: its path must still lead to a regular file, else dosya stays empty
  // and the transfers below are tried.
  if (yedek)
    if (const std::optional<QString> y = OgeSorgulari::yerelDosyaYolu(*yedek); y && QFileInfo(*y).isFile()) {
      qInfo().noquote() << log + u"yedeklenmiş kopya kullanılıyor → "_s + *y;
      dosya = y;
    }
  std::optional<Cihaz> c; // the owner, when the file came from it
  if (!dosya) {
    auto okuma = db.cihazlar().cihazGetir(oge.cihazId);
    c = co_await std::move(okuma);
    if (!suruyor())
      co_return std::nullopt;
    const QString destek = klasorler::destek();
    // Only a transfer needs the token and the support folder, so a backed-up copy is used even for
    // an owner that is no longer known.
    if (!c || c->guvenToken.isEmpty() || destek.isEmpty()) {
      qInfo().noquote() << log + u"cihaz yok / token boş → false"_s;
      co_return std::nullopt;
    }
    const QString klasor = destek + u"/uzak_medya/"_s + oge.cihazId;
    // A LAN try that gives no path is not final: dosya stays empty and the internet road takes
    // over.
    if (lanUygunMu(oge, *c)) {
      UzakMedyaKaydetServisi::Indirme lan;
      lan.yalnizSahipsizDosya = true;
      lan.ilerleme = s.ilerleme;
      QCoro::Task<std::optional<QString>> g = UzakMedyaKaydetServisi::hedefeIndir(db, *c, klasor, oge, lan);
      dosya = co_await std::move(g);
      if (!suruyor())
        co_return std::nullopt;
      qInfo().noquote() << log + u"LAN dosyaIndir → "_s + (dosya ? u"true"_s : u"false"_s);
    }
    // The folder must exist before a file path inside it is handed over. A name that tekBilesenMi
    // refuses is replaced, so uuid "a1" is saved as "a1.bin".
    if (!dosya && internetSenkron && QDir().mkpath(klasor)) {
      // The path the download wrote, never a guess at the folder's newest file.
      const QString ad = tekBilesenMi(oge.dosyaAdi) ? oge.dosyaAdi : uuid + u".bin"_s;
      InternetSenkronServisi::DosyaIndirSecenekleri ag;
      ag.zamanAsimiMs = kIndirmeKanaliMs;
      ag.ilerleme = s.ilerleme;
      ag.sessizIlerleme = s.sessiz;
      QCoro::Task<std::optional<QString>> g =
          internetSenkron->dosyaIndirYol(oge.cihazId, c->guvenToken, uuid, klasor + u'/' + ad, ag);
      dosya = co_await std::move(g);
      if (!suruyor())
        co_return std::nullopt;
      qInfo().noquote() << log + u"WebRTC dosyaIndir → "_s + (dosya ? u"true"_s : u"false"_s);
    }
    if (!dosya) {
      qInfo().noquote() << log + u"TÜM indirme yolları başarısız → false"_s;
      co_return std::nullopt;
    }
  }
  OgeSorgulari::OgeAlanlari a;
  a.yerelOnbellekYolu = *dosya;
  QCoro::Task<qint64> yazim = db.ogeler().ogeGuncelle(uuid, a);
  // The row count is only logged: an update that touched 0 rows still returns the path.
  const qint64 n = co_await std::move(yazim);
  qInfo().noquote() << log + u"ogeGuncelle → %1 satır"_s.arg(n);
  // What came from the owner goes into the access log (its bytes are counted by the
  // transfer itself); a backed-up copy moved nothing.
  if (c) {
    const qint64 uzunluk = QFileInfo(*dosya).size();
    IletisimLogServisi::Ekleme e;
    e.boyut = uzunluk;
    e.sayacaYaz = false;
    e.detaylar << ErisimDetay{oge.dosyaAdi, u"açtık, indirdik"_s, uzunluk, uuid};
    // Runs in the background, so the caller does not wait for the log entry.
    arkaPlandaBaslat(IletisimLogServisi::instance.ekle(cihazGorunenAd(c), LogTur::bizErisim, LogYon::indir, e),
                     u"MedyaGoruntuleyici"_s);
  }
  // The row already names the copy here; giving up now only withholds the path from the caller.
  if (!suruyor())
    co_return std::nullopt;
  co_return dosya;
}

} // namespace kavilo::uzak_indirme
