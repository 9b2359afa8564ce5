/*
 * Works out the machine's connection kinds and reports them when they change. The reader picks one
 * trigger when it is built, the signals of a QNetworkInformation backend or a repeating timer, and
 * both lead to yenile(), which reads the kinds anew and passes them to bildir(). A reading comes
 * from the backend when it can name the medium, otherwise from the interface list, completed with
 * sysfs facts and classified by the functions in ag_bicim. The list kept in son_ decides whether a
 * reading counts as a change.
 */
#include "platform/ag_okuyucu.h"

#include "cekirdek/saat.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QPointer>

#include <algorithm>

namespace kavilo {

void AgOkuyucu::bildir(QList<BaglantiTuru> turler) {
  turler = duzenle(std::move(turler));
  // son_ is still empty when no starting list could be read, and then the first report is
  // published whatever it holds. It is replaced before publishing, so a report set off by a
  // listener is compared with the new list.
  if (son_ && *son_ == turler)
    return;
  son_ = turler;
  degisimler_.yayinla(turler);
}

void AgOkuyucu::baslangicAyarla(QList<BaglantiTuru> turler) { son_ = duzenle(std::move(turler)); }

QList<BaglantiTuru> AgOkuyucu::duzenle(QList<BaglantiTuru> turler) {
  std::sort(turler.begin(), turler.end());
  // std::unique drops only equal neighbours, so the sort has to come first. Sorting also makes two
  // readings comparable whatever order they came in: {vpn, wifi, vpn} becomes {wifi, vpn}, in the
  // order of the enum.
  turler.erase(std::unique(turler.begin(), turler.end()), turler.end());
  return turler;
}

namespace ag_bicim {

namespace {

bool onekliMi(const QString &ad, std::initializer_list<const char *> onekler) {
  const QString k = ad.toLower();
  return std::any_of(onekler.begin(), onekler.end(), [&](const char *o) { return k.startsWith(QLatin1String(o)); });
}

} // namespace

bool sanalArayuzMu(const AgArayuzu &a) {
  if (a.geriDongu || a.tur == QNetworkInterface::Loopback || a.sanalKopru)
    return true;
  return onekliMi(a.ad, {"docker", "veth", "virbr"});
}

bool tunelArayuzuMu(const AgArayuzu &a) {
  return a.tur == QNetworkInterface::Virtual || onekliMi(a.ad, {"tun", "tap", "wg"});
}

QList<BaglantiTuru> arayuzlerdenTurler(const std::vector<AgArayuzu> &arayuzler) {
  QList<BaglantiTuru> l;
  for (const auto &a : arayuzler) {
    if (!a.calisiyor || sanalArayuzMu(a))
      continue;
    // Tunnels are settled before the type is looked at: a running tap0 that reports Ethernet
    // counts as vpn, not as ethernet.
    if (tunelArayuzuMu(a)) {
      l.push_back(BaglantiTuru::vpn);
      continue;
    }
    switch (a.tur) {
    case QNetworkInterface::Wifi:
      l.push_back(BaglantiTuru::wifi);
      break;
    case QNetworkInterface::Ethernet:
      l.push_back(BaglantiTuru::ethernet);
      break;
    case QNetworkInterface::Ppp:
    case QNetworkInterface::Ieee80216:
    case QNetworkInterface::Phonet:
      l.push_back(BaglantiTuru::mobil);
      break;
    default:
      l.push_back(BaglantiTuru::diger);
      break;
    }
  }
  std::sort(l.begin(), l.end());
  l.erase(std::unique(l.begin(), l.end()), l.end());
  // yok goes only into an empty list, so it does not stand beside another kind. With lo, docker0
  // and an unplugged eth0 the loop adds nothing and the result is {yok}.
  if (l.isEmpty())
    l.push_back(BaglantiTuru::yok);
  return l;
}

} // namespace ag_bicim

namespace {

constexpr qint64 kYoklamaAraligiMs = 5000;

// sysfs facts that QNetworkInterface does not give.
bool kablosuzMu(const QString &ad) {
  return QFileInfo::exists(QStringLiteral("/sys/class/net/%1/phy80211").arg(ad)) ||
         QFileInfo::exists(QStringLiteral("/sys/class/net/%1/wireless").arg(ad));
}

// A bridge is virtual unless a port listed under brif has a device entry in sysfs. A bridge
// without ports therefore counts as virtual too.
bool sanalKopruMu(const QString &ad) {
  const QString kok = QStringLiteral("/sys/class/net/%1/").arg(ad);
  if (!QFileInfo(kok + QStringLiteral("bridge")).isDir())
    return false;
  const QStringList portlar =
      QDir(kok + QStringLiteral("brif")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
  for (const QString &p : portlar)
    if (QFileInfo::exists(QStringLiteral("/sys/class/net/%1/device").arg(p)))
      return false;
  return true;
}

std::vector<AgArayuzu> arayuzleriOku() {
  std::vector<AgArayuzu> l;
  const auto hepsi = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface &n : hepsi) {
    AgArayuzu a;
    a.ad = n.name();
    a.tur = n.type();
    // The type decides the kind later, so a wireless adapter listed as Ethernet has to be
    // corrected here or it would be reported as ethernet.
    if (a.tur == QNetworkInterface::Ethernet && kablosuzMu(a.ad))
      a.tur = QNetworkInterface::Wifi;
    const auto b = n.flags();
    a.calisiyor = b.testFlag(QNetworkInterface::IsUp) && b.testFlag(QNetworkInterface::IsRunning);
    a.geriDongu = b.testFlag(QNetworkInterface::IsLoopBack);
    a.sanalKopru = sanalKopruMu(a.ad);
    for (const QNetworkAddressEntry &e : n.addressEntries())
      a.adresler.push_back(e.ip().toString());
    l.push_back(std::move(a));
  }
  return l;
}

class GercekAgOkuyucu final : public AgOkuyucu {
public:
  GercekAgOkuyucu() {
    using F = QNetworkInformation::Feature;
    if (QNetworkInformation::loadBackendByFeatures(F::Reachability | F::TransportMedium))
      bilgi_ = QNetworkInformation::instance();
    if (bilgi_) {
      qInfo().noquote()
          << QStringLiteral("AgOkuyucu: bağlantı bilgisi '%1' arka ucundan izleniyor").arg(bilgi_->backendName());
      // The lambdas hold this reader but use bilgi_ as their context, so destroying the reader
      // does not end the connections by itself; the destructor has to cut them.
      QObject::connect(bilgi_, &QNetworkInformation::reachabilityChanged, bilgi_, [this] { yenile(); });
      QObject::connect(bilgi_, &QNetworkInformation::transportMediumChanged, bilgi_, [this] { yenile(); });
    } else {
      qInfo().noquote() << QStringLiteral("AgOkuyucu: bağlantı bilgisi arka ucu yok, ağ arayüzleri yoklanıyor");
      yoklama_ = saat().zamanlayiciYap();
      yoklama_->baslat(kYoklamaAraligiMs, true, [this] { yenile(); });
    }
    // The first reading becomes the baseline without being published, so listeners hear only of
    // later differences.
    if (auto t = oku())
      baslangicAyarla(*t);
  }

  ~GercekAgOkuyucu() override {
    if (bilgi_)
      QObject::disconnect(bilgi_.data(), nullptr, nullptr, nullptr);
  }

  std::optional<QList<BaglantiTuru>> baglantiTurleri() override { return oku(); }

  std::optional<std::vector<AgArayuzu>> arayuzler() override { return arayuzleriOku(); }

private:
  // A reading that fails is skipped and leaves son_ alone, so a passing failure is not reported as
  // a lost connection.
  void yenile() {
    if (auto t = oku())
      bildir(*t);
  }

  std::optional<QList<BaglantiTuru>> oku() {
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    if (bilgi_) {
      const R r = bilgi_->reachability();
      if (r == R::Disconnected)
        return QList<BaglantiTuru>{BaglantiTuru::yok};
      if (r != R::Unknown) {
        switch (bilgi_->transportMedium()) {
        case M::WiFi:
          return QList<BaglantiTuru>{BaglantiTuru::wifi};
        case M::Ethernet:
          return QList<BaglantiTuru>{BaglantiTuru::ethernet};
        case M::Cellular:
          return QList<BaglantiTuru>{BaglantiTuru::mobil};
        case M::Bluetooth:
          return QList<BaglantiTuru>{BaglantiTuru::bluetooth};
        case M::Unknown:
          break; // the interfaces tell
        }
      }
    }
    const auto l = arayuzleriOku();
    if (l.empty())
      return std::nullopt; // not even loopback: the listing failed
    return ag_bicim::arayuzlerdenTurler(l);
  }

  // Becomes null when QNetworkInformation is destroyed, which the shared reader can outlive; oku()
  // then falls back to the interface list.
  QPointer<QNetworkInformation> bilgi_;
  std::unique_ptr<Zamanlayici> yoklama_;
};

} // namespace

std::shared_ptr<AgOkuyucu> varsayilanAgOkuyucu() {
  // Kept until the process ends, past the destruction of statics (Qt's own included).
  static auto *o = new std::shared_ptr<AgOkuyucu>(std::make_shared<GercekAgOkuyucu>());
  return *o;
}

} // namespace kavilo
