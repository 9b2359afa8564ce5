/*
 * Builds a JSON tree of variant nodes and writes it in one recursive walk. The factories each wrap
 * one kind of value, and ekle appends in place and returns the same object for chaining. Both
 * output forms run yaz from depth 0 and differ only in line breaks and blanks. Copies share their
 * node through the shared_ptr, so a member added to one shows in the others.
 */
#include "cekirdek/sirali_json.h"

#include "cekirdek/denetim.h"
#include "cekirdek/json_metni.h"

#include <charconv>
#include <cmath>

namespace kavilo {

SiraliJson SiraliJson::nesne() { return SiraliJson(Nesne{}); }
SiraliJson SiraliJson::dizi() { return SiraliJson(Dizi{}); }
SiraliJson SiraliJson::metin(QString s) { return SiraliJson(std::move(s)); }
SiraliJson SiraliJson::sayi(qint64 n) { return SiraliJson(n); }
SiraliJson SiraliJson::mantiksal(bool b) { return SiraliJson(b); }
SiraliJson SiraliJson::ham(QByteArray json) { return SiraliJson(Ham{std::move(json)}); }

SiraliJson SiraliJson::gercek(double d) {
  if (!std::isfinite(d))
    return ham(QByteArrayLiteral("null"));
  // The shortest form of a finite double takes at most 24 characters, as in
  // -2.2250738585072014e-308, so 32 suffice.
  char tampon[32];
  const auto [son, hata] = std::to_chars(tampon, tampon + sizeof tampon, d);
  KAVILO_ASSERT(hata == std::errc(), return ham(QByteArrayLiteral("null")));
  QByteArray metin(tampon, int(son - tampon));
  // 48.0 arrives as "48" and becomes "48.0"; 1e22 arrives as "1e+22", already marked as a real by
  // its exponent.
  if (!metin.contains('.') && !metin.contains('e'))
    metin += ".0";
  return ham(std::move(metin));
}

SiraliJson &SiraliJson::ekle(const QString &anahtar, SiraliJson deger) {
  Nesne *n = std::get_if<Nesne>(d_.get());
  KAVILO_ASSERT(n, return *this);
  n->uyeler.emplace_back(anahtar, std::move(deger));
  return *this;
}

SiraliJson &SiraliJson::ekle(SiraliJson deger) {
  Dizi *d = std::get_if<Dizi>(d_.get());
  KAVILO_ASSERT(d, return *this);
  d->ogeler.push_back(std::move(deger));
  return *this;
}

QByteArray SiraliJson::sikisik() const {
  QByteArray o;
  yaz(o, 0, false);
  return o;
}

QByteArray SiraliJson::girintili() const {
  QByteArray o;
  yaz(o, 0, true);
  return o;
}

void SiraliJson::yaz(QByteArray &o, int girinti, bool girintili) const {
  const auto satirBasi = [&](int g) {
    if (girintili) {
      o += '\n';
      o += QByteArray(g, ' ');
    }
  };
  if (const QString *s = std::get_if<QString>(d_.get())) {
    jsonMetniEkle(o, *s);
  } else if (const qint64 *n = std::get_if<qint64>(d_.get())) {
    o += QByteArray::number(*n);
  } else if (const Ham *h = std::get_if<Ham>(d_.get())) {
    // Neither escaped nor checked: the output is valid JSON only if these bytes are.
    o += h->json;
  } else if (const bool *b = std::get_if<bool>(d_.get())) {
    o += *b ? "true" : "false";
  } else if (const Nesne *nes = std::get_if<Nesne>(d_.get())) {
    o += '{';
    for (std::size_t i = 0; i < nes->uyeler.size(); ++i) {
      if (i > 0)
        o += ',';
      satirBasi(girinti + 1);
      jsonMetniEkle(o, nes->uyeler[i].first);
      o += girintili ? ": " : ":";
      // The child's own closing bracket lands at the depth passed here, in line with its key.
      nes->uyeler[i].second.yaz(o, girinti + 1, girintili);
    }
    if (!nes->uyeler.empty())
      satirBasi(girinti);
    o += '}';
  } else if (const Dizi *d = std::get_if<Dizi>(d_.get())) {
    o += '[';
    for (std::size_t i = 0; i < d->ogeler.size(); ++i) {
      if (i > 0)
        o += ',';
      satirBasi(girinti + 1);
      d->ogeler[i].yaz(o, girinti + 1, girintili);
    }
    if (!d->ogeler.empty())
      satirBasi(girinti);
    o += ']';
  }
}

} // namespace kavilo
