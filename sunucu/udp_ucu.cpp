/*
 * Answers a fixed UDP request with the address and port it came from, so a client behind a NAT
 * learns how it appears from outside. dinle() binds the socket and hands its readyRead to oku(),
 * which empties the queue, records accepted senders in hafiza_ and replies. When sinirli_ is set,
 * izinVer() first charges a token bucket per source address and then one shared by all sources.
 */
#include "sunucu/udp_ucu.h"

#include "cekirdek/saat.h"
#include "sunucu/nat_kayitlari.h"
#include "sunucu/sunucu_kurallari.h"

#include <QDebug>
#include <QJsonObject>
#include <QUdpSocket>

#include <algorithm>

namespace kavilo::sunucu {

namespace {

constexpr QByteArrayView kIstek = R"({"tip":"stun_istek"})";

// Takes one token from `k` (capacity `kapasite`, refilled at `hiz` a second).
bool _al(double &jeton, qint64 &son, double kapasite, double hiz, qint64 simdiMs) {
  // At 4 tokens a second, 250 ms adds one. A clock that stepped back adds nothing, and since `son`
  // never moves back, no interval is credited twice.
  if (simdiMs > son)
    jeton = std::min(kapasite, jeton + double(simdiMs - son) * hiz / 1000.0);
  son = std::max(son, simdiMs);
  if (jeton < 1.0)
    return false;
  jeton -= 1.0;
  return true;
}

} // namespace

QByteArray stunYaniti(const QString &ip, quint16 port) {
  return cerceve(QJsonObject{{QStringLiteral("tip"), QStringLiteral("stun_yaniti")},
                             {QStringLiteral("ip"), ip},
                             {QStringLiteral("port"), int(port)}})
      .toUtf8();
}

// Compared byte for byte, not parsed: the same JSON with other spacing is no request.
bool stunIstegiMi(QByteArrayView veri) { return veri == kIstek; }

UdpUcu::UdpUcu(StunHafizasi &hafiza, bool sinirli, QObject *ebeveyn)
    : QObject(ebeveyn), hafiza_(hafiza), sinirli_(sinirli) {}

UdpUcu::~UdpUcu() = default;

std::optional<quint16> UdpUcu::dinle(const QHostAddress &adres, quint16 port) {
  soket_ = new QUdpSocket(this);
  if (!soket_->bind(adres, port, QAbstractSocket::DontShareAddress)) {
    qWarning().noquote() << QStringLiteral("Sunucu: UDP portu açılamadı: ") + soket_->errorString();
    delete soket_;
    soket_ = nullptr;
    return std::nullopt;
  }
  port_ = soket_->localPort();
  connect(soket_, &QUdpSocket::readyRead, this, &UdpUcu::oku);
  return port_;
}

bool UdpUcu::izinVer(const QString &kaynak, qint64 simdiMs) {
  if (kovalar_.size() >= kovaEsigi_) {
    // A bucket untouched for this long is full again: forgetting it changes nothing.
    const qint64 dolmaMs = qint64(kKaynakKapasite / kKaynakSaniyede * 1000.0);
    for (auto it = kovalar_.begin(); it != kovalar_.end();)
      it = simdiMs - it->son > dolmaMs ? kovalar_.erase(it) : std::next(it);
    // Doubling what survived keeps sweeps rare: 3000 buckets left give a threshold of 6000, 1000
    // left give 4096.
    kovaEsigi_ = std::max<qsizetype>(4096, kovalar_.size() * 2);
  }
  auto it = kovalar_.find(kaynak);
  if (it == kovalar_.end())
    it = kovalar_.insert(kaynak, Kova{kKaynakKapasite, simdiMs});
  // The source pays first, so one over its own limit takes nothing from the shared bucket.
  if (!_al(it->jeton, it->son, kKaynakKapasite, kKaynakSaniyede, simdiMs))
    return false;
  if (!_al(toplam_.jeton, toplam_.son, kToplamSaniyede, kToplamSaniyede, simdiMs)) {
    it->jeton += 1.0; // not this source's fault
    return false;
  }
  return true;
}

void UdpUcu::oku() {
  char tampon[kEnBuyukDatagram];
  while (soket_->hasPendingDatagrams()) {
    const qint64 boy = soket_->pendingDatagramSize();
    QHostAddress kaynak;
    quint16 kaynakPort = 0;
    if (boy < 0 || boy > kEnBuyukDatagram) {
      // A zero-length read discards the datagram; left queued, it would keep this loop running
      // forever.
      soket_->readDatagram(nullptr, 0);
      ++atilan_;
      continue;
    }
    const qint64 n = soket_->readDatagram(tampon, sizeof tampon, &kaynak, &kaynakPort);
    if (n < 0 || !stunIstegiMi(QByteArrayView(tampon, n)) || kaynakPort == 0) {
      ++atilan_;
      continue;
    }
    const QString ip = adresMetni(kaynak);
    const qint64 simdi = saat().simdiMs();
    if (sinirli_ && !izinVer(ip, simdi)) {
      ++atilan_;
      continue;
    }
    hafiza_.gordu(ip, kaynakPort, simdi);
    soket_->writeDatagram(stunYaniti(ip, kaynakPort), kaynak, kaynakPort);
    ++yanitlanan_;
  }
}

} // namespace kavilo::sunucu
