/*
 * Sends desktop notifications through one notifier and hands clicks and actions back to a single
 * callback. Plain and conversation notifications run detached through eylemliBildir, which decides
 * who makes the sound and turns a failure into an empty id. The started flag is only stored and
 * reported; sending does not depend on it.
 */
#include "servisler/bildirim_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "platform/masaustu_bildirimci.h"
#include "servisler/bildirim_sesi_servisi.h"

#include <QCoreApplication>
#include <QPointer>

namespace kavilo {

namespace {

bool _basladi = false;
// QPointer turns null when the notifier is destroyed, so the next bildirimci() can make another.
QPointer<MasaustuBildirimci> _bildirimci;

} // namespace

void BildirimServisi::baslat() { _basladi = true; }

bool BildirimServisi::basladiMi() { return _basladi; }

void BildirimServisi::bildirimciAyarla(MasaustuBildirimci *b) { _bildirimci = b; }

void BildirimServisi::sifirla() {
  _basladi = false;
  _bildirimci = nullptr;
}

MasaustuBildirimci *BildirimServisi::bildirimci() {
  if (!_bildirimci && QCoreApplication::instance())
    _bildirimci = new MasaustuBildirimci(QDBusConnection::sessionBus(), QCoreApplication::instance());
  // Checked on every request, not only at creation, so a notifier set by bildirimciAyarla is
  // hooked too; a handler already there is kept.
  if (_bildirimci && !_bildirimci->eylemGeldi)
    _bildirimci->eylemGeldi = [](QString payload, QString anahtar, uint id) {
      if (!etkilesim)
        return;
      if (anahtar == MasaustuBildirimci::kVarsayilanEylem)
        etkilesim(payload, std::nullopt, id);
      else
        etkilesim(payload, anahtar, id);
    };
  return _bildirimci;
}

QCoro::Task<std::optional<uint>> BildirimServisi::eylemliBildir(QString baslik, QString govde, QString payload,
                                                                std::vector<std::pair<QString, QString>> eylemler) {
  QPointer<MasaustuBildirimci> b = bildirimci();
  if (!b)
    co_return std::nullopt;
  const bool sistem = BildirimSesiServisi::secilen() == BildirimSesiServisi::kSistem;
  MasaustuBildirimci::Bildirim n{baslik, govde, payload, std::move(eylemler), !sistem, sistem};
  std::optional<uint> id;
  try {
    auto goster = b->bildir(std::move(n));
    id = co_await goster;
  } catch (...) {
    co_return std::nullopt;
  }
  // Our sound waits for an id, so a notification that was not shown stays silent.
  if (id && !sistem)
    BildirimSesiServisi::sesCal();
  co_return id;
}

void BildirimServisi::masaustuBildir(QString baslik, QString govde, QString payload) {
  arkaPlandaBaslat(
      [](QString baslik, QString govde, QString payload) -> QCoro::Task<void> {
        // The strings are parameters, not captures: a coroutine keeps its parameters in its frame,
        // while captures would die with the temporary lambda.
        auto g = eylemliBildir(baslik, govde, payload, {});
        co_await g;
      }(std::move(baslik), std::move(govde), std::move(payload)),
      QStringLiteral("Bildirim"));
}

void BildirimServisi::geriCek(uint id) {
  if (MasaustuBildirimci *b = bildirimci())
    b->kapat(id);
}

void BildirimServisi::iletisimBildirimi(QString cihazId, QString baslik, QString govde, QString kumeId) {
  // A group id wins over the device id: kumeId "g1" gives "grup:g1" whatever cihazId holds.
  const QString payload = !kumeId.isEmpty() ? QStringLiteral("grup:") + kumeId : QStringLiteral("iletisim:") + cihazId;
  masaustuBildir(std::move(baslik), std::move(govde), payload);
}

} // namespace kavilo
