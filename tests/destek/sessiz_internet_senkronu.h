/*
 * Answers the calls of InternetSenkronYolu with fixed results, so code that takes that interface
 * can run in a test without a network. The void members have empty bodies. The coroutine members
 * hold no co_await and go straight to co_return with false, zero, an empty container or nullopt,
 * so a caller gets its answer without the event loop having to turn. The one piece of state is the
 * observable version, which is handed out by reference and which nothing here changes.
 */
#pragma once

// The internet sync for tests that need one in place: it sends nothing, reaches no
// device and keeps its connection version; a test overrides only what it scripts.

#include "cekirdek/akis.h"
#include "servisler/internet_yollari.h"

#include <QString>

#include <optional>

namespace kavilo::test {

struct SessizInternetSenkronu : InternetSenkronYolu {
  // baglantiSurumu() returns a reference to this member, so whoever keeps that reference must not
  // outlive this object. It is public: a test can change it directly.
  Gozlenebilir<qint64> surum{0};
  void katmanBildir(const QString &, qint64) override {}
  void katmanIstegiGonder(const QString &, qint64) override {}
  void katmanYanitGonder(const QString &, qint64, bool) override {}
  void tekrarEslesmeIstegiGonder(const QString &, const QString &) override {}
  void tekrarEslesmeYanitGonder(const QString &, bool, const std::optional<QString> &) override {}
  void eslesmeDurumYanitGonder(const QString &, bool) override {}
  void eslesmeKoptuBildir(const QString &) override {}
  QCoro::Task<bool> erisilebilirMi(QString) override { co_return false; }
  QCoro::Task<bool> cevrimiciMi(QString) override { co_return false; }
  QCoro::Task<void> indexYenileYeniOgeler(QString, QString) override { co_return; }
  QCoro::Task<std::vector<Oge>> yeniOgeleriCek(QString, QString, bool) override { co_return {}; }
  QCoro::Task<bool> indexYenile(QString, QString) override { co_return false; }
  QCoro::Task<std::optional<QString>> dosyaIndirHedefe(QString, QString, QString, QString, std::optional<qint64>,
                                                       std::function<void(qint64, qint64)>) override {
    co_return std::nullopt;
  }
  QCoro::Task<bool> thumbnailIndir(QString, QString, QString) override { co_return false; }
  QCoro::Task<qint64> thumbnailleriTopluIndir(QString, QString, QStringList) override { co_return 0; }
  // nullopt, not an empty set: the caller can tell "no list came" from "the list came and is
  // empty".
  QCoro::Task<std::optional<QSet<QString>>> yedekListesiAl(QString, QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QSet<QString>>> yedekEksikleriSorgula(QString, QString, QStringList) override {
    co_return std::nullopt;
  }
  QCoro::Task<QList<QJsonObject>> esitlenenOgeleriGetir(QString, QString) override { co_return {}; }
  QCoro::Task<QJsonArray> klasorListesiAl(QString, QString) override { co_return {}; }
  void karsiKlasorYonAyarla(QString, QString, QString, std::optional<bool>, std::optional<bool>,
                            std::optional<SenkronTuru>) override {}
  void senkronTetikleGonder(QString) override {}
  void ogeSilBildir(QString, QString) override {}
  void tumEslesmisleriOtomatikSenkronla() override {}
  bool cihazWebrtcBagliMi(const QString &) override { return false; }
  bool cihazSunucudaUyuyorMu(const QString &) const override { return false; }
  // The one yes/no answer here that is true; the others say false.
  bool cihazKirmiziGosterilsinMi(const QString &) const override { return true; }
  const Gozlenebilir<qint64> &baglantiSurumu() const override { return surum; }
  // Left empty on purpose of the fixed version: a call leaves surum at 0, so a test that counts
  // version changes has to override this.
  void baglantiSurumunuArttir() override {}
};

} // namespace kavilo::test
