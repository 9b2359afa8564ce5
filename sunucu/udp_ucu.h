#pragma once

// The server's UDP port (8081 unless told): the small STUN-like exchange by which a
// device learns its public UDP endpoint. A datagram that is exactly {"tip":"stun_istek"}
// is answered with {"ip", "port", "tip":"stun_yaniti"}, the source address (IPv4 in its
// plain form) and port as this socket saw them; everything else is dropped unanswered,
// as are datagrams over 512 bytes.
//
// An answer is larger than its request, so a forged source would make the port a
// reflector: each source address gets at most kKaynakSaniyede answers a second (a burst
// of kKaynakKapasite), and the port at most kToplamSaniyede in all. Each answered
// endpoint goes into the STUN memory, which `udp_endpoint_bildir` checks.
//
// Server event loop only.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <optional>

class QUdpSocket;

namespace kavilo::sunucu {

class StunHafizasi;

// The answer to `ip`:`port`, as one compact JSON text.
QByteArray stunYaniti(const QString &ip, quint16 port);
// Whether `veri` is a request the port answers.
bool stunIstegiMi(QByteArrayView veri);

class UdpUcu final : public QObject {
  Q_OBJECT
public:
  static constexpr qsizetype kEnBuyukDatagram = 512;
  static constexpr double kKaynakKapasite = 20;
  static constexpr double kKaynakSaniyede = 5;
  static constexpr double kToplamSaniyede = 2000;

  // `sinirli` false: no answer limits (the benchmark's --hiz-siniri-yok).
  UdpUcu(StunHafizasi &hafiza, bool sinirli = true, QObject *ebeveyn = nullptr);
  ~UdpUcu() override;

  // Binds `adres`:`port` (0: a free one); the bound port, or nothing (logged).
  std::optional<quint16> dinle(const QHostAddress &adres, quint16 port);
  quint16 port() const { return port_; }
  // Read-outs for tests and the log.
  qint64 yanitlanan() const { return yanitlanan_; }
  qint64 atilan() const { return atilan_; }

private:
  void oku();
  bool izinVer(const QString &kaynak, qint64 simdiMs);

  StunHafizasi &hafiza_;
  bool sinirli_ = true;
  QUdpSocket *soket_ = nullptr;
  quint16 port_ = 0;
  struct Kova {
    double jeton = kKaynakKapasite;
    qint64 son = 0;
  };
  QHash<QString, Kova> kovalar_;
  qsizetype kovaEsigi_ = 4096;
  Kova toplam_{kToplamSaniyede, 0};
  qint64 yanitlanan_ = 0;
  qint64 atilan_ = 0;
};

} // namespace kavilo::sunucu
