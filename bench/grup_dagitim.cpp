// One version of an 8-member group, from the founder's change until all 8 devices have
// applied it, through kavilo-sunucu: the group's messages for that version and the wall
// time, beside 7 bare relays of frames of the same size (one WebSocket to 7 others
// through the same server, until all 7 have arrived), both printed. Every device has its
// own database, preferences, secret file, signalling client, conversation and group
// services; the founder signs and sends to 7, each member checks, applies and forwards
// once to the 6 others, who refuse the copy they hold already. Beside them: the chain the
// road cannot go below (two hops of relay, verification and committed apply), and the
// serial sum of every device's steps, measured beside each round.

#include "olay_dongusu.h"
#include "sinyal_yardimci.h"

#include "cekirdek/gorev.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/grup/grup_imza.h"
#include "servisler/grup/grup_servisi.h"
#include "servisler/iletisim/engel_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kUye = 8, kTur = 40, kIsinma = 5;
const QString kKume = QStringLiteral("bench-g0_k1");

QString cihazAdi(int i) { return QStringLiteral("bench-g%1").arg(i); }

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The device's road, counting the group messages of one version as they go to the client.
class SayanYol final : public IletisimSinyalYolu {
public:
  explicit SayanYol(std::unique_ptr<IletisimSinyalYolu> ic) : ic_(std::move(ic)) {}
  qint64 izlenenSurum = -1;
  int sayi = 0;
  qint64 bayt = 0;

  QString kendiCihazId() const override { return ic_->kendiCihazId(); }
  bool bagliMi() const override { return ic_->bagliMi(); }
  void sinyalGonder(const QString &hedef, const QJsonObject &veri) override {
    if (veri.value(QStringLiteral("asama")).toString().startsWith(QStringLiteral("grup_")) &&
        veri.value(QStringLiteral("durum")).toObject().value(QStringLiteral("d")).toObject().value(
            QStringLiteral("surum")) == QJsonValue(izlenenSurum)) {
      ++sayi;
      bayt = QJsonDocument(veri).toJson(QJsonDocument::Compact).size();
    }
    ic_->sinyalGonder(hedef, veri);
  }
  const Akis<WebrtcSinyal> &sinyaller() const override { return ic_->sinyaller(); }
  const Akis<CevrimiciDurumu> &cevrimiciDurumlari() const override { return ic_->cevrimiciDurumlari(); }
  const Akis<std::monostate> &baglantiKuruldu() const override { return ic_->baglantiKuruldu(); }
  std::optional<bool> sunucuCevrimiciMi(const QString &c) const override { return ic_->sunucuCevrimiciMi(c); }
  void iletisimHaberGonder(const QString &h, const QString &t) override { ic_->iletisimHaberGonder(h, t); }
  bool sikayetGonder(const QString &h, const QString &k, const QJsonArray &o, const QString &s) override {
    return ic_->sikayetGonder(h, k, o, s);
  }

private:
  std::unique_ptr<IletisimSinyalYolu> ic_;
};

struct DagitimCihazi {
  DagitimCihazi(const QString &id_, const QString &url, const QString &ca)
      : id(id_), tercihler(klasor.filePath(QStringLiteral("tercihler.json"))), ayarlar(tercihler),
        gizli(QStringLiteral("kavilo-bench"), klasor.filePath(QStringLiteral("gizli.json"))),
        db(klasor.filePath(QStringLiteral("kavilo.sqlite"))) {
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = url;
    s.caDosyasi = ca;
    istemci = std::make_unique<InternetEslesmeServisi>(QStringLiteral("Masa ") + id, id, QString(), QString(),
                                                       QString(), QStringLiteral("pc"), tercihler, gizli, s);
    yol = std::make_unique<SayanYol>(eslesmeIletisimYolu(*istemci));
    engel = std::make_unique<EngelServisi>(tercihler, &db, yol.get());
    GrupBagimliliklari g;
    g.db = &db;
    g.sinyal = yol.get();
    g.tercihler = &tercihler;
    g.gizli = &gizli;
    grup = std::make_unique<GrupServisi>(g);
    IletisimBagimliliklari b;
    b.db = &db;
    b.sinyal = yol.get();
    b.ayarlar = &ayarlar;
    b.engel = engel.get();
    b.grup = grup.get();
    b.wifiVarMi = []() -> QCoro::Task<bool> { co_return true; };
    b.agTuruDegisimleri = Akis<bool>();
    servis = std::make_unique<IletisimServisi>(b);
    grup->iletisimAyarla(servis.get());
  }
  QString id;
  QTemporaryDir klasor;
  TercihDeposu tercihler;
  AyarlarServisi ayarlar;
  GizliDepo gizli;
  Veritabani db;
  std::unique_ptr<InternetEslesmeServisi> istemci;
  std::unique_ptr<SayanYol> yol;
  std::unique_ptr<EngelServisi> engel;
  std::unique_ptr<GrupServisi> grup;
  std::unique_ptr<IletisimServisi> servis;

  void esle(const QString &es) {
    CihazlarCompanion c = CihazlarCompanion::insert(es, QStringLiteral("Masa ") + es);
    c.guvenToken = QStringLiteral("t");
    c.katman = 1;
    bench::tamamla(db.cihazlar().cihazKaydet(c));
  }
  // The first version held as if applied earlier, with this device's seed.
  void tut(const ImzaliGrupDurumu &i, const GrupAnahtari &anahtar) {
    const QDateTime t = QDateTime::currentDateTime();
    GruplarCompanion g = GruplarCompanion::insert(i.d.kume, i.d.ad, i.d.tur, cihazAdi(0), t, t);
    g.surum = i.d.surum;
    g.durum = QStringLiteral("aktif");
    g.imzaliDurum = QString::fromUtf8(i.json());
    bench::tamamla(db.iletisim().grupKaydet(g));
    for (const GrupUyesiDurum &u : i.d.uyeler) {
      GrupUyeleriCompanion c = GrupUyeleriCompanion::insert(i.d.kume, u.c, t);
      c.rol = u.r;
      c.acikAnahtar = u.p;
      bench::tamamla(db.iletisim().grupUyesiKaydet(c));
    }
    bench::tamamla(gizli.yaz(GrupServisi::anahtarKey(i.d.kume), anahtar.tohum));
  }
  qint64 surum() {
    const auto d = bench::tamamla(grup->durumOku(kKume));
    return d ? d->surum : 0;
  }
};

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uygulama(argc, argv);
  QTemporaryDir ev;
  bench::evKur(ev);
  QTemporaryDir d;
  const auto tls = bench_sinyal::sertifikaYap(d);
  QProcess sunucu;
  const QString url = bench_sinyal::sunucuBaslat(sunucu, d, tls, QStringLiteral("s.sqlite"));

  std::vector<std::unique_ptr<DagitimCihazi>> cihazlar;
  std::vector<GrupAnahtari> anahtarlar;
  GrupDurumu v1;
  v1.kume = kKume;
  v1.surum = 1;
  v1.ad = QStringLiteral("Aile");
  v1.tur = QStringLiteral("aile");
  v1.imzalayan = cihazAdi(0);
  v1.zaman = QDateTime::currentMSecsSinceEpoch();
  for (int i = 0; i < kUye; ++i) {
    cihazlar.push_back(std::make_unique<DagitimCihazi>(cihazAdi(i), url, tls.first));
    anahtarlar.push_back(GrupImza::yeniAnahtar());
    v1.uyeler.push_back({cihazAdi(i), QStringLiteral("hesap-%1").arg(i), QStringLiteral("kullanici%1").arg(i),
                         QStringLiteral("Masa %1").arg(i), i ? GrupUyesiDurum::kUye : GrupUyesiDurum::kKurucu,
                         anahtarlar.back().acikAnahtar});
  }
  const ImzaliGrupDurumu v1i = GrupImza::imzalaEszamanli(v1, anahtarlar[0]);
  for (int i = 0; i < kUye; ++i) {
    DagitimCihazi &c = *cihazlar[std::size_t(i)];
    for (int j = 0; j < kUye; ++j)
      if (j != i)
        c.esle(cihazAdi(j));
    c.tut(v1i, anahtarlar[std::size_t(i)]);
    bench::tamamla(c.istemci->baslat());
    if (!c.istemci->bagli()) {
      std::fprintf(stderr, "sinyal istemcisi bağlanmadı: %s\n", qPrintable(c.id));
      return 1;
    }
    bench::tamamla(c.servis->baslat());
    bench::tamamla(c.grup->baslat());
  }
  // The pushes of the held state at each registration settle first.
  bench_sinyal::bekle([] { return false; }, 1500);

  // Beside each round, on a database of its own: one verification of the version and one
  // committed apply of it (the row and its 8 member rows in one transaction), the two
  // steps each device adds to the relay.
  QTemporaryDir yedekKlasor;
  Veritabani yedekDb(yedekKlasor.filePath(QStringLiteral("kavilo.sqlite")));
  std::vector<double> dogrulamalar, yazimlar;
  const auto adimlariOlc = [&](int tur) {
    QElapsedTimer t;
    t.start();
    if (!GrupImza::dogrulaEszamanli(v1i, anahtarlar[0].acikAnahtar)) {
      std::fprintf(stderr, "doğrulanmadı\n");
      std::exit(1);
    }
    dogrulamalar.push_back(double(t.nsecsElapsed()) / 1e6);
    const QDateTime z = QDateTime::currentDateTime();
    GruplarCompanion g = GruplarCompanion::insert(kKume, v1.ad, v1.tur, cihazAdi(0), z, z);
    g.surum = v1.surum + tur;
    g.imzaliDurum = QString::fromUtf8(v1i.json());
    std::vector<GrupUyeleriCompanion> satirlar;
    for (const GrupUyesiDurum &u : v1.uyeler) {
      satirlar.push_back(GrupUyeleriCompanion::insert(kKume, u.c, z));
      satirlar.back().rol = u.r;
      satirlar.back().acikAnahtar = u.p;
    }
    t.restart();
    bench::tamamla(yedekDb.iletisim().grupUygula(g, satirlar, {}));
    yazimlar.push_back(double(t.nsecsElapsed()) / 1e6);
  };

  std::vector<double> sureler;
  std::vector<int> mesajlar;
  qint64 bayt = 0;
  for (int tur = 0; tur < kTur + kIsinma; ++tur) {
    const qint64 hedef = v1.surum + 1 + tur;
    for (auto &c : cihazlar) {
      c->yol->izlenenSurum = hedef;
      c->yol->sayi = 0;
    }
    std::vector<qint64> sayaclar;
    for (auto &c : cihazlar)
      sayaclar.push_back(c->grup->degisimSayaci().deger());
    QElapsedTimer t;
    t.start();
    arkaPlandaBaslat(
        [](GrupServisi *g, int n) -> QCoro::Task<void> {
          GrupDurumu::Degisiklik degisiklik;
          degisiklik.ad = QStringLiteral("Aile %1").arg(n);
          auto yap = g->surumYap(kKume, degisiklik);
          co_await yap;
        }(cihazlar[0]->grup.get(), tur),
        QStringLiteral("bench"));
    // Applied everywhere: the time is taken when the last device's change counter moves
    // (its apply committed), and the held versions are checked after it, untimed.
    const auto hepsiDegisti = [&] {
      for (std::size_t i = 0; i < cihazlar.size(); ++i)
        if (cihazlar[i]->grup->degisimSayaci().deger() == sayaclar[i])
          return false;
      return true;
    };
    double ms = 0;
    bool tamam = false;
    for (int deneme = 0; deneme < 20 && !tamam; ++deneme) {
      if (!bench_sinyal::bekle(hepsiDegisti, 60'000))
        break;
      ms = double(t.nsecsElapsed()) / 1e6;
      tamam = std::all_of(cihazlar.begin(), cihazlar.end(), [&](auto &c) { return c->surum() == hedef; });
      for (std::size_t i = 0; i < cihazlar.size() && !tamam; ++i)
        if (cihazlar[i]->surum() != hedef)
          sayaclar[i] = cihazlar[i]->grup->degisimSayaci().deger();
    }
    if (!tamam) {
      std::fprintf(stderr, "sürüm %lld her cihaza ulaşmadı\n", static_cast<long long>(hedef));
      return 1;
    }
    // The forwarded copies still on their way are counted once the traffic settles.
    bench_sinyal::bekle([] { return false; }, 300);
    int toplam = 0;
    for (auto &c : cihazlar) {
      toplam += c->yol->sayi;
      bayt = std::max(bayt, c->yol->bayt);
    }
    if (tur >= kIsinma) {
      sureler.push_back(ms);
      mesajlar.push_back(toplam);
      adimlariOlc(tur);
    }
  }

  // The reference: 8 plain WebSockets through the same server; one sends 7 frames of the
  // version's size, one to each other, until all 7 have arrived.
  const QSslConfiguration istemciTls = bench_sinyal::istemciTls(tls.first);
  std::vector<QWebSocket *> soketler;
  for (int i = 0; i < kUye; ++i) {
    QWebSocket *w = bench_sinyal::ac(url, istemciTls);
    w->sendTextMessage(
        QStringLiteral(R"({"tip":"kayit","cihazId":"bench-y%1","oturumDestek":true,"platform":"pc"})").arg(i));
    bench_sinyal::yanit(w, QStringLiteral("kayit_onay"));
    soketler.push_back(w);
  }
  int gelen = 0;
  for (int i = 1; i < kUye; ++i)
    QObject::connect(soketler[std::size_t(i)], &QWebSocket::textMessageReceived, [&gelen](const QString &m) {
      if (m.contains(QLatin1String("webrtc_sinyal")))
        ++gelen;
    });
  std::vector<double> yalin;
  for (int tur = 0; tur < kTur + kIsinma; ++tur) {
    bench_sinyal::bekle([] { return false; }, 200);
    gelen = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 1; i < kUye; ++i)
      soketler[0]->sendTextMessage(
          QStringLiteral(R"({"tip":"webrtc_sinyal","hedefCihazId":"bench-y%1","veri":{"asama":"bench","d":"%2"}})")
              .arg(i)
              .arg(QString(int(std::max<qint64>(1, bayt - 30)), u'x')));
    if (!bench_sinyal::bekle([&] { return gelen >= kUye - 1; }, 10'000)) {
      std::fprintf(stderr, "yalın aktarma ulaşmadı\n");
      return 1;
    }
    if (tur >= kIsinma)
      yalin.push_back(double(t.nsecsElapsed()) / 1e6);
  }

  const double g50 = ortanca(sureler), r50 = ortanca(yalin);
  // The chain under the road: the founder applies, then the members apply, each behind a
  // relay: two hops of relay, verification and apply. The members' applies can overlap
  // (a database each); the sum of all 8 devices' steps is printed as well.
  const double dg = ortanca(dogrulamalar), yz = ortanca(yazimlar);
  const double zincir = 2 * (r50 + dg + yz), seri = r50 + kUye * (dg + yz);

  std::sort(mesajlar.begin(), mesajlar.end());
  std::printf("bir sürüm, %d üyeli grup, kurucunun değişikliğinden %d cihazın hepsi uygulayana (kavilo-sunucu), "
              "%d tur ortancası, ileti %lld bayt\n",
              kUye, kUye, kTur, static_cast<long long>(bayt));
  std::printf("  grup          %8.2f ms   mesaj %d … %d (kurucudan 7, her üyeden 6 aktarma)\n", g50, mesajlar.front(),
              mesajlar.back());
  std::printf("  yalın aktarma %8.2f ms   mesaj 7 (bir WebSocket'ten 7'sine, aynı sunucu, aynı boyut)\n", r50);
  std::printf("  oran          %.2f× süre, %.2f× mesaj\n", g50 / r50, double(mesajlar[mesajlar.size() / 2]) / 7.0);
  std::printf("  doğrulama %.3f ms, uygulama yazımı %.2f ms (her turun yanında, ayrı bir veritabanında)\n", dg, yz);
  std::printf("  zincir tabanı %8.2f ms   (2 × (yalın aktarma + doğrulama + yazım): kurucu, sonra üyeler): "
              "grup / zincir %.2f×\n",
              zincir, g50 / zincir);
  std::printf("  seri toplam   %8.2f ms   (yalın aktarma + 8 × (doğrulama + yazım), hiçbiri örtüşmeden): "
              "grup / seri %.2f×\n",
              seri, g50 / seri);
  for (QWebSocket *w : soketler) {
    w->close();
    delete w;
  }
  for (auto &c : cihazlar) {
    c->servis.reset();
    c->grup.reset();
    bench::tamamla(c->istemci->durdur());
  }
  sunucu.terminate();
  sunucu.waitForFinished(5000);
  return 0;
}
