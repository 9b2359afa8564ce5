// Arbitrary bytes as a signed group state: reading never crashes and holds its bounds
// (at most 256 members, each device once, numbers in 0 … 2^53 − 1, canonical bytes of at
// most 256 KiB, a 64-byte signature), and what it accepts is written again and read back
// to the same state and the same bytes, in the stored form as in the canonical one.
#include "servisler/grup/grup_modeli.h"

#include <QByteArray>
#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavilo;

namespace {

void sart(bool kosul) {
  if (!kosul)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *veri, std::size_t boyut) {
  const auto i = ImzaliGrupDurumu::coz(QByteArray(reinterpret_cast<const char *>(veri), qsizetype(boyut)));
  if (!i)
    return 0;
  const GrupDurumu &d = i->d;
  sart(d.uyeler.size() <= std::size_t(GrupDurumu::kEnCokUye));
  sart(d.surum >= 0 && d.surum <= GrupDurumu::kEnBuyukTamsayi && d.zaman >= 0 &&
       d.zaman <= GrupDurumu::kEnBuyukTamsayi);
  sart(d.tur == u"aile" || d.tur == u"arkadas");
  sart(d.durum == u"aktif" || d.durum == u"kapali");
  QSet<QString> cihazlar;
  for (const GrupUyesiDurum &u : d.uyeler) {
    sart(u.r == u"kurucu" || u.r == u"yonetici" || u.r == u"uye");
    sart(!cihazlar.contains(u.c));
    cihazlar.insert(u.c);
  }
  const QByteArray kanonik = d.kanonik();
  sart(kanonik.size() <= GrupDurumu::kEnCokBayt);
  const auto geri = ImzaliGrupDurumu::coz(i->json());
  sart(geri.has_value() && *geri == *i);
  sart(geri->d.kanonik() == kanonik && geri->json() == i->json());
  const auto nesneden = ImzaliGrupDurumu::coz(QJsonValue(i->toJson()));
  sart(nesneden.has_value() && nesneden->d.kanonik() == kanonik);
  return 0;
}
