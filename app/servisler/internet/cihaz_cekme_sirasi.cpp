#include "servisler/internet/cihaz_cekme_sirasi.h"

namespace kavilo {

int CihazCekmeSirasi::bekleyenSayisi(const QString &cihazId) const {
  const auto i = cihazlar_.constFind(cihazId);
  return i == cihazlar_.constEnd() ? 0 : i->bekleyen;
}

bool CihazCekmeSirasi::calisiyorMu(const QString &cihazId) const {
  const auto i = cihazlar_.constFind(cihazId);
  return i != cihazlar_.constEnd() && i->calisan != 0;
}

QCoro::Task<std::shared_ptr<void>> CihazCekmeSirasi::sirayaGir(QString cihazId, QString tur, std::shared_ptr<void> is,
                                                               std::optional<Sira> icinde, Yurutucu yurut) {
  Cihaz &c = cihazlar_[cihazId];
  // Inside a running turn of this device: at once, in that turn.
  if (icinde && icinde->cihazId_ == cihazId && icinde->no_ != 0 && icinde->no_ == c.calisan) {
    QCoro::Task<void> g = yurut(is, *icinde);
    co_await std::move(g);
    co_return is;
  }
  // One of the kind still waiting: joined.
  if (!tur.isEmpty()) {
    const auto b = c.bekleyenler.find(tur);
    if (b != c.bekleyenler.end()) {
      const Bekleyen bekleyen = b->second;
      ++birlesen_;
      QCoro::Task<void> bekleme = bekleyen.bitti->bekle();
      co_await std::move(bekleme);
      co_return bekleyen.is;
    }
  }
  const std::shared_ptr<TekSeferlikBitis> onceki = c.kuyruk;
  const auto benim = std::make_shared<TekSeferlikBitis>();
  c.kuyruk = benim;
  ++c.bekleyen;
  if (!tur.isEmpty())
    c.bekleyenler[tur] = Bekleyen{is, benim};
  if (onceki) {
    QCoro::Task<void> sira = onceki->bekle();
    co_await std::move(sira);
  }
  // Its turn: no longer waiting, so a later call of the kind queues anew.
  Cihaz &d = cihazlar_[cihazId];
  --d.bekleyen;
  if (!tur.isEmpty()) {
    const auto b = d.bekleyenler.find(tur);
    if (b != d.bekleyenler.end() && b->second.is == is)
      d.bekleyenler.erase(b);
  }
  Sira s;
  s.cihazId_ = cihazId;
  s.no_ = ++sayac_;
  d.calisan = s.no_;
  QCoro::Task<void> g = yurut(is, s);
  co_await std::move(g); // errors are kept in the operation, never thrown here
  cihazlar_[cihazId].calisan = 0;
  benim->tamamla();
  co_return is;
}

} // namespace kavilo
