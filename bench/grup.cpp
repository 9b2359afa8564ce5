// The group state's verdict, beside a reference of the same run: an 8-member state and a
// 256-member one, from the received object to the verdict (read, canonical bytes, digest,
// signature verification against the held version), against Ed25519 verification alone
// (EVP_DigestVerify) of the same canonical bytes with the key and signature already
// decoded. Aim: ≤ 2×. Beside it, the floor of the same run: Qt's reader giving out every
// text of the object, the SHA-256 and the verification.

#include "servisler/grup/grup_imza.h"
#include "servisler/grup/grup_kurali.h"
#include "servisler/grup/grup_modeli.h"

#include "cekirdek/kripto.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>

#include <array>
#include <chrono>
#include <cstdio>

using namespace kavilo;

namespace {

double _saniye(const std::chrono::steady_clock::duration &d) { return std::chrono::duration<double>(d).count(); }

void _olc(int uyeSayisi) {
  const GrupAnahtari a = GrupImza::tohumdan(QString::fromLatin1(QByteArray(32, 7).toBase64()));
  GrupDurumu d;
  d.kume = QStringLiteral("a1b2c3d4_k9");
  d.surum = 41;
  d.ad = QStringLiteral("Aile şöleni");
  d.tur = QStringLiteral("aile");
  for (int j = 0; j < uyeSayisi; ++j)
    d.uyeler.push_back({QStringLiteral("%1").arg(j * 7919, 32, 16, QChar('0')), QStringLiteral("hesap-%1").arg(j),
                        QStringLiteral("kullanici%1").arg(j), QStringLiteral("Masa %1").arg(j),
                        j ? GrupUyesiDurum::kUye : GrupUyesiDurum::kKurucu, a.acikAnahtar});
  d.imzalayan = d.uyeler[0].c;
  d.zaman = 1'700'000'000'000;
  GrupDurumu tutulan = d;
  tutulan.surum = 40;
  const ImzaliGrupDurumu imzali = GrupImza::imzalaEszamanli(d, a);
  const QJsonObject gelen = imzali.toJson();
  const QByteArray bayt = d.kanonik();
  const QByteArray acik = QByteArray::fromBase64(a.acikAnahtar.toLatin1());
  const QByteArray imza = QByteArray::fromBase64(imzali.i.toLatin1());

  const int tur = uyeSayisi > 100 ? 400 : 4000;
  int kabul = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int j = 0; j < tur; ++j) {
    const auto i = ImzaliGrupDurumu::coz(QJsonValue(gelen));
    if (!i)
      continue;
    // The digest comes from the canonical bytes the signature check uses.
    QString ozet;
    if (GrupKurali::degerlendirEszamanli(true, *i, tutulan, &ozet) == GrupKabulSonucu::kabul && !ozet.isEmpty())
      ++kabul;
  }
  const double bizim = _saniye(std::chrono::steady_clock::now() - t0) / tur;
  int dogru = 0;
  t0 = std::chrono::steady_clock::now();
  for (int j = 0; j < tur; ++j)
    dogru += GrupImza::hamDogrula(acik, bayt, imza) ? 1 : 0;
  const double referans = _saniye(std::chrono::steady_clock::now() - t0) / tur;
  // Where the verdict's time goes: reading, the canonical bytes, the digest.
  const auto parca = [&](auto &&is) {
    const auto b = std::chrono::steady_clock::now();
    for (int j = 0; j < tur; ++j)
      is();
    return _saniye(std::chrono::steady_clock::now() - b) / tur * 1e6;
  };
  const double okuma = parca([&] { (void)ImzaliGrupDurumu::coz(QJsonValue(gelen)); });
  const double kanonik = parca([&] { (void)d.kanonik(); });
  const double ozet = parca([&] { (void)d.ozet(); });
  // The floor under the verdict: Qt's JSON reader handing out every text of the same
  // object (one lookup and one QString per field, nothing checked), the SHA-256 of the
  // bytes and the verification; the rest of the verdict is what our own code adds.
  const double taban = parca([&] {
    const QJsonObject dj = gelen.value(QLatin1StringView("d")).toObject();
    std::vector<std::array<QString, 6>> alanlar;
    alanlar.reserve(std::size_t(uyeSayisi));
    for (const QJsonValue &e : dj.value(QLatin1StringView("uyeler")).toArray()) {
      const QJsonObject u = e.toObject();
      std::array<QString, 6> a;
      static constexpr QLatin1StringView kAd[] = {QLatin1StringView("c"), QLatin1StringView("k"),
                                                  QLatin1StringView("u"), QLatin1StringView("a"),
                                                  QLatin1StringView("r"), QLatin1StringView("p")};
      for (int k = 0; k < 6; ++k)
        a[k] = u.value(kAd[k]).toString();
      alanlar.push_back(std::move(a));
    }
    (void)kripto::sha256Hex(bayt);
    dogru += GrupImza::hamDogrula(acik, bayt, imza) ? 1 : 0;
  });
  std::printf("    okuma %.1f µs, kanonik bayt %.1f µs, özet (kanonik dahil) %.1f µs\n", okuma, kanonik, ozet);
  std::printf("    taban (Qt okuyucusu alanları verir + SHA-256 + EVP_DigestVerify) %.1f µs: karar/taban %.2f×\n", taban,
              bizim * 1e6 / taban);
  std::printf("%3d üye (%lld bayt): karar %.1f µs, EVP_DigestVerify %.1f µs, oran %.2f× (hedef ≤ 2×)%s\n", uyeSayisi,
              static_cast<long long>(bayt.size()), bizim * 1e6, referans * 1e6, bizim / referans,
              kabul == tur && dogru == 2 * tur ? "" : "  [HATA: doğrulanmayan]");
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uygulama(argc, argv);
  _olc(8);
  _olc(256);
  return 0;
}
