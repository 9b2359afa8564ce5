// The pulling side of files, thumbnails and medium images over the data channels and
// the backup pull (members of InternetSenkronServisi).
//
// A file goes straight to the hidden temporary beside its target (indirmeGeciciYolu) on
// one writer thread, in order; at dosya_eof its length must equal the announced `boyut`
// (and, when asked, its content signature the peer row's); then, beside the writer, it is
// synced, dated and renamed without replacing anything (yazmadanTasi: the next free name
// when the name is taken), and its folder synced. On any failure the temporary goes and
// whatever was there stays. The backup pull keeps a few small files in flight and
// writes their rows in batches, each after its files' folders are synced. The limit is
// 120 s until dosya_meta, then the idle limit, reset by every piece. A transfer given up
// midway is cancelled (medya_istek_iptal) and its channel stays out of the pool until
// that transfer's end, or is closed after 30 s, so late data never counts elsewhere.

#include "servisler/internet/internet_senkron_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_yanit.h"
#include "indeks/icerik_imzasi.h"
#include "platform/guvenli_dosya.h"
#include "platform/indirme_dosyasi.h"
#include "platform/webrtc_baglantisi.h"
#include "platform/yazmadan_tasima.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/internet_senkron_mesajlari.h"
#include "servisler/internet/istemci_kanallari.h"
#include "servisler/lan/lan_dosya_indirme.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_yedek_bicim.h"
#include "servisler/lan/thumbnail_arsivi.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/cihaz_yedek_sirasi.h"
#include "servisler/senkron/indirme_ilerleme_servisi.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/turev_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QStorageInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <unistd.h>

#include <atomic>
#include <deque>
#include <memory>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace im = internet_mesaj;

namespace {

QString alimOneki(const QString &peer) { return u"InternetSenkron[%1]: "_s.arg(peer); }

constexpr qint64 kMetaOncesiMs = 120'000;
constexpr qint64 kVarsayilanBostaMs = 120'000;
constexpr qint64 kKarantinaMs = 30'000;
constexpr qint64 kThumbBeklemeMs = 30'000;
constexpr qint64 kTopluBeklemeMs = 120'000;
constexpr qint64 kOrtaBeklemeMs = 25'000;
constexpr qint64 kOrtaKanalMs = 15'000;

// The one writer thread of received files: blocks are written in arrival order.
QThreadPool &yaziciHavuzu() {
  static QThreadPool *h = [] {
    auto *p = new QThreadPool;
    p->setMaxThreadCount(1);
    return p;
  }();
  return *h;
}

// The last steps of received files (check, sync, rename), several side by side: the
// syncs of a backup pass's files in flight overlap instead of queueing behind each
// other and behind the writer.
QThreadPool &yerlestirmeHavuzu() {
  static QThreadPool *h = [] {
    auto *p = new QThreadPool;
    p->setMaxThreadCount(4);
    return p;
  }();
  return *h;
}

// What a file being received came to so far; the file's fields are the writer's only.
struct DosyaAlimi {
  QString gecici;
  std::unique_ptr<IndirmeDosyasi> dosya;
  std::atomic<bool> hata{false};
  QString hataMetni;
};

SiraliJson aktarimIstegi(const QString &tip, const QString &uuid) {
  SiraliJson j = SiraliJson::nesne();
  j.ekle(u"tip"_s, SiraliJson::metin(tip));
  j.ekle(u"uuid"_s, SiraliJson::metin(uuid));
  return j;
}

// The last step of a received file, once the writer closed it: its length, its
// signature, sync, date, the rename without replacing, and (unless `klasorEsitle` is
// false: the caller's) the sync of its folder. The path it now has, or the reason it
// failed (the temporary then removed).
std::pair<std::optional<QString>, QString> yerineKoyYazmadan(const QString &gecici, const QString &hedef, qint64 boyut,
                                                             const QString &imza, const std::optional<QDateTime> &tarih,
                                                             bool klasorEsitle) {
  auto basarisiz = [&](const QString &neden) {
    QFile::remove(gecici);
    return std::pair<std::optional<QString>, QString>(std::nullopt, neden);
  };
  if (QFileInfo(gecici).size() != boyut)
    return basarisiz(u"uzunluk tutmuyor"_s);
  if (!imza.isEmpty()) {
    const std::optional<QString> gercek = IcerikImzasi::hesaplaEszamanli(gecici);
    if (!gercek || *gercek != imza)
      return basarisiz(u"içerik imzası tutmuyor"_s);
  }
  {
    QFile f(gecici);
    if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0)
      return basarisiz(u"diske yazılamadı"_s);
    if (tarih)
      f.setFileTime(*tarih, QFileDevice::FileModificationTime); // a failure is ignored
  }
  TasimaHatasi h;
  const std::optional<QString> yol = yazmadanTasi(gecici, hedef, TasimaAdlandirma::dosya, &h);
  if (!yol)
    return basarisiz(u"yerine konamadı: "_s + h.metin);
  if (klasorEsitle)
    klasoruEsitle(QFileInfo(*yol).path());
  return {yol, QString()};
}

// A backup pass's files in flight and its batches of rows report here (UI thread).
struct YedekUcusu {
  struct Biten {
    std::size_t indeks = 0;     // its place among the candidates
    std::optional<QString> yol; // the file now in place; none: it failed
    QString hata;               // an error raised on the way
  };
  std::deque<Biten> bitenler;
  // The rows each finished batch wrote, and their bytes.
  std::deque<std::pair<qint64, qint64>> kaydedilenler;
  std::shared_ptr<TekSeferlikBitis> uyandirici;
  void uyandir() {
    if (uyandirici)
      uyandirici->tamamla();
  }
};

// At most this many files of a pass in flight, while they hold at most kYedekUcusBayti:
// twice the channels a borrower may hold, so a file waits for its channel in the pool's
// queue (in the pass's order) while the one before it is still being synced, and the
// channel given back goes straight on.
constexpr int kYedekUcusSiniri = 2 * siradanOduncSiniri;
constexpr qint64 kYedekUcusBayti = 1LL << 20;

YedekDosyaDurumu yedekDosyaDurumu(const QString &yol) {
  const QFileInfo fi(yol);
  YedekDosyaDurumu d;
  d.var = fi.isFile();
  if (d.var) {
    d.boyut = fi.size();
    d.degisim = fi.lastModified();
  }
  return d;
}

} // namespace

void InternetSenkronServisi::kanaliKarantinayaAl(QString cihazId, WebrtcVeriKanali *kanal, QString istekId) {
  QPointer<WebrtcVeriKanali> kp = kanal;
  auto bitti = std::make_shared<TekSeferlikYanit<bool>>();
  IstemciKanallari::AktarimDinleyicisi d;
  d.peer = cihazId;
  d.kanal = kanal;
  d.mesaj = [bitti](const QString &tip, const QJsonObject &) {
    if (tip == u"dosya_eof"_s || tip == u"dosya_yok"_s || tip == u"kapandi"_s)
      bitti->tamamla(tip != u"kapandi"_s);
  };
  d.veri = [](const QByteArray &) {}; // the rest of the given-up transfer: dropped
  istemci_->aktarimKaydet(istekId, d);
  arkaPlandaBaslat(
      [](QPointer<InternetSenkronServisi> s, QPointer<WebrtcVeriKanali> kp, std::shared_ptr<TekSeferlikYanit<bool>> b,
         QString peer, QString id) -> QCoro::Task<void> {
        const std::optional<bool> temiz = co_await b->bekle(kKarantinaMs);
        if (!s)
          co_return;
        s->istemci_->aktarimSil(id);
        if (!kp)
          co_return;
        if (temiz && *temiz) {
          s->istemci_->geriVer(peer, kp.data());
        } else {
          qInfo().noquote() << alimOneki(peer) + u"(istemci) iptal edilen aktarım 30 s içinde bitmedi — kanal kapatılıyor."_s;
          kp->kapat();
          s->istemci_->geriVer(peer, kp.data());
        }
      }(this, kp, bitti, cihazId, istekId),
      u"InternetSenkron"_s);
}

QCoro::Task<std::optional<QString>> InternetSenkronServisi::dosyaIndirYol(QString cihazId, QString guvenToken,
                                                                          QString uuid, QString hedefYol,
                                                                          DosyaIndirSecenekleri s) {
  auto canli = canli_;
  const QString log = u"dosyaIndir[%1/%2]: "_s.arg(cihazId, uuid);
  const QFileInfo hedefBilgi(hedefYol);
  if (!lan_senkron::ogeAnahtariMi(uuid) || !hedefBilgi.isAbsolute() || !tekBilesenMi(hedefBilgi.fileName())) {
    qInfo().noquote() << log + u"geçersiz anahtar ya da hedef → false"_s;
    co_return std::nullopt;
  }
  KanalOduncu odunc;
  odunc.zamanAsimiMs = s.zamanAsimiMs;
  QCoro::Task<WebrtcVeriKanali *> alim = istemciKanali(cihazId, guvenToken, odunc);
  QPointer<WebrtcVeriKanali> kanal = co_await std::move(alim);
  if (!*canli)
    co_return std::nullopt;
  if (!kanal) {
    qInfo().noquote() << log + u"kanal kurulamadı → false"_s;
    co_return std::nullopt;
  }
  const QString ad = hedefBilgi.fileName();
  if (!s.sessizIlerleme)
    IndirmeIlerlemeServisi::tamBoyutBaslat(ad);

  const QString istekId = istemci_->yeniIstekId();
  const QString klasor = hedefBilgi.path();
  auto alim2 = std::make_shared<DosyaAlimi>();
  alim2->gecici = indirmeGeciciYolu(hedefYol);
  const CanliGecici kullanimda(alim2->gecici); // no pass's sweep removes it meanwhile
  auto sonuc = std::make_shared<TekSeferlikYanit<bool>>();
  struct Durum {
    std::optional<qint64> boyut;
    qint64 alinan = 0;
    qint64 sonEtkinlikMs = 0;
    bool bitti = false;  // dosya_eof or dosya_yok came: the channel is clean
    bool iptalGitti = false;
    QString neden;
  };
  auto d = std::make_shared<Durum>();
  d->sonEtkinlikMs = saat().simdiMs();
  const qint64 istekMs = d->sonEtkinlikMs;
  auto bozuk = [d, sonuc](const QString &neden) {
    if (d->neden.isEmpty())
      d->neden = neden;
    sonuc->tamamla(false);
  };
  IstemciKanallari::AktarimDinleyicisi dinleyici;
  dinleyici.peer = cihazId;
  dinleyici.kanal = kanal.data();
  dinleyici.mesaj = [d, sonuc, alim2, bozuk, klasor, kanal, istekId, cihazId](const QString &tip,
                                                                                const QJsonObject &m) {
    if (sonuc->tamamlandiMi()) {
      if (tip == u"dosya_eof"_s || tip == u"dosya_yok"_s)
        d->bitti = true;
      return;
    }
    if (tip == u"dosya_meta"_s) {
      d->boyut = im::metaBoyutu(m);
      d->sonEtkinlikMs = saat().simdiMs();
      if (!d->boyut) {
        bozuk(u"boyut geçersiz"_s);
        return;
      }
      const QStorageInfo alan(klasor);
      if (alan.isValid() && alan.bytesAvailable() >= 0 && *d->boyut > alan.bytesAvailable()) {
        bozuk(u"hedefte yer yok"_s);
        return;
      }
      yaziciHavuzu().start([alim2, klasor] {
        if (!QDir().mkpath(klasor)) {
          alim2->hataMetni = u"klasör oluşturulamadı"_s;
          alim2->hata = true;
          return;
        }
        const QString h = IndirmeDosyasi::hazirla(alim2->gecici, 0);
        if (!h.isEmpty()) {
          alim2->hataMetni = h;
          alim2->hata = true;
          return;
        }
        alim2->dosya = std::make_unique<IndirmeDosyasi>(alim2->gecici);
      });
    } else if (tip == u"dosya_eof"_s) {
      d->bitti = true;
      SiraliJson ack = SiraliJson::nesne();
      ack.ekle(u"tip"_s, SiraliJson::metin(u"dosya_eof_ack"_s));
      ack.ekle(u"istekId"_s, SiraliJson::metin(istekId));
      IstemciKanallari::kisaMetinGonder(kanal.data(), ack);
      if (!d->boyut)
        bozuk(u"dosya_meta gelmedi"_s);
      else if (d->alinan != *d->boyut) {
        qInfo().noquote() << alimOneki(cihazId) + u"dosya eksik indi (beklenen %1, gelen %2) — bozuk kabul edildi."_s
                                                      .arg(*d->boyut)
                                                      .arg(d->alinan);
        bozuk(u"eksik"_s);
      } else
        sonuc->tamamla(true);
    } else if (tip == u"dosya_yok"_s) {
      d->bitti = true;
      bozuk(u"dosya_yok"_s);
    } else if (tip == u"kapandi"_s) {
      bozuk(u"kanal kapandı"_s);
    }
  };
  dinleyici.veri = [d, sonuc, alim2, bozuk, s, ad, kanal, istekId](const QByteArray &veri) {
    if (sonuc->tamamlandiMi() || !d->boyut)
      return;
    d->alinan += veri.size();
    d->sonEtkinlikMs = saat().simdiMs();
    if (d->alinan > *d->boyut) {
      // More than announced: cancelled at once.
      SiraliJson iptal = SiraliJson::nesne();
      iptal.ekle(u"tip"_s, SiraliJson::metin(u"medya_istek_iptal"_s));
      iptal.ekle(u"istekId"_s, SiraliJson::metin(istekId));
      d->iptalGitti = IstemciKanallari::kisaMetinGonder(kanal.data(), iptal);
      bozuk(u"duyurulandan fazla bayt"_s);
      return;
    }
    yaziciHavuzu().start([alim2, veri] {
      if (alim2->hata || !alim2->dosya)
        return;
      if (!alim2->dosya->ekle(veri)) {
        alim2->hataMetni = u"yazılamadı"_s;
        alim2->hata = true;
      }
    });
    if (alim2->hata)
      bozuk(u"yazılamadı"_s);
    if (!s.sessizIlerleme)
      IndirmeIlerlemeServisi::tamBoyutGuncelle(ad, d->alinan, *d->boyut);
    if (s.ilerleme)
      s.ilerleme(d->alinan, *d->boyut);
  };
  istemci_->aktarimKaydet(istekId, dinleyici);

  SiraliJson istek = aktarimIstegi(u"dosya_istek"_s, uuid);
  if (s.yedek)
    istek.ekle(u"yedek"_s, SiraliJson::mantiksal(true));
  istek.ekle(u"istekId"_s, SiraliJson::metin(istekId));
  if (!IstemciKanallari::kisaMetinGonder(kanal.data(), istek))
    bozuk(u"istek gönderilemedi"_s);

  // The wait in slices of 1 s: 120 s until dosya_meta, then the idle limit.
  const qint64 bosta = s.zamanAsimiMs.value_or(kVarsayilanBostaMs);
  bool iptalEdildi = false;
  while (!sonuc->tamamlandiMi()) {
    co_await sonuc->bekle(1000);
    if (!*canli)
      co_return std::nullopt;
    if (sonuc->tamamlandiMi())
      break;
    const qint64 simdi = saat().simdiMs();
    if (s.iptalMi && s.iptalMi()) {
      iptalEdildi = true;
      bozuk(u"iptal edildi"_s);
    } else if (!d->boyut && simdi - istekMs > kMetaOncesiMs) {
      bozuk(u"dosya_meta zaman aşımı"_s);
    } else if (d->boyut && simdi - d->sonEtkinlikMs > bosta) {
      bozuk(u"veri zaman aşımı"_s);
    }
  }
  const bool tamam = *sonuc->deger();
  istemci_->aktarimSil(istekId);
  // A whole transfer (dosya_eof came) leaves the channel clean: it goes back now, for the
  // next download, while this file is put in place.
  if (tamam && kanal)
    istemci_->geriVer(cihazId, kanal.data());

  std::optional<QString> yazilan;
  if (tamam) {
    // The writer closes the file after its last block; the rest runs beside the writer.
    auto kapat = [alim2] {
      if (alim2->hata || !alim2->dosya) {
        QFile::remove(alim2->gecici);
        return alim2->hataMetni.isEmpty() ? u"yazılamadı"_s : alim2->hataMetni;
      }
      alim2->dosya.reset();
      return QString();
    };
    QFuture<QString> kapama = QtConcurrent::run(&yaziciHavuzu(), kapat);
    const QString kapamaHatasi = co_await kapama;
    if (!*canli)
      co_return std::nullopt;
    if (kapamaHatasi.isEmpty()) {
      auto bitir = [gecici = alim2->gecici, hedefYol, boyut = *d->boyut, imza = s.icerikImzasi, tarih = s.tarih,
                    klasorEsitle = !s.klasorEsitlemeErtele] {
        return yerineKoyYazmadan(gecici, hedefYol, boyut, imza, tarih, klasorEsitle);
      };
      QFuture<std::pair<std::optional<QString>, QString>> f = QtConcurrent::run(&yerlestirmeHavuzu(), bitir);
      const std::pair<std::optional<QString>, QString> r = co_await f;
      if (!*canli)
        co_return std::nullopt;
      yazilan = r.first;
      if (!yazilan)
        d->neden = r.second;
    } else {
      d->neden = kapamaHatasi;
    }
  } else {
    QFuture<void> f = QtConcurrent::run(&yaziciHavuzu(), [alim2] {
      alim2->dosya.reset();
      QFile::remove(alim2->gecici);
    });
    co_await f;
    if (!*canli)
      co_return std::nullopt;
  }
  if (!s.sessizIlerleme)
    IndirmeIlerlemeServisi::tamBoyutBitti();

  if (!tamam && !d->bitti && kanal) {
    // Given up midway: the sender stops, and the channel waits for that end.
    SiraliJson iptal = SiraliJson::nesne();
    iptal.ekle(u"tip"_s, SiraliJson::metin(u"medya_istek_iptal"_s));
    iptal.ekle(u"istekId"_s, SiraliJson::metin(istekId));
    if (!d->iptalGitti)
      IstemciKanallari::kisaMetinGonder(kanal.data(), iptal);
    if (d->boyut)
      kanaliKarantinayaAl(cihazId, kanal.data(), istekId);
    else
      istemci_->geriVer(cihazId, kanal.data());
  } else if (kanal && !tamam) {
    istemci_->geriVer(cihazId, kanal.data());
  }
  if (!yazilan) {
    qInfo().noquote() << log + u"bayt yok/boş (timeout ya da dosya_yok / eksik) → false (%1)"_s.arg(
                                   iptalEdildi ? u"iptal"_s : d->neden);
    co_return std::nullopt;
  }
  if (b_.transferBildir && d->alinan > 0)
    b_.transferBildir(d->alinan, u"alinan"_s);
  qInfo().noquote() << log + u"%1 bayt → %2"_s.arg(d->alinan).arg(*yazilan);
  co_return yazilan;
}

QCoro::Task<bool> InternetSenkronServisi::dosyaIndir(QString cihazId, QString guvenToken, QString uuid,
                                                     QString hedefYol, DosyaIndirSecenekleri s) {
  QCoro::Task<std::optional<QString>> g =
      dosyaIndirYol(std::move(cihazId), std::move(guvenToken), std::move(uuid), std::move(hedefYol), std::move(s));
  co_return (co_await std::move(g)).has_value();
}

QCoro::Task<std::optional<QByteArray>> InternetSenkronServisi::bellekIndir(QString cihazId, QString guvenToken,
                                                                           SiraliJson istek, qint64 sinirBayt,
                                                                           qint64 zamanAsimiMs,
                                                                           std::optional<qint64> kanalSiniriMs) {
  auto canli = canli_;
  KanalOduncu odunc;
  odunc.thumbnailIcin = true;
  odunc.zamanAsimiMs = kanalSiniriMs;
  QCoro::Task<WebrtcVeriKanali *> alim = istemciKanali(cihazId, guvenToken, odunc);
  QPointer<WebrtcVeriKanali> kanal = co_await std::move(alim);
  if (!*canli || !kanal)
    co_return std::nullopt;
  const QString istekId = istemci_->yeniIstekId();
  auto sonuc = std::make_shared<TekSeferlikYanit<bool>>();
  struct Durum {
    std::optional<qint64> boyut;
    QByteArray bayt;
    bool bitti = false;
    bool thumb = false;
    QByteArray sonuc; // the bytes, once the answer is whole
  };
  auto d = std::make_shared<Durum>();
  IstemciKanallari::AktarimDinleyicisi dinleyici;
  dinleyici.peer = cihazId;
  dinleyici.kanal = kanal.data();
  dinleyici.mesaj = [d, sonuc, kanal, istekId, sinirBayt, cihazId](const QString &tip, const QJsonObject &m) {
    if (tip == u"dosya_eof"_s || tip == u"dosya_yok"_s || tip == u"thumb_yok"_s)
      d->bitti = true;
    if (tip == u"dosya_eof"_s) {
      SiraliJson ack = SiraliJson::nesne();
      ack.ekle(u"tip"_s, SiraliJson::metin(u"dosya_eof_ack"_s));
      ack.ekle(u"istekId"_s, SiraliJson::metin(istekId));
      IstemciKanallari::kisaMetinGonder(kanal.data(), ack);
    }
    if (sonuc->tamamlandiMi())
      return;
    if (tip == u"dosya_meta"_s || tip == u"thumb_meta"_s) {
      d->thumb = tip == u"thumb_meta"_s;
      d->boyut = im::metaBoyutu(m);
      if (!d->boyut || *d->boyut > sinirBayt)
        sonuc->tamamla(false);
    } else if (tip == u"dosya_eof"_s) {
      if (!d->boyut || d->bayt.size() != *d->boyut) {
        qInfo().noquote() << alimOneki(cihazId) + u"dosya eksik indi (beklenen %1, gelen %2) — bozuk kabul edildi."_s
                                                      .arg(d->boyut.value_or(-1))
                                                      .arg(d->bayt.size());
        sonuc->tamamla(false);
      } else {
        d->sonuc = std::exchange(d->bayt, {});
        sonuc->tamamla(true);
      }
    } else {
      sonuc->tamamla(false);
    }
  };
  dinleyici.veri = [d, sonuc, cihazId](const QByteArray &veri) {
    if (sonuc->tamamlandiMi() || !d->boyut)
      return;
    if (d->thumb) {
      // A thumbnail is one message right after its meta.
      d->bitti = true;
      if (veri.size() != *d->boyut) {
        qInfo().noquote() << alimOneki(cihazId) +
                                 u"thumbnail bayt sayısı uyuşmuyor (beklenen %1, gelen %2) — bozuk kabul edildi."_s
                                     .arg(*d->boyut)
                                     .arg(veri.size());
        sonuc->tamamla(false);
      } else {
        d->sonuc = veri;
        sonuc->tamamla(true);
      }
      return;
    }
    if (d->bayt.size() + veri.size() > *d->boyut) {
      sonuc->tamamla(false);
      return;
    }
    d->bayt.append(veri);
  };
  istemci_->aktarimKaydet(istekId, dinleyici);
  istek.ekle(u"istekId"_s, SiraliJson::metin(istekId));
  if (!IstemciKanallari::kisaMetinGonder(kanal.data(), istek))
    sonuc->tamamla(false);
  co_await sonuc->bekle(zamanAsimiMs);
  if (!*canli)
    co_return std::nullopt;
  istemci_->aktarimSil(istekId);
  std::optional<QByteArray> r;
  if (sonuc->deger() && *sonuc->deger())
    r = std::exchange(d->sonuc, {});
  if (!d->bitti && kanal && !(d->thumb && r)) {
    SiraliJson iptal = SiraliJson::nesne();
    iptal.ekle(u"tip"_s, SiraliJson::metin(u"medya_istek_iptal"_s));
    iptal.ekle(u"istekId"_s, SiraliJson::metin(istekId));
    IstemciKanallari::kisaMetinGonder(kanal.data(), iptal);
    kanaliKarantinayaAl(cihazId, kanal.data(), istekId);
  } else if (kanal) {
    istemci_->geriVer(cihazId, kanal.data());
  }
  co_return r;
}

QCoro::Task<bool> InternetSenkronServisi::thumbnailIndir(QString cihazId, QString guvenToken, QString uuid) {
  auto canli = canli_;
  if (!lan_senkron::ogeAnahtariMi(uuid) || !b_.db)
    co_return false;
  QCoro::Task<std::optional<QByteArray>> g =
      bellekIndir(cihazId, guvenToken, aktarimIstegi(u"thumb_istek"_s, uuid), kThumbSiniri, kThumbBeklemeMs, {});
  const std::optional<QByteArray> bayt = co_await std::move(g);
  if (!*canli || !bayt || bayt->isEmpty())
    co_return false;
  const QString klasor = uzakThumbnailKlasoru();
  const QString yol = klasor + u'/' + uuid + u".jpg"_s;
  QCoro::Task<bool> yazma = isciyeVer([klasor, yol, v = *bayt] { return QDir().mkpath(klasor) && geciciyleYaz(yol, v); });
  if (!co_await std::move(yazma) || !*canli)
    co_return false;
  b_.db->turevler().thumbnailErtelenmisAta(uuid, yol);
  co_return true;
}

QCoro::Task<qint64> InternetSenkronServisi::thumbnailleriTopluIndir(QString cihazId, QString guvenToken,
                                                                    QStringList uuidler) {
  auto canli = canli_;
  QSet<QString> istenen;
  SiraliJson liste = SiraliJson::dizi();
  for (const QString &u : uuidler)
    if (lan_senkron::ogeAnahtariMi(u) && !istenen.contains(u) && istenen.size() < kTopluAnahtarSiniri) {
      istenen.insert(u);
      liste.ekle(SiraliJson::metin(u));
    }
  if (istenen.isEmpty() || !b_.db)
    co_return 0;
  SiraliJson istek = SiraliJson::nesne();
  istek.ekle(u"tip"_s, SiraliJson::metin(u"thumb_toplu_istek"_s));
  istek.ekle(u"uuidler"_s, std::move(liste));
  QCoro::Task<std::optional<QByteArray>> g = bellekIndir(
      cihazId, guvenToken, std::move(istek), kThumbSiniri * kTopluAnahtarSiniri, kTopluBeklemeMs, {});
  const std::optional<QByteArray> zip = co_await std::move(g);
  if (!*canli || !zip || zip->isEmpty())
    co_return 0;
  const QString klasor = uzakThumbnailKlasoru();
  auto ac = [z = *zip, istenen, klasor] {
    QHash<QString, QString> yazilan;
    const auto girdiler = zipGirdileri(z, istenen, kThumbSiniri);
    if (girdiler.isEmpty() || !QDir().mkpath(klasor))
      return yazilan;
    for (const auto &[anahtar, veri] : girdiler) {
      const QString yol = klasor + u'/' + anahtar + u".jpg"_s;
      if (!geciciyleYaz(yol, veri))
        break;
      yazilan.insert(anahtar, yol);
    }
    return yazilan;
  };
  QCoro::Task<QHash<QString, QString>> acma = isciyeVer(std::move(ac));
  QHash<QString, QString> yazilan = co_await std::move(acma);
  if (!*canli)
    co_return 0;
  const qint64 adet = yazilan.size();
  if (!yazilan.isEmpty()) {
    QCoro::Task<void> atama = b_.db->turevler().thumbnailleriTopluAta(std::move(yazilan));
    co_await std::move(atama);
  }
  co_return adet;
}

QCoro::Task<bool> InternetSenkronServisi::ortaIndir(QString cihazId, QString guvenToken, QString uuid,
                                                    QString hedefYol) {
  auto canli = canli_;
  if (!lan_senkron::ogeAnahtariMi(uuid))
    co_return false;
  const qint64 bas = saat().simdiMs();
  QCoro::Task<std::optional<QByteArray>> g = bellekIndir(cihazId, guvenToken, aktarimIstegi(u"orta_istek"_s, uuid),
                                                         kOrtaSiniri, kOrtaBeklemeMs, kOrtaKanalMs);
  const std::optional<QByteArray> bayt = co_await std::move(g);
  if (!*canli)
    co_return false;
  if (!bayt || bayt->isEmpty()) {
    qInfo().noquote() << u"ortaIndir[%1]: bayt yok (%2ms) → false"_s.arg(uuid).arg(saat().simdiMs() - bas);
    co_return false;
  }
  QCoro::Task<bool> yazma = isciyeVer([hedefYol, v = *bayt] {
    return QDir().mkpath(QFileInfo(hedefYol).path()) && geciciyleYaz(hedefYol, v);
  });
  const bool yazildi = co_await std::move(yazma);
  if (!*canli || !yazildi)
    co_return false;
  qInfo().noquote() << u"ortaIndir[%1]: %2 bayt (%3ms)"_s.arg(uuid).arg(bayt->size()).arg(saat().simdiMs() - bas);
  co_return true;
}

QCoro::Task<qint64> InternetSenkronServisi::cihazdanYedekle(QString cihazId, QString guvenToken, QString cihazAdi,
                                                            QString hedefKok, YedekSecenekleri s) {
  if (hedefKok.isEmpty() || !QDir::isAbsolutePath(hedefKok) || !b_.db)
    co_return 0;
  // One pull of the device at a time, after its interactive requests.
  std::function<QCoro::Task<qint64>(CihazCekmeSirasi::Sira)> is = [this, cihazId, guvenToken, cihazAdi, hedefKok,
                                                                    s](CihazCekmeSirasi::Sira sira) -> QCoro::Task<qint64> {
    QCoro::Task<void> bekleme = SenkronOncelikYoneticisi::beklemedeyseBekle(cihazId);
    co_await std::move(bekleme);
    QCoro::Task<qint64> g = cihazdanYedekleGercek(cihazId, guvenToken, cihazAdi, hedefKok, s, sira);
    co_return co_await std::move(g);
  };
  try {
    QCoro::Task<qint64> g = sira_.calistir<qint64>(cihazId, u"yedekle"_s, std::move(is));
    co_return co_await std::move(g);
  } catch (const std::exception &e) {
    qWarning().noquote() << u"InternetSenkron.cihazdanYedekle[%1]: %2"_s.arg(cihazId, QString::fromUtf8(e.what()));
    co_return 0;
  }
}

QCoro::Task<qint64> InternetSenkronServisi::cihazdanYedekleGercek(QString cihazId, QString guvenToken,
                                                                  QString cihazAdi, QString hedefKok,
                                                                  YedekSecenekleri s, CihazCekmeSirasi::Sira icinde) {
  auto canli = canli_;
  const QString onek = u"InternetSenkron.cihazdanYedekle[%1]: "_s.arg(cihazId);
  // The device's turn of backups (shared with the LAN road's and the manual flow's).
  QCoro::Task<CihazYedekSirasi::Sira> tur = CihazYedekSirasi::al(cihazId);
  CihazYedekSirasi::Sira sira = co_await std::move(tur);
  if (!*canli)
    co_return 0;
  try {
    QCoro::Task<std::vector<Oge>> yenileme = indexYenileYeniOgeler(cihazId, guvenToken, false, icinde);
    isciyeBirak(co_await std::move(yenileme));
  } catch (const std::exception &) {
    // a failed refresh leaves the stored index as it was
  }
  if (!*canli)
    co_return 0;
  QCoro::Task<bool> kabul = gelenYedekKabulEdiliyor(*b_.db, cihazId);
  if (!co_await std::move(kabul)) {
    qInfo().noquote() << onek + u"alıcı bu eşten otomatik dosya almıyor — yalnız index/thumbnail."_s;
    co_return 0;
  }
  // Temporaries a stopped or killed pass left in the device folder go first (the turn
  // keeps every other download of this device out of it meanwhile).
  QCoro::Task<bool> supurme = isciyeVer([klasor = hedef_bicim::hedefKlasorYolu(hedefKok, cihazAdi)] {
    bayatGecicileriSil(klasor);
    return true;
  });
  co_await std::move(supurme);
  if (!*canli)
    co_return 0;
  QCoro::Task<std::optional<QSet<QString>>> listeAlma = yedekListesiGercek(cihazId, guvenToken);
  const std::optional<QSet<QString>> alinan = co_await std::move(listeAlma);
  if (!*canli)
    co_return 0;
  const QSet<QString> liste = alinan.value_or(QSet<QString>{});
  QCoro::Task<std::vector<Oge>> uzakOkuma = b_.db->ogeler().uzakCihazOgeleri(cihazId);
  std::vector<Oge> uzaklar = co_await std::move(uzakOkuma);
  QCoro::Task<std::vector<Oge>> kopyaOkuma = b_.db->ogeler().yedeklenmisOgeler(cihazId);
  const std::vector<Oge> kopyalar = co_await std::move(kopyaOkuma);
  if (!*canli)
    co_return 0;
  QHash<QString, const Oge *> kendi;
  for (const Oge &k : kopyalar)
    if (k.cihazId.isEmpty() && !k.silindi && !k.kaynakUuid.isEmpty())
      kendi.insert(k.kaynakUuid, &k);

  // The candidates, newest first, whose copy is not in place (presence: the own copy's
  // row and file first, then the file at the target path, whoever's it is).
  struct Aday {
    Oge oge;
    QString klasor;
  };
  std::vector<Aday> adaylar;
  // Copies a pass put in place before a stop or a crash kept their rows from being
  // written: recorded now, not downloaded again.
  std::vector<std::pair<Oge, QString>> kayitsizlar;
  bool klasorDamgalandi = false;
  std::stable_sort(uzaklar.begin(), uzaklar.end(), [](const Oge &a, const Oge &b) { return a.tarih > b.tarih; });
  for (Oge &o : uzaklar) {
    if (o.silindi || !liste.contains(o.uuid))
      continue;
    HedefKlasorSecenekleri h;
    h.kaynakKlasorYolu = o.klasorYolu;
    h.goreliYol = o.goreliYol;
    if (!std::exchange(klasorDamgalandi, true))
      hedefKlasorHesapla(hedefKok, cihazAdi, cihazId, {}); // the device folder's stamp, once
    const QString klasor = hedef_bicim::hedefKlasorYolu(hedefKok, cihazAdi, h);
    YedekVarlikGirdisi g;
    g.uzak = o;
    g.cihazId = cihazId;
    if (const Oge *k = kendi.value(o.uuid))
      if (const std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(*k))
        g.kendiKopyasi = yedekDosyaDurumu(*yol);
    if (yedekMevcutMu(g))
      continue;
    if (internet_mesaj::dosyaAdiGecerliMi(o.dosyaAdi)) {
      const QString hedef = klasor + u'/' + o.dosyaAdi;
      g.hedef = yedekDosyaDurumu(hedef);
      if (g.hedef.var) {
        QCoro::Task<std::optional<Oge>> satirOkuma = b_.db->ogeler().yerelOgeYoldan(hedef);
        g.hedefSatiri = co_await std::move(satirOkuma);
        if (!*canli)
          co_return 0;
        if (yedekMevcutMu(g)) {
          if (kayitsizKopyaMi(g))
            kayitsizlar.emplace_back(std::move(o), hedef);
          continue;
        }
      }
    }
    adaylar.push_back(Aday{std::move(o), klasor});
  }

  if (!kayitsizlar.empty()) {
    const qint64 n = qint64(kayitsizlar.size());
    try {
      QCoro::Task<void> kayit = yedekKopyalariniKaydet(*b_.db, std::move(kayitsizlar), cihazId);
      co_await std::move(kayit);
      qInfo().noquote() << alimOneki(cihazId) + u"yerinde bulunan %1 kopyanın kaydı yazıldı."_s.arg(n);
    } catch (const std::exception &e) {
      qWarning().noquote() << alimOneki(cihazId) +
                                  u"yerinde bulunan %1 kopyanın kaydı yazılamadı: %2"_s.arg(n).arg(QString::fromUtf8(e.what()));
    }
    if (!*canli)
      co_return 0;
  }

  const qint64 toplam = qint64(adaylar.size());
  QStringList isaretler;
  for (const Aday &a : adaylar)
    isaretler << a.oge.uuid;
  if (!isaretler.isEmpty()) {
    QCoro::Task<void> isaret = b_.db->ogeler().ogelerYedekleyenIsaretle(isaretler, cihazId);
    co_await std::move(isaret);
  }
  if (s.ilerleme)
    s.ilerleme(0, toplam);
  IndirmeIlerlemeServisi::yedeklemeOturumBaslat(cihazAdi, toplam);

  // Files in flight, started in the pass's order (newest first): up to six, three of
  // them on a channel at once (the channels a borrower may hold), while they hold at
  // most kYedekUcusBayti together, so small files hide each other's round trips and
  // syncs and a large one still goes alone. Each file is synced and renamed as soon as it is whole. Their rows are
  // written in batches, one batch at a time, each taking every file put in place
  // meanwhile: the batch first syncs its files' folders, so a row never names a file
  // whose name could still be lost. A stop or an offline peer starts no further file;
  // those in flight end first.
  auto p = std::make_shared<YedekUcusu>();
  auto indir = [](InternetSenkronServisi *servis, std::shared_ptr<bool> canli, std::shared_ptr<YedekUcusu> p,
                  std::size_t indeks, QString cihazId, QString guvenToken, Oge oge, QString klasor,
                  std::function<bool()> iptalMi) -> QCoro::Task<void> {
    YedekUcusu::Biten r{indeks, std::nullopt, QString()};
    try {
      if (!internet_mesaj::dosyaAdiGecerliMi(oge.dosyaAdi))
        throw std::runtime_error("geçersiz dosya adı");
      QCoro::Task<std::optional<QString>> ayirma =
          bosHedefYolu(*servis->b_.db, klasor, oge.dosyaAdi, cihazId, oge.uuid);
      const std::optional<QString> hedef = co_await std::move(ayirma);
      if (!*canli)
        co_return;
      if (!hedef)
        throw std::runtime_error("boş ad bulunamadı");
      DosyaIndirSecenekleri d;
      d.sessizIlerleme = true;
      d.yedek = true;
      d.icerikImzasi = oge.icerikImzasi;
      d.tarih = oge.tarih;
      d.iptalMi = std::move(iptalMi);
      d.klasorEsitlemeErtele = true;
      QCoro::Task<std::optional<QString>> indirme = servis->dosyaIndirYol(cihazId, guvenToken, oge.uuid, *hedef, d);
      r.yol = co_await std::move(indirme);
      bosHedefYoluBirak(*hedef);
    } catch (const std::exception &e) {
      r.hata = QString::fromUtf8(e.what());
    }
    if (!*canli)
      co_return;
    p->bitenler.push_back(std::move(r));
    p->uyandir();
  };
  auto kaydet = [](Veritabani *db, std::shared_ptr<bool> canli, std::shared_ptr<YedekUcusu> p,
                   std::vector<std::pair<Oge, QString>> parti, QString cihazId) -> QCoro::Task<void> {
    qint64 adet = 0, bayt = 0;
    const qint64 n = qint64(parti.size());
    try {
      QSet<QString> klasorler;
      for (const auto &[o, yol] : parti)
        klasorler.insert(QFileInfo(yol).path());
      QCoro::Task<bool> esitleme = isciyeVer([klasorler] {
        for (const QString &k : klasorler)
          klasoruEsitle(k);
        return true;
      });
      co_await std::move(esitleme);
      if (!*canli)
        co_return;
      for (const auto &[o, yol] : parti)
        if (o.boyut >= 1)
          bayt += o.boyut;
      QCoro::Task<void> kayit = yedekKopyalariniKaydet(*db, std::move(parti), cihazId);
      co_await std::move(kayit);
      adet = n;
    } catch (const std::exception &e) {
      qWarning().noquote() << u"WebRTC yedekleme: %1 dosyanın kaydı yazılamadı: %2"_s.arg(n).arg(
          QString::fromUtf8(e.what()));
      bayt = 0;
    }
    if (!*canli)
      co_return;
    p->kaydedilenler.push_back({adet, bayt});
    p->uyandir();
  };

  std::vector<std::pair<Oge, QString>> bekleyen; // in place, their rows not yet written
  qint64 sayi = 0;
  qint64 j = 0;            // files ended
  std::size_t sonraki = 0; // the next candidate to start
  int ucusta = 0;
  qint64 ucustakiBayt = 0;
  bool kayitta = false;
  bool durdu = false;
  for (;;) {
    while (!durdu && sonraki < adaylar.size() && ucusta < kYedekUcusSiniri &&
           (ucusta == 0 || ucustakiBayt + std::max<qint64>(adaylar[sonraki].oge.boyut, 0) <= kYedekUcusBayti)) {
      if (s.iptalMi && s.iptalMi()) {
        durdu = true;
        break;
      }
      QCoro::Task<void> bekleme = SenkronOncelikYoneticisi::beklemedeyseBekle(cihazId);
      co_await std::move(bekleme);
      if (!*canli)
        co_return sayi;
      const Aday &a = adaylar[sonraki];
      ++ucusta;
      ucustakiBayt += std::max<qint64>(a.oge.boyut, 0);
      arkaPlandaBaslat(indir(this, canli, p, sonraki++, cihazId, guvenToken, a.oge, a.klasor, s.iptalMi),
                       u"cihazdanYedekle"_s);
    }
    while (!p->kaydedilenler.empty()) {
      const auto [adet, bayt] = p->kaydedilenler.front();
      p->kaydedilenler.pop_front();
      kayitta = false;
      sayi += adet;
      if (bayt > 0)
        arkaPlandaBaslat(IletisimLogServisi::instance.baytEkle(bayt), u"cihazdanYedekle"_s);
    }
    if (!kayitta && !bekleyen.empty()) {
      kayitta = true;
      arkaPlandaBaslat(kaydet(b_.db, canli, p, std::exchange(bekleyen, {}), cihazId), u"cihazdanYedekle"_s);
      continue;
    }
    if (p->bitenler.empty()) {
      if (ucusta == 0 && !kayitta && (durdu || sonraki >= adaylar.size()))
        break;
      auto uyandirici = std::make_shared<TekSeferlikBitis>();
      p->uyandirici = uyandirici;
      QCoro::Task<void> bekleme = uyandirici->bekle();
      co_await std::move(bekleme);
      if (!*canli)
        co_return sayi;
      p->uyandirici.reset();
      continue;
    }
    YedekUcusu::Biten r = std::move(p->bitenler.front());
    p->bitenler.pop_front();
    const Aday &a = adaylar[r.indeks];
    --ucusta;
    ucustakiBayt -= std::max<qint64>(a.oge.boyut, 0);
    ++j;
    if (r.yol)
      bekleyen.emplace_back(a.oge, *r.yol);
    else if (!r.hata.isEmpty())
      qWarning().noquote() << u"WebRTC yedekleme dosya hata (%1): %2"_s.arg(a.oge.dosyaAdi, r.hata);
    IndirmeIlerlemeServisi::yedeklemeDosyaTamam(cihazAdi);
    if (s.ilerleme)
      s.ilerleme(j, toplam);
    if (!r.yol && !durdu) {
      QCoro::Task<bool> soru = cevrimiciYenidenSor(cihazId);
      const bool cevrimici = co_await std::move(soru);
      if (!*canli)
        co_return sayi;
      if (!cevrimici) {
        durdu = true;
        qInfo().noquote() << onek + u"karşı cihaz çevrimdışı — kalan %1 dosya atlandı."_s.arg(toplam - qint64(sonraki));
      }
    }
  }
  IndirmeIlerlemeServisi::yedeklemeOturumIptal(toplam - j);
  if (sayi > 0)
    qInfo().noquote() << u"WebRTC yedekleme: %1 → eşitleme klasörü, %2 dosya."_s.arg(cihazAdi).arg(sayi);
  co_return sayi;
}

} // namespace kavilo
