/*
 * Turns a notification click or action into a call on one of three hooks: open a conversation,
 * answer file offers, or raise the window. A click with a conversation payload becomes a
 * background coroutine that keeps asking until the navigator accepts; actions are recognised by
 * prefix and handled at once. A stored action goes through the same dispatch. The application's
 * hooks capture the database as a raw pointer, so it must outlive them.
 */
#include "kabuk/bildirim_yonlendirici.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/iletisim/iletisim_ekrani.h"
#include "kabuk/dosya_teklifleri.h"
#include "kabuk/gezgin.h"
#include "kabuk/pencere_odak_servisi.h"
#include "platform/tercih_deposu.h"
#include "servisler/bildirim_servisi.h"
#include "servisler/grup/grup_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"

#include <QStringList>

namespace kavilo {

namespace {

const QString kBekleyen = QStringLiteral("bekleyen_bildirim_aksiyon");

// Empty parts are dropped: "a,,b," gives a and b, and an empty text gives no ids, which the caller
// takes as nothing to answer.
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
    // The lambda captures nothing: the router and the payload are parameters, copied into the
    // coroutine frame, while captures would die with the temporary lambda before the retries end.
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
    // "teklif_toplu_red_a,b" does not start with onEk, so kabul is false and the other prefix is
    // cut off, leaving a and b.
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
    // 13 and 11 are the lengths of the two prefixes. The rest must be a single id: with a comma in
    // it nothing is answered.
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
  // The first try is immediate and 12 more follow 400 ms apart, so sohbetAc is called 13 times at
  // most and the waits add up to 4.8 seconds.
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
    // The stored action is removed before it runs; an error while removing is swallowed and the
    // action still runs. depo is used across this wait and must outlive it.
    auto sil = depo.sil(kBekleyen);
    co_await sil;
  } catch (...) {
  }
  if (!eylem->isEmpty())
    bildirimEtkilesimi(y, QString(), *eylem);
}

std::shared_ptr<const BildirimYonlendirici> uygulamaBildirimYonlendiricisi(Veritabani *db) {
  auto y = std::make_shared<BildirimYonlendirici>();
  y->sohbetAc = [db](QString cihaz, QString kume) {
    Gezgin *g = Gezgin::ornek();
    if (!db || !g || !Gezgin::kullanilabilirBaglam())
      return false;
    if (auto *e = qobject_cast<IletisimEkrani *>(g->ustSayfa()); e && e->es() == cihaz && e->kumeId() == kume) {
      qInfo().noquote() << QStringLiteral("Bildirim: sohbet zaten üstte: ") + (kume.isEmpty() ? cihaz : kume);
      return true;
    }
    if (!kume.isEmpty())
      grupIletisiminiAc(nullptr, *db, kume);
    else
      iletisimEkraniniAc(nullptr, *db, cihaz);
    qInfo().noquote() << QStringLiteral("Bildirim: sohbet açıldı: ") + (kume.isEmpty() ? cihaz : kume);
    return true;
  };
  y->teklifYanitla = [](QStringList ids, bool kabul, uint bildirimId) {
    DosyaTeklifleri *t = DosyaTeklifleri::ornek();
    if (!t || !t->bildirimdenYanitla(ids, kabul, bildirimId))
      qInfo().noquote() << QStringLiteral("Bildirim: bilinmeyen teklif yanıtı yok sayıldı (%1 öğe).").arg(ids.size());
  };
  y->oneGetir = [] { PencereOdakServisi::oneGetir(); };
  return y;
}

void bildirimEtkilesiminiKur(Veritabani *db) {
  const std::shared_ptr<const BildirimYonlendirici> y = uygulamaBildirimYonlendiricisi(db);
  BildirimServisi::etkilesim = [y](QString payload, std::optional<QString> eylem, uint id) {
    bildirimEtkilesimi(y, payload, eylem, id);
  };
  // The hook is set only on a service that exists at this moment, so the services have to be
  // created before this function is called.
  if (IletisimServisi *s = IletisimServisi::ornek())
    s->bildirimGoster = [](QString c, QString b, QString m, QString k) {
      BildirimServisi::iletisimBildirimi(c, b, m, k);
    };
  if (GrupServisi *g = GrupServisi::ornek())
    g->bildirimGoster = [](QString c, QString b, QString m, QString k) {
      BildirimServisi::iletisimBildirimi(c, b, m, k);
    };
}

} // namespace kavilo
