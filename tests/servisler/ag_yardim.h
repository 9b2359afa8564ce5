#pragma once

// Helpers of the network tests: the LAN address of a test, a connectivity reader driven
// by the test, a capture of log lines, and a fresh state of the network services for each
// test.

#include "cekirdek/saat.h"
#include "platform/ag_okuyucu.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/yedek/cevrim_kontrol_servisi.h"

#include <QByteArray>
#include <QDebug>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kavilo::test {

// Sets KAVILO_LAN_ADRESI for its lifetime (the LAN servers bind it and outgoing LAN
// sockets take it as their source), so that tests bind loopback addresses of their own.
class AdresKapsami {
public:
  explicit AdresKapsami(const QString &ip) : eski_(qgetenv("KAVILO_LAN_ADRESI")) {
    qputenv("KAVILO_LAN_ADRESI", ip.toLatin1());
  }
  ~AdresKapsami() {
    if (eski_.isEmpty())
      qunsetenv("KAVILO_LAN_ADRESI");
    else
      qputenv("KAVILO_LAN_ADRESI", eski_);
  }
  AdresKapsami(const AdresKapsami &) = delete;
  AdresKapsami &operator=(const AdresKapsami &) = delete;

private:
  QByteArray eski_;
};

class SahteAgOkuyucu final : public AgOkuyucu {
public:
  std::optional<QList<BaglantiTuru>> turler = QList<BaglantiTuru>{BaglantiTuru::yok};
  std::optional<std::vector<AgArayuzu>> liste = std::vector<AgArayuzu>{};

  std::optional<QList<BaglantiTuru>> baglantiTurleri() override { return turler; }
  std::optional<std::vector<AgArayuzu>> arayuzler() override { return liste; }

  // The platform reports new connection kinds.
  void degistir(QList<BaglantiTuru> t) {
    turler = t;
    bildir(std::move(t));
  }
  // The machine's interfaces now carry one IPv4 address on one Ethernet adapter
  // (nothing: no address at all).
  void adresAyarla(const std::optional<QString> &ip) {
    liste = std::vector<AgArayuzu>{};
    if (ip)
      liste->push_back(AgArayuzu{QStringLiteral("eth0"), QNetworkInterface::Ethernet, true, false, false, {*ip}});
  }
};

// Collects the log lines written while it lives.
class LogYakalayici {
public:
  LogYakalayici() : onceki_(qInstallMessageHandler(&LogYakalayici::yakala)) { etkin() = this; }
  ~LogYakalayici() {
    qInstallMessageHandler(onceki_);
    etkin() = nullptr;
  }
  QStringList satirlar;

  int say(const QString &parca) const {
    int n = 0;
    for (const auto &s : satirlar)
      n += s.contains(parca) ? 1 : 0;
    return n;
  }

private:
  static LogYakalayici *&etkin() {
    static LogYakalayici *e = nullptr;
    return e;
  }
  static void yakala(QtMsgType, const QMessageLogContext &, const QString &m) {
    if (etkin())
      etkin()->satirlar.push_back(m);
  }
  QtMessageHandler onceki_;
};

// A fake clock, a fake reader and fresh service state for one test.
struct AgOrtami {
  SahteSaat saat;
  SaatKapsami kapsam{saat};
  std::shared_ptr<SahteAgOkuyucu> okuyucu = std::make_shared<SahteAgOkuyucu>();

  AgOrtami() {
    AgBaglantiServisi::testIcinSifirla(okuyucu);
    CevrimKontrolServisi::testIcinSifirla();
  }
  ~AgOrtami() {
    AgBaglantiServisi::testIcinSifirla();
    CevrimKontrolServisi::testIcinSifirla();
  }
};

} // namespace kavilo::test
