/*
 * Works out whether Wi-Fi or Ethernet is present, which IPv4 address to announce and when the
 * network identity changes. The pure rules in ag_bicim turn an interface listing into an address
 * and an address into an identity; the static methods feed them from the reader held in one
 * process-wide AgDurumu. Both streams are built on first access and listen to the reader's
 * connectivity changes: the type stream waits for quiet with a single replaceable timer, while the
 * identity stream gives each change its own delayed check and adds a periodic one, all ending in
 * kimlikKontrolu.
 */
#include "servisler/ag_baglanti_servisi.h"

#include "cekirdek/saat.h"

#include <QDebug>
#include <QHostAddress>

#include <algorithm>
#include <exception>

namespace kavilo {

namespace ag_bicim {

std::optional<QString> yerelIpv4Sec(const std::vector<AgArayuzu> &arayuzler) {
  QStringList toplanan;
  for (const auto &a : arayuzler) {
    if (!a.calisiyor || sanalArayuzMu(a) || tunelArayuzuMu(a))
      continue;
    if (a.ad.toLower().startsWith(QLatin1String("p2p")))
      continue;
    for (const QString &metin : a.adresler) {
      QHostAddress ad;
      if (!ad.setAddress(metin) || ad.protocol() != QAbstractSocket::IPv4Protocol)
        continue;
      if (ad.isLoopback() || ad.isLinkLocal())
        continue;
      const QString d = ad.toString();
      if (d.startsWith(QLatin1String("169.254")) || d.startsWith(QLatin1String("192.168.49.")))
        continue;
      toplanan.push_back(d);
    }
  }
  if (toplanan.isEmpty())
    return std::nullopt;
  const auto ozel = std::find_if(toplanan.cbegin(), toplanan.cend(), ozelAgMi);
  return ozel != toplanan.cend() ? *ozel : toplanan.front();
}

bool ozelAgMi(const QString &adres) {
  const QStringList p = adres.split(QLatin1Char('.'));
  if (p.size() != 4)
    return false;
  bool ok1 = false, ok2 = false;
  const int a = p[0].toInt(&ok1);
  const int b = p[1].toInt(&ok2);
  if (!ok1 || !ok2)
    return false;
  return a == 10 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31);
}

std::optional<QString> agKimligiHesapla(const std::optional<QString> &adres) {
  if (!adres)
    return std::nullopt;
  const qsizetype nokta = adres->lastIndexOf(QLatin1Char('.'));
  return *adres + QLatin1Char('|') + (nokta < 0 ? *adres : adres->left(nokta));
}

} // namespace ag_bicim

namespace {

// Members are destroyed in reverse order, so timers and subscriptions go before the streams they
// publish to, and the reader goes last. Keep that order when adding fields.
struct AgDurumu {
  std::shared_ptr<AgOkuyucu> okuyucu;

  // Network-type stream.
  std::optional<Akis<bool>> turAkisi;
  Abonelik turAboneligi;
  std::unique_ptr<Zamanlayici> turZamanlayici;
  bool hesaplanan = false;
  std::optional<bool> sonYayinlanan;

  // Identity.
  std::optional<QString> sonKimlik;
  std::optional<Akis<std::optional<QString>>> kimlikAkisi;
  Abonelik kimlikAboneligi;
  std::vector<std::unique_ptr<Zamanlayici>> gecikmeliKontroller;
  std::unique_ptr<Zamanlayici> periyodikKontrol;
};

AgDurumu *&durumYeri() {
  // Kept until the process ends: the streams and timers are never closed.
  static AgDurumu *d = new AgDurumu;
  return d;
}

AgDurumu &durum() { return *durumYeri(); }

AgOkuyucu &okuyucu() {
  auto &d = durum();
  if (!d.okuyucu)
    d.okuyucu = varsayilanAgOkuyucu();
  return *d.okuyucu;
}

bool wifiYaDaEthernetIceriyor(const QList<BaglantiTuru> &l) {
  return l.contains(BaglantiTuru::wifi) || l.contains(BaglantiTuru::ethernet);
}

// A missing listing and a failed read both come back as "no address", so kimlikKontrolu treats
// either as a change to nothing.
std::optional<QString> yerelIpv4Oku() {
  try {
    const auto l = okuyucu().arayuzler();
    if (!l)
      return std::nullopt;
    return ag_bicim::yerelIpv4Sec(*l);
  } catch (const std::exception &e) {
    qWarning().noquote() << QStringLiteral("AgBaglantiServisi: yerel IPv4 okunamadı: ") + QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

QString kimlikMetni(const std::optional<QString> &k) { return k ? *k : QStringLiteral("null"); }

void kimlikKontrolu(bool yayinla) {
  auto &d = durum();
  const auto yeni = ag_bicim::agKimligiHesapla(yerelIpv4Oku());
  if (yeni == d.sonKimlik)
    return;
  const auto eski = d.sonKimlik;
  // Remembered before the early return: a silent check sets the baseline, and a later publishing
  // check does not report the same identity again.
  d.sonKimlik = yeni;
  if (!yayinla)
    return;
  qInfo().noquote() << QStringLiteral("AgBaglantiServisi: ağ kimliği değişti (") + kimlikMetni(eski) +
                           QStringLiteral(" → ") + kimlikMetni(yeni) + QStringLiteral(")");
  if (d.kimlikAkisi)
    d.kimlikAkisi->yayinla(yeni);
}

void gecikmeliKimlikKontroluZamanla() {
  auto &d = durum();
  auto z = saat().zamanlayiciYap();
  // Taken before the move empties `z`. The pointer stays valid when the vector grows, since only
  // the owning pointers move, and it is the key by which the callback finds its entry.
  Zamanlayici *ham = z.get();
  d.gecikmeliKontroller.push_back(std::move(z));
  ham->baslat(AgBaglantiServisi::kKimlikGecikmesiMs, false, [ham] {
    auto &d = durum();
    // Drop the fired timer first; destroying it from its own callback is allowed.
    std::unique_ptr<Zamanlayici> bu;
    auto it = std::find_if(d.gecikmeliKontroller.begin(), d.gecikmeliKontroller.end(),
                           [ham](const auto &p) { return p.get() == ham; });
    if (it == d.gecikmeliKontroller.end())
      return; // forgotten by a reset
    bu = std::move(*it);
    d.gecikmeliKontroller.erase(it);
    kimlikKontrolu(true);
  });
}

} // namespace

QCoro::Task<bool> AgBaglantiServisi::wifiYaDaEthernetVarMi() {
  std::optional<QList<BaglantiTuru>> l;
  try {
    l = okuyucu().baglantiTurleri();
  } catch (const std::exception &e) {
    qWarning().noquote() << QStringLiteral("AgBaglantiServisi: bağlantı türleri okunamadı: ") +
                                QString::fromUtf8(e.what());
  }
  co_return !l || wifiYaDaEthernetIceriyor(*l);
}

Akis<bool> AgBaglantiServisi::agTuruDegisimleri() {
  auto &d = durum();
  if (d.turAkisi)
    return *d.turAkisi;
  // The stream is made before the subscription, so the callbacks can use turAkisi without testing
  // it.
  d.turAkisi.emplace();
  d.turAboneligi = okuyucu().degisimler().dinle(nullptr, [](const QList<BaglantiTuru> &l) {
    auto &d = durum();
    d.hesaplanan = wifiYaDaEthernetIceriyor(l);
    // Replacing the timer drops the pending one: changes at 0, 1 and 2 s lead to one decision at 5
    // s, on the last answer.
    d.turZamanlayici = saat().zamanlayiciYap();
    d.turZamanlayici->baslat(kTurBeklemeMs, false, [] {
      auto &d = durum();
      // While nothing has been published the optional is empty and equals neither bool, so the
      // first decision goes out.
      if (d.sonYayinlanan == d.hesaplanan)
        return;
      d.sonYayinlanan = d.hesaplanan;
      d.turAkisi->yayinla(d.hesaplanan);
    });
  });
  return *d.turAkisi;
}

QCoro::Task<std::optional<QString>> AgBaglantiServisi::yerelIpv4() { co_return yerelIpv4Oku(); }

QCoro::Task<std::optional<QString>> AgBaglantiServisi::agKimligi() {
  co_return ag_bicim::agKimligiHesapla(yerelIpv4Oku());
}

QCoro::Task<void> AgBaglantiServisi::agKimligiKontrolEt(bool yayinla) {
  kimlikKontrolu(yayinla);
  co_return;
}

Akis<std::optional<QString>> AgBaglantiServisi::agKimligiDegisimleri() {
  auto &d = durum();
  if (d.kimlikAkisi)
    return *d.kimlikAkisi;
  d.kimlikAkisi.emplace();
  // Runs before the subscription and the timer start, so their checks compare with a known
  // identity.
  kimlikKontrolu(false);
  d.kimlikAboneligi =
      okuyucu().degisimler().dinle(nullptr, [](const QList<BaglantiTuru> &) { gecikmeliKimlikKontroluZamanla(); });
  d.periyodikKontrol = saat().zamanlayiciYap();
  d.periyodikKontrol->baslat(kKimlikPeriyoduMs, true, [] { kimlikKontrolu(true); });
  return *d.kimlikAkisi;
}

void AgBaglantiServisi::testIcinSifirla(std::shared_ptr<AgOkuyucu> yeniOkuyucu) {
  // The fresh state is in place before the old one is deleted, so durum() never returns a deleted
  // object.
  auto *eski = std::exchange(durumYeri(), new AgDurumu);
  durum().okuyucu = std::move(yeniOkuyucu);
  delete eski;
}

} // namespace kavilo
