// The app password's check through the settings store (the throttle, the worker, the
// comparison) against the bare PKCS5_PBKDF2_HMAC of the same password, salt and rounds
// with a constant-time compare, in the same run. Aim: at most 1.1× the bare form.

#include "olay_dongusu.h"

#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kTekrar = 12;

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uygulama(argc, argv);
  QTemporaryDir ev;
  bench::evKur(ev);
  TercihDeposu depo(ev.filePath(QStringLiteral("tercihler.json")));
  auto ayar = bench::tamamla(AyarlarServisi::yukle(depo), "yukle");
  const QString sifre = QStringLiteral("Parola123");
  if (!bench::tamamla(ayar->sifreYaz(sifre), "sifreYaz")) {
    std::fprintf(stderr, "sifre_denetimi: şifre yazılamadı\n");
    return 1;
  }
  const QByteArray tuz = depo.metin(QStringLiteral("sifre_tuz"))->toUtf8();
  const QByteArray beklenen = QByteArray::fromHex(depo.metin(QStringLiteral("sifre_hash"))->toLatin1());
  const int tur = static_cast<int>(*depo.tamsayi(QStringLiteral("sifre_tur_sayisi")));
  const QByteArray parola = sifre.toUtf8();

  std::vector<double> bizim, ciplak;
  for (int i = 0; i < kTekrar; ++i) {
    // Alternated so that the machine's load falls on both alike.
    QElapsedTimer t;
    t.start();
    const auto d = bench::tamamla(ayar->sifreDene(sifre), "sifreDene");
    bizim.push_back(t.nsecsElapsed() / 1e6);
    if (!d.dogruMu()) {
      std::fprintf(stderr, "sifre_denetimi: doğru şifre reddedildi\n");
      return 1;
    }
    t.restart();
    unsigned char cikti[32];
    if (PKCS5_PBKDF2_HMAC(parola.constData(), int(parola.size()), reinterpret_cast<const unsigned char *>(tuz.constData()),
                          int(tuz.size()), tur, EVP_sha256(), 32, cikti) != 1 ||
        CRYPTO_memcmp(cikti, beklenen.constData(), 32) != 0) {
      std::fprintf(stderr, "sifre_denetimi: referans eşleşmedi\n");
      return 1;
    }
    ciplak.push_back(t.nsecsElapsed() / 1e6);
  }
  const double b = ortanca(bizim), c = ortanca(ciplak);
  std::printf("sifre denetimi (%d tur, %d tekrar, ortanca): AyarlarServisi::sifreDene %.1f ms, "
              "PKCS5_PBKDF2_HMAC + CRYPTO_memcmp %.1f ms, oran %.3f× (hedef ≤ 1.1×)\n",
              tur, kTekrar, b, c, b / c);
  return 0;
}
