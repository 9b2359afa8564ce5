// Cost of the pairing-settings snapshot: 100 paired devices with 100 folder settings
// each, built in its fixed key order and encoded (EslesmeAyarYedekServisi::
// anlikGoruntuOlustur), against a plain QJsonDocument encode of the same rows (objects
// with the same keys, Qt's sorted order) in the same run. Each side runs 20 times; the
// medians are printed with their ratio (snapshot / plain) and the longest single build,
// which is what one pass holds the UI loop for.

#include "servisler/eslesme_ayar_yedek_servisi.h"
#include "veritabani/kayitlar.h"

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

int main(int argc, char **argv) {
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
  std::printf("anlık görüntü %d cihaz × %d klasör (%lld bayt): %.2f ms; düz JSON kodlaması %.2f ms; oran %.2f×; "
              "en uzun tek kurma %.2f ms\n",
              kCihaz, kKlasor, static_cast<long long>(bayt), y, d, y / d,
              *std::max_element(yedek.begin(), yedek.end()));
  return 0;
}
