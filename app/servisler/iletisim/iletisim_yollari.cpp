/*
 * Connects the conversations to their neighbours with a forwarder that hands each call to the
 * signalling client and keeps no state of its own, and with fixed or label-based answers in place
 * of a group service.
 */
#include "servisler/iletisim/iletisim_yollari.h"

#include "cekirdek/denetim.h"
#include "servisler/internet/internet_eslesme_servisi.h"

namespace kavilo {

namespace {

class EslesmeIletisimYolu final : public IletisimSinyalYolu {
public:
  explicit EslesmeIletisimYolu(InternetEslesmeServisi &i) : i_(i) {}
  QString kendiCihazId() const override { return i_.cihazId(); }
  bool bagliMi() const override { return i_.bagli(); }
  void sinyalGonder(const QString &hedef, const QJsonObject &veri) override { i_.webrtcSinyalGonder(hedef, veri); }
  // Hands out the client's own stream by reference, so subscribers here listen directly to the
  // client.
  const Akis<WebrtcSinyal> &sinyaller() const override { return i_.webrtcSinyalleri(); }
  const Akis<CevrimiciDurumu> &cevrimiciDurumlari() const override { return i_.cevrimiciDurumlari(); }
  const Akis<std::monostate> &baglantiKuruldu() const override { return i_.baglantiKuruldu(); }
  std::optional<bool> sunucuCevrimiciMi(const QString &cihazId) const override { return i_.sunucuCevrimiciMi(cihazId); }
  void iletisimHaberGonder(const QString &hedef, const QString &tur) override { i_.iletisimHaberGonder(hedef, tur); }
  bool sikayetGonder(const QString &hedefCihazId, const QString &hedefKullaniciId, const QJsonArray &ogeler,
                     const QString &sebep) override {
    return i_.sikayetGonder(hedefCihazId, hedefKullaniciId, ogeler, sebep);
  }

private:
  InternetEslesmeServisi &i_;
};

} // namespace

// The concrete class is local to this file, so callers reach it only through the interface.
std::unique_ptr<IletisimSinyalYolu> eslesmeIletisimYolu(InternetEslesmeServisi &istemci) {
  return std::make_unique<EslesmeIletisimYolu>(istemci);
}

// Nothing is awaited, so the task is already finished when the caller receives it.
QCoro::Task<bool> BosGrupArayuzu::uyeMi(QString, QString) { co_return false; }

QCoro::Task<bool> BosGrupArayuzu::yoneticiMi(QString, QString) { co_return false; }

QCoro::Task<QStringList> BosGrupArayuzu::aktarHedefleri(QString, QString) { co_return QStringList(); }

// `cihazId` is taken by value: the coroutine keeps its own copy across the wait below.
QCoro::Task<QString> BosGrupArayuzu::bildirimBasligi(QString, QString cihazId) {
  // Calling an empty std::function would throw, so the bare device id becomes the title.
  if (!etiket_)
    co_return cihazId;
  auto e = etiket_(cihazId);
  co_return co_await e;
}

void BosGrupArayuzu::sinyalGeldi(const QString &, const QString &, const QJsonObject &) {
  // The text names neither sender nor phase, so the log cannot tell which signal was dropped.
  birKezYaz(QStringLiteral("Iletisim/grup"), QStringLiteral("Iletisim: grup servisi yok → grup sinyalleri atılıyor."));
}

} // namespace kavilo
