/*
 * Serves media files and the avatar over HTTP with libmicrohttpd, giving each connection its own
 * thread. That thread parses the request, posts kararVer to the UI thread, where tokens, database
 * and hooks are used, and waits on a promise for a Karar; on 200 it opens and sends the file
 * itself. The avatar needs no such decision. The state shared by both sides sits in Ic, whose
 * daemon pointer is set while the server listens. Stopping raises a flag first, so that waiting
 * threads let go before the daemon is stopped.
 */
#include "servisler/lan_medya_sunucusu.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan_guven_tokenlari.h"
#include "servisler/lan_medya_bicim.h"
#include "servisler/lan_senkron_kurallari.h"
#include "servisler/lan_senkron_mesajlari.h"
#include "servisler/lan_soket.h"
#include "servisler/lan_sunucu_erisimi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

namespace kavilo {

namespace {

constexpr int kBaglamaDenemesi = 10;
constexpr qint64 kBaglamaAralikMs = 500;
// How long a request waits for the UI thread's answer before it is given up.
constexpr auto kKararSuresi = std::chrono::seconds(20);
// The pool of one connection holds its head and the head of the answer: the head alone
// may take kBaslikEnFazla of it.
constexpr std::size_t kBaglantiBellegi = LanMedyaSunucusu::kBaslikEnFazla + 4096;

const char *const kBilesen = "LanMedyaSunucusu";

// What the UI thread decided for one request.
struct Karar {
  // The default makes an unfilled Karar a 404, which is what the `Karar{}` returns below rely on.
  int durum = MHD_HTTP_NOT_FOUND;
  QString yol; // 200: the canonical path of the file to serve
};

// Queues an answer without a body; icerikAraligi is passed for a range that cannot be met.
// Returning MHD_NO makes the library close the connection.
MHD_Result bosYanit(MHD_Connection *c, unsigned durum, const char *icerikAraligi = nullptr) {
  MHD_Response *y = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  if (!y)
    return MHD_NO;
  if (icerikAraligi) {
    MHD_add_response_header(y, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
    MHD_add_response_header(y, MHD_HTTP_HEADER_CONTENT_RANGE, icerikAraligi);
  }
  const MHD_Result r = MHD_queue_response(c, durum, y);
  // Drops only this function's reference; the queued response holds its own until it is sent.
  MHD_destroy_response(y);
  return r;
}

// Opens a regular file for reading: its descriptor and length, or -1.
int dosyaAc(const QString &yol, qint64 &boyut) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; links in the
  // directories above it are still followed.
  const int fd = ::open(QFile::encodeName(yol).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return -1;
  struct stat st {};
  // A directory can be opened read-only as well, hence the type check. Asking the descriptor
  // rather than the path ensures that the type and length belong to the file that gets sent.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  boyut = qint64(st.st_size);
  return fd;
}

// Sends `uzunluk` bytes of `fd` from `bas` (taking the descriptor) with `durum`.
MHD_Result dosyaYaniti(MHD_Connection *c, int fd, qint64 bas, qint64 uzunluk, unsigned durum,
                       const QList<std::pair<const char *, QByteArray>> &basliklar) {
  MHD_Response *y = nullptr;
  // An empty file is answered from an empty buffer, so no response takes over the descriptor and
  // it is closed here.
  if (uzunluk <= 0) {
    ::close(fd);
    y = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  } else {
    // On success the response owns the descriptor and closes it when destroyed; only a failed
    // creation leaves it to be closed here.
    y = MHD_create_response_from_fd_at_offset64(uint64_t(uzunluk), fd, uint64_t(bas));
    if (!y)
      ::close(fd);
  }
  if (!y)
    return MHD_NO;
  for (const auto &[ad, deger] : basliklar)
    MHD_add_response_header(y, ad, deger.constData());
  const MHD_Result r = MHD_queue_response(c, durum, y);
  MHD_destroy_response(y);
  return r;
}

MHD_Result sorguTopla(void *cls, MHD_ValueKind, const char *ad, const char *deger) {
  auto *h = static_cast<QHash<QString, QString> *>(cls);
  const QString a = QString::fromUtf8(ad);
  // The first of repeated parameters wins: `x=1&x=2` gives 1. A parameter without a value is
  // stored as a null string.
  if (!h->contains(a))
    h->insert(a, deger ? QString::fromUtf8(deger) : QString());
  return MHD_YES;
}

bool geriDonguMu(MHD_Connection *c) {
  const MHD_ConnectionInfo *b = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  // A peer whose address cannot be read counts as remote.
  if (!b || !b->client_addr)
    return false;
  QHostAddress a;
  a.setAddress(b->client_addr);
  return a.isLoopback();
}

} // namespace

// Shared ownership lets a call queued for the UI thread keep this object alive after the server
// object has let go of it.
struct LanMedyaSunucusu::Ic : std::enable_shared_from_this<LanMedyaSunucusu::Ic> {
  Veritabani &db;
  std::shared_ptr<GuvenTokenKumesi> tokenlar;
  // May be null; eslesmeKoku then gives no folder.
  AyarlarServisi *ayarlar;
  LanSunucuKancalari kancalar;
  const QString avatarYolu;
  // Lives on the UI thread: the server's threads post their questions to it.
  QObject baglam;
  MHD_Daemon *sunucu = nullptr;
  // Atomic because durdur writes it while connection threads read it in their waiting loop.
  std::atomic<bool> kapaniyor{false};

  // The avatar path is worked out once here, so connection threads only read a constant string.
  Ic(Veritabani &v, std::shared_ptr<GuvenTokenKumesi> t, AyarlarServisi *a, LanSunucuKancalari k)
      : db(v), tokenlar(std::move(t)), ayarlar(a), kancalar(std::move(k)),
        avatarYolu(klasorler::destek() + QStringLiteral("/avatar/benim_sd.jpg")) {}

  void durdur() {
    if (!sunucu)
      return;
    // Must come before MHD_stop_daemon, which joins the connection threads. Called on the UI
    // thread, it would otherwise block the very thread whose answer they await, until their 20 s
    // ran out. With the flag up they give in within about 100 ms.
    kapaniyor = true;
    MHD_stop_daemon(sunucu);
    sunucu = nullptr;
    // Lowered again so that a later baslat can serve requests.
    kapaniyor = false;
  }

  std::optional<QString> eslesmeKoku() const {
    if (!ayarlar)
      return std::nullopt;
    return ayarlar->eslesmeKlasoru();
  }

  // ---- the server's threads
  static MHD_Result istekGeldi(void *cls, MHD_Connection *c, const char *url, const char *yontem, const char *,
                               const char *, size_t *, void **) {
    auto *ic = static_cast<Ic *>(cls);
    // The caller is a C library, so no exception may leave this function; MHD_NO drops the
    // connection instead.
    try {
      return ic->istekIsle(c, url, yontem);
    } catch (const std::exception &e) {
      qWarning().noquote() << QStringLiteral("%1: istek hatası: %2").arg(QLatin1String(kBilesen), QString::fromUtf8(e.what()));
      return MHD_NO;
    }
  }

  MHD_Result istekIsle(MHD_Connection *c, const char *url, const char *yontem) {
    // HEAD takes the same path as GET, and the library leaves out the body. Other methods get 404.
    if (std::strcmp(yontem, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(yontem, MHD_HTTP_METHOD_HEAD) != 0)
      return bosYanit(c, MHD_HTTP_NOT_FOUND);
    QHash<QString, QString> sorgu;
    MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, &sorguTopla, &sorgu);
    const lan_medya::Istek s = lan_medya::istekCoz(QString::fromUtf8(url), sorgu);
    if (s.rota == lan_medya::Rota::bilinmeyen)
      return bosYanit(c, MHD_HTTP_NOT_FOUND);
    // Needs neither the database nor the hooks, so it is answered on this thread without a Karar.
    if (s.rota == lan_medya::Rota::avatar)
      return avatarGonder(c);

    std::optional<QString> range;
    if (const char *r = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_RANGE))
      range = QString::fromLatin1(r);

    // Shared between the waiting thread and the task: if the wait is given up, kararVer still sets
    // its value on a promise that exists.
    auto vaat = std::make_shared<std::promise<Karar>>();
    std::future<Karar> gelecek = vaat->get_future();
    // Read here because the connection belongs to this thread and may be gone by the time the UI
    // thread gets to the question.
    const bool geriDongu = geriDonguMu(c);
    // The lambda takes copies of the parsed request, so it depends on nothing in this stack frame,
    // which may have returned by then.
    QMetaObject::invokeMethod(
        &baglam,
        [ic = shared_from_this(), s, range, geriDongu, vaat] {
          arkaPlandaBaslat(ic->kararVer(s, range, geriDongu, vaat), QString::fromLatin1(kBilesen));
        },
        Qt::QueuedConnection);
    const auto son = std::chrono::steady_clock::now() + kKararSuresi;
    // Waiting in steps of 100 ms rather than once for 20 s lets the thread notice kapaniyor. The
    // steady clock keeps the limit independent of changes to the system time.
    while (gelecek.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (kapaniyor)
        return MHD_NO;
      if (std::chrono::steady_clock::now() > son)
        return bosYanit(c, MHD_HTTP_SERVICE_UNAVAILABLE);
    }
    const Karar k = gelecek.get();
    if (k.durum != MHD_HTTP_OK)
      return bosYanit(c, unsigned(k.durum));
    // The decision carries a path, not an open file, so a file that vanishes in between ends as a
    // 404 in dosyaGonder.
    return dosyaGonder(c, k.yol, range);
  }

  MHD_Result avatarGonder(MHD_Connection *c) {
    qint64 boyut = 0;
    // Opened anew for each request, so a replaced picture is served at once; `no-cache` makes
    // clients ask again before reusing theirs.
    const int fd = dosyaAc(avatarYolu, boyut);
    if (fd < 0)
      return bosYanit(c, MHD_HTTP_NOT_FOUND);
    return dosyaYaniti(c, fd, 0, boyut, MHD_HTTP_OK,
                       {{MHD_HTTP_HEADER_CONTENT_TYPE, "image/jpeg"}, {MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache"}});
  }

  MHD_Result dosyaGonder(MHD_Connection *c, const QString &yol, const std::optional<QString> &range) {
    qint64 boyut = 0;
    const int fd = dosyaAc(yol, boyut);
    if (fd < 0)
      return bosYanit(c, MHD_HTTP_NOT_FOUND);
    // The range is resolved against the length of the descriptor just opened, so the offsets and
    // Content-Range fit the file being sent.
    const lan_medya::AralikYaniti a = lan_medya::aralikCoz(range, boyut);
    const QByteArray aralik = lan_medya::icerikAraligi(a, boyut).toLatin1();
    // No response has taken the descriptor on this path, so it is closed before the empty 416.
    if (a.durum == MHD_HTTP_RANGE_NOT_SATISFIABLE) {
      ::close(fd);
      return bosYanit(c, MHD_HTTP_RANGE_NOT_SATISFIABLE, aralik.constData());
    }
    QList<std::pair<const char *, QByteArray>> basliklar{{MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes"},
                                                         {MHD_HTTP_HEADER_CONTENT_TYPE, "application/octet-stream"}};
    if (!aralik.isEmpty())
      basliklar.append({MHD_HTTP_HEADER_CONTENT_RANGE, aralik});
    // Hands over the descriptor; it must not be used or closed here afterwards.
    return dosyaYaniti(c, fd, a.bas, a.uzunluk(), unsigned(a.durum), basliklar);
  }

  // ---- the UI thread
  QCoro::Task<void> kararVer(lan_medya::Istek s, std::optional<QString> range, bool geriDongu,
                             std::shared_ptr<std::promise<Karar>> vaat) {
    // Starts as 404; the branches below change it only for another outcome.
    Karar k;
    try {
      if (!tokenlar->kabulEdilirMi(s.token)) {
        k.durum = MHD_HTTP_FORBIDDEN;
      } else if (s.rota == lan_medya::Rota::akis || s.rota == lan_medya::Rota::parcali) {
        // These two routes are for this machine alone: a remote peer gets 403, while a loopback
        // caller keeps the default 404 and the reason is logged.
        if (!geriDongu)
          k.durum = MHD_HTTP_FORBIDDEN;
        else
          birKezYaz(QStringLiteral("%1: canlı aktarım ve parçalı önbellek bu sürümde yok, bu yollar 404 yanıtlıyor.")
                        .arg(QLatin1String(kBilesen)));
      } else {
        k = co_await dosyaKarari(std::move(s), std::move(range));
      }
    } catch (const std::exception &e) {
      qWarning().noquote() << QStringLiteral("%1: istek hatası: %2").arg(QLatin1String(kBilesen), QString::fromUtf8(e.what()));
      // Returns to 404, so that a failure never passes on a half-made decision.
      k = Karar{};
    }
    // The single exit for each branch and for caught exceptions. A path that skipped it would
    // leave the connection thread waiting for its full 20 s and answering 503.
    vaat->set_value(k);
  }

  // Goes from cheap to costly: key format, item, permissions, path, then the access record. A
  // malformed key, a missing item or one with no file to serve gives 404; a refused permission
  // gives 403.
  QCoro::Task<Karar> dosyaKarari(lan_medya::Istek s, std::optional<QString> range) {
    if (!lan_senkron::ogeAnahtariMi(s.anahtar))
      co_return Karar{};
    QCoro::Task<std::optional<Oge>> okuma = db.ogeler().ogeGetir(s.anahtar);
    const std::optional<Oge> o = co_await std::move(okuma);
    // An item that carries a cihazId is answered as if it did not exist.
    if (!o || !o->cihazId.isEmpty())
      co_return Karar{};
    QCoro::Task<lan_kural::IzinBaglami> baglamOkuma = lan_erisim::izinBaglamiOku(db, s.token, true);
    const lan_kural::IzinBaglami b = co_await std::move(baglamOkuma);
    // The device is tested first because the later conditions and the access record below
    // dereference it.
    if (!b.cihaz || b.cihaz->eslesmeKoptu || !lan_kural::ogeIzinliMi(b, *o))
      co_return Karar{MHD_HTTP_FORBIDDEN, {}};
    const std::optional<QString> yol = lan_erisim::sunulabilirDosyaYolu(b, *o, eslesmeKoku());
    if (!yol)
      co_return Karar{};
    // The record is made at decision time, before the file is opened for sending. The Range header
    // takes part in the choice, so a file fetched in several ranges need not give a record for
    // each.
    if (kancalar.erisim && lan_medya::teslimKaydedilirMi(range)) {
      const qint64 boyut = QFileInfo(*yol).size();
      const LanSunucuKancalari::Erisim e{
          b.cihaz->cihazId,
          cihazGorunenAd(b.cihaz),
          s.yedek ? LanSunucuKancalari::ErisimTuru::yedekleme : LanSunucuKancalari::ErisimTuru::karsiErisim,
          boyut,
          {ErisimDetay{o->dosyaAdi, s.yedek ? QStringLiteral("yedeklendi") : QStringLiteral("açtı (aynı Wi-Fi)"), boyut,
                       o->uuid}}};
      // A failing hook costs only its record; the file is still served.
      try {
        kancalar.erisim(e);
      } catch (const std::exception &h) {
        qWarning().noquote() << QStringLiteral("%1: kanca hatası: %2").arg(QLatin1String(kBilesen), QString::fromUtf8(h.what()));
      }
    }
    co_return Karar{MHD_HTTP_OK, *yol};
  }
};

// A null token set is replaced by an empty one, so kararVer can use the pointer unchecked.
LanMedyaSunucusu::LanMedyaSunucusu(Veritabani &db, std::shared_ptr<GuvenTokenKumesi> tokenlar,
                                   AyarlarServisi *ayarlar, LanSunucuKancalari kancalar)
    : ic_(std::make_shared<Ic>(db, tokenlar ? std::move(tokenlar) : std::make_shared<GuvenTokenKumesi>(), ayarlar,
                               std::move(kancalar))) {}

// The daemon's threads hold a plain pointer to Ic, so they must have ended before ic_ is released.
LanMedyaSunucusu::~LanMedyaSunucusu() { durdur(); }

void LanMedyaSunucusu::durdur() { ic_->durdur(); }

bool LanMedyaSunucusu::dinliyorMu() const { return ic_->sunucu != nullptr; }

QCoro::Task<bool> LanMedyaSunucusu::baslat() {
  // This copy keeps Ic valid across the waits below, even if the server object is destroyed
  // meanwhile.
  const std::shared_ptr<Ic> ic = ic_;
  if (ic->sunucu)
    co_return true;
  const std::optional<QHostAddress> adres = lanAdresi();
  // Both addresses live in the coroutine's frame, so `adr` stays valid when a retry resumes after
  // a wait.
  sockaddr_in a4{};
  sockaddr_in6 a6{};
  sockaddr *adr = reinterpret_cast<sockaddr *>(&a4);
  // One thread per connection is needed because istekIsle blocks while it waits for the UI thread;
  // on a shared thread one slow decision would hold up the other clients.
  unsigned bayraklar = MHD_USE_AUTO | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION;
  if (adres && adres->protocol() == QAbstractSocket::IPv6Protocol) {
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(lan_medya::kPort);
    const Q_IPV6ADDR v6 = adres->toIPv6Address();
    std::memcpy(&a6.sin6_addr, &v6, sizeof v6);
    adr = reinterpret_cast<sockaddr *>(&a6);
    bayraklar |= MHD_USE_IPv6;
  } else {
    a4.sin_family = AF_INET;
    a4.sin_port = htons(lan_medya::kPort);
    // toIPv4Address gives host byte order, hence htonl; the IPv6 bytes above are already in
    // network order and are copied as they are.
    a4.sin_addr.s_addr = htonl(adres ? adres->toIPv4Address() : INADDR_ANY);
  }
  QString hata;
  MHD_Daemon *d = nullptr;
  // Ten tries with nine pauses of 500 ms between them: a port that stays taken is given up after
  // about 4.5 s.
  for (int deneme = 1; deneme <= kBaglamaDenemesi; ++deneme) {
    // Checked on each round, since another call can run while this one is suspended in bekle.
    if (ic->sunucu) // a second baslat finished first
      co_return true;
    d = MHD_start_daemon(bayraklar, lan_medya::kPort, nullptr, nullptr, &Ic::istekGeldi, ic.get(),
                         MHD_OPTION_SOCK_ADDR, adr,                                              //
                         MHD_OPTION_PER_IP_CONNECTION_LIMIT, unsigned(kKaynakBasinaEnFazla),     //
                         MHD_OPTION_CONNECTION_LIMIT, unsigned(kToplamEnFazla),                  //
                         MHD_OPTION_CONNECTION_TIMEOUT, unsigned(kSessizlikSn),                  //
                         MHD_OPTION_CONNECTION_MEMORY_LIMIT, kBaglantiBellegi,                   //
                         MHD_OPTION_END);
    if (d)
      break;
    // Read straight after the failed start, before another call can overwrite errno.
    hata = QString::fromLocal8Bit(std::strerror(errno));
    if (deneme < kBaglamaDenemesi)
      co_await bekle(kBaglamaAralikMs);
  }
  if (!d) {
    qWarning().noquote() << QStringLiteral("%1: başlatılamadı — %2").arg(QLatin1String(kBilesen), hata);
    co_return false;
  }
  if (ic->sunucu) {
    MHD_stop_daemon(d);
    co_return true;
  }
  ic->sunucu = d;
  qInfo().noquote() << QStringLiteral("%1: 34804 portunda dinleniyor").arg(QLatin1String(kBilesen));
  co_return true;
}

} // namespace kavilo
