/*
 * Learns the device's public UDP address from the signalling server and tests whether datagrams
 * get through directly to a paired device. Everything runs over one UDP socket: oku turns each
 * datagram that holds a JSON object into an event on datagramlar_, and a running discovery or
 * punch listens there and picks out its own answers by type and sender. The ties to the signalling
 * client and the database come in as a NatTestBaglantilari, which natTestBaglantilari fills.
 * otomatikBaslat starts a first discovery and then answers incoming test requests, each by a
 * discovery followed by a punch.
 */
#include "servisler/internet/internet_nat_test_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/tercih_deposu.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QUdpSocket>

#include <cmath>

namespace kavilo {

InternetNatTestServisi *internetNatTest = nullptr;

namespace {

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("NatTest: ") + metin; }

// `a` and `b` are one host (an IPv4-mapped IPv6 address is its IPv4 one).
bool _ayniAdres(const QHostAddress &a, const QHostAddress &b) {
  return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}

QString _adresMetni(const QHostAddress &a) {
  bool dort = false;
  const quint32 v4 = a.toIPv4Address(&dort);
  return dort ? QHostAddress(v4).toString() : a.toString();
}

// Waits `ms` or until `bitis` completes, whichever comes first.
QCoro::Task<void> _beklerken(std::shared_ptr<TekSeferlikBitis> bitis, qint64 ms) {
  // The coroutine awaits this second completion, which either the timer or `bitis` finishes.
  auto zaman = std::make_shared<TekSeferlikBitis>();
  std::unique_ptr<Zamanlayici> z = saat().zamanlayiciYap();
  z->baslat(ms, false, [zaman] { zaman->tamamla(); });
  const QMetaObject::Connection c =
      QObject::connect(bitis.get(), &TekSeferlikBitis::tamamlandi, zaman.get(), [zaman] { zaman->tamamla(); });
  // A `bitis` completed before the connect above will not signal this connection, so without the
  // check the full `ms` would pass for nothing.
  if (!bitis->bittiMi()) {
    auto g = zaman->bekle();
    co_await g;
  }
  QObject::disconnect(c);
}

} // namespace

// Reads an object with `ip` and `port`; the port may be a number or numeric text. An `ip` that is
// not a numeric address is kept as it stands, so callers parse it again before they use it.
std::optional<UdpAdres> udpAdresiOku(const QJsonValue &d) {
  if (!d.isObject())
    return std::nullopt;
  const QJsonObject o = d.toObject();
  const QJsonValue ip = o.value(QStringLiteral("ip"));
  const QJsonValue port = o.value(QStringLiteral("port"));
  if (!ip.isString() || ip.toString().isEmpty())
    return std::nullopt;
  // -1 marks an unreadable port and fails the range check below: 8081 and " 8081 " pass, while
  // 8081.5, "abc" and 0 give nothing.
  qint64 p = -1;
  if (port.isDouble() && std::isfinite(port.toDouble()) && port.toDouble() == std::floor(port.toDouble())) {
    p = qint64(port.toDouble());
  } else if (port.isString()) {
    bool tamam = false;
    p = port.toString().trimmed().toLongLong(&tamam);
    if (!tamam)
      p = -1;
  }
  if (p < 1 || p > 65535)
    return std::nullopt;
  UdpAdres a;
  QHostAddress h;
  a.ip = h.setAddress(ip.toString()) ? _adresMetni(h) : ip.toString();
  a.port = int(p);
  return a;
}

// Binds the service to the client and, where given, the database and preferences. The callbacks
// notice a destroyed client through the QPointer, but `db` and the two stream pointers are plain,
// so their owners must outlive the use of the result.
NatTestBaglantilari natTestBaglantilari(InternetEslesmeServisi &istemci, Veritabani *db, TercihDeposu *tercihler) {
  NatTestBaglantilari b;
  QPointer<InternetEslesmeServisi> i(&istemci);
  b.sunucuAdresi = [i]() -> std::optional<QHostAddress> {
    if (!i)
      return std::nullopt;
    return i->sunucuAdresi();
  };
  if (tercihler) {
    // A stored port outside 1 to 65535 falls back as well: 70000 gives 8081, not its truncated
    // 16-bit value.
    const qint64 port = tercihler->tamsayi(QStringLiteral("nat_udp_port")).value_or(8081);
    b.sunucuPortu = port > 0 && port <= 65535 ? quint16(port) : quint16(8081);
  }
  b.bildir = [i](const UdpAdres &a) {
    if (i)
      i->udpEndpointBildir(a);
  };
  if (db) {
    b.satiraYaz = [db](const QString &cihazId, const UdpAdres &a) {
      // The values are passed as parameters, not captured: the coroutine frame keeps its
      // parameters, while the lambda object is gone at the end of this statement.
      arkaPlandaBaslat(
          [](Veritabani *db, QString id, UdpAdres a) -> QCoro::Task<void> {
            auto g = db->cihazlar().cihazUdpUcNoktasiGuncelle(id, a.ip, a.port);
            co_await g;
          }(db, cihazId, a),
          QStringLiteral("NatTest"));
    };
  }
  b.istekler = &istemci.natTestIstekleri();
  b.baglantilar = &istemci.baglantiKuruldu();
  return b;
}

InternetNatTestServisi::InternetNatTestServisi(NatTestBaglantilari baglantilar, QObject *ebeveyn)
    : QObject(ebeveyn), b_(std::move(baglantilar)) {
  // A newly made connection may mean another network and so another public address; the cached one
  // is dropped and the next call asks again.
  if (b_.baglantilar)
    baglantiAboneligi_ = b_.baglantilar->dinle(this, [this](const std::monostate &) { adresiUnut(); });
}

InternetNatTestServisi::~InternetNatTestServisi() = default;

// Gives the cached address only while it is younger than kAdresOmruMs. The age is taken on the
// monotonic clock, so setting the system time does not change it.
std::optional<UdpAdres> InternetNatTestServisi::adresim() const {
  if (adresim_ && saat().monotonMs() - adresZamani_ < kAdresOmruMs)
    return adresim_;
  return std::nullopt;
}

quint16 InternetNatTestServisi::yerelPort() const { return soket_ ? soket_->localPort() : quint16(0); }

void InternetNatTestServisi::adresiUnut() { adresim_.reset(); }

// Opens the socket once, on a port the system picks, and keeps it. A NAT ties the public address
// to the local port, so discovery and punching have to share this socket.
bool InternetNatTestServisi::soketiAc() {
  if (soket_)
    return true;
  auto *s = new QUdpSocket(this);
  // Dual-stack where the system has IPv6, else IPv4 alone.
  if (!s->bind(QHostAddress::Any, 0) && !s->bind(QHostAddress::AnyIPv4, 0)) {
    _kaydet(QStringLiteral("adres keşfi hata: ") + s->errorString());
    delete s;
    return false;
  }
  soket_ = s;
  connect(soket_, &QUdpSocket::readyRead, this, &InternetNatTestServisi::oku);
  return true;
}

void InternetNatTestServisi::oku() {
  char tampon[kEnBuyukDatagram];
  // Drains everything pending, since readyRead is not emitted again for datagrams left unread. The
  // socket is tested anew each round because listeners run inside the loop.
  while (soket_ && soket_->hasPendingDatagrams()) {
    const qint64 boy = soket_->pendingDatagramSize();
    if (boy < 0 || boy > kEnBuyukDatagram) {
      // A zero-length read discards the oversized datagram; left in place, it would stay at the
      // head of the queue and block those behind it.
      soket_->readDatagram(nullptr, 0);
      continue;
    }
    QHostAddress kaynak;
    quint16 port = 0;
    const qint64 n = soket_->readDatagram(tampon, sizeof tampon, &kaynak, &port);
    if (n < 0)
      continue;
    QJsonParseError h{};
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(tampon, n), &h);
    if (h.error != QJsonParseError::NoError || !d.isObject())
      continue;
    QJsonObject o = d.object();
    // Added after parsing, so these replace any fields of the same name in the datagram and
    // listeners compare the real sender.
    o.insert(QStringLiteral("_gonderenIp"), _adresMetni(kaynak));
    o.insert(QStringLiteral("_gonderenPort"), int(port));
    datagramlar_.yayinla(o);
  }
}

// True means that the socket took the datagram, not that it arrived.
bool InternetNatTestServisi::gonder(const QJsonObject &m, const QHostAddress &adres, quint16 port) {
  if (!soket_)
    return false;
  return soket_->writeDatagram(QJsonDocument(m).toJson(QJsonDocument::Compact), adres, port) >= 0;
}

// Returns the cached address, joins a discovery already running, or starts one. The address is
// reported only by a new discovery, not when it comes from the cache.
QCoro::Task<std::optional<UdpAdres>> InternetNatTestServisi::adresimiKesfetVeBildir() {
  // (No variable declared in the if: g++ 12 ends its life before co_return copies it.)
  std::optional<UdpAdres> taze = adresim();
  if (taze && soket_)
    co_return taze;
  // Parallel callers wait for the running discovery and take its result from kesifSonucu_, so only
  // one request is under way.
  if (kesifSuruyor_) {
    const std::shared_ptr<TekSeferlikBitis> bitis = kesifSuruyor_;
    auto g = bitis->bekle();
    co_await g;
    const std::optional<UdpAdres> ortak = kesifSonucu_;
    co_return ortak;
  }
  QPointer<InternetNatTestServisi> ben(this);
  auto bitis = std::make_shared<TekSeferlikBitis>();
  kesifSuruyor_ = bitis;
  auto g = kesif();
  std::optional<UdpAdres> sonuc = co_await g;
  if (!ben)
    co_return std::nullopt;
  // The result is stored and the running mark cleared before the waiters are released, so whoever
  // resumes finds the finished result and a later call can start afresh.
  kesifSonucu_ = sonuc;
  kesifSuruyor_.reset();
  bitis->tamamla();
  co_return sonuc;
}

// Sends a single request and waits at most kKesifSuresiMs, without a retry. It needs the
// signalling connection, since the server's address is taken from it.
QCoro::Task<std::optional<UdpAdres>> InternetNatTestServisi::kesif() {
  if (!soketiAc())
    co_return std::nullopt;
  const std::optional<QHostAddress> sunucu = b_.sunucuAdresi ? b_.sunucuAdresi() : std::nullopt;
  if (!sunucu || sunucu->isNull()) {
    _kaydet(QStringLiteral("adres keşfi hata: sinyal sunucusuna bağlı değil"));
    co_return std::nullopt;
  }
  const quint16 sunucuPortu = b_.sunucuPortu;
  auto cevap = std::make_shared<TekSeferlikBitis>();
  auto bulunan = std::make_shared<std::optional<UdpAdres>>();
  // Only the server's own answer counts: its address and its port.
  Abonelik dinleme = datagramlar_.dinle(this, [=](const QJsonObject &o) {
    // The first valid answer wins; later ones must not change a result already taken.
    if (bulunan->has_value() || o.value(QStringLiteral("tip")).toString() != QLatin1String("stun_yaniti"))
      return;
    if (!_ayniAdres(QHostAddress(o.value(QStringLiteral("_gonderenIp")).toString()), *sunucu) ||
        o.value(QStringLiteral("_gonderenPort")).toInt() != sunucuPortu)
      return;
    std::optional<UdpAdres> a = udpAdresiOku(o);
    // udpAdresiOku lets text through that is no numeric address, so that is refused here.
    if (!a || QHostAddress(a->ip).isNull())
      return;
    *bulunan = std::move(a);
    cevap->tamamla();
  });
  // The listener is in place before the request leaves, so the answer cannot come in unheard.
  if (!gonder(QJsonObject{{QStringLiteral("tip"), QStringLiteral("stun_istek")}}, *sunucu, sunucuPortu)) {
    _kaydet(QStringLiteral("adres keşfi hata: ") + soket_->errorString());
    co_return std::nullopt;
  }
  QPointer<InternetNatTestServisi> ben(this);
  auto bekle = _beklerken(cevap, kKesifSuresiMs);
  co_await bekle;
  if (!ben)
    co_return std::nullopt;
  dinleme.birak();
  if (!bulunan->has_value()) {
    _kaydet(QStringLiteral("mini-STUN yanıt vermedi (zaman aşımı)."));
    co_return std::nullopt;
  }
  adresim_ = **bulunan;
  adresZamani_ = saat().monotonMs();
  if (b_.bildir)
    b_.bildir(*adresim_);
  _kaydet(QStringLiteral("kendi genel UDP adresim: %1:%2").arg(adresim_->ip).arg(adresim_->port));
  const std::optional<UdpAdres> bulunanAdres = adresim_;
  co_return bulunanAdres;
}

// Gives nothing for an endpoint that cannot be used, false when no socket opens or no answer
// comes, and true once the endpoint itself has been heard.
QCoro::Task<std::optional<bool>> InternetNatTestServisi::punchDene(UdpAdres uc) {
  const QHostAddress hedef(uc.ip);
  if (hedef.isNull() || uc.port < 1 || uc.port > 65535)
    co_return std::nullopt;
  if (!soketiAc())
    co_return false;
  const quint16 hedefPort = quint16(uc.port);
  auto basari = std::make_shared<TekSeferlikBitis>();
  // Only the endpoint being punched counts.
  Abonelik dinleme = datagramlar_.dinle(this, [=, this](const QJsonObject &o) {
    const QString tip = o.value(QStringLiteral("tip")).toString();
    if (tip != QLatin1String("nat_punch") && tip != QLatin1String("nat_punch_ack"))
      return;
    const QHostAddress kaynak(o.value(QStringLiteral("_gonderenIp")).toString());
    if (!_ayniAdres(kaynak, hedef) || o.value(QStringLiteral("_gonderenPort")).toInt() != hedefPort)
      return;
    // A punch from the other side is acknowledged so that it can succeed there too. It also counts
    // as success here, since it shows that the peer's datagrams get in.
    if (tip == QLatin1String("nat_punch"))
      gonder(QJsonObject{{QStringLiteral("tip"), QStringLiteral("nat_punch_ack")}}, kaynak, hedefPort);
    basari->tamamla();
  });
  QPointer<InternetNatTestServisi> ben(this);
  // Sending opens this side's NAT towards the peer, and early punches may be dropped until the
  // peer has sent as well, hence the repeats. Success is looked at only between intervals, so a
  // round in progress runs to its end.
  for (int i = 0; i < kPunchSayisi && !basari->bittiMi(); ++i) {
    gonder(QJsonObject{{QStringLiteral("tip"), QStringLiteral("nat_punch")}}, hedef, hedefPort);
    auto g = bekle(kPunchAraligiMs);
    co_await g;
    if (!ben)
      co_return false;
  }
  // An answer to the last punches may still be on its way, so listening goes on for up to
  // kGecYanitMs.
  if (!basari->bittiMi()) {
    auto g = _beklerken(basari, kGecYanitMs);
    co_await g;
    if (!ben)
      co_return false;
  }
  dinleme.birak();
  co_return basari->bittiMi();
}

// Runs own discovery first, which reports a newly found address to the server. Its result is not
// checked: the punch needs only the requester's endpoint.
QCoro::Task<void> InternetNatTestServisi::istegiYanitla(NatTestIstegi istek) {
  _kaydet(istek.gonderenCihazId + QStringLiteral(" bizden karşılıklı test istedi."));
  QPointer<InternetNatTestServisi> ben(this);
  auto kesif = adresimiKesfetVeBildir();
  co_await kesif;
  if (!ben)
    co_return;
  if (!istek.gonderenUdp) {
    _kaydet(QStringLiteral("gönderenin UDP adresi bilinmiyor (henüz STUN yapmamış), punch denenemiyor."));
    co_return;
  }
  const UdpAdres uc = *istek.gonderenUdp;
  if (QHostAddress(uc.ip).isNull())
    co_return; // an address that does not parse: no punch and no result line
  // The endpoint is stored before the punch, whatever the outcome of the test.
  if (!istek.gonderenCihazId.isEmpty() && b_.satiraYaz)
    b_.satiraYaz(istek.gonderenCihazId, uc);
  auto punch = punchDene(uc);
  const std::optional<bool> sonuc = co_await punch;
  if (!ben || !sonuc)
    co_return;
  _kaydet(istek.gonderenCihazId + QStringLiteral(" ile OTOMATİK (karşı taraf) punch ") +
          (*sonuc ? QStringLiteral("BAŞARILI") : QStringLiteral("başarısız")) + u'.');
}

// Starts a discovery without waiting for it and subscribes to test requests. A second call
// replaces the subscription, so a request is not answered twice.
void InternetNatTestServisi::otomatikBaslat() {
  arkaPlandaBaslat(
      [](QPointer<InternetNatTestServisi> s) -> QCoro::Task<void> {
        if (!s)
          co_return;
        auto g = s->adresimiKesfetVeBildir();
        co_await g;
      }(this),
      QStringLiteral("NatTest"));
  istekAboneligi_.birak();
  if (b_.istekler)
    istekAboneligi_ = b_.istekler->dinle(this, [this](const NatTestIstegi &i) {
      arkaPlandaBaslat(istegiYanitla(i), QStringLiteral("NatTest"));
    });
}

// The start-up must have set internetNatTest before this call; while it is null the test is
// skipped with a log line.
void internetNatTestiBaslat() {
  if (!internetNatTest) {
    birKezYaz(QStringLiteral("Baslangic: NAT testi yok → atlandı."));
    return;
  }
  internetNatTest->otomatikBaslat();
}

} // namespace kavilo
