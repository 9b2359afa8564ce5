#pragma once

// The NAT test: this device's public UDP endpoint, learnt from the signalling server's
// UDP port ("stun_istek" → "stun_yaniti" {ip, port}), reported to the server
// (`udp_endpoint_bildir`), and the answer to a paired device's test: a hole punched
// towards its endpoint ("nat_punch" up to 8 times 300 ms apart, then 500 ms for a late
// answer; a "nat_punch" that comes in is answered "nat_punch_ack"). The service never
// asks for a test itself: the server forwards a peer's (`nat_test_istegi_geldi`).
//
// Each datagram is one JSON object in UTF-8; one over 512 bytes is dropped before it is
// read. One UDP socket, dual-stack on a port the system chooses, opened on first need.
// The server's address is the one the signalling connection is connected to (IPv4 or
// IPv6), so datagrams follow a fail-over; the port is the preference `nat_udp_port`
// (8081).
//
// What counts, from whom: a "stun_yaniti" only from the server's address and port; a
// "nat_punch" or "nat_punch_ack" only from the endpoint being punched (a third host can
// neither set the endpoint that is reported nor fake a punch's success). The endpoint is
// kept 60 s at most (a UDP mapping lives seconds to minutes), and forgotten at each new
// signalling connection and network change (adresiUnut).
//
// All times from saat(). UI thread only; one instance lives in the process-wide
// `internetNatTest`.

#include "cekirdek/akis.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QUdpSocket;

namespace kavilo {

class InternetEslesmeServisi;
class TekSeferlikBitis;
class TercihDeposu;
class Veritabani;

// What the service needs of the rest of the program; tests set the parts directly.
struct NatTestBaglantilari {
  // The address of the signalling server the client is connected to; nothing while not.
  std::function<std::optional<QHostAddress>()> sunucuAdresi;
  quint16 sunucuPortu = 8081;
  // Reports the endpoint to the server (dropped without a connection).
  std::function<void(const UdpAdres &)> bildir;
  // Stores a peer's endpoint on its device row (update only); failures are ignored.
  std::function<void(const QString &cihazId, const UdpAdres &)> satiraYaz;
  // The tests forwarded by the server, and each new signalling connection.
  const Akis<NatTestIstegi> *istekler = nullptr;
  const Akis<std::monostate> *baglantilar = nullptr;
};

// The connections to the signalling client and, when given, the device table.
NatTestBaglantilari natTestBaglantilari(InternetEslesmeServisi &istemci, Veritabani *db, TercihDeposu *tercihler);

// The endpoint of a JSON object {ip, port}: `ip` a text (an IPv4-mapped IPv6 address in
// its IPv4 form; a text that is no address is kept as it is), `port` a number or a
// numeric text in 1..65535. Nothing for anything else (no ip, a port out of range).
std::optional<UdpAdres> udpAdresiOku(const QJsonValue &d);

class InternetNatTestServisi final : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 kKesifSuresiMs = 5'000;
  static constexpr int kPunchSayisi = 8;
  static constexpr qint64 kPunchAraligiMs = 300;
  static constexpr qint64 kGecYanitMs = 500;
  static constexpr qint64 kAdresOmruMs = 60'000;
  static constexpr qsizetype kEnBuyukDatagram = 512;

  explicit InternetNatTestServisi(NatTestBaglantilari baglantilar, QObject *ebeveyn = nullptr);
  ~InternetNatTestServisi() override;

  // Starts a discovery (not awaited) and (re)subscribes to the forwarded tests, so each
  // is answered once.
  void otomatikBaslat();
  // Forgets the endpoint (a new network, a new signalling connection).
  void adresiUnut();

  // The own endpoint while it is fresh: the stored one, else one exchange with the
  // server (concurrent callers share it), reported when it comes; nothing on a time-out
  // or an error (logged).
  QCoro::Task<std::optional<UdpAdres>> adresimiKesfetVeBildir();
  // Punches towards `uc`: true once it answered. Nothing when its address does not parse
  // (no datagram goes out).
  QCoro::Task<std::optional<bool>> punchDene(UdpAdres uc);
  // Answers one forwarded test (the subscription of otomatikBaslat).
  QCoro::Task<void> istegiYanitla(NatTestIstegi istek);

  std::optional<UdpAdres> adresim() const;
  // The socket's own port (0 before it is open), for tests.
  quint16 yerelPort() const;

private:
  bool soketiAc();
  void oku();
  bool gonder(const QJsonObject &m, const QHostAddress &adres, quint16 port);
  QCoro::Task<std::optional<UdpAdres>> kesif();

  NatTestBaglantilari b_;
  QUdpSocket *soket_ = nullptr;
  // Decoded datagrams with "_gonderenIp" (text) and "_gonderenPort" added.
  Akis<QJsonObject> datagramlar_;
  std::optional<UdpAdres> adresim_;
  qint64 adresZamani_ = 0;
  std::shared_ptr<TekSeferlikBitis> kesifSuruyor_;
  std::optional<UdpAdres> kesifSonucu_;
  Abonelik istekAboneligi_;
  Abonelik baglantiAboneligi_;
};

// The process's NAT test, set once by the start-up; null until then.
extern InternetNatTestServisi *internetNatTest;
// otomatikBaslat of `internetNatTest` (the gated start, the end of the first setup);
// without the service, one log line.
void internetNatTestiBaslat();

} // namespace kavilo
