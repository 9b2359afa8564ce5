#pragma once

// The internet sync for tests that need one in place: it sends nothing, reaches no
// device and keeps its connection version; a test overrides only what it scripts.

#include "cekirdek/akis.h"
#include "servisler/internet_yollari.h"

#include <QString>

#include <optional>

namespace kavilo::test {

struct SessizInternetSenkronu : InternetSenkronYolu {
  Gozlenebilir<qint64> surum{0};
  void katmanBildir(const QString &, qint64) override {}
  void katmanIstegiGonder(const QString &, qint64) override {}
  void katmanYanitGonder(const QString &, qint64, bool) override {}
  void tekrarEslesmeIstegiGonder(const QString &, const QString &) override {}
  void tekrarEslesmeYanitGonder(const QString &, bool, const std::optional<QString> &) override {}
  void eslesmeDurumYanitGonder(const QString &, bool) override {}
  void eslesmeKoptuBildir(const QString &) override {}
  QCoro::Task<bool> erisilebilirMi(QString) override { co_return false; }
  QCoro::Task<void> indexYenileYeniOgeler(QString, QString) override { co_return; }
  bool cihazWebrtcBagliMi(const QString &) override { return false; }
  bool cihazSunucudaUyuyorMu(const QString &) const override { return false; }
  bool cihazKirmiziGosterilsinMi(const QString &) const override { return true; }
  const Gozlenebilir<qint64> &baglantiSurumu() const override { return surum; }
  void baglantiSurumunuArttir() override {}
};

} // namespace kavilo::test
