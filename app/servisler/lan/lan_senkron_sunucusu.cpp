/*
 * Serves paired devices over TCP: listens on a port, checks a token in the first line, then
 * answers one JSON request line after another. baslat binds the listeners, yeniBaglanti starts a
 * baglantiIsle coroutine for a new socket, and istekleriDinle passes a request to the method for
 * its type. The coroutines share one Ic, kept alive by shared_ptr, with the token set, rate
 * buckets, sender cache and hooks; after a wait the server object itself may be gone. Large
 * answers are built on pool threads, while sockets are written from the coroutines.
 */
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan/lan_senkron_sunucusu_ic.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/baglantilar/baglanti_esitleme_servisi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_soket.h"
#include "servisler/lan/lan_sunucu_erisimi.h"
#include "servisler/lan/tcp_baglanti_kumesi.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"
#include "servisler/lan/thumbnail_arsivi.h"
#include "servisler/senkron/lan_senkron_kurallari.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/gun_etiketi_anahtari.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace kavilo {

namespace {

// Ten attempts have nine pauses between them, so baslat gives up after about 4.5 seconds of
// waiting.
constexpr int kBaglamaDenemesi = 10;
constexpr qint64 kBaglamaAralikMs = 500;
// A file answer waits while this much is still unsent (about four chunks).
constexpr qint64 kCiktiEsigi = 4 * 1024 * 1024;

// The file of one answer and its stream of lines.
struct DosyaUretimi {
  // Opened by dosyaGonder before the first worker starts; from then on the worker reads it through
  // `akis`.
  QFile dosya;
  // Empty until dosyaGonder has an open file and its size; it must be set before
  // SatirUretici::surdur is first called, because calis dereferences it unchecked.
  std::optional<ls::DosyaYanitiAkisi> akis;
};

// A file answer's lines, made by a worker ahead of the socket: the worker makes up to
// kHazirSatir lines and stops; the UI thread, taking one, starts it again. The lines and
// the flags are guarded by `kilit`; the stream itself is the worker's alone while
// `calisiyor`.
struct SatirUretici {
  // Bounds the memory of one answer: at three waiting lines the worker returns its pool thread,
  // and taking one (two left) lets surdur start it again.
  static constexpr std::size_t kHazirSatir = 3;
  std::mutex kilit;
  std::deque<QByteArray> satirlar;
  std::shared_ptr<DosyaUretimi> uretim;
  // True from the moment surdur queues a worker until that worker decides, under the lock, to
  // stop. It keeps two workers from reading the same stream.
  bool calisiyor = false;
  // Set after the last line was queued or after an error. Lines may still be in `satirlar` then,
  // so the reader must empty the queue before it takes this as the end.
  bool bitti = false;
  // Set by dosyaGonder when the socket fails. The worker sees it only after finishing the line it
  // is on, so at most one more line is made.
  bool iptal = false;
  // The text of a stream error, kept because an exception cannot pass from the pool thread to the
  // coroutine by itself; dosyaGonder throws it again once the queued lines are gone.
  std::optional<std::string> hata;
  // The UI thread's wait for the next line, told when one is there (or the end).
  std::shared_ptr<TekSeferlikBitis> bekleyen;

  // Starts the worker when it is idle and there is room and more to make.
  static void surdur(const std::shared_ptr<SatirUretici> &u) {
    {
      // The test and the setting of `calisiyor` share one lock, so two calls close together cannot
      // both start a worker.
      std::lock_guard k(u->kilit);
      if (u->calisiyor || u->bitti || u->iptal || u->hata || u->satirlar.size() >= kHazirSatir)
        return;
      u->calisiyor = true;
    }
    // The task holds the shared_ptr, so the queue, the file and the stream outlive a dosyaGonder
    // that leaves early.
    QThreadPool::globalInstance()->start([u] { u->calis(); });
  }

  // Makes lines on a pool thread until the queue is full, the stream ends, an error comes or the
  // answer is cancelled. Reading and enciphering happen outside the lock, so the UI thread waits
  // at most for a queue operation.
  void calis() {
    for (;;) {
      QByteArray satir;
      std::optional<std::string> h;
      try {
        satir = uretim->akis->sonrakiSatir(uretim->dosya);
      } catch (const std::exception &e) {
        h = e.what();
      }
      std::shared_ptr<TekSeferlikBitis> uyandir;
      bool devam = false;
      {
        std::lock_guard k(kilit);
        if (h)
          hata = std::move(h);
        else
          satirlar.push_back(std::move(satir));
        // Evaluated after the push, so the last line and the end mark appear under the same lock
        // and the reader cannot see one without the other.
        bitti = bitti || hata || uretim->akis->bittiMi();
        devam = !bitti && !iptal && satirlar.size() < kHazirSatir;
        // Cleared under the same lock as the decision to stop. Otherwise surdur could find a
        // worker that is about to leave, start none, and the queue would stay empty with nobody
        // filling it.
        if (!devam)
          calisiyor = false;
        // Taken out under the lock so that a waiter is woken once. The reader registers it under
        // the same lock in which it found the queue empty, so no line can slip in between unseen.
        uyandir = std::exchange(bekleyen, nullptr);
      }
      // tamamla is queued to the thread the object lives in, where the coroutine waits, and runs
      // without the lock. The lambda's copy keeps the object alive until then.
      if (uyandir)
        QMetaObject::invokeMethod(
            uyandir.get(), [uyandir] { uyandir->tamamla(); }, Qt::QueuedConnection);
      if (!devam)
        return;
    }
  }
};

} // namespace

// Gives SenkronSunucuCekirdegi the LAN form of an index entry. The two functions append straight
// to the caller's byte array, so a large index needs no object per item; the album names are
// passed on as pointers and must stay valid during the call.
SenkronSunucuCekirdegi::GirdiYazici lanIndeksGirdiYazici() {
  SenkronSunucuCekirdegi::GirdiYazici yazici;
  yazici.canli = [](QByteArray &o, const CihazSorgulari::YerelIndeksSatiri &r, const QString *albumAdi,
                    const QString *paylasilan) {
    ls::HamIndeksGirdisi g;
    g.uuid = r.uuid;
    g.tur = r.tur;
    g.boyut = r.boyut;
    g.tarihSaniye = r.tarihSaniye;
    g.dosyaAdi = r.dosyaAdi;
    g.klasorYolu = r.klasorYolu;
    g.goreliYol = r.goreliYol;
    g.thumbnailYolu = r.thumbnailYolu;
    g.albumAdi = albumAdi;
    g.paylasilanAlbum = paylasilan;
    g.sure = r.sure;
    // An empty codec is passed as a null QString, so code that tests for null sees that there is
    // none.
    g.medya = {r.genislik, r.yukseklik, r.donus, r.faststart,
               r.codec.isEmpty() ? QString() : QString::fromUtf8(r.codec)};
    g.imza = r.icerikImzasi;
    ls::canliGirdiEkle(o, g);
  };
  yazici.silinmis = [](QByteArray &o, QByteArrayView uuid) { ls::silinmisGirdiEkle(o, uuid); };
  return yazici;
}

// A missing token set is replaced by an empty one, so the rest of the code can use `tokenlar`
// without a null check; no token is in it until one is added.
LanSenkronSunucusu::LanSenkronSunucusu(Veritabani &db, std::shared_ptr<GuvenTokenKumesi> tokenlar,
                                       AyarlarServisi *ayarlar, LanSunucuKancalari kancalar)
    : ic_(std::make_shared<Ic>(db, tokenlar ? std::move(tokenlar) : std::make_shared<GuvenTokenKumesi>(), ayarlar,
                               std::move(kancalar))) {}

// The order matters: the listeners close first so that no new connection comes in, then the
// owner's pointers and hooks are cleared, and the open sockets are cut last, when the tasks this
// wakes already find `sahipGitti` set.
LanSenkronSunucusu::~LanSenkronSunucusu() {
  durdur();
  // A connection's task that is still waiting (for the database, say) finishes after the
  // server: it must not use the database, the settings or the owner's hooks, whose
  // objects may be gone by then.
  ic_->sahipGitti = true;
  ic_->ayarlar = nullptr;
  ic_->kancalar = LanSunucuKancalari{};
  // Every connection ends as closed; their tasks hold the shared state until then.
  ic_->baglantilar.hepsiniKes();
}

// Speaks for the IPv4 listener alone. It is false before baslat has finished and after durdur,
// which empties the pointer.
bool LanSenkronSunucusu::dinliyorMu() const { return ic_->dinleyici4 && ic_->dinleyici4->isListening(); }

void LanSenkronSunucusu::satirSiniriAyarla(qint64 bayt) {
  KAVILO_ASSERT(bayt > 0, return );
  // A connection already approved keeps the old value in its reader, which copied it, while
  // istekleriDinle reads this field afresh for each line. The new value counts fully only for
  // later connections.
  ic_->satirSiniri = bayt;
}

// Counts connections that still hold their Bekleme, meaning those that have not yet been approved
// or ended.
int LanSenkronSunucusu::dogrulanmamisSayisi() const { return ic_->baglantilar.dogrulanmamis(); }

// Binds the port, trying again while it is taken, and returns whether the server listens. It works
// on its own copy of the shared state, because the server object may be destroyed during a pause.
// A call while a listener exists binds nothing and reports that listener's state.
QCoro::Task<bool> LanSenkronSunucusu::baslat() {
  const std::shared_ptr<Ic> ic = ic_;
  if (ic->dinleyici4)
    co_return ic->dinleyici4->isListening();
  const std::optional<QHostAddress> adres = lanAdresi();
  auto dinleyici = std::make_unique<QTcpServer>();
  QString hata;
  for (int deneme = 1; deneme <= kBaglamaDenemesi; ++deneme) {
    // With a known LAN address only that address is bound; without one, every IPv4 interface is,
    // and the IPv6 listener below is added.
    if (dinleyici->listen(adres.value_or(QHostAddress(QHostAddress::AnyIPv4)), ls::kPort))
      break;
    hata = dinleyici->errorString();
    // No pause after the last attempt, since nothing follows it but the failure message.
    if (deneme < kBaglamaDenemesi)
      co_await bekle(kBaglamaAralikMs);
  }
  if (!dinleyici->isListening()) {
    qWarning().noquote() << "LanSenkronSunucusu: port bağlanamadı —" << hata;
    co_return false;
  }
  if (ic->dinleyici4) // a second baslat finished first
    co_return true;
  QTcpServer *d4 = dinleyici.get();
  // Ic owns the listener, so the lambda holds only a weak_ptr; a shared_ptr here would make a
  // cycle and neither would be freed. No wait lies between the successful listen and this connect,
  // so the event loop cannot announce a connection before it is in place.
  QObject::connect(d4, &QTcpServer::newConnection, d4, [zayif = std::weak_ptr<Ic>(ic), d4] {
    if (auto i = zayif.lock())
      i->yeniBaglanti(d4);
  });
  ic->dinleyici4 = std::move(dinleyici);
  if (!adres) {
    auto d6 = std::make_unique<QTcpServer>();
    // A failed IPv6 bind is not an error: the listener is dropped and baslat still returns true,
    // as IPv4 already works.
    if (d6->listen(QHostAddress::AnyIPv6, ls::kPort)) {
      QTcpServer *p = d6.get();
      QObject::connect(p, &QTcpServer::newConnection, p, [zayif = std::weak_ptr<Ic>(ic), p] {
        if (auto i = zayif.lock())
          i->yeniBaglanti(p);
      });
      ic->dinleyici6 = std::move(d6);
    }
  }
  qInfo().noquote() << "LanSenkronSunucusu: 34803 portunda dinleniyor";
  co_return true;
}

// Stops taking connections but leaves the open ones running; only the destructor cuts those.
// Releasing the pointers makes a second call harmless and lets baslat bind again.
void LanSenkronSunucusu::durdur() {
  if (ic_->dinleyici4)
    ic_->dinleyici4->close();
  if (ic_->dinleyici6)
    ic_->dinleyici6->close();
  // Deleted later: durdur may run inside the listener's own signal.
  if (ic_->dinleyici4)
    ic_->dinleyici4.release()->deleteLater();
  if (ic_->dinleyici6)
    ic_->dinleyici6.release()->deleteLater();
}

// Starts one detached coroutine for a socket that baglantilar accepts, so a slow device does not
// hold up the others.
void LanSenkronSunucusu::Ic::yeniBaglanti(QTcpServer *dinleyici) {
  baglantilar.kabulEt(dinleyici, [this](QTcpSocket *s, QString kaynak) {
    arkaPlandaBaslat(baglantiIsle(s, std::move(kaynak)), QStringLiteral("LanSenkronSunucusu"));
  });
}

// The life of one connection: token check, approval, requests, close. Every way out, exceptions
// included, reaches the three closing lines at the end, so the socket is taken from the set and
// deleted once.
QCoro::Task<void> LanSenkronSunucusu::Ic::baglantiIsle(QTcpSocket *soket, QString kaynak) {
  // Keeps the shared state alive until this coroutine ends, even when the server was destroyed
  // during one of its waits.
  const std::shared_ptr<Ic> ben = shared_from_this();
  // Counts the connection as not yet approved, under its source address, until birak is called.
  TcpBaglantiKumesi::Bekleme bekleme(baglantilar, kaynak);
  try {
    TcpCerceveOkuyucu okuyucu(soket, TcpCerceveOkuyucu::kDogrulamaOncesiSinir);
    // Before approval the reader has a small size limit and the first line its own time limit, so
    // a stranger can hold little memory and not for long. A first line of another type, or none,
    // closes the connection without an answer.
    const std::optional<QJsonObject> ilk = co_await okuyucu.oku(kIlkSatirSuresiMs);
    std::optional<QString> tip;
    if (ilk)
      tip = ls::mesajTipi(*ilk);
    if (tip && *tip == QLatin1StringView(ls::tip::syncAuth)) {
      const QString token = ls::syncAuthOku(*ilk);
      std::optional<Cihaz> cihaz;
      // The set in memory is asked first, so an unknown token costs no database read.
      if (tokenlar->kabulEdilirMi(token)) {
        QCoro::Task<std::optional<Cihaz>> okuma = db().cihazlar().cihazGetirByToken(token);
        cihaz = co_await std::move(okuma);
        // The token set is rebuilt after the row is written; the row has the last word.
        if (cihaz && cihaz->eslesmeKoptu)
          cihaz.reset();
      }
      if (!cihaz) {
        tcpJsonGonder(*soket, ls::syncRejected());
      } else {
        tcpJsonGonder(*soket, ls::syncApproved());
        bekleme.birak();
        // From now on this address has the room of a paired device's.
        tokenlar->adresEkle(kaynak);
        kanca(kancalar.dogrulandi, cihaz->cihazId, adresMetni(soket->peerAddress()));
        okuyucu.sinirAyarla(ls::kIstekSatiriSiniri);
        // The limit is chosen from the type at the start of a line, before the whole line has
        // arrived. A type that cannot be read there gives 0. `butce` belongs to the shared state,
        // so connections draw on the same amount for their long lines.
        okuyucu.uzunSatirlar(
            [uzun = satirSiniri](QByteArrayView bas) -> qint64 {
              const std::optional<QByteArrayView> t = ls::satirBasindakiTip(bas);
              return t ? ls::istekSatiriSiniri(QString::fromLatin1(*t), uzun) : 0;
            },
            butce);
        // The language forbids co_await inside a catch block, so the handler only sets this flag
        // and the device's name is looked up afterwards.
        bool butceAsildi = false;
        try {
          co_await istekleriDinle(*soket, okuyucu, token);
        } catch (const SatirButcesiHatasi &) {
          butceAsildi = true;
        }
        if (butceAsildi) {
          // Whose line it was: the owner learns which device holds the others back.
          QCoro::Task<std::pair<QString, QString>> okuma = gonderici(token);
          const std::pair<QString, QString> kim = co_await std::move(okuma);
          qWarning().noquote() << QStringLiteral("LanSenkronSunucusu: %1 (%2) satır bütçesini aştı, bağlantı kapatıldı")
                                      .arg(kim.second.isEmpty() ? QStringLiteral("Cihaz") : kim.second, kim.first);
        }
      }
    }
  } catch (const SahibiGitti &) {
    // The server was destroyed while this connection waited: it ends without a word.
  } catch (const std::exception &e) {
    qWarning().noquote() << "LanSenkronSunucusu hata:" << e.what();
  }
  bekleme.birak();
  baglantilar.kapandi(soket);
  kapatVeSil(soket);
}

// A token bucket: a request costs one unit, units come back at kSaniyedeIstek a second, and at
// most kHizKovasi are saved up. Buckets are keyed by the device's token, so a device with several
// connections shares one.
QCoro::Task<void> LanSenkronSunucusu::Ic::hizBekle(QString token) {
  for (;;) {
    const qint64 simdi = saat().simdiMs();
    auto k = kovalar.find(token);
    if (k == kovalar.end())
      k = kovalar.insert(token, Kova{double(kHizKovasi), simdi});
    k->jeton = std::min(double(kHizKovasi), k->jeton + double(simdi - k->sonMs) * kSaniyedeIstek / 1000.0);
    k->sonMs = simdi;
    if (k->jeton >= 1.0) {
      k->jeton -= 1.0;
      co_return;
    }
    // The time until one whole unit is there, rounded up. At a rate of 50, say, a bucket at 0.4
    // lacks 0.6 and waits about 12 ms. The minimum of 1 ms keeps a rounding remainder from
    // spinning the loop.
    const qint64 ms = std::max<qint64>(1, qint64(std::ceil((1.0 - k->jeton) * 1000.0 / kSaniyedeIstek)));
    // After the pause the loop looks the bucket up again: another connection may have changed the
    // table, which can invalidate `k`, or may have taken the unit.
    co_await bekle(ms);
    sahipDenetle();
  }
}

// The request loop of an approved connection. An answer is finished before the next line is read,
// so answers leave in the order of the questions. Returning or throwing ends the connection; a
// line of unknown type is passed over in silence.
QCoro::Task<void> LanSenkronSunucusu::Ic::istekleriDinle(QTcpSocket &s, TcpCerceveOkuyucu &okuyucu, QString token) {
  for (;;) {
    // A peer that asks without reading the answers waits for them to leave, and no
    // device is served more than kSaniyedeIstek lines a second over all its connections:
    // a flood of questions neither fills the output nor keeps the UI thread busy.
    if (s.bytesToWrite() > kCiktiEsigi) {
      QCoro::Task<bool> bosalma = ciktiyiBekle(s, kCiktiEsigi, kSatirSuresiMs);
      if (!co_await std::move(bosalma))
        co_return;
      sahipDenetle();
    }
    co_await hizBekle(token);
    std::optional<QByteArray> satir = co_await okuyucu.satirOku(kSatirSuresiMs);
    if (!satir)
      co_return;
    // Taken now because the line is moved away before its type, and with it its limit, is known.
    const qsizetype uzunluk = satir->size();
    // The long question of a backup check, in the form this program writes it, is read
    // without a JSON document.
    if (std::optional<QStringList> uuidler = ls::ogeVarMiSatiriOku(*satir)) {
      // Frees the raw line before the database work; the keys are already copied out, and a long
      // question would otherwise stay in memory twice.
      satir.reset();
      co_await ogeVarMiGonder(s, token, std::move(*uuidler));
      continue;
    }
    QCoro::Task<std::optional<QJsonObject>> cozum = TcpCerceveOkuyucu::coz(std::move(*satir));
    const std::optional<QJsonObject> m = co_await std::move(cozum);
    if (!m)
      continue; // a JSON value that is not an object
    const std::optional<QString> tip = ls::mesajTipi(*m);
    if (!tip)
      continue;
    const QString &t = *tip;
    // Checked again with the type of the parsed message, as the reader chose its limit from the
    // start of the line alone and the two may differ.
    if (uzunluk > ls::istekSatiriSiniri(t, satirSiniri))
      throw SatirBicimHatasi("satır sınırı aşıldı");
    // Runs beside the answer so that the name lookup does not delay it. File requests are missing
    // here because dosyaGonder reports its own start, with the file's name.
    if (t == QLatin1StringView(ls::tip::indexRequest) || t == QLatin1StringView(ls::tip::thumbnailRequest) ||
        t == QLatin1StringView(ls::tip::thumbnailBatchRequest))
      arkaPlandaBaslat(gidenBildir(token), QStringLiteral("LanSenkronSunucusu"));

    if (t == QLatin1StringView(ls::tip::syncDone)) {
      co_return;
    } else if (t == QLatin1StringView(ls::tip::ozetIstek)) {
      co_await ozetGonder(s, token);
    } else if (t == QLatin1StringView(ls::tip::indexRequest)) {
      ls::IndeksIstegi istek = ls::indexRequestOku(*m);
      co_await indexGonder(s, token, std::move(istek));
    } else if (t == QLatin1StringView(ls::tip::yedekListeIstek)) {
      co_await yedekListesiGonder(s, token);
    } else if (t == QLatin1StringView(ls::tip::esitlenenIstek)) {
      co_await esitlenenGonder(s, token);
    } else if (t == QLatin1StringView(ls::tip::ogeVarMi)) {
      QStringList uuidler = ls::uuidlerOku(*m);
      co_await ogeVarMiGonder(s, token, std::move(uuidler));
    } else if (t == QLatin1StringView(ls::tip::thumbnailRequest)) {
      QString uuid = ls::uuidOku(*m);
      co_await thumbnailGonder(s, token, std::move(uuid));
    } else if (t == QLatin1StringView(ls::tip::thumbnailBatchRequest)) {
      QStringList uuidler = ls::uuidlerOku(*m);
      co_await thumbnailleriTopluGonder(s, token, std::move(uuidler));
    } else if (t == QLatin1StringView(ls::tip::fileRequest)) {
      QString uuid = ls::uuidOku(*m);
      const bool yedek = ls::dogruMu(*m, QLatin1StringView("yedek"));
      co_await dosyaGonder(s, token, std::move(uuid), yedek);
    } else if (t == QLatin1StringView(ls::tip::kayitliSayisiIstek)) {
      co_await kayitliSayisiGonder(s, token);
    } else if (t == QLatin1StringView(ls::tip::klasorListesiIstek)) {
      co_await klasorListesiGonder(s, token);
    } else if (t == QLatin1StringView(ls::tip::baglantiListeIstek)) {
      const bool bildir = ls::dogruMu(*m, QLatin1StringView("bildir"));
      co_await baglantiListesiGonder(s, token, bildir);
    } else if (t == QLatin1StringView(ls::tip::senkronTetikle)) {
      // This request and the three after it get no socket: they act on the device's message and
      // write no answer line.
      ls::SenkronTetigi tetik = ls::senkronTetikleOku(*m);
      co_await senkronTetikleAlindi(token, std::move(tetik));
    } else if (t == QLatin1StringView(ls::tip::klasorYonBildir)) {
      ls::KlasorYonBildirimi bildirim = ls::klasorYonBildirOku(*m);
      co_await klasorYonAlindi(token, std::move(bildirim));
    } else if (t == QLatin1StringView(ls::tip::karsiKlasorYonAyarla)) {
      ls::KarsiKlasorYonu ayar = ls::karsiKlasorYonAyarlaOku(*m);
      co_await karsiKlasorYonAyarla(token, std::move(ayar));
    } else if (t == QLatin1StringView(ls::tip::ogeSil)) {
      QString uuid = ls::uuidOku(*m);
      co_await ogeSilAlindi(token, std::move(uuid));
    }
  }
}

// Reads what the token's device may see. `albumlerle` adds the album data, which summary, index,
// thumbnails and files need; the backup list, the existence check and the folder list do without.
QCoro::Task<IzinBaglami> LanSenkronSunucusu::Ic::baglamOku(QString token, bool albumlerle) {
  return lan_erisim::izinBaglamiOku(db(), std::move(token), albumlerle);
}

// Returns the id and shown name of the token's device, from a cache where possible. An unknown
// token gives two empty strings and is not cached, so a device paired later is found.
QCoro::Task<std::pair<QString, QString>> LanSenkronSunucusu::Ic::gonderici(QString token) {
  // A changed generation means that the token set was rebuilt, so names and ids kept from before
  // may be out of date and are all dropped.
  if (gondericiNesli != tokenlar->nesil()) {
    gondericiler.clear();
    gondericiNesli = tokenlar->nesil();
  }
  if (const auto i = gondericiler.constFind(token); i != gondericiler.constEnd())
    co_return *i;
  QCoro::Task<std::optional<Cihaz>> okuma = db().cihazlar().cihazGetirByToken(token);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (!c)
    co_return std::pair<QString, QString>{};
  std::pair<QString, QString> p{c->cihazId, cihazGorunenAd(c)};
  // The set may have been rebuilt during the read. The pair is still returned for this call, but
  // is not kept under a generation it was not read in.
  if (gondericiNesli == tokenlar->nesil())
    gondericiler.insert(token, p);
  co_return p;
}

// Tells the owner that an index or thumbnail transfer has begun. Errors are swallowed, since this
// is only a notice and the answer runs on its own.
QCoro::Task<void> LanSenkronSunucusu::Ic::gidenBildir(QString token) {
  if (!kancalar.gidenBasladi)
    co_return;
  const std::shared_ptr<Ic> ben = shared_from_this(); // this may outlive the connection
  try {
    QCoro::Task<std::pair<QString, QString>> okuma = gonderici(token);
    const std::pair<QString, QString> g = co_await std::move(okuma);
    if (g.first.isEmpty())
      co_return;
    kanca(kancalar.gidenBasladi, LanSunucuKancalari::Giden{g.first, g.second, QString(), false, true});
  } catch (const std::exception &) {
  }
}

// Reads the row afresh instead of using the cache of gonderici, because the answer depends on the
// pairing as it is now. sahipDenetle follows each wait, before the database or the socket is used
// again.
QCoro::Task<void> LanSenkronSunucusu::Ic::baglantiListesiGonder(QTcpSocket &s, QString token, bool bildir) {
  // The device the token names, as its row is now: an own device with an intact pairing
  // is answered (and switched on by `bildir`), any other refused.
  QCoro::Task<std::optional<Cihaz>> okuma = db().cihazlar().cihazGetirByToken(token);
  const std::optional<Cihaz> cihaz = co_await std::move(okuma);
  sahipDenetle();
  QCoro::Task<std::optional<BaglantiDisaAktarimi>> yanit = BaglantiEsitlemeServisi::istegiYanitla(db(), cihaz, bildir);
  std::optional<BaglantiDisaAktarimi> aktarim = co_await std::move(yanit);
  sahipDenetle();
  if (!aktarim) {
    tcpJsonGonder(s, ls::baglantiListeRed());
    co_return;
  }
  QCoro::Task<QByteArray> yazim = BaglantiEsitlemeServisi::uyeleriYaz(std::move(*aktarim));
  const QByteArray uyeler = co_await std::move(yazim);
  sahipDenetle();
  tcpJsonGonder(s, ls::baglantiListeData(uyeler));
}

// Sends count and total size per type and per folder, over the rows this device may see. An
// unknown device gets two empty tables.
QCoro::Task<void> LanSenkronSunucusu::Ic::ozetGonder(QTcpSocket &s, QString token) {
  const IzinBaglami b = co_await baglamOku(token, true);
  ls::OzetTablosu turler, klasorler;
  if (b.cihaz) {
    QCoro::Task<std::vector<Oge>> okuma = db().ogeler().tumYerelOgeler();
    const std::vector<Oge> ogeler = co_await std::move(okuma);
    const lan_kural::IndeksKumeleri k = lan_kural::indeksKumeleri(b);
    QHash<QString, qsizetype> turSira, klasorSira;
    // `sira` maps a name to its row in the table, so rows keep the order of first appearance. For
    // a, b, a with sizes 10, 5, 7, a gets row 0 and b row 1, ending as a: 2 items, 17 bytes and b:
    // 1 item, 5 bytes.
    const auto ekle = [](ls::OzetTablosu &t, QHash<QString, qsizetype> &sira, const QString &ad, qint64 boyut) {
      auto i = sira.constFind(ad);
      if (i == sira.constEnd()) {
        i = sira.insert(ad, t.size());
        t.append({ad, {}});
      }
      t[*i].second.adet += 1;
      t[*i].second.boyut += boyut;
    };
    for (const Oge &o : ogeler) {
      // An item counts if its folder is visible or if it is itself in a shared album; the second
      // holds even when its folder is hidden.
      if (!k.gorunen.contains(o.klasorYolu) && !b.paylasilanAlbum.contains(o.uuid))
        continue;
      ekle(turler, turSira, o.tur, o.boyut);
      ekle(klasorler, klasorSira, o.klasorYolu, o.boyut);
    }
  }
  tcpJsonGonder(s, ls::ozetData(turler, klasorler));
}

// Builds the index from the `sinceMs` and categories asked for, sends it as one line, and then
// notes what was given.
QCoro::Task<void> LanSenkronSunucusu::Ic::indexGonder(QTcpSocket &s, QString token, ls::IndeksIstegi istek) {
  const IzinBaglami b = co_await baglamOku(token, true);
  if (!b.cihaz) {
    tcpJsonGonder(s, ls::indexDataBilinmeyenCihaz());
    co_return;
  }
  QCoro::Task<SenkronSunucuCekirdegi::Indeks> hazirlama =
      cekirdek.indeksHazirla(b, istek.sinceMs, istek.kategoriler, lanIndeksGirdiYazici(), true);
  SenkronSunucuCekirdegi::Indeks hazir = co_await std::move(hazirlama);
  // Shared, because the worker fills the line from it and indeksVerildi needs the rest of it
  // afterwards.
  auto indeks = std::make_shared<SenkronSunucuCekirdegi::Indeks>(std::move(hazir));

  // The line is made on a worker: a whole index is large.
  auto kur = [indeks, ad = cihazAdi()]() {
    QList<QByteArray> gunler;
    for (const GunEtiketi &e : indeks->etiketler)
      gunler << ls::gunEtiketiGirdi(
          {klasorSonAd(e.klasorYolu), e.gun, e.etiket, e.guncelleme.isValid() ? e.guncelleme.toMSecsSinceEpoch() : 0});
    // Moves the large entry block out, so it is freed when the worker is done and not held during
    // the send. From here `indeks->ogeler` is empty, which indeksVerildi must be able to live
    // with.
    QByteArray ogeler = std::exchange(indeks->ogeler, {});
    return ls::indexDataBirlesik(ogeler, gunler, indeks->tam, indeks->damga, ad);
  };
  QCoro::Task<QByteArray> kurma = isciyeVer(std::move(kur));
  const QByteArray satir = co_await std::move(kurma);
  tcpJsonGonder(s, satir);
  const QString ad = cihazGorunenAd(b.cihaz);
  kanca(kancalar.gidenBitti, LanSunucuKancalari::Giden{b.cihaz->cihazId, ad, QString(), false, true}, true,
        qint64(satir.size()));
  // Comes last, so an index that failed while it was being built is not noted as given.
  cekirdek.indeksVerildi(b, *indeks);
}

QCoro::Task<void> LanSenkronSunucusu::Ic::yedekListesiGonder(QTcpSocket &s, QString token) {
  const IzinBaglami b = co_await baglamOku(token, false);
  QCoro::Task<QStringList> okuma = cekirdek.yedekListesi(b);
  const QStringList uuidler = co_await std::move(okuma);
  tcpJsonGonder(s, ls::yedekListe(uuidler));
}

// An unknown device gets an empty list, not an error, so the asker always has a line to read.
QCoro::Task<void> LanSenkronSunucusu::Ic::esitlenenGonder(QTcpSocket &s, QString token) {
  QCoro::Task<std::optional<Cihaz>> cihazOkuma = db().cihazlar().cihazGetirByToken(token);
  const std::optional<Cihaz> cihaz = co_await std::move(cihazOkuma);
  QList<ls::EsitlenenGirdisi> l;
  if (cihaz) {
    QCoro::Task<std::vector<Oge>> okuma = cekirdek.esitlenenler(cihaz->cihazId);
    const std::vector<Oge> ogeler = co_await std::move(okuma);
    for (const Oge &o : ogeler)
      l << ls::EsitlenenGirdisi{o.uuid, o.kaynakUuid, o.tur, o.boyut, o.tarih, o.dosyaAdi};
  }
  tcpJsonGonder(s, ls::esitlenenYanit(l));
}

// Answers with the keys that are missing here, not with those present. Both the fast reader and
// the JSON path of istekleriDinle end in this method.
QCoro::Task<void> LanSenkronSunucusu::Ic::ogeVarMiGonder(QTcpSocket &s, QString token, QStringList uuidler) {
  const IzinBaglami b = co_await baglamOku(token, false);
  QCoro::Task<QStringList> okuma = cekirdek.eksikAnahtarlar(b, std::move(uuidler));
  const QStringList yok = co_await std::move(okuma);
  tcpJsonGonder(s, ls::ogeVarYanit(yok));
}

// The permission test comes before the path is looked up. No value covers both a refusal and a
// thumbnail that cannot be served, so the callers treat them alike.
QCoro::Task<std::optional<QString>> LanSenkronSunucusu::Ic::izinliThumbnail(const IzinBaglami &b, const Oge &o) {
  if (!lan_kural::ogeIzinliMi(b, o))
    co_return std::nullopt;
  co_return lan_erisim::sunulabilirThumbnailYolu(o);
}

// Always sends one answer with the asked key. A malformed key, a missing row, a refusal and an
// unreadable file all give empty bytes, so the device cannot tell them apart.
QCoro::Task<void> LanSenkronSunucusu::Ic::thumbnailGonder(QTcpSocket &s, QString token, QString uuid) {
  QByteArray bayt;
  if (ls::ogeAnahtariMi(uuid)) {
    const IzinBaglami b = co_await baglamOku(token, true);
    QCoro::Task<std::optional<Oge>> okuma = db().ogeler().ogeGetir(uuid);
    const std::optional<Oge> o = co_await std::move(okuma);
    if (o && b.cihaz) {
      const std::optional<QString> yol = co_await izinliThumbnail(b, *o);
      if (yol) {
        QFile f(*yol);
        if (f.open(QIODevice::ReadOnly))
          bayt = f.readAll();
      }
    }
  }
  tcpJsonGonder(s, ls::thumbnailData(uuid, bayt));
}

QCoro::Task<void> LanSenkronSunucusu::Ic::thumbnailleriTopluGonder(QTcpSocket &s, QString token, QStringList uuidler) {
  QList<QString> yollar, adlar;
  QStringList anahtarlar;
  // Drops malformed and repeated keys but keeps the order, so the archive holds no name twice.
  for (const QString &u : uuidler)
    if (ls::ogeAnahtariMi(u) && !anahtarlar.contains(u))
      anahtarlar << u;
  if (!anahtarlar.isEmpty()) {
    const IzinBaglami b = co_await baglamOku(token, true);
    QCoro::Task<std::vector<Oge>> okuma = db().ogeler().ogeleriGetir(anahtarlar);
    const std::vector<Oge> satirlar = co_await std::move(okuma);
    // Points into `satirlar`, which is const and lives in the coroutine frame, so the pointers
    // stay good across the waits of the loop below.
    QHash<QString, const Oge *> harita;
    for (const Oge &o : satirlar)
      harita.insert(o.uuid, &o);
    for (const QString &u : anahtarlar) {
      const Oge *o = harita.value(u);
      if (!o || !b.cihaz)
        continue;
      const std::optional<QString> yol = co_await izinliThumbnail(b, *o);
      if (yol) {
        yollar << *yol;
        adlar << u + QStringLiteral(".jpg");
      }
    }
  }
  // The worker gets copies of the paths and names and needs no database. Entry i of `yollar`
  // belongs to entry i of `adlar`. A file that cannot be opened is left out, and with nothing to
  // send an archive without entries still goes out as the answer.
  auto kur = [yollar, adlar] {
    QList<std::pair<QString, QByteArray>> girdiler;
    for (qsizetype i = 0; i < yollar.size(); ++i) {
      QFile f(yollar[i]);
      if (f.open(QIODevice::ReadOnly))
        girdiler.append({adlar[i], f.readAll()});
    }
    return ls::thumbnailBatchData(zipYaz(girdiler));
  };
  QCoro::Task<QByteArray> kurma = isciyeVer(std::move(kur));
  const QByteArray satir = co_await std::move(kurma);
  tcpJsonGonder(s, satir);
}

// Sends one file as a series of lines, or one refusal line. SatirUretici makes the lines ahead of
// the socket, and this coroutine takes them, waits for room in the output and writes them.
QCoro::Task<void> LanSenkronSunucusu::Ic::dosyaGonder(QTcpSocket &s, QString token, QString uuid, bool yedek) {
  std::optional<Oge> o;
  if (ls::ogeAnahtariMi(uuid)) {
    QCoro::Task<std::optional<Oge>> okuma = db().ogeler().ogeGetir(uuid);
    o = co_await std::move(okuma);
  }
  const IzinBaglami b = co_await baglamOku(token, true);
  const QString ad = cihazGorunenAd(b.cihaz);
  const LanSunucuKancalari::Giden giden{b.cihaz ? b.cihaz->cihazId : QString(), ad, o ? o->dosyaAdi : QString(), yedek,
                                        false};
  if (b.cihaz)
    kanca(kancalar.gidenBasladi, giden);

  // Only a live local row, at its own path, inside a watched folder or the pairing root.
  std::optional<QString> yol;
  // Kept apart from the path, because only a refusal by permission is reported to the owner as
  // restricted access; a file that is gone or cannot be opened is refused without that report.
  const bool izinli = o && b.cihaz && lan_kural::ogeIzinliMi(b, *o);
  if (izinli)
    yol = lan_erisim::sunulabilirDosyaYolu(b, *o, eslesmeKoku());

  // The file and its answer's stream: the lines are made on a worker (read, encipher,
  // base64) while the UI thread sends; held shared with that worker.
  const auto uretim = std::make_shared<DosyaUretimi>();
  QFile &dosya = uretim->dosya;
  if (yol) {
    dosya.setFileName(*yol);
    // A failed open clears the path, so it takes the same refusal branch as a file that was not
    // allowed.
    if (!dosya.open(QIODevice::ReadOnly))
      yol.reset();
  }
  if (!yol) {
    if (o && b.cihaz && !izinli)
      kanca(kancalar.erisim,
            LanSunucuKancalari::Erisim{b.cihaz->cihazId,
                                       ad,
                                       LanSunucuKancalari::ErisimTuru::karsiErisim,
                                       0,
                                       {ErisimDetay{o->dosyaAdi, QStringLiteral("sınırlandırıldı"), 0, uuid}}});
    tcpJsonGonder(s, ls::fileDataReddi(uuid));
    if (b.cihaz)
      kanca(kancalar.gidenBitti, giden, false, qint64(0));
    co_return;
  }

  QCoro::Task<QHash<QString, QString>> albumOkuma = db().klasorler().ogeAlbumAdlari();
  const QHash<QString, QString> albumAdlari = co_await std::move(albumOkuma);
  std::optional<QString> albumAdi;
  if (const auto i = albumAdlari.constFind(uuid); i != albumAdlari.constEnd())
    albumAdi = *i;
  // Past the refusal branch both `o` and `b.cihaz` hold a value, as a path is set only when
  // `izinli` is true.
  const ls::DosyaBasligi baslik{uuid, o->dosyaAdi, o->klasorYolu, o->goreliYol, o->tur, o->boyut, o->tarih, albumAdi};
  // The size of the open file, not the one in the row: the stream must match the bytes that can be
  // read now.
  const qint64 boyut = dosya.size();
  uretim->akis.emplace(baslik, b.cihaz->guvenToken, boyut);
  // The lines are made by a worker that keeps a few ready ahead of the socket, and goes
  // on by itself while the UI thread sends; an error of the stream (a file that shrank)
  // comes out here as before.
  auto u = std::make_shared<SatirUretici>();
  u->uretim = uretim;
  // Set without the lock because no worker exists yet. A stream with no lines is finished from the
  // start: surdur then starts nothing and the loop leaves at once.
  u->bitti = uretim->akis->bittiMi();
  SatirUretici::surdur(u);
  qint64 gonderilen = 0;
  bool tamam = true;
  for (;;) {
    std::optional<QByteArray> satir;
    std::optional<std::string> hata;
    std::shared_ptr<TekSeferlikBitis> bekle;
    {
      // What is needed is moved into locals and the lock released before any co_await; a lock held
      // across a wait would block the worker. Queued lines come before the error, and the error
      // before the end.
      std::lock_guard kilit(u->kilit);
      if (!u->satirlar.empty()) {
        satir = std::move(u->satirlar.front());
        u->satirlar.pop_front();
      } else if (u->hata) {
        hata = u->hata;
      } else if (!u->bitti || u->calisiyor) {
        // An empty queue that is not finished means a worker is running, since it stops only when
        // the queue is full or the work is over. So this wait is sure to be answered.
        bekle = std::make_shared<TekSeferlikBitis>();
        u->bekleyen = bekle;
      }
    }
    if (hata)
      throw std::runtime_error(*hata);
    if (bekle) {
      QCoro::Task<void> bekleme = bekle->bekle();
      co_await std::move(bekleme);
      continue;
    }
    if (!satir)
      break; // every line went
    // Called before the wait for the socket, so the next line is made while this one is still
    // waiting to leave.
    SatirUretici::surdur(u);
    const bool bagli = co_await ciktiyiBekle(s, kCiktiEsigi, kSatirSuresiMs);
    if (!bagli) {
      std::lock_guard kilit(u->kilit);
      // Stops the worker after its current line. The file is closed when the last holder of the
      // shared state lets go.
      u->iptal = true;
      tamam = false;
      break;
    }
    tcpJsonGonder(s, *satir);
    gonderilen += satir->size() + 1;
  }
  // The file's size in enciphered form, used for the access record. gidenBitti instead gets the
  // bytes of the lines, which are larger, as base64 turns 3 bytes into 4 characters.
  const qint64 sifreli = boyut + LanTelSifreleme::kEkBoyutu;
  kanca(kancalar.gidenBitti, giden, tamam, gonderilen);
  // Only a file that went out whole is recorded as backed up or downloaded; a broken transfer is
  // told through gidenBitti alone.
  if (tamam)
    kanca(kancalar.erisim,
          LanSunucuKancalari::Erisim{
              b.cihaz->cihazId,
              ad,
              yedek ? LanSunucuKancalari::ErisimTuru::yedekleme : LanSunucuKancalari::ErisimTuru::karsiErisim,
              sifreli,
              {ErisimDetay{o->dosyaAdi, yedek ? QStringLiteral("yedeklendi") : QStringLiteral("açtı, indirdi"), sifreli,
                           uuid}}});
}

// An unknown device is told 0, the same answer as a device with nothing stored.
QCoro::Task<void> LanSenkronSunucusu::Ic::kayitliSayisiGonder(QTcpSocket &s, QString token) {
  QCoro::Task<std::optional<Cihaz>> cihazOkuma = db().cihazlar().cihazGetirByToken(token);
  const std::optional<Cihaz> cihaz = co_await std::move(cihazOkuma);
  qint64 adet = 0;
  if (cihaz) {
    QCoro::Task<qint64> okuma = db().ogeler().kayitliCihazOgeSayisi(cihaz->cihazId);
    adet = co_await std::move(okuma);
  }
  tcpJsonGonder(s, ls::kayitliSayisiData(adet));
}

// The list comes from the permission context alone, so after baglamOku no further database read is
// needed.
QCoro::Task<void> LanSenkronSunucusu::Ic::klasorListesiGonder(QTcpSocket &s, QString token) {
  const IzinBaglami b = co_await baglamOku(token, false);
  QList<ls::KlasorAyarGirdisi> l;
  for (const SunulanKlasor &k : SenkronSunucuCekirdegi::klasorListesi(b))
    l << ls::KlasorAyarGirdisi{k.ad, k.yon, k.otomatikYedek, k.sadeceWifi, k.izinTuru};
  tcpJsonGonder(s, ls::klasorListesiData(l));
}

} // namespace kavilo
