// A conversation download of one large file (1 GiB; KAVILO_BENCH_INDIRME_MB changes it)
// between two devices in one process inside a network namespace of its own, each a
// conversation service over its own file-transfer service on real webrtcbin connections:
// from `gonder` on A (the offer, B's request, A serving it, B's accept hook, the file put
// in place) until B's record is `indirildi`, against a bare `dosyaGonder` of the same file
// between the same two transfer services, taken at once, until it is in place. MB/s;
// aim ≥ 0.9×. The two sides alternate, so a loaded machine weighs on both alike.

#include "olay_dongusu.h"
#include "webrtc_yardimci.h"

#include "cekirdek/akis.h"
#include "cekirdek/gorev.h"
#include "platform/tercih_deposu.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "servisler/internet/internet_dosya_transfer_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kavilo;
using namespace kavilo::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kTur = 2;

// The conversations' relay between the two: what one sends reaches the other in a later
// turn; both are online and registered.
struct SohbetAktarici : IletisimSinyalYolu {
  QString ben;
  SohbetAktarici *karsi = nullptr;
  Akis<WebrtcSinyal> gelenler;
  Akis<CevrimiciDurumu> durumlar;
  Akis<std::monostate> kuruldu;

  QString kendiCihazId() const override { return ben; }
  bool bagliMi() const override { return true; }
  void sinyalGonder(const QString &, const QJsonObject &veri) override {
    SohbetAktarici *h = karsi;
    const QString kimden = ben;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [h, kimden, veri] { h->gelenler.yayinla(WebrtcSinyal{kimden, veri}); },
        Qt::QueuedConnection);
  }
  const Akis<WebrtcSinyal> &sinyaller() const override { return gelenler; }
  const Akis<CevrimiciDurumu> &cevrimiciDurumlari() const override { return durumlar; }
  const Akis<std::monostate> &baglantiKuruldu() const override { return kuruldu; }
  std::optional<bool> sunucuCevrimiciMi(const QString &) const override { return true; }
  void iletisimHaberGonder(const QString &, const QString &) override {}
  bool sikayetGonder(const QString &, const QString &, const QJsonArray &, const QString &) override { return false; }
};

// One device: its folder, preferences, database, relays, file transfer and conversations.
struct Cihaz {
  explicit Cihaz(const QString &id)
      : tercihler(klasor.filePath(u"tercihler.json"_s)), ayarlar(tercihler), db(klasor.filePath(u"kavilo.sqlite"_s)) {
    aktarici.ben = id;
    sohbet.ben = id;
    kok = klasor.filePath(u"kok"_s);
    InternetDosyaTransferServisi::Bagimliliklar t;
    t.sinyal = &aktarici;
    t.fabrika = &webrtcBaglantiFabrikasi();
    t.gelenKlasor = [this] { return kok; };
    transfer = std::make_unique<InternetDosyaTransferServisi>(t);
    transfer->baslat();
    IletisimBagimliliklari b;
    b.db = &db;
    b.sinyal = &sohbet;
    b.ayarlar = &ayarlar;
    b.wifiVarMi = []() -> QCoro::Task<bool> { co_return true; };
    b.agTuruDegisimleri = Akis<bool>();
    b.transfer = transfer.get();
    b.gelenKok = [this] { return kok; };
    servis = std::make_unique<IletisimServisi>(b);
  }
  QTemporaryDir klasor;
  QString kok;
  TercihDeposu tercihler;
  AyarlarServisi ayarlar;
  Veritabani db;
  IkiliAktarici aktarici;
  SohbetAktarici sohbet;
  std::unique_ptr<InternetDosyaTransferServisi> transfer;
  std::unique_ptr<IletisimServisi> servis;

  // The other one as an own device (downloads start at once).
  void esle(const QString &es) {
    CihazlarCompanion c = CihazlarCompanion::insert(es, u"Masa "_s + es);
    c.guvenToken = u"t"_s;
    c.katman = 0;
    tamamla(db.cihazlar().cihazKaydet(c));
  }
};

QString dosyaYaz(const QString &yol, qint64 bayt) {
  QFile f(yol);
  f.open(QIODevice::WriteOnly);
  QByteArray parca(1 << 20, Qt::Uninitialized);
  for (qsizetype i = 0; i < parca.size(); ++i)
    parca[i] = char((i * 131) ^ (i >> 9));
  for (qint64 kalan = bayt; kalan > 0; kalan -= parca.size())
    f.write(parca.constData(), std::min<qint64>(kalan, parca.size()));
  return yol;
}

// `gonder` on A until B's record of it is `indirildi`; MB/s.
QCoro::Task<double> sohbetle(Cihaz &a, Cihaz &b, QString dosya, qint64 bayt) {
  QElapsedTimer t;
  t.start();
  auto g = a.servis->gonder(u"B"_s, {dosya});
  if (co_await std::move(g) != 1)
    co_return -1.0;
  IletisimSorgulari::IletisimSorgusu s;
  s.esCihazId = u"A"_s;
  while (t.elapsed() < kSureSiniriMs) {
    auto oku = b.db.iletisim().iletisimSorgu(s);
    const std::vector<IletisimKaydi> l = co_await std::move(oku);
    const QString ad = QFileInfo(dosya).fileName();
    if (std::any_of(l.begin(), l.end(), [&ad](const IletisimKaydi &k) {
          return k.yon == u"gelen" && k.dosyaAdi == ad && k.durum == u"indirildi";
        }))
      break;
    co_await bekle(10);
  }
  co_return double(bayt) / 1e6 / (double(t.nsecsElapsed()) / 1e9);
}

// The bare offer between the same two transfer services, taken at once; MB/s.
QCoro::Task<double> yalin(Cihaz &a, Cihaz &b, QString dosya, qint64 bayt) {
  int biten = 0;
  bool basarili = false;
  Abonelik al = b.transfer->gelenTeklifler().dinle(nullptr, [&b](const DosyaTeklifi &t) {
    b.transfer->teklifiKabulEt(t.gonderenCihazId, t.transferId);
  });
  Abonelik son = b.transfer->tamamlananlar().dinle(nullptr, [&](const TransferTamamlandi &t) {
    ++biten;
    basarili = t.basarili;
  });
  QElapsedTimer t;
  t.start();
  auto g = a.transfer->dosyaGonder(dosya, u"B"_s);
  if (!co_await std::move(g))
    co_return -1.0;
  while (biten == 0 && t.elapsed() < kSureSiniriMs)
    co_await bekle(5);
  const double mbs = double(bayt) / 1e6 / (double(t.nsecsElapsed()) / 1e9);
  co_return basarili ? mbs : -1.0;
}

double enIyi(const std::vector<double> &v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

int kos() {
  const qint64 mb = qEnvironmentVariableIsSet("KAVILO_BENCH_INDIRME_MB")
                        ? qEnvironmentVariable("KAVILO_BENCH_INDIRME_MB").toLongLong()
                        : 1024;
  Cihaz a(u"A"_s), b(u"B"_s);
  a.aktarici.karsi = &b.aktarici;
  b.aktarici.karsi = &a.aktarici;
  a.sohbet.karsi = &b.sohbet;
  b.sohbet.karsi = &a.sohbet;
  a.esle(u"B"_s);
  b.esle(u"A"_s);
  tamamla(a.servis->baslat());
  tamamla(b.servis->baslat());
  QTemporaryDir d;
  const qint64 bayt = mb << 20;
  std::vector<double> s1, y1;
  bool hata = false;
  for (int i = 0; i < kTur && !hata; ++i) {
    // A fresh name each turn: each download is a new record and a new file.
    const QString dosya = dosyaYaz(d.filePath(u"buyuk%1.bin"_s.arg(i)), bayt);
    s1.push_back(tamamla(sohbetle(a, b, dosya, bayt), "sohbet"));
    y1.push_back(tamamla(yalin(a, b, dosya, bayt), "yalın"));
    hata = s1.back() < 0 || y1.back() < 0;
    QFile::remove(dosya);
    QDir(b.kok).removeRecursively();
  }
  if (hata) {
    std::fprintf(stderr, "bench_iletisim_indirme: aktarım tamamlanmadı\n");
    return 1;
  }
  const double sMb = enIyi(s1), yMb = enIyi(y1);
  std::printf("sohbet indirmesi %lld MiB, gonder'den B'de indirildi'ye: %.1f MB/s; yalın dosyaGonder, aynı iki "
              "servis, yerine konana dek: %.1f MB/s; oran %.2fx (hedef ≥ 0.9x)\n",
              static_cast<long long>(mb), sMb, yMb, yMb > 0 ? sMb / yMb : 0.0);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (const int r = agAlaniHazirla(argc, argv, "bench_iletisim_indirme"); r >= 0)
    return r;
  QCoreApplication uygulama(argc, argv);
  QTemporaryDir ev;
  evKur(ev);
  return kos();
}
