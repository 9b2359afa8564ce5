#pragma once

// The link player's casting (`TvYayini`) over the casting controller: a TV counts as
// connected while the controller has one, streams go through its `videoGoster`, the
// picker and menu are `yayinCihaziSec` and `tvMenusuAc`. One instance, made on first use;
// start-up installs it. UI thread.

#include "cekirdek/akis.h"
#include "ekranlar/baglantilar/baglanti_tv_yayini.h"

namespace kavilo {

class TvYayiniServisi final : public TvYayini {
  Q_OBJECT
public:
  static TvYayiniServisi &ornek();

  bool bagli() const override;
  QCoro::Task<bool> videoGoster(QString baslik, QString anahtar, QString url, IstekBasliklari basliklar) override;
  QCoro::Task<void> cihazSec(QWidget *baglam) override;
  QCoro::Task<void> menuAc(QWidget *baglam) override;
  bool kaynakReddetti() const override;
  QString oynayanAnahtar() const override;
  qint64 konumMs() const override;

private:
  TvYayiniServisi();
  Abonelik konumAboneligi_;
};

} // namespace kavilo
