// Cost of the operation log per log line: 100 000 qInfo lines (half of them carrying a
// secret to mask) with recording on, against the same lines through a message handler
// that only passes them on, with the log not attached. Lines are printed in turns of
// 1000 with the event loop run between turns in both runs, as a busy UI thread would.
// Prints both times and their ratio (log / plain handler).

#include "platform/uygulama_klasorleri.h"
#include "servisler/log/gecici_islem_log_servisi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace kavilo;

namespace {

constexpr int kSatir = 100'000, kTur = 1000;

// The bottom of the chain: counts the lines and writes nothing.
qint64 yutulan = 0;
void yutucu(QtMsgType, const QMessageLogContext &, const QString &) { ++yutulan; }

QtMessageHandler zincirdeki = nullptr;
void zincirleyici(QtMsgType t, const QMessageLogContext &b, const QString &m) {
  if (zincirdeki)
    zincirdeki(t, b, m);
}

double satirlariYaz() {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < kSatir; ++i) {
    if (i % 2 == 0)
      qInfo("Bench: %d. satır işlendi", i);
    else
      qInfo("Bench: %d. istek gönderildi token=abc%d süre 12ms", i, i);
    if ((i + 1) % kTur == 0)
      QCoreApplication::processEvents();
  }
  GeciciIslemLogServisi::bekleyenleriIsle();
  return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  // A home of its own, so the log file never lands in the user's documents.
  QTemporaryDir ev;
  qputenv("HOME", ev.path().toUtf8());
  qputenv("XDG_DATA_HOME", (ev.path() + "/.local/share").toUtf8());
  qputenv("XDG_CONFIG_HOME", (ev.path() + "/.config").toUtf8());
  QCoreApplication uygulama(argc, argv);
  uygulamaKimliginiAyarla();

  qInstallMessageHandler(yutucu);
  zincirdeki = qInstallMessageHandler(zincirleyici);
  const double duz = satirlariYaz();
  qInstallMessageHandler(yutucu);
  const qint64 duzSatir = yutulan;

  QCoro::waitFor(GeciciIslemLogServisi::baslat());
  GeciciIslemLogServisi::kaydiBaslat();
  GeciciIslemLogServisi::temizle();
  yutulan = 0;
  const double kayitli = satirlariYaz();
  const auto &liste = *GeciciIslemLogServisi::kayitlar().deger();
  GeciciIslemLogServisi::kaydiDurdur();

  const bool maskeli = !liste.isEmpty() && liste.front().mesaj.contains(QStringLiteral("token=***"));
  std::printf("islem_log: %d satır, kayıt açık: %.1f ms (%.2f µs/satır), zincirleyen işleyici: %.1f ms "
              "(%.2f µs/satır), oran %.2f; kayıt sayısı %lld, maskeli: %s, iletilen satır %lld/%lld\n",
              kSatir, kayitli, kayitli * 1000 / kSatir, duz, duz * 1000 / kSatir, kayitli / duz,
              static_cast<long long>(liste.size()), maskeli ? "evet" : "hayır", static_cast<long long>(yutulan),
              static_cast<long long>(duzSatir));
  const bool dogru =
      liste.size() == GeciciIslemLogServisi::kEnFazlaKayit && maskeli && yutulan >= kSatir && duzSatir == kSatir;
  if (!dogru)
    std::fprintf(stderr, "islem_log: beklenmeyen sonuç\n");
  return dogru ? 0 : 1;
}
