// The devices page's search under a busy network, over 500 paired devices and 700 items:
// for 10 s the network list changes at 10 Hz (a device found and one lost on the mDNS
// browse, another device's address changing) while a query is typed into the search
// field, a key every 120 ms ("cihaz 12", then deleted key by key, again and again), so
// that the 350 ms search runs each time the typing pauses (the people search has no
// server here). Figures: the page's directory rebuilds, the searches that completed and
// the event loop's longest stall against the 16.7 ms frame budget (aim: below it).

#include "cihaz_doldurma.h"
#include "kabuk.h"
#include "olay_dongusu.h"
#include "takilma_izci.h"

#include "ekranlar/cihazlar/cihaz_rehber_gorunumu.h"
#include "ekranlar/cihazlar/cihazlar_sayfasi.h"
#include "platform/avahi_mdns.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_kesif_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QHostAddress>
#include <QLineEdit>
#include <QTextStream>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <cstdio>
#include <optional>

using namespace kavilo;

namespace {

constexpr int kCihaz = 500, kOge = 700;

std::vector<OgelerCompanion> ogeler() {
  std::vector<OgelerCompanion> l;
  const QDateTime tarih(QDate(2026, 3, 1), QTime(12, 0));
  for (int i = 0; i < kOge; ++i) {
    // Every tenth item's name holds the typed query.
    const QString ad = (i % 10 ? QStringLiteral("IMG_%1.jpg") : QStringLiteral("cihaz 12 yedek %1.jpg")).arg(i);
    auto k =
        OgelerCompanion::insert(QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')), QStringLiteral("/medya/Kamera"),
                                ad, QStringLiteral("resim"), tarih.addSecs(-i * 600), tarih);
    k.goreliYol = ad;
    k.boyut = 2'000'000 + i;
    l.push_back(std::move(k));
  }
  return l;
}

QCoro::Task<void> bekle(int ms) {
  QTimer t;
  t.setSingleShot(true);
  t.start(ms);
  co_await t;
}

MdnsOlayi mdns(MdnsOlayi::Tur tur, const QString &id, const QString &ip) {
  MdnsOlayi o;
  o.tur = tur;
  o.ad = QStringLiteral("Ağ ") + id;
  if (tur == MdnsOlayi::Tur::cozuldu)
    o.adresler = {ip};
  o.txt.insert(QStringLiteral("id"), id);
  o.txt.insert(QStringLiteral("ad"), QStringLiteral("Ağ ") + id);
  return o;
}

} // namespace

int main(int argc, char **argv) {
  qInstallMessageHandler([](QtMsgType tur, const QMessageLogContext &, const QString &m) {
    if (tur != QtInfoMsg && tur != QtDebugMsg)
      std::fprintf(stderr, "%s\n", qPrintable(m));
  });
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication uygulama(argc, argv);
  const QString dosya = ev.filePath(QStringLiteral("kavilo.sqlite"));
  {
    Veritabani v(dosya);
    bench::tamamla(v.kullaniciSurumu(), "sema");
  }
  if (bench::kabukSuresi(dosya, bench::cihazDoldurmaBetigi(kCihaz), ev.filePath(QStringLiteral("doldur.sql"))) < 0)
    return 1;
  Veritabani vt(dosya);
  bench::tamamla(vt.ogeler().ogeleriTopluKaydet(ogeler()), "öğeler");
  TercihDeposu depo(ev.filePath(QStringLiteral("tercihler.json")));
  AyarlarServisi ayarlar(depo);

  // The LAN service whose discovery the page follows, on an address of its own.
  qputenv("KAVILO_LAN_ADRESI", "127.0.0.141");
  LanKesifServisi::Ayarlar kesif;
  kesif.adres = QHostAddress(QStringLiteral("127.0.0.141"));
  kesif.hedefler = {QHostAddress(QStringLiteral("127.0.0.142"))};
  LanAgServisi lan(kesif);
  LanAgBaglantilari lb;
  lb.kuyrukKancalari = false;
  bench::tamamla(lan.baslat(QStringLiteral("B"), QStringLiteral("bench-arama"), vt, nullptr, lb), "lan");
  bench::tamamla(bekle(300), "lan ilk geçiş");
  lanAg = &lan;
  for (int i = 0; i < 20; ++i)
    lan.kesif.mdnsOlayiIsle(
        mdns(MdnsOlayi::Tur::cozuldu, QStringLiteral("ag%1").arg(i), QStringLiteral("10.7.0.%1").arg(i + 1)));

  QWidget pencere;
  pencere.resize(720, 900);
  auto *sayfa = new CihazlarSayfasi(vt, {}, &ayarlar, &lan, nullptr, &pencere);
  sayfa->resize(pencere.size());
  pencere.show();
  bench::bekleKadar([&] { return sayfa->rehber()->bolumler().eslesmisler.size() == std::size_t(kCihaz); },
                    "sayfa açılışı");
  bench::tamamla(bekle(500), "sakin");

  // The network: at each step one device found, one lost, one address changed.
  int adim = 0;
  QTimer ag;
  ag.setInterval(100);
  ag.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ag, &QTimer::timeout, [&] {
    ++adim;
    const QString yeni = QStringLiteral("yeni%1").arg(adim % 4);
    lan.kesif.mdnsOlayiIsle(mdns(adim % 8 < 4 ? MdnsOlayi::Tur::cozuldu : MdnsOlayi::Tur::kayboldu, yeni,
                                 QStringLiteral("10.8.0.%1").arg(adim % 4 + 1)));
    lan.kesif.mdnsOlayiIsle(mdns(MdnsOlayi::Tur::cozuldu, QStringLiteral("ag%1").arg(adim % 20),
                                 QStringLiteral("10.7.%1.%2").arg(adim % 200).arg(adim % 20 + 1)));
  });
  // The typing: the query key by key, a pause of 600 ms, then deleted key by key.
  const QString sorgu = QStringLiteral("cihaz 12");
  int tus = 0, aramalar = 0;
  std::size_t sonBulunan = 0;
  QTimer klavye;
  klavye.setInterval(120);
  klavye.setTimerType(Qt::PreciseTimer);
  const int dongu = int(sorgu.size()) * 2 + 5; // keys, the pause (5 ticks), deletions
  QObject::connect(&klavye, &QTimer::timeout, [&] {
    const int i = tus++ % dongu;
    QLineEdit *alan = sayfa->aramaAlani();
    if (i < sorgu.size())
      alan->setText(sorgu.left(i + 1));
    else if (i >= sorgu.size() + 5)
      alan->setText(sorgu.left(sorgu.size() - (i - int(sorgu.size()) - 5) - 1));
    if (sayfa->bulunanOgeler().size() != sonBulunan) {
      sonBulunan = sayfa->bulunanOgeler().size();
      ++aramalar;
    }
  });
  const int kurulumOnce = sayfa->rehber()->kurulumSayisi();
  // KAVILO_TAKILMA_IZI=1: the stacks of the UI thread through every stall, on stderr.
  std::optional<bench::TakilmaIzci> izci;
  if (qEnvironmentVariableIsSet("KAVILO_TAKILMA_IZI"))
    izci.emplace(10);
  bench::DonguNabzi nabiz;
  nabiz.basla();
  ag.start();
  klavye.start();
  bench::tamamla(bekle(10'000), "arama");
  ag.stop();
  klavye.stop();
  const double duraklamaMs = nabiz.durMs();
  izci.reset();
  const int kurulum = sayfa->rehber()->kurulumSayisi() - kurulumOnce;
  lanAg = nullptr;
  std::printf("cihazlar sayfasında arama, %d eşli cihaz, %d öğe, 10 s: ağ listesi 10 Hz'de %d kez değişti, %d tuş, "
              "%d bulunan öğe değişimi, %d rehber kurulumu; en uzun döngü duraklaması %.1f ms (kare bütçesi 16.7 ms, "
              "oran %.2f)\n",
              kCihaz, kOge, adim, tus, aramalar, kurulum, duraklamaMs, duraklamaMs / 16.7);
  return 0;
}
