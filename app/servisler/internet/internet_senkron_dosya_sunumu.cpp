// The serving side of files, thumbnails and medium images over the data channels
// (members of InternetSenkronServisi): thumb_istek, thumb_toplu_istek, orta_istek and
// dosya_istek, the file and in-memory senders, the end acknowledgements and the
// cancellations.
//
// Only live local rows are served, from the path yerelDosyaYolu gives and only inside an
// active watched folder or the pairing root (lan_erisim, the rule both LAN ports keep);
// thumbnails only from the application's thumbnail folder. Each asker gets at most 4
// sends at once, the others wait their turn.

#include "servisler/internet/internet_senkron_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_yanit.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/internet_senkron_mesajlari.h"
#include "servisler/internet/istemci_kanallari.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_sunucu_erisimi.h"
#include "servisler/lan/thumbnail_arsivi.h"
#include "servisler/senkron/lan_senkron_kurallari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace im = internet_mesaj;

namespace {

// Prefix for log lines that concern one asker, so that lines of transfers running side by side can
// be told apart.
QString sunumOneki(const QString &peer) { return u"InternetSenkron[%1]: "_s.arg(peer); }

// Also the size of one read on the worker: a file of 2.5 MiB is read as 1 MiB, 1 MiB and 0.5 MiB.
constexpr qint64 kOkumaBlogu = 1024 * 1024; // read ahead: the block being sent and the next one
// Upper bound of one binary message; a channel whose own largest message is smaller lowers it
// further.
constexpr qint64 kParcaSiniri = 65536;
constexpr int kAskerBasinaGonderim = 4;
// 5 minutes, counted for each pair of asker and item.
constexpr qint64 kOrtaErisimAraligiMs = 300'000;
constexpr std::size_t kOrtaErisimTablosu = 500;

// Builds a reply that carries no data, such as thumb_yok or dosya_yok. Without an istekId the
// field is left out entirely, not sent empty.
SiraliJson sunumYaniti(const QString &tip, const QString &uuid, const std::optional<QString> &istekId) {
  SiraliJson j = SiraliJson::nesne();
  j.ekle(u"tip"_s, SiraliJson::metin(tip));
  j.ekle(u"uuid"_s, SiraliJson::metin(uuid));
  if (istekId)
    j.ekle(u"istekId"_s, SiraliJson::metin(*istekId));
  return j;
}

// Builds the message that announces the binary data following it. `boyut` is the exact number of
// bytes to expect; a duration that is missing, zero or negative is left out.
SiraliJson metaIletisi(const QString &tip, const QString &uuid, qint64 boyut, std::optional<qint64> sure,
                       const std::optional<QString> &istekId) {
  SiraliJson j = SiraliJson::nesne();
  j.ekle(u"tip"_s, SiraliJson::metin(tip));
  j.ekle(u"uuid"_s, SiraliJson::metin(uuid));
  j.ekle(u"boyut"_s, SiraliJson::sayi(boyut));
  if (sure && *sure > 0)
    j.ekle(u"sure"_s, SiraliJson::sayi(*sure));
  if (istekId)
    j.ekle(u"istekId"_s, SiraliJson::metin(*istekId));
  return j;
}

// The readers of files being sent: a pool of their own, so that a busy indexer on the
// shared pool never holds a transfer back.
QThreadPool &okuyucuHavuzu() {
  // Built on first use and never deleted, so no pool destructor waits for a running read at
  // program exit. Its 4 threads are shared by all askers; further reads queue inside the pool.
  static QThreadPool *h = [] {
    auto *p = new QThreadPool;
    p->setMaxThreadCount(4);
    return p;
  }();
  return *h;
}

// The turn of one of an asker's sends (at most 4 at once), handed on when it ends.
struct GonderimSirasi {
  // Pointers into the service's own maps: they may be followed only while `canli` still holds
  // true.
  std::map<QString, int> *sayilar = nullptr;
  std::map<QString, std::deque<std::shared_ptr<TekSeferlikBitis>>> *sira = nullptr;
  QString peer;
  std::shared_ptr<bool> canli;
  ~GonderimSirasi() {
    // A wait may have outlived the service. In that case the maps are gone, and nothing is counted
    // or handed on.
    if (!sayilar || !*canli)
      return;
    auto &bekleyenler = (*sira)[peer];
    // With somebody waiting, the count stays as it is, because the slot changes hands without ever
    // becoming free. With 4 running and a fifth waiting, the end of one wakes the fifth and the
    // count remains 4. Lowering it here would let a newcomer in beside the woken one.
    if (!bekleyenler.empty()) {
      auto ilk = bekleyenler.front();
      bekleyenler.pop_front();
      ilk->tamamla(); // the turn passes straight on
      return;
    }
    // Nobody waits, so the slot is really free: 4 becomes 3, and when the last send ends the
    // asker's entry is removed.
    if (--(*sayilar)[peer] <= 0)
      sayilar->erase(peer);
  }
};

// Sends the pieces of `blok` (waiting while more than 1 MiB is queued); false when the
// channel closed or refused one.
QCoro::Task<bool> parcalariYolla(QPointer<WebrtcVeriKanali> kanal, QByteArray blok, std::function<bool()> iptal) {
  // A full 1 MiB block at the 65536 limit leaves as 16 messages; the last piece of a block may be
  // shorter.
  const qsizetype sinir = qsizetype(std::min<qint64>(kParcaSiniri, kanal ? kanal->enBuyukMesaj() : kParcaSiniri));
  for (const auto &[bas, n] : im::veriParcalari(blok, sinir)) {
    // Asked before each piece, so a cancellation takes effect in the middle of a block. False is
    // returned for a cancellation only: a closed channel or a refused piece throws instead, and
    // callers must be ready for both.
    if (iptal && iptal())
      co_return false;
    int bekleme = 0;
    while (kanal && kanal->durum() == WebrtcVeriKanali::Durum::acik && kanal->tamponMiktari() > kanalTamponSiniri) {
      // 40 waits of at most 250 ms make the 10 s. The equality makes the line appear once per
      // piece; the waiting itself goes on for as long as the channel stays open and full.
      if (++bekleme == 40)
        qInfo().noquote() << u"InternetSenkron: (sunucu) kanal tamponu 10 s boşalmadı (%1 bayt)."_s.arg(
            kanal->tamponMiktari());
      co_await kanalOlayiniBekle(kanal, 250);
    }
    // The channel may have vanished during the wait above, hence the second look at the pointer.
    if (!kanal || !kanal->baytGonder(blok.sliced(bas, n)))
      throw std::runtime_error("kanal kapandı");
  }
  co_return true;
}

// Waits until the channel's queue is empty (or it closed), 5 s at most: the library
// reports a low amount only when it falls past the threshold, so a small queue that
// emptied before the threshold was lowered is never reported; setting the threshold
// reads the amount afresh, and it is set again every 20 ms, so a report that went
// missing costs one step, not the whole limit (the channel is ordered anyway: the end
// cannot overtake the data).
QCoro::Task<void> tamponBosalsin(QPointer<WebrtcVeriKanali> kanal) {
  if (kanal)
    kanal->tamponEsigiAyarla(0);
  for (int i = 0; i < 250 && kanal && kanal->durum() == WebrtcVeriKanali::Durum::acik && kanal->tamponMiktari() > 0;
       ++i) {
    co_await kanalOlayiniBekle(kanal, 20);
    if (kanal && kanal->tamponMiktari() > 0)
      kanal->tamponEsigiAyarla(0);
  }
  // The normal threshold comes back on every way out of the loop, since the same channel may carry
  // further sends that rely on it.
  if (kanal)
    kanal->tamponEsigiAyarla(kanalTamponAltEsigi);
}

} // namespace

// The settings handed over in `b_` win over the service's own member. A value of only blanks
// counts as no pairing root; any other is returned as it was stored, untrimmed.
std::optional<QString> InternetSenkronServisi::eslesmeKoku() const {
  const AyarlarServisi *a = b_.ayarlar ? b_.ayarlar : ayarlar;
  const std::optional<QString> k = a ? a->eslesmeKlasoru() : std::nullopt;
  if (!k || k->trimmed().isEmpty())
    return std::nullopt;
  return k;
}

// Looks at a cancellation mark without using it up, unlike iptalEdildiMi. The peer is part of the
// key, so equal request ids from two devices do not cancel each other; a request without an id
// cannot be cancelled this way.
bool InternetSenkronServisi::iptalVarMi(const QString &peer, const std::optional<QString> &istekId) const {
  return istekId && iptalEdilenler_.count(peer + u'\n' + *istekId) > 0;
}

// Takes the mark as it reads it: the first call after a cancellation returns true and the next one
// false. A caller must therefore keep the answer and not ask again.
bool InternetSenkronServisi::iptalEdildiMi(const QString &peer, const std::optional<QString> &istekId) {
  if (!istekId)
    return false;
  auto i = iptalEdilenler_.find(peer + u'\n' + *istekId);
  if (i == iptalEdilenler_.end())
    return false;
  iptalEdilenler_.erase(i);
  return true;
}

// Wakes the eofGonderVeBekle that waits under the same key, the request id or, without one, the
// peer. An acknowledgement that comes late or twice finds no entry and is ignored.
void InternetSenkronServisi::dosyaEofAckAlindi(const QString &peer, const std::optional<QString> &istekId) {
  auto i = eofBekleyenleri_.find(istekId ? *istekId : peer);
  if (i == eofBekleyenleri_.end())
    return;
  // The entry is copied out and removed before it is completed, so the woken coroutine no longer
  // finds it in the table.
  auto y = i->second;
  eofBekleyenleri_.erase(i);
  y->tamamla(true);
}

// Reports one access to the hook, with a single detail line that repeats the byte count. Without a
// hook nothing happens.
void InternetSenkronServisi::erisimYaz(const QString &peer, const QString &ad, LanSunucuKancalari::ErisimTuru tur,
                                       qint64 bayt, const QString &dosyaAdi, const QString &eylem,
                                       const QString &uuid) {
  if (!b_.kancalar.erisim)
    return;
  try {
    b_.kancalar.erisim(LanSunucuKancalari::Erisim{peer, ad, tur, bayt, {ErisimDetay{dosyaAdi, eylem, bayt, uuid}}});
  } catch (const std::exception &) {
    // the access log never stops a transfer
  }
}

// Decides whether opening a medium image is worth a new log entry, and notes the time if so. An
// entry at 0 ms silences one at 120,000 ms without moving the noted time, so the one at 300,000 ms
// is logged again.
bool InternetSenkronServisi::ortaErisimiYazilsinMi(const QString &peer, const QString &uuid) {
  const QString anahtar = peer + u'|' + uuid;
  const qint64 simdi = saat().simdiMs();
  auto i = ortaErisimleri_.find(anahtar);
  if (i != ortaErisimleri_.end() && simdi - i->second < kOrtaErisimAraligiMs)
    return false;
  ortaErisimleri_[anahtar] = simdi;
  // Keeps the table bounded: the 501st key empties it, the one just added included. The cost is at
  // most an extra log entry for a repeat within the 5 minutes.
  if (ortaErisimleri_.size() > kOrtaErisimTablosu)
    ortaErisimleri_.clear();
  return true;
}

// Ends a transfer: lets the queue drain, sends dosya_eof and waits up to 20 s for its
// acknowledgement. A missing acknowledgement is not a failure: the result is still true, and only
// the given line is logged, if there is one. Throws when the end message cannot be sent.
QCoro::Task<bool> InternetSenkronServisi::eofGonderVeBekle(QString peer, QPointer<WebrtcVeriKanali> kanal,
                                                           std::optional<QString> istekId,
                                                           QString zamanAsimiSatiri) {
  // A copy of the shared flag, held by the coroutine itself, so that it can be read after a wait
  // even when `this` is gone.
  auto canli = canli_;
  QCoro::Task<void> bosalma = tamponBosalsin(kanal);
  co_await std::move(bosalma);
  if (!*canli)
    co_return false;
  const QString anahtar = istekId ? *istekId : peer;
  auto ack = std::make_shared<TekSeferlikYanit<bool>>();
  // Entered before the end message leaves, so that a quick acknowledgement already finds its
  // waiter.
  eofBekleyenleri_[anahtar] = ack;
  if (!IstemciKanallari::kisaMetinGonder(kanal, im::dosyaEof(istekId, false))) {
    eofBekleyenleri_.erase(anahtar);
    throw std::runtime_error("kanal kapandı");
  }
  const std::optional<bool> geldi = co_await ack->bekle(20'000);
  if (!*canli)
    co_return true;
  // Removed only if it is still this call's own entry: another transfer under the same key may
  // have replaced it during the wait.
  if (auto i = eofBekleyenleri_.find(anahtar); i != eofBekleyenleri_.end() && i->second == ack)
    eofBekleyenleri_.erase(i);
  if (!geldi && !zamanAsimiSatiri.isEmpty())
    qInfo().noquote() << sunumOneki(peer) + zamanAsimiSatiri;
  co_return true;
}

// Sends data already in memory, the thumbnail zip or a medium image, in the same order as a file:
// meta, pieces, end. The meta names no item, only the fixed word "toplu", so a given istekId is
// what ties the reply to its request. It cannot be cancelled midway, as no cancellation check is
// passed on.
QCoro::Task<bool> InternetSenkronServisi::baytGonder(QString peer, QPointer<WebrtcVeriKanali> kanal, QByteArray bayt,
                                                     std::optional<QString> istekId) {
  auto canli = canli_;
  if (!IstemciKanallari::kisaMetinGonder(kanal,
                                         metaIletisi(u"dosya_meta"_s, u"toplu"_s, bayt.size(), std::nullopt, istekId)))
    throw std::runtime_error("kanal kapandı");
  if (kanal)
    kanal->tamponEsigiAyarla(kanalTamponAltEsigi);
  QCoro::Task<bool> yollama = parcalariYolla(kanal, std::move(bayt), {});
  co_await std::move(yollama);
  if (!*canli)
    co_return false;
  QCoro::Task<bool> son = eofGonderVeBekle(peer, kanal, istekId, {});
  co_return co_await std::move(son);
}

// Sends one file in blocks, reading the next block while the current one goes out. True means that
// the full length was sent, even if the acknowledgement never came; false means cancelled, cut
// short or service gone. A file that does not open and a closed channel throw, so the caller needs
// a catch.
QCoro::Task<bool> InternetSenkronServisi::dosyaGonder(QString peer, QPointer<WebrtcVeriKanali> kanal, QString yol,
                                                      qint64 boyut, std::optional<QString> istekId, QString uuid,
                                                      std::optional<qint64> sure) {
  auto canli = canli_;
  auto dosya = std::make_shared<QFile>(yol);
  if (!dosya->open(QIODevice::ReadOnly))
    throw std::runtime_error("dosya açılamadı");
  if (!IstemciKanallari::kisaMetinGonder(kanal, metaIletisi(u"dosya_meta"_s, uuid, boyut, sure, istekId)))
    throw std::runtime_error("kanal kapandı");
  if (kanal)
    kanal->tamponEsigiAyarla(kanalTamponAltEsigi);
  // One descriptor read on a worker, one block ahead of the one being sent; exactly the
  // announced length goes out.
  qint64 istenen = 0;
  // Asks for the next block, never past the announced length, so a file that grows meanwhile does
  // not send more than was promised. `istenen` counts bytes asked for and `gonderilen` bytes sent;
  // a short read makes the two drift apart. The worker shares ownership of the file and so keeps
  // it open until the read is done.
  auto okumaBaslat = [&]() -> QFuture<QByteArray> {
    const qint64 n = std::min(kOkumaBlogu, boyut - istenen);
    istenen += n;
    return QtConcurrent::run(&okuyucuHavuzu(), [dosya, n] { return dosya->read(n); });
  };
  std::optional<QFuture<QByteArray>> sonraki;
  // An empty file needs no read: the loop is skipped, and the receiver gets a meta of 0 bytes
  // followed by the end message.
  if (boyut > 0)
    sonraki = okumaBaslat();
  qint64 gonderilen = 0;
  // Uses up the mark, so whoever gets true must record it in `iptal`; asking again would say the
  // send goes on.
  auto iptalSor = [this, peer, istekId] { return iptalEdildiMi(peer, istekId); };
  bool iptal = false;
  bool kisa = false; // the file ended (or failed) before the announced length
  while (gonderilen < boyut) {
    if (iptalSor()) {
      iptal = true;
      break;
    }
    if (!sonraki) { // every block was asked for, and some came short
      kisa = true;
      break;
    }
    QFuture<QByteArray> simdiki = *sonraki;
      const QByteArray blok = co_await simdiki;
      // From here on `sonraki` holds a value only while a read is in flight; the checks below and
      // the cleanup after the loop depend on that.
      sonraki.reset();
    if (!*canli)
      co_return false;
    if (blok.isEmpty()) {
      kisa = true;
      break;
    }
    // Started only after the previous read has finished, so two workers never use the same QFile
    // at once, and the blocks arrive in file order.
    if (istenen < boyut)
      sonraki = okumaBaslat();
    QCoro::Task<bool> yollama = parcalariYolla(kanal, blok, iptalSor);
    const bool tamam = co_await std::move(yollama);
    // The service went away during the send. The read ahead is allowed to finish first, here by
    // blocking, and no member is touched any more.
    if (!*canli) {
      if (sonraki)
        sonraki->waitForFinished();
      co_return false;
    }
    if (!tamam) {
      iptal = true;
      break;
    }
    gonderilen += blok.size();
    // A test aid that slows a transfer down: nothing completes `w`, so each wait runs its full 2
    // s. It comes between blocks and not after the last one.
    if (gonderilen < boyut && sahipTestArizasi("yavas"_L1)) {
      auto w = std::make_shared<TekSeferlikYanit<bool>>();
      co_await w->bekle(2000);
      if (!*canli) {
        if (sonraki)
          sonraki->waitForFinished();
        co_return false;
      }
    }
  }
  // After a cancellation or a failed block a read may still be running; it is awaited so that none
  // is left behind when the send ends.
  if (sonraki) {
    QFuture<void> bitis(*sonraki);
    co_await bitis;
  }
  if (iptal) {
    qInfo().noquote() << sunumOneki(peer) +
                             u"dosya gönderimi iptal edildi (%1, istekId=%2)."_s.arg(uuid, istekId.value_or(u"-"_s));
    co_return false;
  }
  if (kisa) {
    // The receiver learns at once that the file will not come whole, as from a range
    // that was cut, instead of waiting out its limit.
    qInfo().noquote() << sunumOneki(peer) +
                             u"(sunucu) dosya okunamadı ya da kısaldı (%1, %2/%3 bayt, istekId=%4)."_s.arg(uuid)
                                 .arg(gonderilen)
                                 .arg(boyut)
                                 .arg(istekId.value_or(u"-"_s));
    // The true flag marks the end as incomplete. No acknowledgement is awaited for it.
    IstemciKanallari::kisaMetinGonder(kanal, im::dosyaEof(istekId, true));
    co_return false;
  }
  QCoro::Task<bool> son = eofGonderVeBekle(peer, kanal, istekId, u"(sunucu) dosya_eof_ack zaman aşımı."_s);
  co_await std::move(son);
  if (!*canli)
    co_return true;
  // Only a completed send is counted, and an empty file reports nothing.
  if (b_.transferBildir && gonderilen > 0)
    b_.transferBildir(gonderilen, u"gonderilen"_s);
  co_return true;
}

// Answers with thumb_meta followed by the picture as one binary message, or with thumb_yok. There
// is no end message and no acknowledgement, since the whole picture fits in a single message.
QCoro::Task<void> InternetSenkronServisi::thumbIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal, Cihaz satir,
                                                          QString uuid, std::optional<QString> istekId) {
  auto canli = canli_;
  std::optional<QByteArray> bayt;
  // A malformed key skips the database and falls through to thumb_yok, as does every other failure
  // below.
  if (lan_senkron::ogeAnahtariMi(uuid)) {
    QCoro::Task<std::optional<Oge>> okuma = b_.db->ogeler().ogeGetir(uuid);
    const std::optional<Oge> o = co_await std::move(okuma);
    QCoro::Task<lan_kural::IzinBaglami> baglam = sunucuIzinBaglami(satir, true);
    const lan_kural::IzinBaglami b = co_await std::move(baglam);
    if (!*canli)
      co_return;
    if (!o || !lan_kural::ogeIzinliMi(b, *o)) {
      qInfo().noquote() << u"InternetSenkron: (sunucu) %1 için thumbnail yok (kayıt yok/izin yok)."_s.arg(uuid);
    } else if (o->thumbnailYolu.isEmpty()) {
      qInfo().noquote() << u"InternetSenkron: (sunucu) %1 için thumbnail yok (yol boş)."_s.arg(uuid);
    } else if (const std::optional<QString> yol = lan_erisim::sunulabilirThumbnailYolu(*o); !yol) {
      qInfo().noquote() << u"InternetSenkron: (sunucu) %1 için thumbnail dosyası diskte yok: %2"_s.arg(
          uuid, o->thumbnailYolu);
    } else {
      QCoro::Task<std::optional<QByteArray>> oku = isciyeVer([y = *yol]() -> std::optional<QByteArray> {
        QFile f(y);
        // The size is checked before reading, so an oversized file is never loaded into memory.
        if (!f.open(QIODevice::ReadOnly) || f.size() > kThumbSiniri)
          return std::nullopt;
        return f.readAll();
      });
      bayt = co_await std::move(oku);
      if (!*canli)
        co_return;
      if (bayt && kanal && bayt->size() > kanal->enBuyukMesaj()) {
        // One message carries a thumbnail; a larger one would be dropped on the way.
        qInfo().noquote() << sunumOneki(peer) +
                                 u"(sunucu) %1 için thumbnail tek iletiye sığmıyor (%2 bayt) — thumb_yok."_s.arg(uuid).arg(
                                     bayt->size());
        bayt.reset();
      }
    }
  }
  if (!bayt || !kanal) {
    IstemciKanallari::kisaMetinGonder(kanal, sunumYaniti(u"thumb_yok"_s, uuid, istekId));
    co_return;
  }
  // The picture goes out only if its announcement was accepted; otherwise the receiver would get
  // bytes it cannot assign to an item.
  if (IstemciKanallari::kisaMetinGonder(kanal, metaIletisi(u"thumb_meta"_s, uuid, bayt->size(), std::nullopt, istekId)))
    kanal->baytGonder(*bayt);
}

// Answers many keys with one zip. Items that are unknown, not permitted or without a usable
// thumbnail are simply left out, so the asker must compare the entries with its list. If nothing
// remains, an empty archive is still sent.
QCoro::Task<void> InternetSenkronServisi::thumbTopluIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal,
                                                               Cihaz satir, QStringList uuidler,
                                                               std::optional<QString> istekId) {
  auto canli = canli_;
  QStringList anahtarlar;
  // Drops malformed and repeated keys and stops at the limit, keeping the order asked: A, A,
  // malformed, B becomes A, B.
  for (const QString &u : uuidler)
    if (lan_senkron::ogeAnahtariMi(u) && !anahtarlar.contains(u) && anahtarlar.size() < kTopluAnahtarSiniri)
      anahtarlar << u;
  QList<QString> yollar, adlar;
  if (!anahtarlar.isEmpty()) {
    QCoro::Task<lan_kural::IzinBaglami> baglam = sunucuIzinBaglami(satir, true);
    const lan_kural::IzinBaglami b = co_await std::move(baglam);
    QCoro::Task<std::vector<Oge>> okuma = b_.db->ogeler().ogeleriGetir(anahtarlar);
    const std::vector<Oge> satirlar = co_await std::move(okuma);
    if (!*canli)
      co_return;
    // Rows are looked up by key, so the zip follows the order of the request whatever order the
    // query returns. The pointers refer into `satirlar`, which must stay unchanged while the map
    // is used.
    QHash<QString, const Oge *> harita;
    for (const Oge &o : satirlar)
      harita.insert(o.uuid, &o);
    for (const QString &u : anahtarlar) {
      const Oge *o = harita.value(u);
      if (!o || !lan_kural::ogeIzinliMi(b, *o))
        continue;
      // `yollar` and `adlar` grow together; the worker pairs them by index.
      if (const std::optional<QString> yol = lan_erisim::sunulabilirThumbnailYolu(*o)) {
        yollar << *yol;
        adlar << u + u".jpg"_s;
      }
    }
  }
  // Runs on a worker, so it takes copies of the lists and touches no member. A file that does not
  // open or is too large is skipped, which is why the count of entries comes back with the zip.
  auto kur = [yollar, adlar] {
    QList<std::pair<QString, QByteArray>> girdiler;
    for (qsizetype i = 0; i < yollar.size(); ++i) {
      QFile f(yollar[i]);
      if (f.open(QIODevice::ReadOnly) && f.size() <= kThumbSiniri)
        girdiler.append({adlar[i], f.readAll()});
    }
    return std::pair(zipYaz(girdiler), qsizetype(girdiler.size()));
  };
  QCoro::Task<std::pair<QByteArray, qsizetype>> kurma = isciyeVer(std::move(kur));
  auto [zip, adet] = co_await std::move(kurma);
  if (!*canli)
    co_return;
  // Taken before the zip is moved away, for the log line below.
  const qsizetype bayt = zip.size();
  QCoro::Task<bool> gonderim = baytGonder(peer, kanal, std::move(zip), istekId);
  co_await std::move(gonderim);
  qInfo().noquote() << sunumOneki(peer) + u"(sunucu) toplu thumbnail %1/%2 → %3 bayt zip."_s.arg(adet)
                                              .arg(uuidler.size())
                                              .arg(bayt);
}

// Sends a reduced preview made from the original file. The original must itself be permitted and
// servable, although only the preview leaves; every failure before sending is answered with
// dosya_yok.
QCoro::Task<void> InternetSenkronServisi::ortaIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal, Cihaz satir,
                                                         QString uuid, std::optional<QString> istekId) {
  auto canli = canli_;
  std::optional<Oge> o;
  std::optional<QString> kaynak;
  if (lan_senkron::ogeAnahtariMi(uuid)) {
    QCoro::Task<std::optional<Oge>> okuma = b_.db->ogeler().ogeGetir(uuid);
    o = co_await std::move(okuma);
    QCoro::Task<lan_kural::IzinBaglami> baglam = sunucuIzinBaglami(satir, true);
    const lan_kural::IzinBaglami b = co_await std::move(baglam);
    if (!*canli)
      co_return;
    if (o && lan_kural::ogeIzinliMi(b, *o))
      kaynak = lan_erisim::sunulabilirDosyaYolu(b, *o, eslesmeKoku());
  }
  if (!kaynak) {
    IstemciKanallari::kisaMetinGonder(kanal, sunumYaniti(u"dosya_yok"_s, uuid, istekId));
    co_return;
  }
  std::optional<QByteArray> bayt;
  if (!b_.ortaUret) {
    birKezYaz(u"InternetSenkron: orta önizleme üreticisi yok — orta_istek dosya_yok alır."_s);
  } else {
    QCoro::Task<QString> uretim = b_.ortaUret(*kaynak, uuid);
    const QString yol = co_await std::move(uretim);
    if (!*canli)
      co_return;
    if (!yol.isEmpty()) {
      QCoro::Task<std::optional<QByteArray>> oku = isciyeVer([yol]() -> std::optional<QByteArray> {
        QFile f(yol);
        // An empty file counts as a failed preview, just like one that is too large or does not
        // open.
        if (!f.open(QIODevice::ReadOnly) || f.size() > kOrtaSiniri || f.size() == 0)
          return std::nullopt;
        return f.readAll();
      });
      bayt = co_await std::move(oku);
      if (!*canli)
        co_return;
    }
  }
  if (!bayt) {
    qInfo().noquote() << u"InternetSenkron: (sunucu) %1 için orta önizleme üretilemedi."_s.arg(uuid);
    IstemciKanallari::kisaMetinGonder(kanal, sunumYaniti(u"dosya_yok"_s, uuid, istekId));
    co_return;
  }
  // Read before the bytes are moved into the send; the access log needs it afterwards.
  const qint64 n = bayt->size();
  QCoro::Task<bool> gonderim = baytGonder(peer, kanal, std::move(*bayt), istekId);
  co_await std::move(gonderim);
  if (!*canli)
    co_return;
  // Reached only after the send has ended without an exception, and kept to one entry per asker
  // and item in 5 minutes. `o` is surely set here, as `kaynak` is filled only from an existing
  // row.
  if (ortaErisimiYazilsinMi(peer, uuid))
    erisimYaz(peer, cihazAdiCoz(satir), LanSunucuKancalari::ErisimTuru::karsiErisim, n, o->dosyaAdi,
              u"açtı (önizleme)"_s, uuid);
}

// Serves a whole file: takes a turn, checks row and permission, sends through dosyaGonder and then
// reports the outcome to the hooks and the access log. `yedek` changes only how the transfer is
// reported, not what is sent.
QCoro::Task<void> InternetSenkronServisi::dosyaIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal, Cihaz satir,
                                                          QString uuid, std::optional<QString> istekId, bool yedek) {
  auto canli = canli_;
  qInfo().noquote() << sunumOneki(peer) +
                           u"sunucu dosya_istek aldı (uuid=%1, istekId=%2)."_s.arg(uuid, istekId.value_or(u"-"_s));
  // Each asker gets at most 4 sends at once; the others wait their turn.
  if (gidenSayilari_[peer] >= kAskerBasinaGonderim) {
    // The place in the queue is first come, first served for each asker. The woken request does
    // not raise the count, because it inherits the slot of the send that ended.
    auto sira = std::make_shared<TekSeferlikBitis>();
    gidenSirasi_[peer].push_back(sira);
    QCoro::Task<void> bekleme = sira->bekle();
    co_await std::move(bekleme);
    if (!*canli)
      co_return;
  } else {
    ++gidenSayilari_[peer];
  }
  // Created only once the turn is held. From here on every exit, early return or exception
  // included, gives the turn back through the destructor.
  GonderimSirasi tur{&gidenSayilari_, &gidenSirasi_, peer, canli_};

  std::optional<Oge> o;
  if (lan_senkron::ogeAnahtariMi(uuid)) {
    QCoro::Task<std::optional<Oge>> okuma = b_.db->ogeler().ogeGetir(uuid);
    o = co_await std::move(okuma);
  }
  QCoro::Task<lan_kural::IzinBaglami> baglam = sunucuIzinBaglami(satir, true);
  const lan_kural::IzinBaglami b = co_await std::move(baglam);
  if (!*canli)
    co_return;
  const QString ad = cihazAdiCoz(satir);
  LanSunucuKancalari::Giden giden{peer, ad, o ? o->dosyaAdi : QString(), yedek, false};
  if (b_.kancalar.gidenBasladi) {
    try {
      b_.kancalar.gidenBasladi(giden);
    } catch (const std::exception &) {
    }
  }
  // Tells the hook how the transfer ended, with the same `giden` that announced its start. It
  // reaches into `this`, so `canli` must be checked before calling it after a wait.
  auto bitti = [this, &giden](bool basarili, qint64 bayt) {
    if (!b_.kancalar.gidenBitti)
      return;
    try {
      b_.kancalar.gidenBitti(giden, basarili, bayt);
    } catch (const std::exception &) {
    }
  };
  // A row that exists but is not shared is written to the access log as limited, with 0 bytes; a
  // missing row or file only gets a log line. The asker receives the same dosya_yok in both cases
  // and cannot tell them apart.
  const bool izinli = o && lan_kural::ogeIzinliMi(b, *o);
  std::optional<QString> yol;
  if (izinli)
    yol = lan_erisim::sunulabilirDosyaYolu(b, *o, eslesmeKoku());
  if (o && !izinli) {
    qInfo().noquote() << sunumOneki(peer) +
                             u"(sunucu) %1 için tam dosya reddedildi (klasör bu cihazla paylaşılmıyor — izin \"yok\")."_s
                                 .arg(uuid);
    erisimYaz(peer, ad, LanSunucuKancalari::ErisimTuru::karsiErisim, 0, o->dosyaAdi, u"sınırlandırıldı"_s, uuid);
  } else if (!yol) {
    qInfo().noquote() << u"InternetSenkron: (sunucu) %1 için dosya bulunamadı (dosya_yok)."_s.arg(uuid);
  }
  if (!yol) {
    IstemciKanallari::kisaMetinGonder(kanal, sunumYaniti(u"dosya_yok"_s, uuid, istekId));
    bitti(false, 0);
    co_return;
  }
  bool kisalan = false;
  // A prepared test reply, used once: it is removed as soon as it is found, so the next request
  // for the item is served normally.
  if (auto h = hazirDosyaYanitlari_.find(uuid); h != hazirDosyaYanitlari_.end()) {
    const QString kip = h->second;
    hazirDosyaYanitlari_.erase(h);
    kisalan = kip == u"kisalan"_s;
    if (!kisalan) {
      QCoro::Task<void> g = hazirDosyaYaniti(peer, kip, kanal, *yol, uuid, istekId);
      co_await std::move(g);
      co_return;
    }
  }
  // For "kisalan" one byte too many is announced, which drives the normal send into its short-file
  // path. With 1000 bytes on disk, 1001 are announced, the single read returns 1000, no further
  // read is due, and the cut end message goes out.
  const qint64 boyut = QFileInfo(*yol).size() + (kisalan ? 1 : 0);
  std::optional<qint64> sure;
  // Only video and audio carry a duration, and only a positive one.
  if ((o->tur == u"video"_s || o->tur == u"ses"_s) && o->sure > 0)
    sure = o->sure;
  bool gitti = false;
  // Caught here so that a file that will not open or a closed channel still reaches the `bitti`
  // call below.
  try {
    QCoro::Task<bool> gonderim = dosyaGonder(peer, kanal, *yol, boyut, istekId, uuid, sure);
    gitti = co_await std::move(gonderim);
  } catch (const std::exception &e) {
    if (*canli)
      qInfo().noquote() << sunumOneki(peer) + u"(sunucu) dosya gönderilemedi (%1): %2"_s.arg(
                                                  uuid, QString::fromUtf8(e.what()));
  }
  if (!*canli)
    co_return;
  // A partial send is reported as failed with 0 bytes, however much had already gone out.
  bitti(gitti, gitti ? boyut : 0);
  if (!gitti)
    co_return;
  // The row again: one gone meanwhile is logged under its key.
  QCoro::Task<std::optional<Oge>> yeniden = b_.db->ogeler().ogeGetir(uuid);
  const std::optional<Oge> sonra = co_await std::move(yeniden);
  if (!*canli)
    co_return;
  // A row marked as deleted during the transfer is treated like a missing one.
  const QString dosyaAdi = sonra && !sonra->silindi ? sonra->dosyaAdi : uuid;
  erisimYaz(peer, ad, yedek ? LanSunucuKancalari::ErisimTuru::yedekleme : LanSunucuKancalari::ErisimTuru::karsiErisim,
            boyut, dosyaAdi, yedek ? u"yedeklendi"_s : u"açtı, indirdi"_s, uuid);
  qInfo().noquote() << sunumOneki(peer) + u"(sunucu) dosya gönderildi (%1 bayt, uuid=%2)."_s.arg(boyut).arg(uuid);
}

// Plays a prepared reply for tests, chosen by `kip`, to show how a receiver copes with a sender
// that is silent, slow, stalled or wrong about the size.
QCoro::Task<void> InternetSenkronServisi::hazirDosyaYaniti(QString peer, QString kip, QPointer<WebrtcVeriKanali> kanal,
                                                           QString yol,
                                                           QString uuid, std::optional<QString> istekId) {
  auto canli = canli_;
  qInfo().noquote() << u"InternetSenkron: (sunucu) %1 için hazır yanıt: %2"_s.arg(uuid, kip);
  // The request is left without any answer.
  if (kip == u"sessiz"_s)
    co_return;
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly))
    co_return;
  const QByteArray bayt = f.readAll();
  if (kip == u"yavas"_s) {
    constexpr int kAdim = 20;
    IstemciKanallari::kisaMetinGonder(kanal, metaIletisi(u"dosya_meta"_s, uuid, kAdim, std::nullopt, istekId));
    // One byte every 10 s, 'a' to 't', so the 20 bytes take 200 s; a cancellation is noticed after
    // each wait.
    for (int i = 0; i < kAdim; ++i) {
      std::unique_ptr<Zamanlayici> z = saat().zamanlayiciYap();
      auto uyan = std::make_shared<TekSeferlikBitis>();
      z->baslat(10'000, false, [uyan] { uyan->tamamla(); });
      co_await uyan->bekle();
      if (!*canli || !kanal || iptalEdildiMi(peer, istekId))
        co_return;
      kanal->baytGonder(QByteArray(1, char('a' + i)));
    }
    QCoro::Task<bool> son = eofGonderVeBekle(peer, kanal, istekId, {});
    co_await std::move(son);
    co_return;
  }
  // For a file of 100 bytes "fazla" announces 99 and "kisa" 101, while all 100 are sent either
  // way. Other modes announce the true size.
  const qint64 duyurulan = kip == u"fazla"_s ? bayt.size() - 1 : kip == u"kisa"_s ? bayt.size() + 1 : bayt.size();
  IstemciKanallari::kisaMetinGonder(kanal, metaIletisi(u"dosya_meta"_s, uuid, duyurulan, std::nullopt, istekId));
  // Sends at most the first 65536 bytes and then stops, with no end message.
  if (kip == u"dur"_s) {
    if (kanal)
      kanal->baytGonder(bayt.left(qsizetype(kParcaSiniri)));
    co_return;
  }
  QCoro::Task<bool> yollama = parcalariYolla(kanal, bayt, {});
  co_await std::move(yollama);
  if (!*canli)
    co_return;
  QCoro::Task<bool> son = eofGonderVeBekle(peer, kanal, istekId, {});
  co_await std::move(son);
}

} // namespace kavilo
