#include "servisler/lan/lan_medya_http_sunucusu.h"

#include "cekirdek/akis.h"
#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_medya_bicim.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_soket.h"
#include "servisler/lan/lan_sunucu_erisimi.h"
#include "servisler/senkron/lan_senkron_kurallari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kavilo {

namespace {

using Zaman = std::chrono::steady_clock;

constexpr int kBaglamaDenemesi = 10;
constexpr qint64 kBaglamaAralikMs = 500;
// How long a request waits for the UI thread's answer before it is given up.
constexpr auto kKararSuresi = std::chrono::seconds(20);
// The pool of one connection holds its head while it is read and the head of the answer.
// Larger than the head limit, so that a head a little over it reaches the handler and is
// refused there (libmicrohttpd itself answers 431 to what fills the pool). Kept at the
// library's default: with larger pools libmicrohttpd 0.9.75 answers small requests
// several times slower.
constexpr std::size_t kBaglantiBellegi = 2 * LanMedyaHttpSunucusu::kBaslikEnFazla;
// How often the guard of the head time-out looks at the open connections.
constexpr auto kBekciAraligi = std::chrono::milliseconds(250);
// The server's own threads, each running an epoll loop over its share of the connections.
constexpr unsigned kIsParcacigi = 4;
// After a load of the rows that a write overtook, the next waits this long, doubling up
// to the most while writes keep coming (the rows are then asked for one by one).
constexpr auto kYuklemeAraligiIlk = std::chrono::seconds(1);
constexpr auto kYuklemeAraligiEnFazla = std::chrono::seconds(30);
// A token's context kept for the server's threads is used this long after it was taken:
// the pairing root, a setting that announces no change, is read again that often.
constexpr auto kBaglamOmru = std::chrono::seconds(10);

// What of a row the serving decision reads (the rest stays default, to keep the rows of a
// large library small in memory).
std::shared_ptr<const Oge> sunumSatiri(const Oge &o) {
  auto p = std::make_shared<Oge>();
  Oge &k = *p;
  k.uuid = o.uuid;
  k.cihazId = o.cihazId;
  k.klasorYolu = o.klasorYolu;
  k.dosyaAdi = o.dosyaAdi;
  k.goreliYol = o.goreliYol;
  k.yerelOnbellekYolu = o.yerelOnbellekYolu;
  k.silindi = o.silindi;
  return p;
}

const QString kBilesen = QStringLiteral("LanMedyaHttpSunucusu");

void uyar(const QString &satir) { qWarning().noquote() << satir; }

// What the UI thread decided for one request.
struct Karar {
  unsigned durum = MHD_HTTP_NOT_FOUND;
  QString yol; // 200: the canonical path of the file to serve
  // 200 decided on the server's thread: the file already open (taken by the answer) and
  // its length.
  int fd = -1;
  qint64 boyut = 0;
};

MHD_Result bosYanit(MHD_Connection *c, unsigned durum, const char *icerikAraligi = nullptr) {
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

// A GET or HEAD whose head announces no body: neither a length above zero nor a transfer
// coding.
bool govdesizMi(MHD_Connection *c, const char *yontem) {
  if (std::strcmp(yontem, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(yontem, MHD_HTTP_METHOD_HEAD) != 0)
    return false;
  if (MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING))
    return false;
  const char *uzunluk = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  return !uzunluk || std::strspn(uzunluk, "0") == std::strlen(uzunluk);
}

// Opens a regular file for reading: its descriptor and length, or -1.
int dosyaAc(const QString &yol, qint64 &boyut) {
  const int fd = ::open(QFile::encodeName(yol).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  boyut = qint64(st.st_size);
  return fd;
}

// Opens the regular file at a canonical path without following any link on the way (a
// path without links when it was made: one that has become a link since is refused
// with ELOOP, as a link at the file's own name is). Where the kernel lacks openat2, only
// the last component is held to that.
int linksizAc(const QString &yol, qint64 &boyut) {
  const QByteArray ad = QFile::encodeName(yol);
  open_how n{};
  n.flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
  n.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  int fd = int(::syscall(SYS_openat2, AT_FDCWD, ad.constData(), &n, sizeof n));
  if (fd < 0 && errno == ENOSYS)
    fd = ::open(ad.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  boyut = qint64(st.st_size);
  return fd;
}

// Bodies up to this size are read into memory and sent with their head.
constexpr qint64 kBellektenEnFazla = 64 * 1024;

// Sends `uzunluk` bytes of `fd` from `bas` (taking the descriptor) with `durum`.
MHD_Result dosyaYaniti(MHD_Connection *c, int fd, qint64 bas, qint64 uzunluk, unsigned durum,
                       const QList<std::pair<const char *, QByteArray>> &basliklar) {
  MHD_Response *y = nullptr;
  if (uzunluk <= 0) {
    ::close(fd);
    y = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  } else if (uzunluk <= kBellektenEnFazla) {
    // A small body leaves from memory, in one send with its head; from the descriptor the
    // head goes alone first and the body by sendfile after it, and a client fetching many
    // small files on one connection then waits twice per answer.
    char *tampon = static_cast<char *>(std::malloc(std::size_t(uzunluk)));
    qint64 okunan = 0;
    while (tampon && okunan < uzunluk) {
      const ssize_t n = ::pread(fd, tampon + okunan, std::size_t(uzunluk - okunan), off_t(bas + okunan));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      okunan += n;
    }
    ::close(fd);
    if (!tampon || okunan != uzunluk) { // the file shrank meanwhile: the connection closes
      std::free(tampon);
      return MHD_NO;
    }
    y = MHD_create_response_from_buffer(std::size_t(uzunluk), tampon, MHD_RESPMEM_MUST_FREE);
    if (!y)
      std::free(tampon);
  } else {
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
  if (!h->contains(a))
    h->insert(a, deger ? QString::fromUtf8(deger) : QString());
  return MHD_YES;
}

// The bytes of the request line's target and of every header line, as the client sent
// them (give or take the separators).
MHD_Result baslikSay(void *cls, MHD_ValueKind, const char *ad, const char *deger) {
  *static_cast<std::size_t *>(cls) += std::strlen(ad) + (deger ? std::strlen(deger) : 0) + 4;
  return MHD_YES;
}

std::size_t basBoyutu(MHD_Connection *c, const char *url) {
  std::size_t n = std::strlen(url) + 16;
  MHD_get_connection_values(c, MHD_HEADER_KIND, &baslikSay, &n);
  MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, &baslikSay, &n);
  return n;
}

// Is the client 127.0.0.1 or ::1 (also written as ::ffff:127.0.0.1): the relay routes
// serve this device's own viewer only.
bool kendiIstemcimizMi(MHD_Connection *c) {
  const MHD_ConnectionInfo *b = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!b || !b->client_addr)
    return false;
  QHostAddress a;
  a.setAddress(b->client_addr);
  bool v4 = false;
  const quint32 d = a.toIPv4Address(&v4);
  if (v4)
    return d == QHostAddress(QHostAddress::LocalHost).toIPv4Address();
  return a == QHostAddress(QHostAddress::LocalHostIPv6);
}

} // namespace

struct LanMedyaHttpSunucusu::Ic : std::enable_shared_from_this<LanMedyaHttpSunucusu::Ic> {
  Veritabani &db;
  std::shared_ptr<GuvenTokenKumesi> tokenlar;
  AyarlarServisi *ayarlar;
  LanSunucuKancalari kancalar;
  Secenekler secenekler;
  const QString avatarYolu;
  // Lives on the UI thread: the server's threads post their questions to it.
  QObject baglam;
  MHD_Daemon *sunucu = nullptr;
  quint16 bagliPort = 0;
  // The owner is gone: decisions still queued answer without the database or the hooks,
  // which may be gone with it.
  std::atomic<bool> sahipsiz{false};
  // Set when the server stops: waiting requests and followers give up. A fresh one for
  // every start (replaced only while no server thread runs).
  std::shared_ptr<std::atomic<bool>> duruyor = std::make_shared<std::atomic<bool>>(false);

  // What a token may see, read once per token while nothing it was read from changes (a
  // backup pass asks for thousands of files in a row): dropped with every write to those
  // tables and with every new token set. The item row itself is read on every request.
  QHash<QString, lan_kural::IzinBaglami> baglamlar;
  quint64 baglamNesli = 0;
  quint64 tokenNesli = 0;
  Abonelik degisimler;

  // What the server's threads decide by without the UI thread (under onbellekKilidi):
  // the context of each token (with the pairing root and the token generation it was read
  // under) and the local rows by key. `satirlarTam`: every local row is there, so a key
  // that is not is answered 404 at once. The contexts are dropped with the UI thread's
  // (a write to the tables they are read from); the rows with every write to ogeler; a
  // context of an older token generation is not used. What is missing is asked for on the
  // UI thread as before, and the rows are then loaded whole in the background.
  struct SunucuBaglami {
    lan_kural::IzinBaglami b;
    std::optional<QString> eslesmeKoku;
    quint64 tokenNesli = 0;
    Zaman::time_point alindi;
    // The canonical roots and item folders, worked out once for this context.
    std::unique_ptr<lan_erisim::KanonikYollar> yollar;
  };
  std::mutex onbellekKilidi;
  QHash<QString, std::shared_ptr<const SunucuBaglami>> sunucuBaglamlari;
  QHash<QString, std::shared_ptr<const Oge>> satirlar;
  bool satirlarTam = false;
  quint64 satirNesli = 0;
  // The whole load (UI thread).
  bool yuklemeSuruyor = false;
  Zaman::time_point sonrakiYukleme{};
  Zaman::duration yuklemeAraligi = Zaman::duration::zero();

  // The head time-out: every open connection with the time its current head began, until
  // the handler has it whole. The guard thread cuts (shutdown) what waits longer.
  // A connection also knows whether it came from a paired device's address (counted
  // apart from the strangers' kToplamEnFazla) and whether its current head's path or
  // query decoded to a NUL byte (answered 404).
  struct Baglanti {
    int fd = -1;
    Zaman::time_point bas;
    bool istekte = false;
    bool kesildi = false;
    bool ilkBas = true;
    bool eslesmis = false;
    bool nulVar = false;
  };
  std::mutex bekciKilidi;
  std::condition_variable bekciUyandir;
  std::unordered_map<MHD_Connection *, Baglanti> baglantilar;
  bool bekciDursun = false;
  std::thread bekci;

  Ic(Veritabani &v, std::shared_ptr<GuvenTokenKumesi> t, AyarlarServisi *a, LanSunucuKancalari k, Secenekler s)
      : db(v), tokenlar(std::move(t)), ayarlar(a), kancalar(std::move(k)), secenekler(std::move(s)),
        avatarYolu(klasorler::destek() + QStringLiteral("/avatar/benim_sd.jpg")) {
    static const QSet<QString> okunanlar{QStringLiteral("cihazlar"), QStringLiteral("klasorler"),
                                         QStringLiteral("senkron_ayarlari"), QStringLiteral("albumler"),
                                         QStringLiteral("album_ogeler")};
    degisimler = db.degisiklikler().dinle(&baglam, [this](const QSet<QString> &tablolar) {
      if (tablolar.intersects(okunanlar))
        baglamlariBirak();
      if (tablolar.contains(QStringLiteral("ogeler")))
        satirlariBirak();
    });
  }

  void baglamlariBirak() {
    baglamlar.clear();
    ++baglamNesli;
    std::lock_guard kilit(onbellekKilidi);
    sunucuBaglamlari.clear();
  }

  void satirlariBirak() {
    std::lock_guard kilit(onbellekKilidi);
    satirlar.clear();
    satirlarTam = false;
    ++satirNesli;
  }

  quint64 satirNesliOku() {
    std::lock_guard kilit(onbellekKilidi);
    return satirNesli;
  }

  // A row read on the UI thread is kept for the server's threads when no write to ogeler
  // came while it was read. Only local rows: the others are answered 404 from its absence
  // once the rows are whole, and asked for again until then.
  void satirSakla(const Oge &o, quint64 nesil) {
    if (!o.cihazId.isEmpty())
      return;
    std::lock_guard kilit(onbellekKilidi);
    if (nesil == satirNesli && !satirlarTam)
      satirlar.insert(o.uuid, sunumSatiri(o));
  }

  // Loads every local row in the background, one load at a time, once more after a write
  // overtook the previous one only after a pause that doubles while writes keep coming.
  void satirlariYukleGerekirse() {
    if (yuklemeSuruyor || sahipsiz || Zaman::now() < sonrakiYukleme)
      return;
    {
      std::lock_guard kilit(onbellekKilidi);
      if (satirlarTam)
        return;
    }
    arkaPlandaBaslat(satirlariYukle(), kBilesen);
  }

  QCoro::Task<void> satirlariYukle() {
    const std::shared_ptr<Ic> ben = shared_from_this();
    yuklemeSuruyor = true;
    const quint64 nesil = satirNesliOku();
    std::vector<Oge> l;
    try {
      QCoro::Task<std::vector<Oge>> okuma = db.ogeler().tumYerelOgelerSilinmisDahil();
      l = co_await std::move(okuma);
    } catch (const std::exception &e) {
      yuklemeSuruyor = false;
      sonrakiYukleme = Zaman::now() + kYuklemeAraligiEnFazla;
      if (!sahipsiz)
        uyar(kBilesen + QStringLiteral(": satırlar okunamadı: ") + QString::fromUtf8(e.what()));
      co_return;
    }
    yuklemeSuruyor = false;
    if (sahipsiz)
      co_return;
    std::lock_guard kilit(onbellekKilidi);
    if (nesil != satirNesli) {
      yuklemeAraligi = std::clamp<Zaman::duration>(yuklemeAraligi * 2, kYuklemeAraligiIlk, kYuklemeAraligiEnFazla);
      sonrakiYukleme = Zaman::now() + yuklemeAraligi;
      co_return;
    }
    yuklemeAraligi = Zaman::duration::zero();
    satirlar.clear();
    satirlar.reserve(qsizetype(l.size()));
    for (const Oge &o : l)
      satirlar.insert(o.uuid, sunumSatiri(o));
    satirlarTam = true;
  }

  QCoro::Task<lan_kural::IzinBaglami> izinBaglami(QString token) {
    if (tokenlar->nesil() != tokenNesli) {
      tokenNesli = tokenlar->nesil();
      baglamlariBirak();
    }
    if (const auto i = baglamlar.constFind(token); i != baglamlar.constEnd()) {
      sunucuyaVer(token, *i, tokenNesli);
      co_return *i;
    }
    const quint64 nesil = baglamNesli;
    const quint64 tNesil = tokenNesli;
    QCoro::Task<lan_kural::IzinBaglami> okuma = lan_erisim::izinBaglamiOku(db, token, true);
    lan_kural::IzinBaglami b = co_await std::move(okuma);
    // Kept only when nothing changed while it was read.
    if (nesil == baglamNesli && baglamlar.size() < 256 && !sahipsiz) {
      baglamlar.insert(token, b);
      sunucuyaVer(token, b, tNesil);
    }
    co_return b;
  }

  // The context for the server's threads, with the pairing root as it is now.
  void sunucuyaVer(const QString &token, const lan_kural::IzinBaglami &b, quint64 tNesil) {
    const std::optional<QString> kok = eslesmeKoku();
    auto sb = std::make_shared<SunucuBaglami>(
        SunucuBaglami{b, kok, tNesil, Zaman::now(), std::make_unique<lan_erisim::KanonikYollar>(b, kok)});
    std::lock_guard kilit(onbellekKilidi);
    sunucuBaglamlari.insert(token, std::move(sb));
  }

  // The decision on the server's thread from what is kept: nothing when something is
  // missing (the UI thread then decides). The same answers as kararVer, in its order.
  std::optional<Karar> hizliKarar(const lan_medya::Istek &s, bool kaydet) {
    if (sahipsiz)
      return std::nullopt;
    if (!tokenlar->kabulEdilirMi(s.token))
      return Karar{MHD_HTTP_FORBIDDEN, {}};
    if (s.rota != lan_medya::Rota::medya)
      return std::nullopt;
    if (!lan_senkron::ogeAnahtariMi(s.anahtar))
      return Karar{};
    std::shared_ptr<const SunucuBaglami> sb;
    std::shared_ptr<const Oge> satir;
    {
      std::lock_guard kilit(onbellekKilidi);
      const auto b = sunucuBaglamlari.constFind(s.token);
      if (b == sunucuBaglamlari.constEnd() || (*b)->tokenNesli != tokenlar->nesil() ||
          Zaman::now() - (*b)->alindi > kBaglamOmru)
        return std::nullopt;
      const auto r = satirlar.constFind(s.anahtar);
      if (r == satirlar.constEnd()) {
        if (satirlarTam)
          return Karar{};
        return std::nullopt;
      }
      sb = *b;
      satir = *r;
    }
    const Oge &o = *satir;
    if (!sb->b.cihaz || sb->b.cihaz->eslesmeKoptu || !lan_kural::ogeIzinliMi(sb->b, o))
      return Karar{MHD_HTTP_FORBIDDEN, {}};
    // The file opened where its folder's canonical form says, refusing links; a link (at
    // the file's name, or a folder that became one) takes the whole rule afresh.
    Karar k{MHD_HTTP_OK, {}};
    std::optional<QString> yol = sb->yollar->dosyaYolu(o);
    if (yol)
      k.fd = linksizAc(*yol, k.boyut);
    if (k.fd < 0 && (!yol || errno == ELOOP)) {
      yol = lan_erisim::sunulabilirDosyaYolu(sb->b, o, sb->eslesmeKoku);
      if (yol)
        k.fd = dosyaAc(*yol, k.boyut);
    }
    if (k.fd < 0)
      return Karar{};
    k.yol = std::move(*yol);
    if (kaydet) {
      const qint64 boyut = k.boyut;
      // The records are the hooks' (UI thread); the answer does not wait for them.
      kayitSirala([sb, satir, boyut, s](Ic &ic) { ic.teslimKaydet(*sb->b.cihaz, *satir, boyut, s); });
    }
    return k;
  }

  ~Ic() { durdur(); }

  // Deliveries answered on the server's threads wait here for the UI thread, in order; a
  // burst of answers wakes it once rather than once per answer.
  std::mutex kayitKilidi;
  std::vector<std::function<void(Ic &)>> bekleyenKayitlar;

  void kayitSirala(std::function<void(Ic &)> kayit) {
    bool ilk = false;
    {
      std::lock_guard kilit(kayitKilidi);
      ilk = bekleyenKayitlar.empty();
      bekleyenKayitlar.push_back(std::move(kayit));
    }
    if (ilk)
      QMetaObject::invokeMethod(
          &baglam, [ic = shared_from_this()] { ic->kayitlariIsle(); }, Qt::QueuedConnection);
  }

  void kayitlariIsle() {
    std::vector<std::function<void(Ic &)>> l;
    {
      std::lock_guard kilit(kayitKilidi);
      l.swap(bekleyenKayitlar);
    }
    for (const auto &kayit : l)
      if (!sahipsiz)
        kayit(*this);
  }

  void durdur() {
    if (!sunucu)
      return;
    *duruyor = true;
    MHD_stop_daemon(sunucu);
    sunucu = nullptr;
    bagliPort = 0;
    {
      std::lock_guard kilit(bekciKilidi);
      bekciDursun = true;
      baglantilar.clear();
    }
    bekciUyandir.notify_all();
    if (bekci.joinable())
      bekci.join();
  }

  std::optional<QString> eslesmeKoku() const {
    if (!ayarlar)
      return std::nullopt;
    return ayarlar->eslesmeKlasoru();
  }

  // ---- the head time-out (server threads and the guard thread)
  static void baglantiBildirimi(void *cls, MHD_Connection *c, void **, MHD_ConnectionNotificationCode kod) {
    auto *ic = static_cast<Ic *>(cls);
    std::lock_guard kilit(ic->bekciKilidi);
    if (kod == MHD_CONNECTION_NOTIFY_CLOSED) {
      ic->baglantilar.erase(c);
      return;
    }
    const MHD_ConnectionInfo *b = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (b) {
      const bool ilk = ic->baglantilar.empty();
      const MHD_ConnectionInfo *a = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
      Baglanti yeni{b->connect_fd, Zaman::now()};
      yeni.eslesmis = a && a->client_addr && ic->eslesmisMi(a->client_addr);
      ic->baglantilar[c] = yeni;
      if (ilk)
        ic->bekciUyandir.notify_all();
    }
  }

  // A paired device's address, or this device's own viewer (loopback).
  bool eslesmisMi(const sockaddr *adres) const {
    QHostAddress a;
    a.setAddress(adres);
    const QString metin = adresMetni(a);
    return metin == u"127.0.0.1" || metin == u"::1" || tokenlar->eslesmisAdresMi(metin);
  }

  // A new connection: one from a paired device's address is taken while the library's
  // bounds allow (8 per address, kToplamEnFazla + kEslesmisPayi in all); a stranger's
  // only while fewer than kToplamEnFazla strangers' are open.
  static MHD_Result kabulPolitikasi(void *cls, const sockaddr *adres, socklen_t) {
    auto *ic = static_cast<Ic *>(cls);
    if (!adres || ic->eslesmisMi(adres))
      return MHD_YES;
    std::size_t yabanci = 0;
    {
      std::lock_guard kilit(ic->bekciKilidi);
      for (const auto &[c, b] : ic->baglantilar)
        yabanci += b.eslesmis ? 0 : 1;
    }
    if (yabanci < kToplamEnFazla)
      return MHD_YES;
    birKezYaz(kBilesen + QStringLiteral(": bağlantı sınırı dolu, eşleşmemiş adreslerin fazlası reddediliyor"));
    return MHD_NO;
  }

  // Percent-decoding of the path and the query arguments, as the library's own; a NUL
  // among the decoded bytes marks the request, which is then answered 404 (the handler
  // sees the text only up to the NUL).
  static size_t cozucu(void *cls, MHD_Connection *c, char *metin) {
    auto *ic = static_cast<Ic *>(cls);
    const size_t n = MHD_http_unescape(metin);
    if (std::memchr(metin, 0, n) != nullptr) {
      std::lock_guard kilit(ic->bekciKilidi);
      if (auto i = ic->baglantilar.find(c); i != ic->baglantilar.end())
        i->second.nulVar = true;
    }
    return n;
  }

  bool nulVarMi(MHD_Connection *c) {
    std::lock_guard kilit(bekciKilidi);
    const auto i = baglantilar.find(c);
    return i != baglantilar.end() && i->second.nulVar;
  }

  static void istekBitti(void *cls, MHD_Connection *c, void **, MHD_RequestTerminationCode) {
    auto *ic = static_cast<Ic *>(cls);
    std::lock_guard kilit(ic->bekciKilidi);
    if (auto i = ic->baglantilar.find(c); i != ic->baglantilar.end()) {
      i->second.istekte = false;
      i->second.ilkBas = false;
      i->second.nulVar = false;
      i->second.bas = Zaman::now();
    }
  }

  void basAlindi(MHD_Connection *c) {
    std::lock_guard kilit(bekciKilidi);
    if (auto i = baglantilar.find(c); i != baglantilar.end())
      i->second.istekte = true;
  }

  void bekciCalis() {
    std::unique_lock kilit(bekciKilidi);
    while (!bekciDursun) {
      // With no connection open the guard sleeps until one comes (no idle wake-ups).
      if (baglantilar.empty())
        bekciUyandir.wait(kilit, [this] { return bekciDursun || !baglantilar.empty(); });
      else
        bekciUyandir.wait_for(kilit, kBekciAraligi);
      // The first head counts from the accept; a later one from the previous answer, so
      // that a kept connection may also wait idle as long as the library lets it.
      const Zaman::time_point simdi = Zaman::now();
      const Zaman::time_point ilkSinir = simdi - std::chrono::seconds(kBaslikSuresiSn);
      const Zaman::time_point sonrakiSinir = simdi - std::chrono::seconds(kBostaSuresiSn);
      for (auto &[c, b] : baglantilar)
        if (!b.istekte && !b.kesildi && b.bas < (b.ilkBas ? ilkSinir : sonrakiSinir)) {
          // The connection's own thread sees the end of its input and closes it.
          ::shutdown(b.fd, SHUT_RDWR);
          b.kesildi = true;
        }
    }
  }

  // ---- the server's threads
  static MHD_Result istekGeldi(void *cls, MHD_Connection *c, const char *url, const char *yontem, const char *,
                               const char *, size_t *yuklemeBoyutu, void **istekDurumu) {
    auto *ic = static_cast<Ic *>(cls);
    // The server keeps a connection for the client's next request only when the answer
    // is queued after the call that brings the head, so a GET or HEAD without a body is
    // answered on the call after it (a backup's probe and its download then share one
    // connection). Anything else is answered at once and its connection closes, so no
    // request body is ever read.
    if (!*istekDurumu) {
      ic->basAlindi(c);
      if (govdesizMi(c, yontem)) {
        static char basAlindiIsareti;
        *istekDurumu = &basAlindiIsareti;
        return MHD_YES;
      }
    } else if (*yuklemeBoyutu != 0) {
      return MHD_NO; // a body after a head that announced none
    }
    try {
      return ic->istekIsle(c, url, yontem);
    } catch (const std::exception &e) {
      uyar(kBilesen + QStringLiteral(" istek hatası: ") + QString::fromUtf8(e.what()));
      return MHD_NO;
    }
  }

  MHD_Result istekIsle(MHD_Connection *c, const char *url, const char *yontem) {
    if (basBoyutu(c, url) > kBaslikEnFazla)
      return bosYanit(c, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE);
    if (nulVarMi(c))
      return bosYanit(c, MHD_HTTP_NOT_FOUND);
    if (std::strcmp(yontem, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(yontem, MHD_HTTP_METHOD_HEAD) != 0)
      return bosYanit(c, MHD_HTTP_NOT_FOUND);
    QHash<QString, QString> sorgu;
    MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, &sorguTopla, &sorgu);
    const lan_medya::Istek s = lan_medya::istekCoz(QString::fromUtf8(url), sorgu);
    if (s.rota == lan_medya::Rota::bilinmeyen)
      return bosYanit(c, MHD_HTTP_NOT_FOUND);
    if (s.rota == lan_medya::Rota::avatar)
      return avatarGonder(c);

    std::optional<QString> range;
    if (const char *r = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_RANGE))
      range = QString::fromLatin1(r);

    // A head-only request delivers nothing.
    const bool kaydet = std::strcmp(yontem, MHD_HTTP_METHOD_GET) == 0 && lan_medya::teslimKaydedilirMi(range);
    if (const std::optional<Karar> h = hizliKarar(s, kaydet)) {
      if (h->durum != MHD_HTTP_OK)
        return bosYanit(c, h->durum);
      return dosyaGonder(c, h->fd, h->boyut, range);
    }

    auto vaat = std::make_shared<std::promise<Karar>>();
    std::future<Karar> gelecek = vaat->get_future();
    const bool kendi = kendiIstemcimizMi(c);
    const std::shared_ptr<std::atomic<bool>> dur = duruyor;
    QMetaObject::invokeMethod(
        &baglam,
        [ic = shared_from_this(), s, kaydet, kendi, vaat] {
          arkaPlandaBaslat(ic->kararVer(s, kaydet, kendi, vaat), kBilesen);
        },
        Qt::QueuedConnection);
    const auto son = Zaman::now() + kKararSuresi;
    while (gelecek.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (*dur)
        return MHD_NO;
      if (Zaman::now() > son)
        return bosYanit(c, MHD_HTTP_SERVICE_UNAVAILABLE);
    }
    const Karar k = gelecek.get();
    if (k.durum != MHD_HTTP_OK)
      return bosYanit(c, k.durum);
    qint64 boyut = 0;
    const int fd = dosyaAc(k.yol, boyut);
    if (fd < 0)
      return bosYanit(c, MHD_HTTP_NOT_FOUND);
    return dosyaGonder(c, fd, boyut, range);
  }

  MHD_Result avatarGonder(MHD_Connection *c) {
    qint64 boyut = 0;
    const int fd = dosyaAc(avatarYolu, boyut);
    if (fd < 0)
      return bosYanit(c, MHD_HTTP_NOT_FOUND);
    return dosyaYaniti(c, fd, 0, boyut, MHD_HTTP_OK,
                       {{MHD_HTTP_HEADER_CONTENT_TYPE, "image/jpeg"}, {MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache"}});
  }

  // Answers with the open file `fd` (taken) of `boyut` bytes, whole or the asked range.
  MHD_Result dosyaGonder(MHD_Connection *c, int fd, qint64 boyut, const std::optional<QString> &range) {
    const lan_medya::AralikYaniti a = lan_medya::aralikCoz(range, boyut);
    const QByteArray aralik = lan_medya::icerikAraligi(a, boyut).toLatin1();
    if (a.durum == MHD_HTTP_RANGE_NOT_SATISFIABLE) {
      ::close(fd);
      return bosYanit(c, MHD_HTTP_RANGE_NOT_SATISFIABLE, aralik.constData());
    }
    QList<std::pair<const char *, QByteArray>> basliklar{{MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes"},
                                                         {MHD_HTTP_HEADER_CONTENT_TYPE, "application/octet-stream"}};
    if (!aralik.isEmpty())
      basliklar.append({MHD_HTTP_HEADER_CONTENT_RANGE, aralik});
    return dosyaYaniti(c, fd, a.bas, a.uzunluk(), unsigned(a.durum), basliklar);
  }

  // ---- the UI thread
  QCoro::Task<void> kararVer(lan_medya::Istek s, bool kaydet, bool kendiIstemci,
                             std::shared_ptr<std::promise<Karar>> vaat) {
    const std::shared_ptr<Ic> ben = shared_from_this();
    Karar k;
    try {
      if (sahipsiz) {
        k.durum = MHD_HTTP_SERVICE_UNAVAILABLE;
      } else if (!tokenlar->kabulEdilirMi(s.token)) {
        k.durum = MHD_HTTP_FORBIDDEN;
      } else if (s.rota == lan_medya::Rota::akis || s.rota == lan_medya::Rota::parcali) {
        if (!kendiIstemci)
          k.durum = MHD_HTTP_FORBIDDEN;
        else
          birKezYaz(kBilesen +
                    QStringLiteral(": canlı aktarım ve parçalı önbellek bu sürümde yok, bu yollar 404 yanıtlıyor."));
      } else {
        QCoro::Task<Karar> dosya = dosyaKarari(std::move(s), kaydet);
        k = co_await std::move(dosya);
      }
    } catch (const std::exception &e) {
      uyar(kBilesen + QStringLiteral(" istek hatası: ") + QString::fromUtf8(e.what()));
      k = Karar{};
    }
    vaat->set_value(k);
  }

  // `kaydet`: the request is a delivery to record (a whole download, or the first range).
  QCoro::Task<Karar> dosyaKarari(lan_medya::Istek s, bool kaydet) {
    if (!lan_senkron::ogeAnahtariMi(s.anahtar))
      co_return Karar{};
    const quint64 satirNesliOnce = satirNesliOku();
    QCoro::Task<std::optional<Oge>> okuma = db.ogeler().ogeGetir(s.anahtar);
    const std::optional<Oge> o = co_await std::move(okuma);
    // The owner went while the database answered: its database, settings and hooks are
    // not to be touched again.
    if (sahipsiz)
      co_return Karar{MHD_HTTP_SERVICE_UNAVAILABLE, {}};
    if (o)
      satirSakla(*o, satirNesliOnce);
    satirlariYukleGerekirse();
    if (!o || !o->cihazId.isEmpty())
      co_return Karar{};
    QCoro::Task<lan_kural::IzinBaglami> baglamOkuma = izinBaglami(s.token);
    const lan_kural::IzinBaglami b = co_await std::move(baglamOkuma);
    if (sahipsiz)
      co_return Karar{MHD_HTTP_SERVICE_UNAVAILABLE, {}};
    if (!b.cihaz || b.cihaz->eslesmeKoptu || !lan_kural::ogeIzinliMi(b, *o))
      co_return Karar{MHD_HTTP_FORBIDDEN, {}};
    const std::optional<QString> yol = lan_erisim::sunulabilirDosyaYolu(b, *o, eslesmeKoku());
    if (!yol)
      co_return Karar{};
    if (kaydet)
      teslimKaydet(*b.cihaz, *o, QFileInfo(*yol).size(), s);
    co_return Karar{MHD_HTTP_OK, *yol};
  }

  // A delivery goes to the transfer queue (a backup only) and the access log; what the
  // hooks do never changes the answer.
  void teslimKaydet(const Cihaz &cihaz, const Oge &o, qint64 boyut, const lan_medya::Istek &s) {
    const QString ad = cihazGorunenAd(cihaz);
    try {
      if (s.yedek && kancalar.gidenBasladi) {
        LanSunucuKancalari::Giden g;
        g.cihazId = cihaz.cihazId;
        g.cihazAdi = ad;
        g.dosyaAdi = o.dosyaAdi;
        g.yedek = true;
        g.tamam = s.i;
        g.toplam = s.n;
        kancalar.gidenBasladi(g);
      }
      if (kancalar.erisim) {
        const LanSunucuKancalari::Erisim e{
            cihaz.cihazId,
            ad,
            s.yedek ? LanSunucuKancalari::ErisimTuru::yedekleme : LanSunucuKancalari::ErisimTuru::karsiErisim,
            boyut,
            {ErisimDetay{o.dosyaAdi, s.yedek ? QStringLiteral("yedeklendi") : QStringLiteral("açtı (aynı Wi-Fi)"),
                         boyut, o.uuid}}};
        kancalar.erisim(e);
      }
    } catch (const std::exception &h) {
      uyar(kBilesen + QStringLiteral(": teslim kaydı yazılamadı: ") + QString::fromUtf8(h.what()));
    }
  }
};

LanMedyaHttpSunucusu::LanMedyaHttpSunucusu(Veritabani &db, std::shared_ptr<GuvenTokenKumesi> tokenlar,
                                           AyarlarServisi *ayarlar, LanSunucuKancalari kancalar, Secenekler secenekler)
    : ic_(std::make_shared<Ic>(db, tokenlar ? std::move(tokenlar) : std::make_shared<GuvenTokenKumesi>(), ayarlar,
                               std::move(kancalar), std::move(secenekler))) {}

LanMedyaHttpSunucusu::~LanMedyaHttpSunucusu() {
  durdur();
  ic_->sahipsiz = true;
  ic_->ayarlar = nullptr;
  ic_->kancalar = LanSunucuKancalari{};
  ic_->degisimler = Abonelik();
}

void LanMedyaHttpSunucusu::durdur() { ic_->durdur(); }

bool LanMedyaHttpSunucusu::dinliyorMu() const { return ic_->sunucu != nullptr; }

quint16 LanMedyaHttpSunucusu::port() const { return ic_->bagliPort; }

QCoro::Task<bool> LanMedyaHttpSunucusu::baslat() {
  const std::shared_ptr<Ic> ic = ic_;
  if (ic->sunucu)
    co_return true;
  const std::optional<QHostAddress> adres = lanAdresi();
  const quint16 port = ic->secenekler.port;
  sockaddr_in a4{};
  sockaddr_in6 a6{};
  sockaddr *adr = reinterpret_cast<sockaddr *>(&a4);
  // epoll on Linux, kIsParcacigi threads sharing the connections.
  unsigned bayraklar = MHD_USE_AUTO | MHD_USE_INTERNAL_POLLING_THREAD;
  if (adres && adres->protocol() == QAbstractSocket::IPv6Protocol) {
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(port);
    const Q_IPV6ADDR v6 = adres->toIPv6Address();
    std::memcpy(&a6.sin6_addr, &v6, sizeof v6);
    adr = reinterpret_cast<sockaddr *>(&a6);
    bayraklar |= MHD_USE_IPv6;
  } else {
    a4.sin_family = AF_INET;
    a4.sin_port = htons(port);
    a4.sin_addr.s_addr = htonl(adres ? adres->toIPv4Address() : INADDR_ANY);
  }
  QString hata;
  MHD_Daemon *d = nullptr;
  for (int deneme = 1; deneme <= kBaglamaDenemesi; ++deneme) {
    if (ic->sunucu) // a second baslat finished first
      co_return true;
    d = MHD_start_daemon(bayraklar, port, &Ic::kabulPolitikasi, ic.get(), &Ic::istekGeldi, ic.get(), //
                         MHD_OPTION_SOCK_ADDR, adr,                                                  //
                         MHD_OPTION_PER_IP_CONNECTION_LIMIT, unsigned(kKaynakBasinaEnFazla),         //
                         MHD_OPTION_CONNECTION_LIMIT, unsigned(kToplamEnFazla + kEslesmisPayi),      //
                         MHD_OPTION_CONNECTION_TIMEOUT, unsigned(kBostaSuresiSn),                    //
                         MHD_OPTION_UNESCAPE_CALLBACK, &Ic::cozucu, ic.get(),                        //
                         MHD_OPTION_CONNECTION_MEMORY_LIMIT, kBaglantiBellegi,                       //
                         MHD_OPTION_NOTIFY_CONNECTION, &Ic::baglantiBildirimi, ic.get(),             //
                         MHD_OPTION_NOTIFY_COMPLETED, &Ic::istekBitti, ic.get(),                     //
                         MHD_OPTION_THREAD_POOL_SIZE, kIsParcacigi,                                  //
                         MHD_OPTION_END);
    if (d)
      break;
    hata = QString::fromLocal8Bit(std::strerror(errno));
    if (deneme < kBaglamaDenemesi)
      co_await bekle(kBaglamaAralikMs);
  }
  if (!d) {
    uyar(kBilesen + QStringLiteral(" başlatılamadı: ") + hata);
    co_return false;
  }
  if (ic->sunucu) {
    MHD_stop_daemon(d);
    co_return true;
  }
  ic->duruyor = std::make_shared<std::atomic<bool>>(false);
  ic->sunucu = d;
  const MHD_DaemonInfo *bilgi = MHD_get_daemon_info(d, MHD_DAEMON_INFO_BIND_PORT);
  ic->bagliPort = bilgi ? bilgi->port : port;
  {
    std::lock_guard kilit(ic->bekciKilidi);
    ic->bekciDursun = false;
  }
  ic->bekci = std::thread([ham = ic.get()] { ham->bekciCalis(); });
  qInfo().noquote() << kBilesen + QStringLiteral(": %1 portunda dinleniyor").arg(ic->bagliPort);
  co_return true;
}

// ---- following a growing file

LanMedyaHttpSunucusu::DosyaTakibi::DosyaTakibi(const QString &yol, std::function<bool()> suruyorMu,
                                               std::shared_ptr<const std::atomic<bool>> dur)
    : fd_(::open(QFile::encodeName(yol).constData(), O_RDONLY | O_CLOEXEC)), suruyorMu_(std::move(suruyorMu)),
      dur_(std::move(dur)) {}

LanMedyaHttpSunucusu::DosyaTakibi::~DosyaTakibi() {
  if (fd_ >= 0)
    ::close(fd_);
}

std::optional<QByteArray> LanMedyaHttpSunucusu::DosyaTakibi::sonraki() {
  const auto kapat = [this] {
    bitti_ = true;
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  };
  if (bitti_)
    return QByteArray();
  if (fd_ < 0) {
    kapat();
    return std::nullopt;
  }
  const auto uzunluk = [this]() -> qint64 {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? qint64(st.st_size) : -1;
  };
  bool sonBakis = false;
  while (!(dur_ && *dur_)) {
    const qint64 n = uzunluk();
    if (n < 0) {
      kapat();
      return std::nullopt;
    }
    if (konum_ < n) {
      QByteArray blok(qsizetype(std::min(n - konum_, kTakipBlogu)), Qt::Uninitialized);
      const ssize_t okunan = ::pread(fd_, blok.data(), std::size_t(blok.size()), off_t(konum_));
      if (okunan < 0) {
        kapat();
        return std::nullopt;
      }
      if (okunan == 0)
        break;
      blok.truncate(qsizetype(okunan));
      konum_ += okunan;
      return blok;
    }
    if (sonBakis)
      break;
    if (suruyorMu_ && suruyorMu_()) {
      for (int i = 0; i < kTakipAraligiMs / 50 && !(dur_ && *dur_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    // The relay ended: what it wrote before it ended may have come after the last look.
    sonBakis = true;
  }
  kapat();
  return QByteArray();
}

std::unique_ptr<LanMedyaHttpSunucusu::DosyaTakibi> LanMedyaHttpSunucusu::dosyadanTakip(const QString &yol,
                                                                                       const QString &anahtar) const {
  std::function<bool()> suruyor;
  if (ic_->secenekler.aktarimSuruyorMu)
    suruyor = [f = ic_->secenekler.aktarimSuruyorMu, anahtar] { return f(anahtar); };
  return std::unique_ptr<DosyaTakibi>(new DosyaTakibi(yol, std::move(suruyor), ic_->duruyor));
}

} // namespace kavilo
