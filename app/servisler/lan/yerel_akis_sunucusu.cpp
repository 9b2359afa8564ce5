/*
 * Serves registered media sources over HTTP on the loopback address with libmicrohttpd, under a
 * path that begins with a random secret. A connection first passes a check of its owning user; its
 * request is then resolved to a source and answered either straight from a file descriptor or
 * through a reader that the library's callback pulls from. When a reader has no bytes yet, the
 * connection is suspended until the source's wake callback resumes it. The server state and each
 * answer have their own mutex; where both are held, the answer's is taken first. Stopping marks
 * the state, resumes suspended answers, and only then stops the daemon.
 */
#include "servisler/lan/yerel_akis_sunucusu.h"

#include "cekirdek/denetim.h"
#include "cekirdek/kripto.h"
#include "platform/soket_sahibi.h"
#include "servisler/lan/lan_medya_bicim.h"
#include "veritabani/kodlar.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QHostAddress>

#include <microhttpd.h>
#include <openssl/crypto.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace kavilo {

namespace {

const QString kYerelBilesen = QStringLiteral("YerelAkisSunucusu");
constexpr std::size_t kYanitBlogu = 256 * 1024;
constexpr unsigned kYerelIsParcacigi = 2;

// Queues an answer without a body. `icerikAraligi` is given for an unsatisfiable range, where the
// client still needs the range header. Destroying the response drops only this function's
// reference; the queue holds its own.
MHD_Result yerelBosYanit(MHD_Connection *c, unsigned durum, const char *icerikAraligi = nullptr) {
  MHD_Response *y = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  if (!y)
    return MHD_NO;
  if (icerikAraligi) {
    MHD_add_response_header(y, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
    MHD_add_response_header(y, MHD_HTTP_HEADER_CONTENT_RANGE, icerikAraligi);
  }
  const MHD_Result r = MHD_queue_response(c, durum, y);
  MHD_destroy_response(y);
  return r;
}

// Reads the inclusive range `bas`..`son` of a descriptor it borrows: the source owns `fd_` and
// must outlive the reader. It never has to wait, so the wake callback is ignored.
class DosyaOkuyucusu final : public AkisOkuyucusu {
public:
  DosyaOkuyucusu(int fd, qint64 bas, qint64 son) : fd_(fd), konum_(bas), son_(son) {}
  qint64 al(char *hedef, qint64 en, const std::function<void()> &) override {
    if (konum_ > son_)
      return kBitti;
    // `son_` is inclusive, hence the + 1: at position 100 with `son_` 149, at most 50 bytes are
    // read.
    const qint64 n = std::min(en, son_ + 1 - konum_);
    ssize_t r;
    do {
      // pread takes its own offset and leaves the descriptor's alone, so several readers can share
      // one descriptor.
      r = ::pread(fd_, hedef, size_t(n), off_t(konum_));
    } while (r < 0 && errno == EINTR);
    // Zero here means the file ended before `son_`, as when it was shortened after opening; that
    // counts as cut off, not as finished.
    if (r <= 0)
      return kKesildi;
    konum_ += r;
    return r;
  }

private:
  int fd_;
  qint64 konum_;
  qint64 son_;
};

} // namespace

// Gives null when the path cannot be opened or is not a regular file. The size is taken once,
// here, and later ranges are measured against it.
std::shared_ptr<DosyaAkisKaynagi> DosyaAkisKaynagi::ac(const QString &yol) {
  const int fd = ::open(QFile::encodeName(yol).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<DosyaAkisKaynagi>(new DosyaAkisKaynagi(fd, qint64(st.st_size)));
}

DosyaAkisKaynagi::~DosyaAkisKaynagi() { ::close(fd_); }

// Gives a duplicate because the response closes its descriptor when destroyed, while the source
// keeps using `fd_`. For a range outside the file it gives -1, and the caller falls back to a
// reader.
int DosyaAkisKaynagi::dosyaTanimlayicisi(qint64 bas, qint64 son) {
  if (bas < 0 || son < bas || son >= boyut_)
    return -1;
  return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

std::unique_ptr<AkisOkuyucusu> DosyaAkisKaynagi::okuyucu(qint64 bas, qint64 son) {
  // A negative `son` means up to the end: for 1000 bytes the last position is 999.
  return std::make_unique<DosyaOkuyucusu>(fd_, bas, son < 0 ? boyut_ - 1 : son);
}

// One answer being sent: its reader (made at the first byte asked, so a HEAD displaces
// no reader of the source) and whether its connection is suspended.
struct YanitDurumu {
  // Guards the three flags below and the release of the reader and source. It is held across
  // suspend and resume, so the two cannot cross.
  std::mutex kilit;
  MHD_Connection *baglanti = nullptr;
  std::shared_ptr<AkisKaynagi> kaynak;
  std::unique_ptr<AkisOkuyucusu> okuyucu;
  qint64 bas = 0;
  qint64 son = -1;
  qint64 kalan = -1; // bytes still owed; -1: open length
  bool askida = false;
  // A wake that came while the connection was not suspended, kept so that the next attempt to
  // suspend asks the reader again.
  bool uyandi = false;
  // Once set, the connection must not be resumed any more.
  bool bitti = false;
  // Weak, because the server state owns the answers; a strong pointer would form a cycle.
  std::weak_ptr<YerelAkisSunucusu::Ic> ic;
};

struct YerelAkisSunucusu::Ic : std::enable_shared_from_this<Ic> {
  const QString gizli = kripto::rastgeleHex(32);
  // Guards the members below. icerikOku takes it while holding an answer's lock, so an answer's
  // lock must never be taken while holding this one.
  mutable std::mutex kilit;
  MHD_Daemon *sunucu = nullptr;
  quint16 bagliPort = 0;
  bool duruyor = false;
  QHash<QString, std::shared_ptr<AkisKaynagi>> kaynaklar;
  // Keeps callback answers alive while the library holds only a raw pointer to them.
  std::unordered_set<std::shared_ptr<YanitDurumu>> yanitlar;

  // The route is part of the key, so one item can have a separate source for each route.
  static QString anahtarAdi(Rota r, const QString &anahtar) { return rotaAdi(r) + u'/' + anahtar; }

  // Another user's connection is closed before its first byte is read.
  static MHD_Result kabulPolitikasi(void *cls, const sockaddr *adres, socklen_t) {
    auto *ic = static_cast<Ic *>(cls);
    if (!adres || adres->sa_family != AF_INET)
      return MHD_NO;
    const auto *a4 = reinterpret_cast<const sockaddr_in *>(adres);
    QHostAddress istemci;
    istemci.setAddress(adres);
    quint16 port = 0;
    {
      std::lock_guard k(ic->kilit);
      port = ic->bagliPort;
    }
    const std::optional<uint> uid =
        soketSahibi(istemci, ntohs(a4->sin_port), QHostAddress(QHostAddress::LocalHost), port);
    // An owner that could not be determined is refused like a foreign one.
    if (uid && *uid == ::getuid())
      return MHD_YES;
    birKezYaz(kYerelBilesen +
              QStringLiteral(": başka bir kullanıcının (ya da sahibi bilinmeyen) bağlantısı kapatıldı."));
    return MHD_NO;
  }

  // Handed to readers as their wake callback. It may come late, so it holds the answer weakly and
  // does nothing once the answer is gone or finished.
  static void uyandir(const std::weak_ptr<YanitDurumu> &z) {
    const std::shared_ptr<YanitDurumu> y = z.lock();
    if (!y)
      return;
    std::lock_guard k(y->kilit);
    if (y->bitti)
      return;
    if (y->askida) {
      y->askida = false;
      MHD_resume_connection(y->baglanti);
    } else {
      y->uyandi = true;
    }
  }

  // Fills the library's buffer with the next bytes of an answer. The offset argument is ignored
  // because a reader advances by itself.
  static ssize_t icerikOku(void *cls, uint64_t, char *tampon, size_t en) {
    auto *y = static_cast<YanitDurumu *>(cls);
    const std::shared_ptr<Ic> ic = y->ic.lock();
    if (!ic)
      return MHD_CONTENT_READER_END_WITH_ERROR;
    // Finds the owning pointer for the raw `cls`; the wake callback needs it to make a weak one.
    std::shared_ptr<YanitDurumu> paylasim;
    {
      std::lock_guard k(ic->kilit);
      for (const auto &p : ic->yanitlar)
        if (p.get() == y)
          paylasim = p;
      if (ic->duruyor || !paylasim)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    if (!y->okuyucu)
      y->okuyucu = y->kaynak->okuyucu(y->bas, y->son);
    if (!y->okuyucu)
      return MHD_CONTENT_READER_END_WITH_ERROR;
    // Never asks for more than is owed: with a 256 KiB buffer and 1000 bytes left, 1000 are
    // requested. An open length takes the whole buffer.
    const qint64 istek = y->kalan < 0 ? qint64(en) : std::min<qint64>(qint64(en), y->kalan);
    const std::weak_ptr<YanitDurumu> zayif = paylasim;
    const std::function<void()> uyan = [zayif] { uyandir(zayif); };
    for (;;) {
      const qint64 n = y->okuyucu->al(tampon, istek, uyan);
      if (n > 0) {
        if (y->kalan > 0)
          y->kalan -= n;
        return ssize_t(n);
      }
      // The reader's end is a proper end only when nothing is owed (0) or the length was open
      // (-1).
      if (n == AkisOkuyucusu::kBitti && y->kalan <= 0)
        return MHD_CONTENT_READER_END_OF_STREAM;
      if (n < 0)
        return MHD_CONTENT_READER_END_WITH_ERROR;
      std::lock_guard k(y->kilit);
      // The wake may have fired between the reader's answer and this lock. Suspending now would
      // lose it and could leave the connection asleep, so the reader is asked again.
      if (y->uyandi) {
        y->uyandi = false;
        continue;
      }
      {
        std::lock_guard d(ic->kilit);
        // durdur sets this flag before it visits the answers. Either it is seen here, or durdur
        // waits for the answer's lock and then finds `askida` set and resumes the connection.
        if (ic->duruyor)
          return MHD_CONTENT_READER_END_WITH_ERROR;
      }
      y->askida = true;
      // Suspended under the answer's lock, so a wake from another thread cannot resume it too
      // early. Returning 0 without suspending would make the library call again at once.
      MHD_suspend_connection(y->baglanti);
      return 0;
    }
  }

  // The library calls this when it destroys the response, also when queueing it failed or the
  // daemon stops.
  static void yanitBitti(void *cls) {
    auto *y = static_cast<YanitDurumu *>(cls);
    std::shared_ptr<YanitDurumu> sakla;
    std::shared_ptr<Ic> ic = y->ic.lock();
    {
      std::lock_guard k(y->kilit);
      y->bitti = true;
    }
    if (ic) {
      std::lock_guard k(ic->kilit);
      for (auto i = ic->yanitlar.begin(); i != ic->yanitlar.end(); ++i)
        if (i->get() == y) {
          // Keeps the answer alive after the erase, since its lock and members are still used
          // below.
          sakla = *i;
          ic->yanitlar.erase(i);
          break;
        }
    }
    // The reader goes here, outside every lock (letting go of it may call its producer).
    std::unique_ptr<AkisOkuyucusu> okuyucu;
    std::shared_ptr<AkisKaynagi> kaynak;
    {
      std::lock_guard k(y->kilit);
      okuyucu = std::move(y->okuyucu);
      kaynak = std::move(y->kaynak);
    }
  }

  // The source a path names, or none: "/{secret}/{route}/{key}" exactly.
  std::pair<std::shared_ptr<AkisKaynagi>, Rota> kaynakBul(const char *url) const {
    const QString yol = QString::fromUtf8(url);
    const QStringList p = yol.split(u'/');
    // The leading slash gives an empty first part, so "/s/video_parca/k" splits into four; a
    // trailing slash would make five and is refused.
    if (p.size() != 4 || !p[0].isEmpty())
      return {nullptr, Rota::videoParca};
    const QByteArray verilen = p[1].toLatin1();
    const QByteArray beklenen = gizli.toLatin1();
    // The lengths are compared first because CRYPTO_memcmp reads the same count from both sides;
    // its time does not depend on where they differ.
    if (verilen.size() != beklenen.size() ||
        CRYPTO_memcmp(verilen.constData(), beklenen.constData(), std::size_t(beklenen.size())) != 0)
      return {nullptr, Rota::videoParca};
    for (const Rota r : {Rota::videoParca, Rota::videoAkis, Rota::sesAkis}) {
      if (p[2] != rotaAdi(r))
        continue;
      if (!ogeAnahtariMi(p[3]))
        return {nullptr, r};
      std::lock_guard k(kilit);
      // Null when nothing is registered. The copied pointer keeps the source alive for this
      // request even if it is removed meanwhile.
      return {kaynaklar.value(anahtarAdi(r, p[3])), r};
    }
    return {nullptr, Rota::videoParca};
  }

  static MHD_Result istekGeldi(void *cls, MHD_Connection *c, const char *url, const char *yontem, const char *,
                               const char *, size_t *yuklenen, void **baglam) {
    auto *ic = static_cast<Ic *>(cls);
    if (*baglam == nullptr) {
      *baglam = ic; // the head is read; the next call answers
      return MHD_YES;
    }
    if (*yuklenen != 0) {
      *yuklenen = 0; // no body is taken
      return MHD_YES;
    }
    const bool bas = std::strcmp(yontem, MHD_HTTP_METHOD_HEAD) == 0;
    // Other methods get the same 404 as an unknown path.
    if (!bas && std::strcmp(yontem, MHD_HTTP_METHOD_GET) != 0)
      return yerelBosYanit(c, MHD_HTTP_NOT_FOUND);
    const auto [kaynak, rota] = ic->kaynakBul(url);
    if (!kaynak)
      return yerelBosYanit(c, MHD_HTTP_NOT_FOUND);

    auto y = std::make_shared<YanitDurumu>();
    y->baglanti = c;
    y->kaynak = kaynak;
    y->ic = ic->weak_from_this();
    const qint64 boyut = kaynak->boyut();
    unsigned durum = MHD_HTTP_OK;
    QByteArray aralik;
    uint64_t uzunluk = MHD_SIZE_UNKNOWN;
    // Only a source of known size honours a Range header. Otherwise the answer is a 200 of unknown
    // length from the start, with `kalan` staying -1.
    if (boyut >= 0) {
      std::optional<QString> range;
      if (const char *r = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_RANGE))
        range = QString::fromLatin1(r);
      const lan_medya::AralikYaniti a = lan_medya::aralikCoz(range, boyut);
      aralik = lan_medya::icerikAraligi(a, boyut).toLatin1();
      if (a.durum == MHD_HTTP_RANGE_NOT_SATISFIABLE)
        return yerelBosYanit(c, MHD_HTTP_RANGE_NOT_SATISFIABLE, aralik.constData());
      if (a.uzunluk() <= 0)
        return yerelBosYanit(c, MHD_HTTP_OK);
      durum = unsigned(a.durum);
      y->bas = a.bas;
      y->son = a.son;
      // For bytes 200 to 499, `bas` is 200, `son` 499 and 300 bytes are owed.
      y->kalan = a.uzunluk();
      uzunluk = uint64_t(a.uzunluk());
    }
    // Bytes already whole in a file go out from it as they are (sendfile); the rest
    // through the source's reader.
    MHD_Response *yanit = nullptr;
    // A HEAD, or an open length, skips the descriptor and takes the callback way.
    if (const int fd = bas || y->kalan <= 0 ? -1 : kaynak->dosyaTanimlayicisi(y->bas, y->son); fd >= 0) {
      yanit = MHD_create_response_from_fd_at_offset64(uzunluk, fd, uint64_t(y->bas));
      if (!yanit) {
        ::close(fd);
        // The response takes over the descriptor only when it was created, so on failure it is
        // closed here.
        return MHD_NO;
      }
    } else {
      {
        std::lock_guard k(ic->kilit);
        if (ic->duruyor)
          return MHD_NO;
        // Must precede the response: icerikOku ends with an error for an answer not in this set.
        // Checking `duruyor` under the same lock keeps new answers out once durdur has made its
        // copy.
        ic->yanitlar.insert(y);
      }
      yanit = MHD_create_response_from_callback(uzunluk, kYanitBlogu, &Ic::icerikOku, y.get(), &Ic::yanitBitti);
      if (!yanit) {
        std::lock_guard k(ic->kilit);
        // Without a response yanitBitti is never called, so the entry is taken out here.
        ic->yanitlar.erase(y);
        return MHD_NO;
      }
    }
    const char *tur = rota == Rota::sesAkis ? "audio/mpeg" : "video/mp4";
    MHD_add_response_header(yanit, MHD_HTTP_HEADER_CONTENT_TYPE, tur);
    if (boyut >= 0)
      MHD_add_response_header(yanit, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
    if (!aralik.isEmpty())
      MHD_add_response_header(yanit, MHD_HTTP_HEADER_CONTENT_RANGE, aralik.constData());
    const MHD_Result r = MHD_queue_response(c, durum, yanit);
    // If queueing failed, this drops the last reference and runs yanitBitti at once, which takes
    // the server's lock; it must not be held here.
    MHD_destroy_response(yanit);
    return r;
  }

  void durdur() {
    MHD_Daemon *d = nullptr;
    std::vector<std::shared_ptr<YanitDurumu>> acik;
    {
      std::lock_guard k(kilit);
      // Taking the daemon out under the lock makes a second or concurrent call return without
      // stopping it twice.
      d = std::exchange(sunucu, nullptr);
      if (!d)
        return;
      duruyor = true;
      // Copied so that the answers can be locked after this lock is released, which keeps the lock
      // order.
      acik.assign(yanitlar.begin(), yanitlar.end());
    }
    // Suspended answers are resumed first: they then end, and the library may stop.
    for (const auto &y : acik) {
      std::lock_guard k(y->kilit);
      if (y->askida && !y->bitti) {
        y->askida = false;
        MHD_resume_connection(y->baglanti);
      }
    }
    // Called with no lock held: the library waits for its threads, and their callbacks, yanitBitti
    // among them, need these locks.
    MHD_stop_daemon(d);
    std::lock_guard k(kilit);
    yanitlar.clear();
    // From here on onek and url give empty strings. The registered sources stay for a later start.
    bagliPort = 0;
  }
};

YerelAkisSunucusu::YerelAkisSunucusu() : ic_(std::make_shared<Ic>()) {}

YerelAkisSunucusu *yerelAkis = nullptr;

// The daemon holds a raw pointer to the shared state, so it has to stop before `ic_` is released.
YerelAkisSunucusu::~YerelAkisSunucusu() { durdur(); }

// These names appear in the URLs and are matched again in kaynakBul, so both sides follow a change
// here.
QString YerelAkisSunucusu::rotaAdi(Rota rota) {
  switch (rota) {
  case Rota::videoParca:
    return QStringLiteral("video_parca");
  case Rota::videoAkis:
    return QStringLiteral("video_akis");
  case Rota::sesAkis:
    return QStringLiteral("ses_akis");
  }
  return {};
}

bool YerelAkisSunucusu::baslat() {
  {
    std::lock_guard k(ic_->kilit);
    if (ic_->sunucu)
      return true;
  }
  sockaddr_in a4{};
  a4.sin_family = AF_INET;
  // Port 0 lets the system choose a free port, which is read back after the start.
  a4.sin_port = 0;
  a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Without MHD_ALLOW_SUSPEND_RESUME the connections could not be suspended while a reader waits.
  const unsigned bayraklar = MHD_USE_AUTO | MHD_USE_INTERNAL_POLLING_THREAD | MHD_ALLOW_SUSPEND_RESUME;
  MHD_Daemon *d = MHD_start_daemon(bayraklar, 0, &Ic::kabulPolitikasi, ic_.get(), &Ic::istekGeldi, ic_.get(), //
                                   MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr *>(&a4),                   //
                                   MHD_OPTION_CONNECTION_LIMIT, kBaglantiEnFazla,                             //
                                   MHD_OPTION_CONNECTION_TIMEOUT, kBostaSuresiSn,                             //
                                   MHD_OPTION_THREAD_POOL_SIZE, kYerelIsParcacigi,                            //
                                   MHD_OPTION_END);
  if (!d) {
    qWarning().noquote() << kYerelBilesen + QStringLiteral(" başlatılamadı: ") +
                                QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  const MHD_DaemonInfo *bilgi = MHD_get_daemon_info(d, MHD_DAEMON_INFO_BIND_PORT);
  {
    std::lock_guard k(ic_->kilit);
    ic_->sunucu = d;
    // Cleared so that a server stopped earlier can answer again.
    ic_->duruyor = false;
    ic_->bagliPort = bilgi ? bilgi->port : 0;
  }
  // port() takes the lock itself, so this stays outside the block above.
  qInfo().noquote() << kYerelBilesen + QStringLiteral(": 127.0.0.1:%1 dinleniyor.").arg(port());
  return true;
}

void YerelAkisSunucusu::durdur() { ic_->durdur(); }

bool YerelAkisSunucusu::dinliyorMu() const {
  std::lock_guard k(ic_->kilit);
  return ic_->sunucu != nullptr;
}

quint16 YerelAkisSunucusu::port() const {
  std::lock_guard k(ic_->kilit);
  return ic_->bagliPort;
}

QString YerelAkisSunucusu::onek() const {
  const quint16 p = port();
  if (p == 0)
    return {};
  return QStringLiteral("http://127.0.0.1:%1/%2/").arg(p).arg(ic_->gizli);
}

// Empty while the server is not listening or when the key has the wrong form. It does not check
// that a source is registered; until one is, the address answers 404.
QString YerelAkisSunucusu::url(Rota rota, const QString &anahtar) const {
  const QString o = onek();
  if (o.isEmpty() || !ogeAnahtariMi(anahtar))
    return {};
  return o + rotaAdi(rota) + u'/' + anahtar;
}

// Registers or replaces a source; null removes it, and a key of the wrong form is ignored. Answers
// already under way keep the source they began with.
void YerelAkisSunucusu::kaynakKoy(Rota rota, const QString &anahtar, std::shared_ptr<AkisKaynagi> kaynak) {
  if (!ogeAnahtariMi(anahtar))
    return;
  std::lock_guard k(ic_->kilit);
  if (kaynak)
    ic_->kaynaklar.insert(Ic::anahtarAdi(rota, anahtar), std::move(kaynak));
  else
    ic_->kaynaklar.remove(Ic::anahtarAdi(rota, anahtar));
}

void YerelAkisSunucusu::kaynakKaldir(Rota rota, const QString &anahtar) { kaynakKoy(rota, anahtar, nullptr); }

std::shared_ptr<AkisKaynagi> YerelAkisSunucusu::kaynak(Rota rota, const QString &anahtar) const {
  std::lock_guard k(ic_->kilit);
  return ic_->kaynaklar.value(Ic::anahtarAdi(rota, anahtar));
}

} // namespace kavilo
