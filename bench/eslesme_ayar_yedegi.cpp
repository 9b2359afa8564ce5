// Cost of the pairing-settings snapshot: 100 paired devices with 100 folder settings
// each, built in its fixed key order and encoded (EslesmeAyarYedekServisi::
// anlikGoruntuOlustur), against a plain QJsonDocument encode of the same rows (objects
// with the same keys, Qt's sorted order) in the same run. Each side runs 20 times; the
// medians are printed with their ratio (snapshot / plain) and the longest single build
// (which the program runs on a worker).
//
// Then the UI loop's share: the same rows in a real database, and the service's own
// snapshot (EslesmeAyarYedekServisi::anlikGoruntu: the rows read on the database's
// worker, built and encoded on a worker) with what a backup pass then does on the UI
// loop (the text, its comparison with the last one), 20 times under a 1 ms heartbeat;
// the loop's longest stall is printed against the 16 ms of one frame, beside the longest
// gap of the same heartbeat over as long with the loop idle.

#include "olay_dongusu.h"

#include "servisler/eslesme/eslesme_ayar_yedek_servisi.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/kayitlar.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kCihaz = 100, kKlasor = 100, kTekrar = 20;

QByteArray _duz(const std::vector<Cihaz> &cihazlar, const std::vector<Klasor> &klasorler,
                const std::vector<SenkronAyari> &ayarlar) {
  QJsonObject esler;
  for (const Cihaz &c : cihazlar) {
    QJsonArray dizi;
    for (const SenkronAyari &a : ayarlar) {
      if (a.cihazId != c.cihazId)
        continue;
      const Klasor &k = klasorler[size_t(*a.klasorId - 1)];
      dizi.append(QJsonObject{{"yol", k.yol},
                              {"tur", k.tur},
                              {"senkronTuru", a.senkronTuru},
                              {"izinTuru", a.izinTuru},
                              {"otomatikYedek", a.otomatikYedek},
                              {"sadeceWifi", a.sadeceWifi}});
    }
    esler.insert(c.cihazId, QJsonObject{{"ad", c.ad},
                                        {"kullaniciId", c.kullaniciId},
                                        {"kullaniciAdi", c.kullaniciAdi},
                                        {"platform", c.platform},
                                        {"katman", c.katman},
                                        {"otomatikOnay", c.otomatikOnay},
                                        {"kategoriler", c.sonSecilenKategoriler},
                                        {"klasorler", dizi}});
  }
  return QJsonDocument(QJsonObject{{"surum", 1}, {"esler", esler}, {"zamanlama", QJsonObject{}}})
      .toJson(QJsonDocument::Compact);
}

double _medyan(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace

// The rows in a database of their own (folder ids 1..100 in `klasorler`' order).
QCoro::Task<void> _doldur(Veritabani &db, std::vector<Cihaz> cihazlar, std::vector<Klasor> klasorler) {
  for (const Klasor &k : klasorler) {
    KlasorlerCompanion f = KlasorlerCompanion::insert(k.yol);
    f.tur = k.tur;
    co_await db.klasorler().klasorEkle(f);
  }
  SenkronAyarlariServisi s(db);
  for (const Cihaz &c : cihazlar) {
    CihazlarCompanion r = CihazlarCompanion::insert(c.cihazId, c.ad);
    r.kullaniciId = c.kullaniciId;
    r.kullaniciAdi = c.kullaniciAdi;
    r.platform = c.platform;
    r.katman = c.katman;
    r.guvenToken = c.guvenToken;
    co_await db.cihazlar().cihazKaydet(r);
    SenkronAyarlariServisi::TopluKayit t;
    t.cihazId = c.cihazId;
    for (const Klasor &k : klasorler)
      t.klasorler.emplace_back(k.id, SenkronAyarlariServisi::KlasorAyari{.senkronTuru = SenkronTuru::ciftYonlu,
                                                                         .izinTuru = IzinTuru::tumu,
                                                                         .sadeceWifi = true});
    co_await s.topluKaydet(std::move(t));
  }
}

// One backup pass's snapshot and what follows it on the UI loop before the send.
QCoro::Task<qint64> _gecis(EslesmeAyarYedekServisi &y, QString *son) {
  auto al = y.anlikGoruntu();
  const QByteArray metin = co_await al;
  const QString yazi = QString::fromUtf8(metin);
  const bool ayni = yazi == *son;
  *son = yazi;
  co_return ayni ? 0 : metin.size();
}

int main(int argc, char **argv) {
  QTemporaryDir ev;
  bench::evKur(ev);
  QCoreApplication uygulama(argc, argv);
  std::vector<Cihaz> cihazlar;
  std::vector<Klasor> klasorler;
  std::vector<SenkronAyari> ayarlar;
  for (int k = 0; k < kKlasor; ++k) {
    Klasor f;
    f.id = k + 1;
    f.yol = QStringLiteral("/home/kullanici/Resimler/klasor-%1").arg(kKlasor - k, 3, 10, QLatin1Char('0'));
    f.tur = QStringLiteral("medya");
    klasorler.push_back(f);
  }
  for (int c = 0; c < kCihaz; ++c) {
    Cihaz d;
    d.cihazId = QStringLiteral("%1").arg(c, 32, 16, QLatin1Char('0'));
    d.ad = QStringLiteral("Cihaz %1").arg(c);
    d.kullaniciId = QStringLiteral("u%1").arg(c);
    d.kullaniciAdi = QStringLiteral("kisi%1").arg(c);
    d.platform = QStringLiteral("pc");
    d.katman = c % 3;
    d.guvenToken = QStringLiteral("t");
    cihazlar.push_back(d);
    for (int k = 0; k < kKlasor; ++k) {
      SenkronAyari a;
      a.id = qint64(ayarlar.size()) + 1;
      a.cihazId = d.cihazId;
      a.klasorId = k + 1;
      a.senkronTuru = QStringLiteral("cift_yonlu");
      a.izinTuru = QStringLiteral("tumu");
      a.sadeceWifi = true;
      ayarlar.push_back(a);
    }
  }
  const QJsonObject zamanlama = EslesmeAyarYedekServisi::zamanlamaNesnesi();
  std::vector<double> yedek, duz;
  qint64 bayt = 0;
  for (int i = 0; i < kTekrar; ++i) {
    QElapsedTimer t;
    t.start();
    bayt = EslesmeAyarYedekServisi::anlikGoruntuOlustur(cihazlar, klasorler, ayarlar, {}, zamanlama).size();
    yedek.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    const qint64 b = _duz(cihazlar, klasorler, ayarlar).size();
    duz.push_back(t.nsecsElapsed() / 1e6);
    if (b <= 0)
      return 1;
  }
  const double y = _medyan(yedek), d = _medyan(duz);
  const double enUzun = *std::max_element(yedek.begin(), yedek.end());
  std::printf("anlık görüntü %d cihaz × %d klasör (%lld bayt): %.2f ms; düz JSON kodlaması %.2f ms; oran %.2f× "
              "(hedef ≤ 2×); en uzun tek kurma %.2f ms (programda işçide çalışır)\n",
              kCihaz, kKlasor, static_cast<long long>(bayt), y, d, y / d, enUzun);

  Veritabani db(ev.path() + QStringLiteral("/kavilo.sqlite"));
  bench::tamamla(_doldur(db, cihazlar, klasorler), "doldur");
  EslesmeAyarYedekServisi &servis = EslesmeAyarYedekServisi::ornek();
  servis.baslat(db, nullptr, {});
  QString son;
  const qint64 servisBayt = bench::tamamla(_gecis(servis, &son), "ısınma");
  bench::DonguNabzi nabiz;
  QElapsedTimer gecen;
  gecen.start();
  nabiz.basla();
  for (int i = 0; i < kTekrar; ++i)
    bench::tamamla(_gecis(servis, &son), "geçiş");
  const double durak = nabiz.durMs();
  // The reference: the same heartbeat over as long with the loop idle (on a shared
  // machine the scheduler alone leaves gaps).
  const qint64 sure = gecen.elapsed();
  gecen.restart();
  nabiz.basla();
  bench::bekleKadar([&] { return gecen.elapsed() >= sure; }, "boşta");
  const double bosta = nabiz.durMs();
  if (servisBayt != bayt)
    std::fprintf(stderr, "uyarı: veritabanından kurulan anlık görüntü %lld bayt, satırlardan kurulan %lld\n",
                 static_cast<long long>(servisBayt), static_cast<long long>(bayt));
  std::printf("yedek geçişi (veritabanı okuma ve kurma işçide) ×%d: UI döngüsünün en uzun duraklaması %.2f ms, "
              "16 ms sınırının %s; aynı süre boşta döngü (%lld ms): %.2f ms\n",
              kTekrar, durak, durak < 16.0 ? "altında" : "ÜSTÜNDE", static_cast<long long>(sure), bosta);
  return 0;
}
