// Arbitrary bytes as one received line of the LAN sync port, and as a run of lines:
// the strict UTF-8 check agrees with Qt's decoder, the decoder never fails other than by its error, every
// reader either reads or throws its type error, and texts read back through the writers
// come out unchanged (a lone surrogate, which JSON escapes can name, has no UTF-8 form
// and is written as a replacement).
#include "servisler/json_satir_bicim.h"
#include "servisler/lan_senkron_mesajlari.h"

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

void satiriDene(const QByteArray &satir) {
  if (katiUtf8Mi(satir) != (QString::fromUtf8(satir).toUtf8() == satir))
    __builtin_trap();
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
