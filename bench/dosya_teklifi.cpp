// File offers between two file-transfer services over real webrtcbin connections, in
// one process inside a network namespace of its own:
//
// - one large file (1 GiB; KAVILO_BENCH_TEKLIF_MB changes it) offered A → B and taken at
//   once, from `dosyaGonder` until the file is in place under its final name (read from
//   disk, written, synced, renamed), against the same bytes in 65,536-byte messages on a
//   bare channel between two bare connections, pausing above 4 MiB queued and resuming at
//   the 1 MiB low-water report, no disk. MB/s; aim ≥ 0.8×.
// - 200 files of 1 MiB as one batch against one file of 200 MiB, both through the
//   services (each file its own connection, at most 4 streaming). MB/s; aim ≥ 0.5×.
//   Beside it the platform's own cost of a connection per file: 200 fresh bare pairs,
//   opened 16 at a time (a wave), each carrying 1 MiB, four sending at once as the
//   batch's rule has it, and all sixteen at once.
//
// The two sides of each comparison alternate, so a loaded machine weighs on both alike.

#include "olay_dongusu.h"
#include "webrtc_yardimci.h"

#include "cekirdek/akis.h"
#include "cekirdek/gorev.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/internet/internet_dosya_transfer_servisi.h"
#include "servisler/internet/internet_senkron_servisi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kavilo;
using namespace kavilo::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMesaj = 65'536;
constexpr int kTur = 2;

struct Aktarici : SenkronSinyalYolu {
  QString ben;
  Aktarici *karsi = nullptr;
  Akis<WebrtcSinyal> sinyaller;
  Akis<CevrimiciDurumu> durumlar;
  bool bagliMi() const override { return true; }
  void webrtcSinyalGonder(const QString &, const QJsonObject &veri) override {
    Aktarici *h = karsi;
    const QString kimden = ben;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [h, kimden, veri] { h->sinyaller.yayinla(WebrtcSinyal{kimden, veri}); },
        Qt::QueuedConnection);
  }
  const Akis<WebrtcSinyal> &webrtcSinyalleri() const override { return sinyaller; }
  const Akis<CevrimiciDurumu> &cevrimiciDurumlari() const override { return durumlar; }
  void adresSorgula(const QString &) override {}
  bool sunucuUyuyorMu(const QString &) const override { return false; }
  QCoro::Task<std::optional<QJsonObject>> turnKimlikAl() override { co_return std::nullopt; }
};

// A sends, B takes every offer into `gelen`.
struct Cift {
  Aktarici a, b;
  std::unique_ptr<InternetDosyaTransferServisi> sa, sb;
  std::vector<Abonelik> abonelikler;
  int alinan = 0, hatali = 0;

  explicit Cift(const QString &gelen) {
    a.ben = u"A"_s;
    b.ben = u"B"_s;
    a.karsi = &b;
    b.karsi = &a;
    sa = yap(a, {});
    sb = yap(b, gelen);
    abonelikler.push_back(sb->gelenTeklifler().dinle(nullptr, [this](const DosyaTeklifi &t) {
      sb->teklifiKabulEt(t.gonderenCihazId, t.transferId);
    }));
    abonelikler.push_back(sb->tamamlananlar().dinle(nullptr, [this](const TransferTamamlandi &t) {
      t.basarili ? ++alinan : ++hatali;
    }));
  }
  static std::unique_ptr<InternetDosyaTransferServisi> yap(Aktarici &y, const QString &gelen) {
    InternetDosyaTransferServisi::Bagimliliklar b;
    b.sinyal = &y;
    b.fabrika = &webrtcBaglantiFabrikasi();
    b.gelenKlasor = [gelen] { return gelen; };
    auto s = std::make_unique<InternetDosyaTransferServisi>(b);
    s->baslat();
    return s;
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

// The files as one batch A → B, until B has put every one in place; MB/s.
QCoro::Task<double> bizim(QStringList dosyalar, qint64 toplam, QString gelen) {
  QDir(gelen).removeRecursively();
  Cift c(gelen);
  QElapsedTimer t;
  t.start();
  auto g = c.sa->topluGonder(dosyalar, u"B"_s);
  const QList<DosyaGonderimi> sonuc = co_await std::move(g);
  while (c.alinan + c.hatali < dosyalar.size())
    co_await bekle(5);
  const double s = double(t.nsecsElapsed()) / 1e9;
  const bool tamam = c.hatali == 0 &&
                     std::all_of(sonuc.begin(), sonuc.end(), [](const DosyaGonderimi &d) { return d.sonuc == DosyaGonderimSonucu::gonderildi; });
  co_return tamam ? double(toplam) / 1e6 / s : -1.0;
}

// The same bytes on a bare channel, 4 MiB / 1 MiB back-pressure, no disk; MB/s.
QCoro::Task<double> ham(qint64 toplam) {
  HamCift c(WebrtcAyarlari{});
  const bool acik = co_await c.ac(u"dosya"_s);
  QElapsedTimer bekleme;
  bekleme.start();
  while (acik && !c.kb && bekleme.elapsed() < 20000)
    co_await bekle(5);
  if (!acik || !c.kb)
    co_return -1.0;
  qint64 alinan = 0;
  QObject::connect(c.kb, &WebrtcVeriKanali::baytGeldi, c.kb, [&alinan](const QByteArray &b) { alinan += b.size(); });
  c.ka->tamponEsigiAyarla(dosya_transfer::kTamponAlt);
  const QByteArray mesaj(kMesaj, 'h');
  QElapsedTimer t;
  t.start();
  int n = 0;
  for (qint64 gonderilen = 0; gonderilen < toplam && c.ka; gonderilen += kMesaj) {
    c.ka->baytGonder(mesaj);
    if (++n % 8 == 0 && c.ka->tamponMiktari() > dosya_transfer::kTamponUst)
      while (c.ka && c.ka->tamponMiktari() > dosya_transfer::kTamponAlt)
        co_await kanalOlayiniBekle(c.ka, 10);
  }
  while (alinan < toplam && t.elapsed() < 600'000)
    co_await bekle(2);
  const double s = double(t.nsecsElapsed()) / 1e9;
  co_return alinan >= toplam ? double(toplam) / 1e6 / s : -1.0;
}

// One fresh bare pair carrying `bayt` on its channel once fewer than `enCokAkan` pairs
// stream (`akan` counts them); `basarili` counts those whose bytes all arrived.
QCoro::Task<void> hamTek(qint64 bayt, std::shared_ptr<int> biten, std::shared_ptr<int> basarili,
                         std::shared_ptr<int> akan, int enCokAkan) {
  {
    HamCift c(WebrtcAyarlari{});
    const bool acik = co_await c.ac(u"dosya"_s);
    QElapsedTimer bekleme;
    bekleme.start();
    while (acik && !c.kb && bekleme.elapsed() < 20000)
      co_await bekle(5);
    if (acik && c.kb) {
      qint64 alinan = 0;
      QObject::connect(c.kb, &WebrtcVeriKanali::baytGeldi, c.kb,
                       [&alinan](const QByteArray &b) { alinan += b.size(); });
      while (*akan >= enCokAkan)
        co_await bekle(2);
      ++*akan;
      const QByteArray mesaj(kMesaj, 'h');
      for (qint64 g = 0; g < bayt; g += kMesaj)
        c.ka->baytGonder(mesaj);
      bekleme.restart();
      while (alinan < bayt && bekleme.elapsed() < 60000)
        co_await bekle(2);
      --*akan;
      *basarili += alinan >= bayt;
    }
  }
  ++*biten;
}

// The platform's own cost of one connection per file: 200 fresh bare pairs, opened 16 at
// a time (a wave), each carrying 1 MiB, at most `enCokAkan` of them sending at once; MB/s.
QCoro::Task<double> hamDosyaBasina(int dosya, qint64 bayt, int enCokAkan) {
  QElapsedTimer t;
  t.start();
  auto basarili = std::make_shared<int>(0);
  auto akan = std::make_shared<int>(0);
  for (int bas = 0; bas < dosya; bas += dosya_transfer::kDalga) {
    auto biten = std::make_shared<int>(0);
    const int n = std::min(dosya_transfer::kDalga, dosya - bas);
    for (int i = 0; i < n; ++i)
      arkaPlandaBaslat(hamTek(bayt, biten, basarili, akan, enCokAkan), u"bench"_s);
    while (*biten < n)
      co_await bekle(5);
  }
  const double s = double(t.nsecsElapsed()) / 1e9;
  co_return *basarili == dosya ? double(dosya) * double(bayt) / 1e6 / s : -1.0;
}

double enIyi(const std::vector<double> &v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

int kos() {
  const qint64 mb = qEnvironmentVariableIsSet("KAVILO_BENCH_TEKLIF_MB")
                        ? qEnvironmentVariable("KAVILO_BENCH_TEKLIF_MB").toLongLong()
                        : 1024;
  QTemporaryDir d;
  const QString kaynak = d.filePath(u"kaynak"_s), gelen = d.filePath(u"gelen"_s);
  QDir().mkpath(kaynak);
  const qint64 buyuk = mb << 20;
  const QString buyukDosya = dosyaYaz(kaynak + u"/buyuk.bin"_s, buyuk);
  std::vector<double> b1, h1;
  for (int i = 0; i < kTur; ++i) {
    b1.push_back(tamamla(bizim({buyukDosya}, buyuk, gelen), "bizim"));
    h1.push_back(tamamla(ham(buyuk), "ham"));
  }
  QFile::remove(buyukDosya);
  const double bizimMb = enIyi(b1), hamMb = enIyi(h1);
  std::printf("dosya teklifi %lld MiB, yerine konana dek: %.1f MB/s; ham webrtcbin (64 KiB, disk yok): %.1f MB/s; "
              "oran %.2fx (hedef ≥ 0.8x)\n",
              static_cast<long long>(mb), bizimMb, hamMb, hamMb > 0 ? bizimMb / hamMb : 0.0);

  QStringList kucukler;
  for (int i = 0; i < 200; ++i)
    kucukler << dosyaYaz(kaynak + u"/k%1.bin"_s.arg(i, 3, 10, QChar(u'0')), 1 << 20);
  const QString ikiYuz = dosyaYaz(kaynak + u"/iki_yuz.bin"_s, 200LL << 20);
  std::vector<double> k1, t1, h2, h3;
  for (int i = 0; i < kTur; ++i) {
    k1.push_back(tamamla(bizim(kucukler, 200LL << 20, gelen), "kucukler"));
    t1.push_back(tamamla(bizim({ikiYuz}, 200LL << 20, gelen), "tek"));
    h2.push_back(tamamla(hamDosyaBasina(200, 1 << 20, dosya_transfer::kDalga), "ham dosya başına"));
    h3.push_back(tamamla(hamDosyaBasina(200, 1 << 20, dosya_transfer::kAkan), "ham dosya başına, 4'er akan"));
  }
  const double kMb = enIyi(k1), tMb = enIyi(t1), hMb = enIyi(h2), h4Mb = enIyi(h3);
  std::printf("200 dosya × 1 MiB: %.1f MB/s; tek 200 MiB dosya: %.1f MB/s; oran %.2fx (hedef ≥ 0.5x)\n", kMb, tMb,
              tMb > 0 ? kMb / tMb : 0.0);
  // Every file has a connection of its own (the wire's rule) and a batch streams at most
  // four files at once (so a wave's offers do not starve each other): the platform's cost
  // of that, 200 fresh bare pairs opened 16 at a time with 1 MiB each and four sending at
  // once, is the fair reference; beside it the same pairs all sending at once.
  std::printf("200 dosya × 1 MiB: %.1f MB/s; ham webrtcbin, dosya başına yeni bağlantı (16'şar açılır, 4'er akar): "
              "%.1f MB/s; oran %.2fx\n",
              kMb, h4Mb, h4Mb > 0 ? kMb / h4Mb : 0.0);
  std::printf("200 dosya × 1 MiB: %.1f MB/s; ham webrtcbin, dosya başına yeni bağlantı (16'şar, hepsi birden akar): "
              "%.1f MB/s; oran %.2fx\n",
              kMb, hMb, hMb > 0 ? kMb / hMb : 0.0);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (!qEnvironmentVariableIsSet("KAVILO_AG_ALANI")) {
    const int r = agAlanindaCalistir(argc, argv);
    if (r < 0)
      std::printf("bench_dosya_teklifi: ağ alanı kurulamıyor (unshare -n / -rn yok) — atlandı\n");
    return std::max(r, 0);
  }
  if (!agKur()) {
    std::printf("bench_dosya_teklifi: veth kurulamadı — atlandı\n");
    return 0;
  }
  QCoreApplication uygulama(argc, argv);
  QTemporaryDir ev;
  evKur(ev);
  return kos();
}
