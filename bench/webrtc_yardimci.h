#pragma once

// What the WebRTC benchmarks share: running themselves again inside a network namespace
// of their own (as root `unshare -n`, else `unshare -rn`) with a veth pair 10.77.1.1 /
// 10.77.1.2 (libnice gathers no host candidate on a lone `lo`), the in-process relay
// between two internet sync services, and two bare connections of the platform
// (webrtcbin) with A's channel, their signals handed across directly: the reference the
// services are measured against.

#include "cekirdek/akis.h"
#include "cekirdek/gorev.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/internet/istemci_kanallari.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo::bench {

using namespace Qt::StringLiterals;

inline bool calistir(const QString &p, const QStringList &a) {
  QProcess s;
  s.start(p, a);
  return s.waitForFinished(20000) && s.exitStatus() == QProcess::NormalExit && s.exitCode() == 0;
}

// Outside the namespace: the program again inside a new one; its exit code, or -1 when
// none can be made.
inline int agAlanindaCalistir(int argc, char **argv) {
  for (const QStringList &s : {QStringList{u"-n"_s}, QStringList{u"-rn"_s}}) {
    if (!calistir(u"unshare"_s, s + QStringList{u"true"_s}))
      continue;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
    ortam.insert(u"KAVILO_AG_ALANI"_s, u"1"_s);
    p.setProcessEnvironment(ortam);
    QStringList arg = s + QStringList{u"--"_s, QString::fromLocal8Bit(argv[0])};
    for (int i = 1; i < argc; ++i)
      arg << QString::fromLocal8Bit(argv[i]);
    p.start(u"unshare"_s, arg);
    p.waitForFinished(-1);
    return p.exitCode();
  }
  return -1;
}

inline bool agKur() {
  for (const char *k : {"link set lo up", "link add kv0 type veth peer name kv1", "addr add 10.77.1.1/24 dev kv0",
                        "addr add 10.77.1.2/24 dev kv1", "link set kv0 up", "link set kv1 up"})
    if (!calistir(u"ip"_s, QString::fromLatin1(k).split(u' ')))
      return false;
  return true;
}

// The start of such a benchmark's main(): outside a namespace, the program run again
// inside one and its exit code (0 with one line when none can be made); inside, the veth
// pair set up and -1 (go on; 0 with one line when it could not be).
inline int agAlaniHazirla(int argc, char **argv, const char *ad) {
  if (!qEnvironmentVariableIsSet("KAVILO_AG_ALANI")) {
    const int r = agAlanindaCalistir(argc, argv);
    if (r < 0)
      std::printf("%s: ağ alanı kurulamıyor (unshare -n / -rn yok) — atlandı\n", ad);
    return std::max(r, 0);
  }
  if (!agKur()) {
    std::printf("%s: veth kurulamadı — atlandı\n", ad);
    return 0;
  }
  return -1;
}

// The relay between the two services: what one sends reaches the other in a later turn;
// every peer is online; the TURN entry as the server would give it. What is still on its
// way when a pair is gone is dropped (the next pair may live at the same address).
struct IkiliAktarici : SenkronSinyalYolu {
  std::shared_ptr<int> omur = std::make_shared<int>(0);
  QString ben;
  IkiliAktarici *karsi = nullptr;
  std::optional<QJsonObject> turn;
  Akis<WebrtcSinyal> sinyaller;
  Akis<CevrimiciDurumu> durumlar;

  bool bagliMi() const override { return true; }
  void webrtcSinyalGonder(const QString &, const QJsonObject &veri) override {
    IkiliAktarici *h = karsi;
    const std::weak_ptr<int> canli = karsi->omur;
    const QString kimden = ben;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [h, canli, kimden, veri] {
          if (canli.lock())
            h->sinyaller.yayinla(WebrtcSinyal{kimden, veri});
        },
        Qt::QueuedConnection);
  }
  const Akis<WebrtcSinyal> &webrtcSinyalleri() const override { return sinyaller; }
  const Akis<CevrimiciDurumu> &cevrimiciDurumlari() const override { return durumlar; }
  void adresSorgula(const QString &id) override {
    CevrimiciDurumu d;
    d.cihazId = id;
    d.cevrimici = true;
    const std::weak_ptr<int> canli = omur;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, canli, d] {
          if (canli.lock())
            durumlar.yayinla(d);
        },
        Qt::QueuedConnection);
  }
  bool sunucuUyuyorMu(const QString &) const override { return false; }
  QCoro::Task<std::optional<QJsonObject>> turnKimlikAl() override { co_return turn; }
};

inline QCoro::Task<void> adayEkle(QPointer<WebrtcBaglantisi> p, WebrtcAday a) {
  if (p)
    co_await p->adayEkle(a);
}

// Two bare connections and A's channel (labelled `etiket`), signals handed across
// directly.
struct HamCift {
  std::unique_ptr<WebrtcBaglantisi> a, b;
  QPointer<WebrtcVeriKanali> ka, kb;
  bool aUzak = false, bUzak = false;
  std::vector<WebrtcAday> aIcin, bIcin;

  explicit HamCift(const WebrtcAyarlari &ay) {
    a = webrtcBaglantiFabrikasi().yap(ay);
    b = webrtcBaglantiFabrikasi().yap(ay);
    QObject::connect(a.get(), &WebrtcBaglantisi::yerelAdayBulundu, a.get(), [this](const WebrtcAday &x) {
      if (bUzak)
        arkaPlandaBaslat(adayEkle(b.get(), x), u"bench"_s);
      else
        bIcin.push_back(x);
    });
    QObject::connect(b.get(), &WebrtcBaglantisi::yerelAdayBulundu, b.get(), [this](const WebrtcAday &x) {
      if (aUzak)
        arkaPlandaBaslat(adayEkle(a.get(), x), u"bench"_s);
      else
        aIcin.push_back(x);
    });
    QObject::connect(b.get(), &WebrtcBaglantisi::kanalGeldi, b.get(), [this](WebrtcVeriKanali *k) { kb = k; });
  }
  ~HamCift() {
    if (a)
      a->kapat();
    if (b)
      b->kapat();
  }
  QCoro::Task<bool> ac(QString etiket = u"senkron0"_s) {
    ka = a->kanalAc(etiket);
    const std::optional<WebrtcTanim> teklif = co_await a->teklifOlustur();
    if (!teklif)
      co_return false;
    const QString h1 = co_await b->uzakTanimAyarla(*teklif);
    bUzak = true;
    for (const WebrtcAday &x : std::exchange(bIcin, {}))
      co_await b->adayEkle(x);
    const std::optional<WebrtcTanim> yanit = co_await b->yanitOlustur();
    if (!h1.isEmpty() || !yanit)
      co_return false;
    const QString h2 = co_await a->uzakTanimAyarla(*yanit);
    aUzak = true;
    for (const WebrtcAday &x : std::exchange(aIcin, {}))
      co_await a->adayEkle(x);
    QElapsedTimer t;
    t.start();
    while (ka && ka->durum() != WebrtcVeriKanali::Durum::acik && t.elapsed() < 45000)
      co_await kanalOlayiniBekle(ka, 50);
    co_return h2.isEmpty() && ka && ka->durum() == WebrtcVeriKanali::Durum::acik;
  }
};

} // namespace kavilo::bench
