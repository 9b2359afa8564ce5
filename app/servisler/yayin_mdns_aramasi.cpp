/*
 * Connects the casting library's service search to the Avahi daemon. The installed factory opens a
 * client for each search and wraps it in a browse object, which turns resolved instances into the
 * library's service records and publishes them on its own stream. Destroying the browse ends the
 * search.
 */
#include "servisler/yayin_mdns_aramasi.h"

#include "platform/avahi_mdns.h"

#include "telvora/mdns_discovery.h"

#include <QHostAddress>
#include <QSet>

#include <stdexcept>

namespace kavilo {

namespace {

// One search: its own client of the daemon and a browse of one service type. Each
// instance is reported once, under its first IPv4 address.
class AvahiYayinAramasi : public telvora::MdnsDiscovery::Browse {
public:
  AvahiYayinAramasi(std::unique_ptr<AvahiMdns> istemci, const QString &tur) : istemci_(std::move(istemci)), tur_(tur) {
    // Avahi names the type without the domain.
    QString avahiTuru = tur;
    // The suffix is six characters long: "_googlecast._tcp.local" becomes "_googlecast._tcp".
    if (avahiTuru.endsWith(QLatin1StringView(".local")))
      avahiTuru.chop(6);
    istemci_->taramaBaslat(avahiTuru, [this](const MdnsOlayi &o) { olay(o); });
  }
  ~AvahiYayinAramasi() override {
    // The browse stops first, so no event is published into a disposed stream.
    istemci_->taramaDurdur();
    akis_.dispose();
  }
  telvora::Broadcast<telvora::MdnsServiceInfo> &services() override { return akis_; }

private:
  void olay(const MdnsOlayi &o) {
    if (o.tur != MdnsOlayi::Tur::cozuldu || bildirilen_.contains(o.ad))
      return;
    QString ipv4;
    for (const auto &a : o.adresler)
      if (QHostAddress(a).protocol() == QAbstractSocket::IPv4Protocol) {
        ipv4 = a;
        break;
      }
    if (ipv4.isEmpty() || o.port == 0)
      return;
    // Marked only once an address and a port are known: an instance first resolved with IPv6 alone
    // stays unmarked and is reported when a later event brings an IPv4 address.
    bildirilen_.insert(o.ad);
    telvora::MdnsServiceInfo bilgi;
    // Built with the type as the library asked for it, domain included, not with the shortened
    // one.
    bilgi.name = o.ad + QLatin1Char('.') + tur_;
    bilgi.address = ipv4;
    bilgi.port = o.port;
    bilgi.txt = telvora::MdnsServiceInfo::parseTxt(o.txtMetinleri);
    akis_.publish(bilgi);
  }

  std::unique_ptr<AvahiMdns> istemci_;
  QString tur_;
  QSet<QString> bildirilen_;
  telvora::Broadcast<telvora::MdnsServiceInfo> akis_;
};

} // namespace

void yayinMdnsAramasiniKur() {
  telvora::MdnsDiscovery::setLookup([](const QString &tur) -> std::unique_ptr<telvora::MdnsDiscovery::Browse> {
    auto istemci = AvahiMdns::baglan();
    // The exception tells the library that the search could not start; an empty stream would look
    // like a network without devices.
    if (!istemci)
      throw std::runtime_error("avahi-daemon does not answer");
    return std::make_unique<AvahiYayinAramasi>(std::move(istemci), tur);
  });
}

} // namespace kavilo
