#include "kabuk/bildirim_yonlendirici.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"

#include <QStringList>

namespace kavilo {

namespace {

const QString kBekleyen = QStringLiteral("bekleyen_bildirim_aksiyon");

QStringList _idler(const QString &metin) {
  QStringList l;
  for (const QString &p : metin.split(u','))
    if (!p.isEmpty())
      l << p;
  return l;
}

} // namespace

void bildirimEtkilesimi(std::shared_ptr<const BildirimYonlendirici> y, QString payload, std::optional<QString> eylem,
                        uint bildirimId) {
  if (!y)
    return;
  if (!eylem && (payload.startsWith(u"iletisim:") || payload.startsWith(u"grup:"))) {
    arkaPlandaBaslat(
        [](std::shared_ptr<const BildirimYonlendirici> y, QString p) -> QCoro::Task<void> {
          auto ac = iletisimBildirimiAc(y, p);
          co_await ac;
        }(y, payload),
        QStringLiteral("Bildirim"));
    return;
  }
  const QString e = eylem.value_or(QString());
  const auto yanitla = [&](const QString &onEk, const QString &digerOnEk) {
    const bool kabul = e.startsWith(onEk);
    const QStringList ids = _idler(e.mid((kabul ? onEk : digerOnEk).size()));
    if (!ids.isEmpty() && y->teklifYanitla)
      y->teklifYanitla(ids, kabul, bildirimId);
  };
  if (e.startsWith(u"teklif_toplu_kabul_") || e.startsWith(u"teklif_toplu_red_")) {
    yanitla(QStringLiteral("teklif_toplu_kabul_"), QStringLiteral("teklif_toplu_red_"));
    return;
  }
  if (e.startsWith(u"teklif_kabul_") || e.startsWith(u"teklif_red_")) {
    const bool kabul = e.startsWith(u"teklif_kabul_");
    const QString id = e.mid(kabul ? 13 : 11);
    if (!id.isEmpty() && !id.contains(u',') && y->teklifYanitla)
      y->teklifYanitla({id}, kabul, bildirimId);
    return;
  }
  if (y->oneGetir)
    y->oneGetir();
}

QCoro::Task<bool> iletisimBildirimiAc(std::shared_ptr<const BildirimYonlendirici> y, QString payload) {
  QString cihaz, kume;
  if (payload.startsWith(u"grup:"))
    kume = payload.mid(5);
  else if (payload.startsWith(u"iletisim:"))
    cihaz = payload.mid(9);
  if ((cihaz.isEmpty() && kume.isEmpty()) || !y || !y->sohbetAc)
    co_return false;
  for (int deneme = 0;; ++deneme) {
    if (y->sohbetAc(cihaz, kume)) {
      if (y->oneGetir)
        y->oneGetir();
      co_return true;
    }
    if (deneme >= kBildirimAcmaDenemesi)
      co_return false;
    co_await bekle(kBildirimAcmaAraligiMs);
  }
}

QCoro::Task<void> bekleyenBildirimAksiyonuIsle(TercihDeposu &depo, std::shared_ptr<const BildirimYonlendirici> y) {
  const std::optional<QString> eylem = depo.metin(kBekleyen);
  if (!eylem)
    co_return;
  try {
    auto sil = depo.sil(kBekleyen);
    co_await sil;
  } catch (...) {
  }
  if (!eylem->isEmpty())
    bildirimEtkilesimi(y, QString(), *eylem);
}

} // namespace kavilo
