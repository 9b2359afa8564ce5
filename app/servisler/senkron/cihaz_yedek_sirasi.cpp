#include "servisler/senkron/cihaz_yedek_sirasi.h"

#include "cekirdek/tek_seferlik_bitis.h"

#include <QHash>

#include <deque>
#include <memory>

namespace kavilo {

namespace {

struct Durum {
  // Runs waiting for the turn, first come first; the holder hands it to the front one.
  std::deque<std::shared_ptr<TekSeferlikBitis>> bekleyenler;
};

// Devices whose turn is held.
QHash<QString, Durum> &siralar() {
  static QHash<QString, Durum> s;
  return s;
}

} // namespace

CihazYedekSirasi::Sira &CihazYedekSirasi::Sira::operator=(Sira &&o) noexcept {
  if (this != &o) {
    birak();
    cihazId_ = std::move(o.cihazId_);
    tutuyor_ = std::exchange(o.tutuyor_, false);
  }
  return *this;
}

void CihazYedekSirasi::Sira::birak() {
  if (!std::exchange(tutuyor_, false))
    return;
  auto it = siralar().find(cihazId_);
  if (it == siralar().end())
    return;
  if (it->bekleyenler.empty()) {
    siralar().erase(it);
    return;
  }
  // The turn passes straight to the next run: nobody can take it in between.
  std::shared_ptr<TekSeferlikBitis> siradaki = std::move(it->bekleyenler.front());
  it->bekleyenler.pop_front();
  siradaki->tamamla();
}

QCoro::Task<CihazYedekSirasi::Sira> CihazYedekSirasi::al(QString cihazId) {
  auto it = siralar().find(cihazId);
  if (it == siralar().end()) {
    siralar().insert(cihazId, Durum{});
    co_return Sira(cihazId);
  }
  auto bitis = std::make_shared<TekSeferlikBitis>();
  it->bekleyenler.push_back(bitis);
  QCoro::Task<void> bekleme = bitis->bekle();
  co_await std::move(bekleme);
  co_return Sira(cihazId);
}

bool CihazYedekSirasi::tutuluyorMu(const QString &cihazId) { return siralar().contains(cihazId); }

} // namespace kavilo
