// WebRTC sessions of the internet sync against bare webrtcbin connections, in one process
// inside a network namespace of its own (libnice gathers no host candidate on a lone
// `lo`; as root `unshare -n`, else `unshare -rn`; with neither it says so and stops):
//
// - first borrow → authenticated channel: two InternetSenkronServisi over an in-process
//   relay, a fresh pair for each of 30 sessions, from `oduncAl` to `yetkiliMiSagla`
//   true; against two bare connections of the platform (webrtcbin) opening one channel,
//   offer, answer and candidates handed across directly, after one session of each
//   that is not counted (the first connection's one-time start). p50 and p99; aim ≤ 1.3×.
// - pool throughput: 16 MiB in 65,536-byte binary pieces echoed on a channel borrowed
//   from the pool and authenticated, against the same pieces echoed on a bare channel,
//   both pausing above 1 MiB queued. MB/s of payload echoed; aim ≥ 0.8×. Beside it, one
//   16 MiB text echoed through the pool in Base64 frames (the wire's form for text over
//   the limit, so at most 3/4 of the binary rate).
// - the same through one coturn (the bench's child, ICE forced to relay); aim ≥ 0.8×.
//
// The two sides of each comparison alternate, so a loaded machine weighs on both alike;
// the throughputs are the median of 7 rounds (one round to the next varied 3× here).

#include "olay_dongusu.h"
#include "webrtc_yardimci.h"

#include "cekirdek/akis.h"
#include "cekirdek/gorev.h"
#include "cekirdek/sirali_json.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/internet/internet_senkron_servisi.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <vector>

using namespace kavilo;
using namespace kavilo::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kOturum = 30;
constexpr qint64 kParca = 65'536;
constexpr qint64 kToplam = 16 * 1024 * 1024;
constexpr qint64 kBaski = kanalTamponSiniri;
constexpr int kAkisTuru = 7;
const QString kAdres = u"10.77.1.1"_s;

QCoro::Task<void> _yankiYanitla(QPointer<WebrtcVeriKanali> kanal, QByteArray metin) {
  auto g = IstemciKanallari::metinGonder(kanal, metin, 1);
  co_await std::move(g);
}

// Two services A and B, paired (token "T"), B echoing "yanki".
struct Cift {
  IkiliAktarici a, b;
  std::unique_ptr<InternetSenkronServisi> sa, sb;
  // B's end of the channel that carried the last echo
  std::shared_ptr<QPointer<WebrtcVeriKanali>> sunucuKanali = std::make_shared<QPointer<WebrtcVeriKanali>>();

  explicit Cift(const std::optional<QJsonObject> &turn) {
    a.ben = u"A"_s;
    b.ben = u"B"_s;
    a.karsi = &b;
    b.karsi = &a;
    a.turn = b.turn = turn;
    sa = yap(a, u"B"_s);
    sb = yap(b, u"A"_s);
    sb->sunucuKanallari().isleyiciEkle(u"yanki"_s, [son = sunucuKanali](const QString &, WebrtcVeriKanali *k,
                                                                         const QJsonObject &i) {
      *son = k;
      SiraliJson y = SiraliJson::nesne();
      y.ekle(u"tip"_s, SiraliJson::metin(u"yanki_yanit"_s));
      y.ekle(u"veri"_s, SiraliJson::metin(i.value(u"veri"_s).toString()));
      y.ekle(u"istekId"_s, SiraliJson::metin(i.value(u"istekId"_s).toString()));
      arkaPlandaBaslat(_yankiYanitla(k, y.sikisik()), u"bench"_s);
    });
  }
  static std::unique_ptr<InternetSenkronServisi> yap(IkiliAktarici &y, const QString &karsi) {
    InternetSenkronServisi::Bagimliliklar bag;
    bag.sinyal = &y;
    bag.fabrika = &webrtcBaglantiFabrikasi();
    bag.cihazGetir = [karsi](QString id) -> QCoro::Task<std::optional<Cihaz>> {
      if (id != karsi)
        co_return std::nullopt;
      Cihaz c;
      c.cihazId = id;
      c.guvenToken = u"T"_s;
      co_return c;
    };
    auto s = std::make_unique<InternetSenkronServisi>(bag);
    s->basizMod = true;
    s->baslat();
    return s;
  }
  QCoro::Task<WebrtcVeriKanali *> yetkiliKanal() {
    IstemciKanallari &h = sa->istemciKanallari();
    const QString peer = u"B"_s, token = u"T"_s;
    const KanalOduncu odunc;
    auto alim = h.oduncAl(peer, odunc);
    WebrtcVeriKanali *k = co_await std::move(alim);
    if (k == nullptr)
      co_return nullptr;
    auto sagla = h.yetkiliMiSagla(peer, k, token);
    const bool y = co_await std::move(sagla);
    co_return y ? k : nullptr;
  }
  QCoro::Task<void> bitir() {
    co_await sa->durdur();
    co_await sb->durdur();
  }
};

double _yuzdelik(std::vector<double> v, double p) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

QCoro::Task<double> _bizimIlkKanal(std::optional<QJsonObject> turn) {
  Cift c(turn);
  QElapsedTimer t;
  t.start();
  WebrtcVeriKanali *k = co_await c.yetkiliKanal();
  const double ms = double(t.nsecsElapsed()) / 1e6;
  if (k != nullptr)
    c.sa->istemciKanallari().geriVer(u"B"_s, k);
  co_await c.bitir();
  co_return k != nullptr ? ms : -1.0;
}

QCoro::Task<double> _hamIlkKanal(WebrtcAyarlari ay) {
  QElapsedTimer t;
  t.start();
  HamCift c(ay);
  const bool acik = co_await c.ac();
  co_return acik ? double(t.nsecsElapsed()) / 1e6 : -1.0;
}

// The payload echoed, in MB/s, through the pool.
QCoro::Task<double> _bizimAkis(std::optional<QJsonObject> turn) {
  Cift c(turn);
  WebrtcVeriKanali *k = co_await c.yetkiliKanal();
  if (k == nullptr)
    co_return -1.0;
  QByteArray veri(kToplam, 'k');
  SiraliJson istek = SiraliJson::nesne();
  istek.ekle(u"tip"_s, SiraliJson::metin(u"yanki"_s));
  istek.ekle(u"veri"_s, SiraliJson::metin(QString::fromLatin1(veri)));
  QElapsedTimer t;
  t.start();
  const QString peer = u"B"_s, tip = u"yanki"_s;
  auto gorev = c.sa->istemciKanallari().istekGonderVeYanitBekle(peer, k, istek, tip, 120000);
  const std::optional<QJsonObject> y = co_await std::move(gorev);
  const double s = double(t.nsecsElapsed()) / 1e9;
  const bool tamam = y && y->value(u"veri"_s).toString().size() == kToplam;
  c.sa->istemciKanallari().geriVer(u"B"_s, k);
  co_await c.bitir();
  co_return tamam ? double(kToplam) / 1e6 / s : -1.0;
}

// Sends `parcalar` on `k` while at most 1 MiB is queued; the rest when it drains.
struct Gonderici {
  QPointer<WebrtcVeriKanali> k;
  std::deque<QByteArray> kuyruk;
  void ekle(const QByteArray &p) {
    kuyruk.push_back(p);
    pompala();
  }
  void pompala() {
    while (k && !kuyruk.empty() && k->tamponMiktari() <= kBaski) {
      if (!k->baytGonder(kuyruk.front()))
        return;
      kuyruk.pop_front();
    }
  }
};

// 16 MiB in 65,536-byte binary pieces from `ka` to `kb` and back, both sides pausing
// above 1 MiB queued and resuming at the low-water report; MB/s of payload echoed.
QCoro::Task<double> _ikiliYanki(QPointer<WebrtcVeriKanali> ka, QPointer<WebrtcVeriKanali> kb) {
  QElapsedTimer bekleme;
  bekleme.start();
  while (ka && kb && kb->durum() != WebrtcVeriKanali::Durum::acik && bekleme.elapsed() < 10000)
    co_await bekle(5);
  if (!ka || !kb)
    co_return -1.0;
  Gonderici ga{ka, {}}, gb{kb, {}};
  ka->tamponEsigiAyarla(kanalTamponAltEsigi); // as the pool's sends do
  kb->tamponEsigiAyarla(kanalTamponAltEsigi);
  qint64 gelen = 0;
  const std::vector<QMetaObject::Connection> baglar{
      QObject::connect(ka.data(), &WebrtcVeriKanali::tamponAzaldi, ka.data(), [&ga] { ga.pompala(); }),
      QObject::connect(kb.data(), &WebrtcVeriKanali::tamponAzaldi, kb.data(), [&gb] { gb.pompala(); }),
      QObject::connect(kb.data(), &WebrtcVeriKanali::baytGeldi, kb.data(), [&gb](const QByteArray &p) { gb.ekle(p); }),
      QObject::connect(ka.data(), &WebrtcVeriKanali::baytGeldi, ka.data(),
                       [&gelen](const QByteArray &p) { gelen += p.size(); })};
  const QByteArray parca(kParca, 'h');
  QElapsedTimer t;
  t.start();
  for (qint64 n = 0; n < kToplam; n += kParca)
    ga.kuyruk.push_back(parca);
  ga.pompala();
  while (ka && gelen < kToplam && t.elapsed() < 120000) {
    co_await kanalOlayiniBekle(ka, 20);
    ga.pompala();
    gb.pompala();
  }
  const double s = double(t.nsecsElapsed()) / 1e9;
  for (const QMetaObject::Connection &b : baglar)
    QObject::disconnect(b);
  co_return gelen >= kToplam ? double(kToplam) / 1e6 / s : -1.0;
}

QCoro::Task<double> _hamAkis(WebrtcAyarlari ay) {
  HamCift c(ay);
  const bool acik = co_await c.ac();
  QElapsedTimer bekleme;
  bekleme.start();
  while (acik && !c.kb && bekleme.elapsed() < 10000)
    co_await bekle(5);
  if (!acik || !c.kb)
    co_return -1.0;
  auto yanki = _ikiliYanki(c.ka, c.kb);
  co_return co_await std::move(yanki);
}

// The same pieces on a channel borrowed from the pool and authenticated; a small echo
// first names its serving end.
QCoro::Task<double> _bizimIkiliAkis(std::optional<QJsonObject> turn) {
  Cift c(turn);
  WebrtcVeriKanali *k = co_await c.yetkiliKanal();
  if (k == nullptr)
    co_return -1.0;
  SiraliJson istek = SiraliJson::nesne();
  istek.ekle(u"tip"_s, SiraliJson::metin(u"yanki"_s));
  istek.ekle(u"veri"_s, SiraliJson::metin(u"x"_s));
  const QString peer = u"B"_s, tip = u"yanki"_s;
  auto gorev = c.sa->istemciKanallari().istekGonderVeYanitBekle(peer, k, istek, tip, 20000);
  const std::optional<QJsonObject> y = co_await std::move(gorev);
  double mbs = -1.0;
  if (y) {
    auto yanki = _ikiliYanki(k, *c.sunucuKanali);
    mbs = co_await std::move(yanki);
  }
  c.sa->istemciKanallari().geriVer(peer, k);
  co_await c.bitir();
  co_return mbs;
}

// coturn on 10.77.1.1 with a fresh secret; its TURN entry as the server gives it.
struct Turn {
  QProcess p;
  QTemporaryDir klasor;
  QJsonObject giris;
  WebrtcAyarlari ayar;

  bool baslat() {
    const quint16 port = quint16(30000 + QDateTime::currentMSecsSinceEpoch() % 9000);
    const QByteArray gizli = QCryptographicHash::hash(QByteArray::number(QDateTime::currentMSecsSinceEpoch()),
                                                      QCryptographicHash::Sha256)
                                 .toHex();
    QFile ayarDosyasi(klasor.filePath(u"turnserver.conf"_s));
    if (!ayarDosyasi.open(QIODevice::WriteOnly))
      return false;
    ayarDosyasi.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ayarDosyasi.write("static-auth-secret=" + gizli + "\n");
    ayarDosyasi.close();
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(klasor.filePath(u"turn.log"_s));
    p.start(u"turnserver"_s,
            {u"-c"_s, ayarDosyasi.fileName(), u"--userdb"_s, klasor.filePath(u"turndb"_s), u"--use-auth-secret"_s, u"--realm"_s, u"kavilo.bench"_s,
             u"--listening-ip"_s, kAdres, u"--relay-ip"_s, kAdres, u"--listening-port"_s, QString::number(port),
             u"--min-port"_s, QString::number(port + 1), u"--max-port"_s, QString::number(port + 400),
             u"--no-tls"_s, u"--no-dtls"_s, u"--no-cli"_s, u"--fingerprint"_s, u"--pidfile"_s,
             klasor.filePath(u"turn.pid"_s)});
    if (!p.waitForStarted(5000))
      return false;
    for (int i = 0; i < 200; ++i) {
      QTcpSocket s;
      s.connectToHost(kAdres, port);
      if (s.waitForConnected(100))
        break;
      QThread::msleep(25);
    }
    const QString kullanici = QString::number(QDateTime::currentSecsSinceEpoch() + 3600) + u":bench"_s;
    const QByteArray parola =
        QMessageAuthenticationCode::hash(kullanici.toUtf8(), gizli, QCryptographicHash::Sha1).toBase64();
    const QString url = u"turn:%1:%2"_s.arg(kAdres).arg(port);
    giris = QJsonObject{{u"url"_s, url}, {u"username"_s, kullanici}, {u"credential"_s, QString::fromLatin1(parola)}};
    ayar.turnAdresi = url;
    ayar.turnKullanici = kullanici;
    ayar.turnParola = QString::fromLatin1(parola);
    ayar.stunAdresleri = {u"stun:%1:%2"_s.arg(kAdres).arg(port)};
    ayar.yalnizRelay = true;
    return true;
  }
  ~Turn() {
    if (p.state() != QProcess::NotRunning) {
      p.terminate();
      if (!p.waitForFinished(5000))
        p.kill();
      p.waitForFinished();
    }
  }
};

void _akisYaz(const char *ad, std::vector<double> ikili, std::vector<double> metin, std::vector<double> ham) {
  const double b = _yuzdelik(ikili, 0.5), m = _yuzdelik(metin, 0.5), h = _yuzdelik(ham, 0.5);
  std::printf("%s (%d tur, ortanca; 16 MiB yankı, 1 MiB geri basınç):\n", ad, kAkisTuru);
  std::printf("  havuzdan yetkili kanal, 65 536 baytlık ikili parçalar: %.1f MB/s\n", b);
  std::printf("  ham webrtcbin kanalı, aynı parçalar:                   %.1f MB/s\n", h);
  std::printf("  oran: %.2f× (hedef ≥ 0.8×)\n", h > 0 ? b / h : 0.0);
  std::printf("  havuz, tek 16 MiB metin (Base64 çerçeveler): %.1f MB/s, %.2f× ham\n", m, h > 0 ? m / h : 0.0);
}

int _kos() {
  if (!webrtcBaglantiFabrikasi().kullanilabilirMi()) {
    std::printf("bench_webrtc_oturum: GStreamer webrtcbin yok — atlandı\n");
    return 0;
  }
  // One session of each first, not counted: the process's first connection pays the
  // one-time start of GStreamer's elements (0.3–0.5 s here, seconds under load), which
  // otherwise lands on the reference's first sample and so on its p99.
  tamamla(_hamIlkKanal(WebrtcAyarlari{}), "ısınma (ham)");
  tamamla(_bizimIlkKanal(std::nullopt), "ısınma");
  std::vector<double> bizim, ham;
  for (int i = 0; i < kOturum; ++i) {
    const double h = tamamla(_hamIlkKanal(WebrtcAyarlari{}), "ham ilk kanal");
    const double b = tamamla(_bizimIlkKanal(std::nullopt), "ilk kanal");
    if (h > 0)
      ham.push_back(h);
    if (b > 0)
      bizim.push_back(b);
  }
  std::printf("ilk ödünç → yetkili kanal, %d taze oturum (başarılı: %zu ve %zu):\n", kOturum, bizim.size(),
              ham.size());
  std::printf("  InternetSenkronServisi:              p50 %.1f ms, p99 %.1f ms\n", _yuzdelik(bizim, 0.5),
              _yuzdelik(bizim, 0.99));
  std::printf("  iki ham webrtcbin, kanal açılışı:    p50 %.1f ms, p99 %.1f ms\n", _yuzdelik(ham, 0.5),
              _yuzdelik(ham, 0.99));
  std::printf("  oran: p50 %.2f×, p99 %.2f× (hedef ≤ 1.3×)\n", _yuzdelik(bizim, 0.5) / _yuzdelik(ham, 0.5),
              _yuzdelik(bizim, 0.99) / _yuzdelik(ham, 0.99));
  std::fflush(stdout);

  std::vector<double> bi, ba, ha;
  for (int i = 0; i < kAkisTuru; ++i) {
    ha.push_back(tamamla(_hamAkis(WebrtcAyarlari{}), "ham akış"));
    bi.push_back(tamamla(_bizimIkiliAkis(std::nullopt), "ikili akış"));
    ba.push_back(tamamla(_bizimAkis(std::nullopt), "akış"));
  }
  _akisYaz("havuz akışı, doğrudan (host/host)", bi, ba, ha);
  std::fflush(stdout);

  Turn turn;
  if (!turn.baslat()) {
    std::printf("coturn (turnserver) başlamadı — relay ölçümü atlandı\n");
    return 0;
  }
  qputenv("KAVILO_ICE_YALNIZ_RELAY", "1");
  std::vector<double> bti, bt, ht;
  for (int i = 0; i < kAkisTuru; ++i) {
    ht.push_back(tamamla(_hamAkis(turn.ayar), "ham relay akışı"));
    bti.push_back(tamamla(_bizimIkiliAkis(turn.giris), "ikili relay akışı"));
    bt.push_back(tamamla(_bizimAkis(turn.giris), "relay akışı"));
  }
  _akisYaz("havuz akışı, coturn üzerinden (relay)", bti, bt, ht);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (const int r = agAlaniHazirla(argc, argv, "bench_webrtc_oturum"); r >= 0)
    return r;
  QCoreApplication uygulama(argc, argv);
  QTemporaryDir ev;
  evKur(ev);
  return _kos();
}
