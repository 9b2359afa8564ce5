/*
 * Looks for a packaged installation beside this copy and asks the user about it. kontrolEt first
 * checks the stored time, so dpkg is not started within the interval, then lets digerKurulumVarMi
 * run its two queries and puts the question.
 */
#include "servisler/uygulama/kurulum_cakisma_servisi.h"

#include "cekirdek/saat.h"
#include "platform/harici_program.h"

#include <QCoreApplication>
#include <QDebug>

namespace kavilo {

namespace {

QStringList _dpkgArgumanlari(const QString &yonetimKlasoru, QStringList argumanlar) {
  if (!yonetimKlasoru.isEmpty())
    argumanlar.prepend(QStringLiteral("--admindir=") + yonetimKlasoru);
  return argumanlar;
}

} // namespace

QCoro::Task<bool> KurulumCakismaServisi::digerKurulumVarMi(QString program, QString yonetimKlasoru) {
  if (program.isEmpty())
    program = QCoreApplication::applicationFilePath();
  auto sahip = HariciProgram::calistir(QStringLiteral("dpkg-query"),
                                       _dpkgArgumanlari(yonetimKlasoru, {QStringLiteral("-S"), program}), kSureMs);
  const ProgramSonucu s = co_await std::move(sahip);
  // This copy is the package's (or dpkg cannot tell): no second installation to name.
  if (s.durum != ProgramSonucu::Durum::bitti || s.cikisKodu == 0)
    co_return false;
  auto durum = HariciProgram::calistir(
      QStringLiteral("dpkg-query"),
      _dpkgArgumanlari(yonetimKlasoru,
                       {QStringLiteral("-W"), QStringLiteral("-f=${db:Status-Status}"), QStringLiteral("kavilo")}),
      kSureMs);
  const ProgramSonucu d = co_await std::move(durum);
  // The whole status must match: a removed package whose configuration remains answers
  // "config-files" and is no conflict.
  co_return d.basarili() && d.cikti.trimmed() == "installed";
}

QCoro::Task<void> KurulumCakismaServisi::kontrolEt(TercihDeposu &tercihler, Soru soru, std::function<void()> goster,
                                                   QString program, QString yonetimKlasoru) {
  // Without a stored time this is 0, long past, so the check runs.
  const qint64 son = tercihler.tamsayi(kTercih).value_or(0);
  if (saat().simdiMs() - son < kAraMs)
    co_return;
  auto var = digerKurulumVarMi(program, yonetimKlasoru);
  if (!co_await std::move(var))
    co_return;
  // Nothing is stored without a question to ask, so the next call checks again.
  if (!soru)
    co_return;
  qInfo().noquote() << QStringLiteral("KurulumCakisma: paket ve klasör kopyası bir arada → soruluyor");
  auto cevapGorevi = soru();
  const std::optional<bool> cevap = co_await std::move(cevapGorevi);
  // Stored whatever the answer was, so closing the question unanswered also starts the interval.
  auto yaz = tercihler.tamsayiYaz(kTercih, saat().simdiMs());
  co_await std::move(yaz);
  if (cevap.value_or(false) && goster)
    goster();
}

} // namespace kavilo
