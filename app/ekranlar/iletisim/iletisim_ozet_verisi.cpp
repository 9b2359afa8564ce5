/*
 * Joins three database watches into one stream of conversation summaries and offers it, with the
 * album and send actions, through the installed interface object. Each watch stores its latest
 * list and calls yenile, which publishes only when all three lists are present. The interface
 * object holds no state: it looks up the conversation service on each album call and passes the
 * work on.
 */
#include "ekranlar/iletisim/iletisim_ozet_verisi.h"

#include "cekirdek/denetim.h"
#include "ekranlar/cihazlar/cihaz_rehber_kurallari.h"
#include "ekranlar/gonderim_girisi.h"
#include "ekranlar/iletisim/iletisim_bandi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QPointer>

#include <stdexcept>

namespace kavilo {

IletisimOzetVerisi::IletisimOzetVerisi(Veritabani &vt, QObject *ust) : QObject(ust) {
  // Each callback keeps its own copy of the list, because a change in one watch recomputes the
  // summaries from the last lists of the other two.
  abonelikler_.push_back(vt.cihazlar().cihazlarIzle().dinle(this, [this](const std::vector<Cihaz> &l) {
    cihazlar_ = l;
    yenile();
  }));
  abonelikler_.push_back(vt.klasorler().kaynakCihazlariIzle().dinle(this, [this](const std::vector<KaynakCihaz> &l) {
    kaynaklar_ = l;
    yenile();
  }));
  abonelikler_.push_back(vt.iletisim().tumIletisimIzle(false).dinle(this, [this](const std::vector<IletisimKaydi> &l) {
    kayitlar_ = l;
    yenile();
  }));
}

// Members are destroyed in reverse order, so abonelikler_ goes before the lists and the stream
// that its callbacks use.
IletisimOzetVerisi::~IletisimOzetVerisi() = default;

void IletisimOzetVerisi::yenile() {
  // An unset optional means the watch has not answered yet, while an empty list is an answer.
  // Publishing earlier would show summaries built from partial data.
  if (!cihazlar_ || !kaynaklar_ || !kayitlar_)
    return;
  ozetler_.yayinla(iletisimOzetleri(*cihazlar_, *kaynaklar_, *kayitlar_));
}

Abonelik IletisimOzetVerisi::dinle(Veritabani &vt, QObject *baglam,
                                   std::function<void(const std::vector<IletisimOzeti> &)> f) {
  auto *veri = new IletisimOzetVerisi(vt, baglam);
  // The object is a child of baglam and may be destroyed with it before the stop callback runs;
  // the guarded pointer is then null and nothing is deleted twice.
  QPointer<IletisimOzetVerisi> izle(veri);
  // The callback is held by ozetler_, a member of the object it ends, so the deletion is left to
  // the event loop instead of happening inside the call.
  veri->ozetler_.tembelKaynak({}, [izle] {
    if (izle)
      izle->deleteLater();
  });
  return veri->ozetler_.dinle(baglam, std::move(f));
}

Abonelik EkranIletisimArayuzu::ozetleriDinle(Veritabani &vt, QObject *baglam,
                                             std::function<void(const std::vector<IletisimOzeti> &)> f) {
  return IletisimOzetVerisi::dinle(vt, baglam, std::move(f));
}

QWidget *EkranIletisimArayuzu::iletisimBandi(Veritabani &vt, QWidget *bos, QWidget *ust) {
  return new IletisimBandi(vt, bos, ust);
}

bool EkranIletisimArayuzu::albumDavetleriVar() const { return IletisimServisi::ornek() != nullptr; }

// A call made without the service fails, so its caller reports a failure, not a success.
QCoro::Task<void> EkranIletisimArayuzu::albumDavetGonder(QString cihazId, QString albumAdi, qint64 albumId,
                                                         qint64 toplamBoyut, QString kapakYolu, qint64 ogeSayisi) {
  // The throw happens inside a coroutine, so the exception is kept in the task and reaches the
  // caller when it awaits, not at the call.
  IletisimServisi *s = IletisimServisi::ornek();
  if (!s)
    throw std::runtime_error("sohbet servisi yok");
  auto g = s->albumDavetGonder(cihazId, albumAdi, albumId, toplamBoyut, kapakYolu, ogeSayisi);
  co_await g;
}

QCoro::Task<void> EkranIletisimArayuzu::albumIzniKapandi(QString cihazId, qint64 albumId) {
  IletisimServisi *s = IletisimServisi::ornek();
  if (!s)
    throw std::runtime_error("sohbet servisi yok");
  auto k = s->albumIzniKapandi(cihazId, albumId);
  co_await k;
}

QCoro::Task<std::optional<bool>> EkranIletisimArayuzu::gonderimEkraniniAc(Veritabani &vt,
                                                                          std::vector<GonderimDosyasi> dosyalar) {
  // The kavilo:: prefix is needed: without it the name would find this member function and call
  // itself. vt is held by reference and must outlive the task, whereas the files are moved in.
  auto g = kavilo::gonderimEkraniniAc(vt, std::move(dosyalar));
  co_return co_await g;
}

void iletisimArayuzunuKur() {
  // The static object lives until the process ends, so the installed pointer stays valid. An
  // interface that is already installed is kept.
  static EkranIletisimArayuzu arayuz;
  if (!IletisimArayuzu::ornek())
    IletisimArayuzu::kur(&arayuz);
}

} // namespace kavilo
