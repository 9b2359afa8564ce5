/*
 * Serves JPEG pictures from memory over HTTP, each under a random token. Adding a picture starts
 * the libmicrohttpd daemon if needed, stores the bytes under a new token and returns the URL; the
 * daemon's thread later takes the token out of the request path and looks the bytes up. The
 * picture table and its age order are shared between the two threads and guarded by one mutex,
 * while the daemon handle and base address are used without it by the owner's methods. Closing
 * stops the daemon before it empties the table.
 */
#include "servisler/medya/yayin_foto_sunucusu.h"

#include <QHash>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QStringList>

#include <microhttpd.h>
#include <openssl/rand.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <deque>
#include <mutex>

namespace kavilo {

namespace {

// These are unsigned because they pass through the variable argument list of MHD_start_daemon,
// which reads each as an unsigned int and converts nothing.
constexpr unsigned kFotoBaglantiSiniri = 16;
constexpr unsigned kFotoAdresBasinaSinir = 4;
constexpr unsigned kFotoSessizlikSn = 10;

// What the server handed out, for walks that check what the TV fetched (off unless
// QT_LOGGING_RULES turns "kavilo.yayin.foto.debug" on): the asker, the path and the answer.
Q_LOGGING_CATEGORY(fotoSunucusuKayitlari, "kavilo.yayin.foto", QtInfoMsg)

void fotoIstegiYaz(MHD_Connection *c, const char *yontem, const char *url, unsigned durum, qsizetype boyut) {
  // Checked first so that a disabled category costs no address lookup or text formatting on the
  // server thread.
  if (!fotoSunucusuKayitlari().isDebugEnabled())
    return;
  QString kim;
  if (const MHD_ConnectionInfo *b = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
      b != nullptr && b->client_addr != nullptr)
    kim = QHostAddress(b->client_addr).toString();
  qCDebug(fotoSunucusuKayitlari).noquote()
      << QStringLiteral("YayinFotoSunucusu: %1 %2 %3 → %4 %5 bayt")
             .arg(kim, QString::fromLatin1(yontem), QString::fromUtf8(url).left(200))
             .arg(durum)
             .arg(boyut);
}

MHD_Result fotoBosYanit(MHD_Connection *c, unsigned durum) {
  MHD_Response *y = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  if (y == nullptr)
    return MHD_NO;
  MHD_set_response_options(y, MHD_RF_HTTP_1_0_SERVER, MHD_RO_END);
  MHD_add_response_header(y, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result r = MHD_queue_response(c, durum, y);
  // Queuing takes its own reference to the response, so this gives up ours and the bytes live
  // until MHD has sent them. Leaving it out would leak one response per request.
  MHD_destroy_response(y);
  return r;
}

} // namespace

// The state the daemon thread reaches through the `cls` pointer. It must stay at one address and
// outlive the daemon, hence the heap allocation and the kapat call in the destructor.
struct YayinFotoSunucusu::Ic {
  MHD_Daemon *sunucu = nullptr;
  QString taban;
  mutable std::mutex kilit;
  QHash<QString, QByteArray> resimler;
  // Tokens in the order added, oldest at the front. It holds the same tokens as `resimler`; change
  // both under `kilit`.
  std::deque<QString> sira;

  static MHD_Result istekGeldi(void *cls, MHD_Connection *c, const char *url, const char *yontem, const char *,
                               const char *, size_t *yuklemeBoyutu, void **durum) {
    // The first call of a request only announces it; the answer goes on the second,
    // after any body was read (and dropped).
    if (*durum == nullptr) {
      // Only the address of this variable is used, as a non-null mark that the request was already
      // announced; its value is never read, so all requests can share it.
      static int isaret;
      *durum = &isaret;
      return MHD_YES;
    }
    // Setting the size to zero tells MHD the body bytes were consumed. It calls again, and the
    // answer is queued once a call brings no more.
    if (*yuklemeBoyutu != 0) {
      *yuklemeBoyutu = 0;
      return MHD_YES;
    }
    auto *ic = static_cast<Ic *>(cls);
    const QString jeton = yoldanJeton(QString::fromUtf8(url));
    QByteArray resim;
    {
      // The lock covers the lookup alone. The QByteArray copy shares its data by reference count,
      // so the picture stays valid here even if ekle evicts it while the answer is being built.
      std::lock_guard k(ic->kilit);
      resim = ic->resimler.value(jeton);
    }
    // ekle refuses empty pictures, so empty bytes can only mean an unknown or evicted token.
    if (jeton.isEmpty() || resim.isEmpty()) {
      fotoIstegiYaz(c, yontem, url, MHD_HTTP_NOT_FOUND, 0);
      return fotoBosYanit(c, MHD_HTTP_NOT_FOUND);
    }
    fotoIstegiYaz(c, yontem, url, MHD_HTTP_OK, resim.size());
    // MHD copies the bytes; for HEAD it writes the length of the body it leaves out.
    MHD_Response *y = MHD_create_response_from_buffer(size_t(resim.size()), resim.data(), MHD_RESPMEM_MUST_COPY);
    if (y == nullptr)
      return MHD_NO;
    MHD_set_response_options(y, MHD_RF_HTTP_1_0_SERVER, MHD_RO_END);
    MHD_add_response_header(y, MHD_HTTP_HEADER_CONTENT_TYPE, "image/jpeg");
    MHD_add_response_header(y, MHD_HTTP_HEADER_ACCEPT_RANGES, "none");
    MHD_add_response_header(y, "contentFeatures.dlna.org",
                            "DLNA.ORG_PN=JPEG_LRG;DLNA.ORG_OP=00;DLNA.ORG_FLAGS=00d00000000000000000000000000000");
    MHD_add_response_header(y, "transferMode.dlna.org", "Interactive");
    MHD_add_response_header(y, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result r = MHD_queue_response(c, MHD_HTTP_OK, y);
    MHD_destroy_response(y);
    return r;
  }
};

YayinFotoSunucusu::YayinFotoSunucusu() : ic_(std::make_unique<Ic>()) {}

YayinFotoSunucusu::~YayinFotoSunucusu() { kapat(); }

bool YayinFotoSunucusu::calisiyor() const { return ic_->sunucu != nullptr; }

QString YayinFotoSunucusu::taban() const { return ic_->taban; }

// "/f/0123456789abcdef.jpg?x=1" loses its query, splits into "f" and "0123456789abcdef.jpg", and
// gives "0123456789abcdef". Empty segments are skipped, so doubled slashes do not count; "/f/a/b"
// has three segments and gives an empty token.
QString YayinFotoSunucusu::yoldanJeton(const QString &yol) {
  const QString yalin = yol.section('?', 0, 0);
  QStringList parcalar = yalin.split('/', Qt::SkipEmptyParts);
  if (parcalar.size() != 2 || parcalar[0] != QLatin1String("f"))
    return {};
  return parcalar[1].remove(QStringLiteral(".jpg"));
}

QString YayinFotoSunucusu::yeniJeton() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1)
    return {};
  static const char *onaltilik = "0123456789abcdef";
  QString out;
  // Each random byte gives one digit from its low four bits, so 0xa7 adds "7" and 16 bytes make 16
  // digits.
  for (unsigned char x : b)
    out += QLatin1Char(onaltilik[x & 0x0f]);
  return out;
}

QString YayinFotoSunucusu::ekle(QByteArray jpeg, const QString &yerelAdres) {
  if (jpeg.isEmpty())
    return {};
  // `yerelAdres` matters only when the server is not running; later calls keep the existing
  // binding until kapat.
  if (ic_->sunucu == nullptr) {
    sockaddr_in adres{};
    adres.sin_family = AF_INET;
    adres.sin_port = 0;
    const QHostAddress a(yerelAdres);
    const bool belirli = !yerelAdres.isEmpty() && a.protocol() == QAbstractSocket::IPv4Protocol;
    // toIPv4Address returns host byte order and the socket address needs network order. An empty,
    // IPv6 or unreadable address binds to all interfaces.
    adres.sin_addr.s_addr = belirli ? htonl(a.toIPv4Address()) : htonl(INADDR_ANY);
    ic_->sunucu = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_SUPPRESS_DATE_NO_CLOCK, 0,
                                   nullptr, nullptr, &Ic::istekGeldi, ic_.get(), MHD_OPTION_SOCK_ADDR,
                                   reinterpret_cast<const sockaddr *>(&adres), MHD_OPTION_CONNECTION_LIMIT,
                                   kFotoBaglantiSiniri, MHD_OPTION_PER_IP_CONNECTION_LIMIT, kFotoAdresBasinaSinir,
                                   MHD_OPTION_CONNECTION_TIMEOUT, kFotoSessizlikSn, MHD_OPTION_END);
    if (ic_->sunucu == nullptr)
      return {};
    // Port 0 let the system choose, so the real port has to be asked for before the base URL can
    // be built.
    const MHD_DaemonInfo *b = MHD_get_daemon_info(ic_->sunucu, MHD_DAEMON_INFO_BIND_PORT);
    const quint16 port = b ? b->port : 0;
    ic_->taban = QStringLiteral("http://%1:%2").arg(belirli ? yerelAdres : QStringLiteral("0.0.0.0")).arg(port);
  }
  const QString jeton = yeniJeton();
  if (jeton.isEmpty())
    return {};
  {
    std::lock_guard k(ic_->kilit);
    ic_->resimler.insert(jeton, std::move(jpeg));
    ic_->sira.push_back(jeton);
    // A fifth picture makes the size 5, above kEnFazlaResim, so the front token and its bytes go
    // together and the URL made from it answers 404 from then on.
    while (ic_->sira.size() > size_t(kEnFazlaResim)) {
      ic_->resimler.remove(ic_->sira.front());
      ic_->sira.pop_front();
    }
  }
  return ic_->taban + "/f/" + jeton + ".jpg";
}

void YayinFotoSunucusu::kapat() {
  if (ic_->sunucu != nullptr) {
    // Stopping waits for the daemon's thread, and a request there may be waiting for `kilit`. The
    // lock must therefore not be held here, or both would wait forever.
    MHD_stop_daemon(ic_->sunucu);
    ic_->sunucu = nullptr;
  }
  ic_->taban.clear();
  std::lock_guard k(ic_->kilit);
  ic_->resimler.clear();
  ic_->sira.clear();
}

} // namespace kavilo
