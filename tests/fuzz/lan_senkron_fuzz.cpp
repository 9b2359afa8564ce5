// Arbitrary bytes as one received line of the LAN sync port, and as a run of lines:
// the strict UTF-8 check agrees with Qt's decoder, the one-pass index reader gives what
// the document and the typed readers give, the decoder never fails other than by its error, every
// reader either reads or throws its type error, and texts read back through the writers
// come out unchanged (a lone surrogate, which JSON escapes can name, has no UTF-8 form
// and is written as a replacement).
#include "servisler/lan/indeks_yaniti_cozucu.h"
#include "servisler/lan/json_satir_bicim.h"
#include "servisler/lan/lan_senkron_mesajlari.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace kavilo;
namespace ls = kavilo::lan_senkron;

namespace {

void okuyuculariDene(const QJsonObject &m) {
  try {
    (void)ls::mesajTipi(m);
  } catch (const MesajTurHatasi &) {
  }
  try {
    const QString token = ls::syncAuthOku(m);
    const auto geri = jsonSatiriCoz(ls::syncAuth(token));
    if (!geri || (token.isValidUtf16() && ls::syncAuthOku(*geri) != token))
      __builtin_trap();
  } catch (const MesajTurHatasi &) {
  }
  try {
    (void)ls::indexRequestOku(m);
  } catch (const MesajTurHatasi &) {
  }
  try {
    const QStringList uuidler = ls::uuidlerOku(m);
    const auto geri = jsonSatiriCoz(ls::ogeVarMi(uuidler));
    const bool gecerli = std::all_of(uuidler.begin(), uuidler.end(), [](const QString &u) { return u.isValidUtf16(); });
    if (!geri || (gecerli && ls::uuidlerOku(*geri) != uuidler))
      __builtin_trap();
  } catch (const MesajTurHatasi &) {
  }
  try {
    (void)ls::uuidOku(m);
  } catch (const MesajTurHatasi &) {
  }
  (void)ls::dogruMu(m, QLatin1StringView("yedek"));
  try {
    (void)ls::klasorYonBildirOku(m);
  } catch (const MesajTurHatasi &) {
  }
  try {
    (void)ls::karsiKlasorYonAyarlaOku(m);
  } catch (const MesajTurHatasi &) {
  }
  try {
    (void)ls::fileDataOku(m);
  } catch (const MesajTurHatasi &) {
  }
  try {
    (void)ls::senkronTetikleOku(m);
  } catch (const MesajTurHatasi &) {
  }
  try {
    const auto y = ls::indexDataOku(m);
    for (const auto &g : y.canlilar) {
      const auto geri = jsonSatiriCoz(ls::indexData({ls::canliGirdi(g)}, {}, true, 0, QString()));
      if (!geri)
        __builtin_trap();
      const auto ikinci = ls::indexDataOku(*geri);
      if (ikinci.canlilar.size() != 1)
        __builtin_trap();
      if (g.uuid.isValidUtf16() && g.tur.isValidUtf16() &&
          (ikinci.canlilar[0].uuid != g.uuid || ikinci.canlilar[0].tur != g.tur))
        __builtin_trap();
    }
  } catch (const MesajTurHatasi &) {
  }
}

// What a reader made of a line: 0 not an index answer, 1 a malformed line, 2 a field of
// the wrong type, 3 an answer (then `y` holds it).
template <typename F>
int indeksSonucu(F &&oku, std::optional<ls::IndeksYaniti> &y) {
  try {
    y = oku();
    return y ? 3 : 0;
  } catch (const SatirBicimHatasi &) {
    return 1;
  } catch (const MesajTurHatasi &) {
    return 2;
  }
}

bool ayniMi(const ls::IndeksYaniti &a, const ls::IndeksYaniti &b) {
  if (a.tam != b.tam || a.tamVar != b.tamVar || a.damga != b.damga || a.cihazAdi != b.cihazAdi ||
      a.atlanan != b.atlanan || a.silinenler != b.silinenler || a.gunEtiketleri != b.gunEtiketleri ||
      a.canlilar.size() != b.canlilar.size())
    return false;
  for (qsizetype i = 0; i < a.canlilar.size(); ++i) {
    const auto &x = a.canlilar[i], &z = b.canlilar[i];
    // Dates compare by value and kind; QDateTime's == alone would take equal instants
    // in two zones as the same.
    const bool tarih = x.tarih.has_value() == z.tarih.has_value() &&
                       (!x.tarih || (*x.tarih == *z.tarih && x.tarih->timeSpec() == z.tarih->timeSpec() &&
                                     x.tarih->offsetFromUtc() == z.tarih->offsetFromUtc()));
    if (!tarih || !(x == z))
      return false;
  }
  return true;
}

// The one-pass index reader against the document and the typed readers.
void indeksOkuyuculariniKarsilastir(const QByteArray &satir) {
  std::optional<ls::IndeksYaniti> eski, yeni;
  const int e = indeksSonucu(
      [&]() -> std::optional<ls::IndeksYaniti> {
        const auto m = jsonSatiriCoz(satir);
        if (!m)
          return std::nullopt;
        const auto t = ls::mesajTipi(*m);
        if (!t || *t != QLatin1StringView(ls::tip::indexData))
          return std::nullopt;
        return ls::indexDataOku(*m);
      },
      eski);
  const int n = indeksSonucu([&] { return ls::indexDataCoz(satir); }, yeni);
  if (e != n || (e == 3 && !ayniMi(*eski, *yeni)))
    __builtin_trap();
}

void satiriDene(const QByteArray &satir) {
  // Qt's decoder drops a leading byte order mark; the check keeps it.
  const QByteArray bom("\xEF\xBB\xBF");
  const QByteArray geri = QString::fromUtf8(satir).toUtf8();
  if (katiUtf8Mi(satir) != ((satir.startsWith(bom) ? bom + geri : geri) == satir))
    __builtin_trap();
  indeksOkuyuculariniKarsilastir(satir);
  try {
    if (const auto m = jsonSatiriCoz(satir))
      okuyuculariDene(*m);
  } catch (const SatirBicimHatasi &) {
  }
}

} // namespace

// The input once as one line, then as the byte stream of a connection: split at line
// feeds as the reader does (empty lines skipped), the first line bounded to 64 KiB as
// before authentication.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  const QByteArray akis(reinterpret_cast<const char *>(veri), static_cast<qsizetype>(boyut));
  satiriDene(akis);
  (void)ls::tarihOku(QString::fromUtf8(akis));
  if (!akis.contains('\n'))
    return 0;
  qsizetype bas = 0;
  bool ilk = true;
  for (qsizetype i = akis.indexOf('\n'); i >= 0; bas = i + 1, i = akis.indexOf('\n', bas)) {
    if (i == bas)
      continue;
    if (ilk && i - bas > 64 * 1024)
      break;
    ilk = false;
    satiriDene(akis.mid(bas, i - bas));
  }
  return 0;
}
