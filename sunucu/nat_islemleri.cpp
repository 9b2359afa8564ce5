// The NAT test's requests of a server connection.
//
// `udp_endpoint_bildir` {ip, port} is what the device says its public UDP endpoint is.
// Taken as it comes, a device could name anyone's endpoint and have its peers punch
// there; so it is kept only when the address is the one this connection comes from and
// the server's UDP port saw a `stun_istek` from that address and port in the last
// 2 minutes. Nothing is answered.
//
// `nat_test_iste` {hedefCihazId} asks the target to test towards this device: the
// target gets `nat_test_istegi_geldi` {gonderenCihazId, gonderenUdp} and the asker
// `nat_test_karsi_udp` with the target's endpoint ({hedefCihazId, udp: {ip, port}}, and
// the same flat as cihazId, ip, port). Only between two devices of one account or with
// a pairing the server recorded, to an online target, at most once per pair in 30 s.

#include "sunucu/sunucu_oturumu.h"

#include "cekirdek/saat.h"
#include "sunucu/nat_kayitlari.h"
#include "sunucu/sunucu_deposu.h"

#include <QHostAddress>
#include <QPointer>

#include <cmath>

namespace kavilo::sunucu {

namespace {

QJsonObject _udp(const CihazKaydi &c) {
  return {{QStringLiteral("ip"), c.udpIp}, {QStringLiteral("port"), c.udpPort.value_or(0)}};
}

bool _udpVar(const std::optional<CihazKaydi> &c) { return c && !c->udpIp.isEmpty() && c->udpPort.value_or(0) > 0; }

} // namespace

QCoro::Task<void> SunucuOturumu::udpUcNoktasiBildir(QJsonObject m) {
  if (!kanitli_ || !baglam_.stun)
    co_return;
  const QJsonValue ipDegeri = m.value(QStringLiteral("ip"));
  const QJsonValue portDegeri = m.value(QStringLiteral("port"));
  QHostAddress adres;
  const double p = portDegeri.toDouble(-1);
  if (!ipDegeri.isString() || !adres.setAddress(ipDegeri.toString()) || !portDegeri.isDouble() || p != std::floor(p) ||
      p < 1 || p > 65535) {
    birKezBildir(16, QStringLiteral("udp_endpoint_bildir: geçersiz adres atıldı"));
    co_return;
  }
  const QString ip = adresMetni(adres);
  const quint16 port = quint16(p);
  if (ip != genelIp_ || !baglam_.stun->yakindaGordu(ip, port, saat().simdiMs(), kStunPenceresiMs)) {
    birKezBildir(17, QStringLiteral("udp_endpoint_bildir: bağlantının adresi değil ya da STUN görülmedi, atıldı"));
    co_return;
  }
  auto yaz = depo_.udpUcNoktasiYaz(cihazId_, ip, port);
  co_await yaz;
}

QCoro::Task<void> SunucuOturumu::natTestIste(QJsonObject m) {
  if (!kanitli_ || !baglam_.natCiftleri)
    co_return;
  const QJsonValue hedefDegeri = m.value(QStringLiteral("hedefCihazId"));
  if (!cihazIdGecerliMi(hedefDegeri) || hedefDegeri.toString() == cihazId_) {
    birKezBildir(18, QStringLiteral("nat_test_iste: geçersiz hedef atıldı"));
    co_return;
  }
  const QString hedef = hedefDegeri.toString();
  QPointer<SunucuOturumu> ben(this);
  auto benGorevi = depo_.cihazGetir(cihazId_);
  const std::optional<CihazKaydi> benim = co_await benGorevi;
  if (!ben)
    co_return;
  auto hedefGorevi = depo_.cihazGetir(hedef);
  const std::optional<CihazKaydi> karsi = co_await hedefGorevi;
  if (!ben)
    co_return;
  bool izinli = benim && karsi && !benim->hesapId.isEmpty() && benim->hesapId == karsi->hesapId;
  if (!izinli && karsi) {
    auto eslesmeGorevi = depo_.eslesmeler({cihazId_});
    const std::vector<EslesmeKaydi> eslesmeler = co_await eslesmeGorevi;
    if (!ben)
      co_return;
    izinli = std::any_of(eslesmeler.begin(), eslesmeler.end(), [&](const EslesmeKaydi &e) {
      return (e.cihazA == cihazId_ && e.cihazB == hedef) || (e.cihazB == cihazId_ && e.cihazA == hedef);
    });
  }
  if (!izinli) {
    birKezBildir(19, QStringLiteral("nat_test_iste: eşleşmemiş cihaza istek atıldı"));
    co_return;
  }
  if (!baglam_.natCiftleri->izinVer(cihazId_, hedef, saat().simdiMs(), kNatCiftPenceresiMs)) {
    birKezBildir(20, QStringLiteral("nat_test_iste: aynı çift için 30 sn dolmadan istek atıldı"));
    co_return;
  }
  QJsonObject giden{{QStringLiteral("tip"), QStringLiteral("nat_test_istegi_geldi")},
                    {QStringLiteral("gonderenCihazId"), cihazId_}};
  if (_udpVar(benim))
    giden.insert(QStringLiteral("gonderenUdp"), _udp(*benim));
  if (!harita_.teslimEt(hedef, cerceve(giden)))
    co_return;
  QJsonObject karsiUdp{{QStringLiteral("tip"), QStringLiteral("nat_test_karsi_udp")},
                       {QStringLiteral("hedefCihazId"), hedef},
                       {QStringLiteral("cihazId"), hedef}};
  if (_udpVar(karsi)) {
    karsiUdp.insert(QStringLiteral("udp"), _udp(*karsi));
    karsiUdp.insert(QStringLiteral("ip"), karsi->udpIp);
    karsiUdp.insert(QStringLiteral("port"), *karsi->udpPort);
  }
  cerceveGonder(cerceve(karsiUdp));
  qInfo().noquote() << QStringLiteral("Sunucu: NAT testi isteği ") + cihazId_ + QStringLiteral(" → ") + hedef;
}

} // namespace kavilo::sunucu
