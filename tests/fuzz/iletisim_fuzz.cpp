// Arbitrary bytes as the `veri` of a relayed conversation signal: the readers hold their
// bounds whatever they are given (ids of 1 to 200 characters without control characters,
// at most 10,000 ids and 2,000 entries, names of at most 255 UTF-8 bytes and never empty,
// previews strict Base64 of at most 64 KiB, sizes in 0 … 2^53 − 1, known kinds, times at
// or before the receipt), and an offer written again from what was read reads back the
// same, cut into messages that stay within the estimate's limit unless one entry alone
// passes it.
#include "servisler/iletisim/iletisim_mesajlari.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavilo::iletisim;

namespace {

void sart(bool kosul) {
  if (!kosul)
    std::abort();
}

void girdiyiDenetle(const TeklifGirdisi &g) {
  sart(idGecerliMi(g.id));
  sart(!g.ad.isEmpty() && g.ad.toUtf8().size() <= kAdBaytSiniri);
  for (const QChar c : g.ad)
    sart(c.unicode() >= 0x20 && !(c.unicode() >= 0x7f && c.unicode() < 0xa0));
  sart(g.onz.size() <= kOnizlemeSiniri && g.onz.size() % 4 == 0);
  sart(g.boyut >= 0 && g.boyut <= kBoyutEnBuyuk);
  sart(QStringList({"resim", "video", "ses", "dokuman", "diger"}).contains(g.tur));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *veri, std::size_t boyut) {
  const QJsonObject m =
      QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(veri), qsizetype(boyut))).object();
  constexpr qint64 kAlinis = 1'700'000'000'000;
  if (const std::optional<QStringList> ids = idlerOku(m)) {
    sart(ids->size() <= kIdlerSiniri);
    for (const QString &id : *ids)
      sart(idGecerliMi(id));
  }
  (void)kimlikOku(m.value(QStringLiteral("kimlik")));
  const std::optional<GelenTeklif> t = teklifOku(m, kAlinis);
  if (!t)
    return 0;
  sart(t->zamanMs >= 0 && t->zamanMs <= kAlinis);
  sart(t->kayitlar.size() <= std::size_t(kKayitlarSiniri));
  sart(t->grupId.size() <= kIdSiniri);
  for (const TeklifGirdisi &g : t->kayitlar)
    girdiyiDenetle(g);
  const TeklifBasligi baslik{t->grupId, t->kumeId, t->zamanMs, t->kimlik.value_or(Kimlik{})};
  std::vector<TeklifGirdisi> geri;
  for (const QJsonObject &parca : teklifMesajlari(baslik, t->kayitlar)) {
    const std::optional<GelenTeklif> o = teklifOku(parca, kAlinis);
    sart(o.has_value() && o->grupId == t->grupId && o->kumeId == t->kumeId && o->zamanMs == t->zamanMs);
    qsizetype tahmin = 0;
    for (const TeklifGirdisi &g : o->kayitlar)
      tahmin += g.ad.size() + g.onz.size() + kGirdiPayi;
    sart(tahmin <= kTeklifSiniri || o->kayitlar.size() == 1);
    geri.insert(geri.end(), o->kayitlar.begin(), o->kayitlar.end());
  }
  sart(geri == t->kayitlar);
  return 0;
}
