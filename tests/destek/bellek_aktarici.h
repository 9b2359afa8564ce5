#pragma once

// The signalling relay between the devices of an in-memory test: what one device sends
// reaches the named one in a later turn of the event loop, presence queries are
// answered as the table says, and every signal sent is kept for the test to read.

#include "servisler/internet/internet_senkron_servisi.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QObject>

#include <map>
#include <utility>
#include <vector>

namespace kavilo::test {

struct Aktarici : SenkronSinyalYolu {
  QString ben;
  std::map<QString, Aktarici *> *herkes = nullptr;
  bool bagli = true;
  std::vector<std::pair<QString, QJsonObject>> giden;
  Akis<WebrtcSinyal> sinyaller;
  Akis<CevrimiciDurumu> durumlar;
  std::map<QString, bool> cevrimici;
  // What is queued for this relay goes with it.
  QObject baglam;

  bool bagliMi() const override { return bagli; }
  void webrtcSinyalGonder(const QString &hedef, const QJsonObject &veri) override {
    giden.emplace_back(hedef, veri);
    auto i = herkes->find(hedef);
    if (!bagli || i == herkes->end())
      return;
    Aktarici *h = i->second;
    const QString kimden = ben;
    QMetaObject::invokeMethod(
        &h->baglam,
        [h, kimden, veri] {
          h->sinyaller.yayinla(WebrtcSinyal{kimden, veri});
        },
        Qt::QueuedConnection);
  }
  const Akis<WebrtcSinyal> &webrtcSinyalleri() const override { return sinyaller; }
  const Akis<CevrimiciDurumu> &cevrimiciDurumlari() const override { return durumlar; }
  void adresSorgula(const QString &id) override {
    CevrimiciDurumu d;
    d.cihazId = id;
    d.cevrimici = cevrimici.count(id) ? cevrimici[id] : true;
    QMetaObject::invokeMethod(
        &baglam, [this, d] { durumlar.yayinla(d); }, Qt::QueuedConnection);
  }
  bool sunucuUyuyorMu(const QString &) const override { return false; }
  QCoro::Task<std::optional<QJsonObject>> turnKimlikAl() override { co_return std::nullopt; }

  int sayi(const QString &asama) const {
    int n = 0;
    for (const auto &[h, v] : giden)
      n += v.value(QStringLiteral("asama")).toString() == asama;
    return n;
  }
};

} // namespace kavilo::test
