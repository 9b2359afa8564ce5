// Text lookups per second through AppL10n::t against a bare QHash<QString, QString>
// lookup of the same keys, in the same run.
//
// The current language (German) holds half of the keys; a quarter exist only in English
// and Turkish (the fall-back), and a quarter exist nowhere (the key comes back).

#include "l10n/app_l10n.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace kavilo;

namespace {

constexpr int kAnahtarSayisi = 2000;
constexpr int kTur = 200;

bool yaz(const QString &yol, const QJsonObject &o) {
  QFile f(yol);
  return f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) > 0;
}

// Runs `f` over the keys until at least 0.3 s have passed; lookups per second.
template <typename F>
double olc(const QStringList &anahtarlar, F f, qsizetype *toplam) {
  QElapsedTimer sure;
  sure.start();
  qint64 sayi = 0;
  do {
    for (int tur = 0; tur < kTur; ++tur)
      for (const QString &a : anahtarlar)
        *toplam += f(a).size();
    sayi += qint64(kTur) * anahtarlar.size();
  } while (sure.nsecsElapsed() < 300'000'000);
  return double(sayi) / (double(sure.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uygulama(argc, argv);
  QTemporaryDir klasor;
  QJsonObject tr, en, de;
  QStringList anahtarlar;
  QHash<QString, QString> duz;
  for (int i = 0; i < kAnahtarSayisi; ++i) {
    const QString a = QStringLiteral("ekran_%1_metin").arg(i);
    anahtarlar << a;
    if (i % 4 == 3)
      continue; // nowhere
    tr.insert(a, QStringLiteral("Metin %1").arg(i));
    en.insert(a, QStringLiteral("Text %1").arg(i));
    if (i % 2 == 0) {
      de.insert(a, QStringLiteral("Text auf Deutsch %1").arg(i));
      duz.insert(a, QStringLiteral("Text auf Deutsch %1").arg(i));
    } else {
      duz.insert(a, QStringLiteral("Text %1").arg(i));
    }
  }
  if (!yaz(klasor.filePath("tr.json"), tr) || !yaz(klasor.filePath("en.json"), en) ||
      !yaz(klasor.filePath("de.json"), de)) {
    std::fprintf(stderr, "l10n_arama: dil dosyaları yazılamadı\n");
    return 1;
  }
  AppL10n::dilKlasoruAyarla(klasor.path());
  QCoro::waitFor(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("en")).value()));
  QCoro::waitFor(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
  QCoro::waitFor(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("de")).value()));

  // Both sides give the same texts for the keys they know.
  if (AppL10n::t(anahtarlar[0]) != duz.value(anahtarlar[0]) || AppL10n::t(anahtarlar[1]) != duz.value(anahtarlar[1]) ||
      AppL10n::t(anahtarlar[3]) != anahtarlar[3]) {
    std::fprintf(stderr, "l10n_arama: beklenmeyen metin\n");
    return 1;
  }

  qsizetype toplam = 0;
  const double hash = olc(
      anahtarlar, [&](const QString &a) { return duz.value(a, a); }, &toplam);
  const double l10n = olc(
      anahtarlar, [](const QString &a) { return AppL10n::t(a); }, &toplam);
  std::printf("l10n_arama: AppL10n::t %.2f M arama/s, düz QHash %.2f M arama/s, oran %.2f (toplam %lld)\n", l10n / 1e6,
              hash / 1e6, l10n / hash, static_cast<long long>(toplam));
  AppL10n::sifirla();
  return 0;
}
