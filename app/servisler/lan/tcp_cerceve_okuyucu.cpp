#include "servisler/lan/tcp_cerceve_okuyucu.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <coroutine>
#include <utility>
#include <vector>

namespace kavilo {

namespace {

// What the socket itself may buffer before it stops reading from the system.
constexpr qint64 kSoketTamponu = 1024 * 1024;

const char *const kZamanAsimiMetni = "JSON satırı okunamadı";

} // namespace

struct TcpCerceveOkuyucu::Durum {
  struct Bekleyen;

  QPointer<QAbstractSocket> _soket;
  QByteArray _tampon;
  std::vector<Bekleyen *> _bekleyenler;
  bool _kapandi = false;
  // Bytes at the start of the buffer already known to hold no line feed.
  qsizetype taranan = 0;
  qint64 sinir = kDogrulamaOncesiSinir;
  std::vector<QMetaObject::Connection> baglantilar;
  // Long lines: the limit of the current line once it passed `sinir` (0: not decided).
  std::function<qint64(QByteArrayView)> uzunSinir;
  std::shared_ptr<SatirButcesi> butce;
  qint64 uzunSatirSiniri = 0;
  qint64 butcedenAlinan = 0;
  bool butceAsildi = false;

  ~Durum() { butceyiDuzelt(0); }

  qint64 satirSiniri() const { return std::max(sinir, uzunSatirSiniri); }

  // What the buffer holds beyond `sinir` is the budget's: takes or gives back the
  // difference for a buffer of `boyut` bytes; false when the budget lacks it.
  bool butceyiDuzelt(qint64 boyut) {
    if (!butce)
      return true;
    const qint64 gereken = std::max<qint64>(0, boyut - sinir);
    const qint64 fark = gereken - butcedenAlinan;
    if (!butce->ayir(fark))
      return false;
    butcedenAlinan = gereken;
    return true;
  }

  // Moves bytes from the socket into the buffer, up to one line of the bound and its
  // line feed.
  void cek() {
    if (!_soket)
      return;
    const qint64 tavan = satirSiniri() + 1;
    while (_tampon.size() < tavan) {
      const qint64 hazir = _soket->bytesAvailable();
      if (hazir <= 0)
        break;
      const qint64 n = std::min(hazir, tavan - _tampon.size());
      const qsizetype eski = _tampon.size();
      if (!butceyiDuzelt(eski + n)) {
        butceAsildi = true;
        break;
      }
      _tampon.resize(eski + n);
      const qint64 r = _soket->read(_tampon.data() + eski, n);
      _tampon.resize(eski + std::max<qint64>(r, 0));
      butceyiDuzelt(_tampon.size());
      if (r <= 0)
        break;
    }
  }

  void kapat() {
    _kapandi = true;
    for (const auto &b : baglantilar)
      QObject::disconnect(b);
    baglantilar.clear();
  }

  void uyandir();
};

// One wait of a read for more bytes, the end of the connection, or its time.
struct TcpCerceveOkuyucu::Durum::Bekleyen {
  std::shared_ptr<Durum> d;
  qint64 ms;
  std::unique_ptr<Zamanlayici> z;
  std::coroutine_handle<> h;
  bool bitti = false;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> hh) {
    h = hh;
    d->_bekleyenler.push_back(this);
    z = saat().zamanlayiciYap();
    z->baslat(ms, false, [this] { uyan(); });
  }
  void await_resume() const noexcept {}

  void uyan() {
    if (bitti)
      return;
    bitti = true;
    z->durdur();
    std::erase(d->_bekleyenler, this);
    h.resume(); // may end the read and free this object: touch nothing after it
  }
};

void TcpCerceveOkuyucu::Durum::uyandir() {
  const auto liste = std::exchange(_bekleyenler, {});
  for (Bekleyen *b : liste)
    b->uyan();
}

TcpCerceveOkuyucu::TcpCerceveOkuyucu(QAbstractSocket *soket, qint64 sinir) : d_(std::make_shared<Durum>()) {
  d_->_soket = soket;
  d_->sinir = std::max<qint64>(sinir, 1);
  KAVILO_ASSERT(soket != nullptr, d_->_kapandi = true; return );
  soket->setReadBufferSize(kSoketTamponu);
  const std::weak_ptr<Durum> zayif = d_;
  d_->baglantilar.push_back(QObject::connect(soket, &QIODevice::readyRead, soket, [zayif] {
    if (auto d = zayif.lock()) {
      d->cek();
      d->uyandir();
    }
  }));
  const auto bitir = [zayif] {
    if (auto d = zayif.lock()) {
      d->cek();
      d->kapat();
      d->uyandir();
    }
  };
  d_->baglantilar.push_back(QObject::connect(soket, &QAbstractSocket::disconnected, soket, bitir));
  d_->baglantilar.push_back(QObject::connect(soket, &QAbstractSocket::errorOccurred, soket,
                                             [bitir](QAbstractSocket::SocketError) { bitir(); }));
  d_->baglantilar.push_back(QObject::connect(soket, &QObject::destroyed, [zayif] {
    if (auto d = zayif.lock()) {
      d->kapat();
      d->uyandir();
    }
  }));
  d_->cek();
  if (soket->state() == QAbstractSocket::UnconnectedState)
    d_->kapat();
}

TcpCerceveOkuyucu::~TcpCerceveOkuyucu() {
  // A read still waiting keeps the shared state and ends, on the next turn of the event
  // loop, as on a closed connection.
  d_->kapat();
  if (!d_->_bekleyenler.empty())
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [d = d_] { d->uyandir(); }, Qt::QueuedConnection);
}

void TcpCerceveOkuyucu::sinirAyarla(qint64 sinir) {
  KAVILO_ASSERT(sinir > 0, return );
  d_->sinir = sinir;
  d_->cek();
}

qint64 TcpCerceveOkuyucu::sinir() const { return d_->sinir; }

void TcpCerceveOkuyucu::uzunSatirlar(std::function<qint64(QByteArrayView)> uzunSinir,
                                     std::shared_ptr<SatirButcesi> butce) {
  d_->butceyiDuzelt(0);
  d_->uzunSinir = std::move(uzunSinir);
  d_->butce = std::move(butce);
  d_->butceyiDuzelt(d_->_tampon.size());
  d_->cek();
}

bool TcpCerceveOkuyucu::bitti() const { return d_->_kapandi && !d_->_tampon.contains('\n'); }

QCoro::Task<std::optional<QByteArray>> TcpCerceveOkuyucu::satirOku(qint64 sureMs) {
  const std::shared_ptr<Durum> d = d_;
  const qint64 sonZaman = saat().simdiMs() + sureMs;
  for (;;) {
    const qsizetype i = d->_tampon.indexOf('\n', d->taranan);
    if (i < 0) {
      d->taranan = d->_tampon.size();
      if (d->_tampon.size() > d->sinir && d->uzunSatirSiniri == 0 && d->uzunSinir) {
        // A line of a kind that may be long goes on to its own limit.
        d->uzunSatirSiniri = std::max<qint64>(d->uzunSinir(QByteArrayView(d->_tampon).first(d->sinir)), 0);
        if (d->uzunSatirSiniri > d->sinir) {
          d->cek();
          continue;
        }
      }
      if (d->_tampon.size() > d->satirSiniri())
        throw SatirBicimHatasi("satır sınırı aşıldı");
      if (d->butceAsildi)
        throw SatirButcesiHatasi("satır bütçesi aşıldı");
      if (d->_kapandi)
        co_return std::nullopt;
      const qint64 kalan = sonZaman - saat().simdiMs();
      if (kalan <= 0)
        throw ZamanAsimiHatasi(kZamanAsimiMetni);
      Durum::Bekleyen bekleyen{d, kalan, nullptr, {}, false};
      co_await std::move(bekleyen);
      continue;
    }
    // A long line that came whole behind the one before it is decided here.
    if (i > d->sinir && d->uzunSatirSiniri == 0 && d->uzunSinir)
      d->uzunSatirSiniri = std::max<qint64>(d->uzunSinir(QByteArrayView(d->_tampon).first(d->sinir)), 0);
    if (i > d->satirSiniri())
      throw SatirBicimHatasi("satır sınırı aşıldı");
    QByteArray satir;
    if (d->_tampon.size() - (i + 1) < i) {
      // The line is most of the buffer: the buffer itself goes out as the line, and what
      // follows it is copied into a new one made ready for a line of the same length.
      QByteArray geri;
      geri.reserve(std::min<qsizetype>(i + 1, d->satirSiniri() + 1));
      geri.append(QByteArrayView(d->_tampon).sliced(i + 1));
      satir = std::move(d->_tampon);
      satir.truncate(i);
      d->_tampon = std::move(geri);
    } else {
      satir = d->_tampon.left(i);
      d->_tampon.remove(0, i + 1);
    }
    if (d->butce && d->_tampon.capacity() > 2 * (d->_tampon.size() + d->sinir))
      d->_tampon.squeeze();
    d->taranan = 0;
    d->uzunSatirSiniri = 0;
    d->butceAsildi = false;
    d->butceyiDuzelt(d->_tampon.size());
    d->cek();
    if (!satir.isEmpty())
      co_return satir;
  }
}

QCoro::Task<std::optional<QJsonObject>> TcpCerceveOkuyucu::oku(qint64 sureMs) {
  std::optional<QByteArray> satir = co_await satirOku(sureMs);
  if (!satir)
    co_return std::nullopt;
  QCoro::Task<std::optional<QJsonObject>> cozum = coz(std::move(*satir));
  co_return co_await std::move(cozum);
}

QCoro::Task<std::optional<QJsonObject>> TcpCerceveOkuyucu::coz(QByteArray satir) {
  if (satir.size() < kIscideCozmeEsigi)
    co_return jsonSatiriCoz(satir);
  // The task is made outside the co_await: g++ 12 frees a temporary's captures twice there.
  auto cozucu = [s = std::move(satir)] { return jsonSatiriCoz(s); };
  QCoro::Task<std::optional<QJsonObject>> gorev = isciyeVer(std::move(cozucu));
  std::optional<QJsonObject> nesne = co_await std::move(gorev);
  co_return nesne;
}

void tcpJsonGonder(QAbstractSocket &soket, const QByteArray &jsonMetni) {
  // Two writes into the socket's buffer, which keeps the text shared instead of copying a
  // file chunk's line once more.
  soket.write(jsonMetni);
  soket.write("\n", 1);
}

} // namespace kavilo
