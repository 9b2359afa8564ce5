// Arbitrary bytes as one message of the internet sync's data channels and as a link
// export:
// - the request table's reader reads or throws its type error; what it read of a
//   request keeps the message's "tip" and text "istekId", and the key-list answer written for it holds
//   only keys that were asked;
// - the index answer's one-pass reader (the internet dialect) fails only by its errors;
//   every entry it read, written back through this road's writers, reads back the same,
//   and writing that again gives the same bytes;
// - the link export's decoder gives an object or nothing, and an object it gives comes
//   back from the encoder unchanged; the bytes as a gzip stream inflate the same whole
//   and fed in two pieces, never past the limit.
#include "cekirdek/gzip.h"
#include "servisler/internet/internet_senkron_mesajlari.h"
#include "servisler/lan/indeks_yaniti_cozucu.h"
#include "servisler/lan/json_satir_bicim.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace kavilo;
namespace im = kavilo::internet_mesaj;
namespace ls = kavilo::lan_senkron;

namespace {

bool gecerli(const QString &s) { return s.isValidUtf16(); }

void istegiDene(const QJsonObject &m) {
  im::Istek i;
  try {
    i = im::istekOku(m);
  } catch (const MesajTurHatasi &) {
    return;
  }
  const QJsonValue tip = m.value(QLatin1StringView("tip"));
  if (tip.isString() ? i.tip != tip.toString() : (!i.tip.isEmpty() || i.tur != im::Istek::Tur::bilinmeyen))
    __builtin_trap();
  // A message without a text "tip" is no request: nothing more is read of it.
  const QJsonValue id = m.value(QLatin1StringView("istekId"));
  if ((tip.isString() && id.isString()) != i.istekId.has_value() || (i.istekId && *i.istekId != id.toString()))
    __builtin_trap();
  // The "yok" answer: only asked keys, and the asker's id back.
  const auto yanit = jsonSatiriCoz(im::ogeVarYaniti(i.uuidler, i.istekId));
  if (!yanit)
    __builtin_trap();
  const QSet<QString> yok = im::anahtarKumesi(*yanit, QLatin1StringView("yok"));
  for (const QString &k : yok)
    if (!i.uuidler.contains(k))
      __builtin_trap();
  if (i.istekId && gecerli(*i.istekId) && yanit->value(QLatin1StringView("istekId")).toString() != *i.istekId)
    __builtin_trap();
}

// One live entry as this road writes it.
QByteArray girdiYaz(const ls::IndeksGirdisi &g) {
  const QByteArray uuid = g.uuid.toUtf8(), tur = g.tur.toUtf8(), ad = g.dosyaAdi.toUtf8(),
                   klasor = g.klasorYolu.toUtf8(), goreli = g.goreliYol.toUtf8(), imza = g.imza.toUtf8(),
                   codec = g.medya.codec.toUtf8();
  CihazSorgulari::YerelIndeksSatiri s;
  s.uuid = uuid;
  s.tur = tur;
  s.dosyaAdi = ad;
  s.klasorYolu = klasor;
  s.goreliYol = goreli;
  s.icerikImzasi = imza;
  s.codec = codec;
  s.boyut = g.boyut;
  s.tarihSaniye = g.tarih ? g.tarih->toSecsSinceEpoch() : 0;
  s.sure = g.sure;
  s.genislik = g.medya.genislik;
  s.yukseklik = g.medya.yukseklik;
  s.donus = g.medya.donus;
  s.faststart = g.medya.faststart;
  QByteArray o;
  im::canliGirdiEkle(o, s, g.paylasilanAlbum ? &*g.paylasilanAlbum : nullptr);
  return im::indeksYaniti(o, {}, true, 0, QString(), std::nullopt);
}

bool metinlerGecerli(const ls::IndeksGirdisi &g) {
  return gecerli(g.uuid) && gecerli(g.tur) && gecerli(g.dosyaAdi) && gecerli(g.klasorYolu) && gecerli(g.goreliYol) &&
         gecerli(g.imza) && gecerli(g.medya.codec) && (!g.paylasilanAlbum || gecerli(*g.paylasilanAlbum));
}

void indeksiDene(const QByteArray &satir) {
  std::optional<ls::IndeksYaniti> y;
  try {
    y = ls::indexDataCoz(satir, ls::IndeksLehcesi::internet);
  } catch (const SatirBicimHatasi &) {
    return;
  } catch (const MesajTurHatasi &) {
    return;
  }
  if (!y)
    return;
  for (const ls::IndeksGirdisi &g : y->canlilar) {
    if (!metinlerGecerli(g))
      continue;
    const QByteArray bir = girdiYaz(g);
    const auto geri = ls::indexDataCoz(bir, ls::IndeksLehcesi::internet);
    if (!geri || geri->canlilar.size() != 1 || !geri->tam || !geri->tamVar)
      __builtin_trap();
    const ls::IndeksGirdisi &h = geri->canlilar.front();
    if (h.uuid != g.uuid || h.tur != g.tur || h.boyut != g.boyut || h.dosyaAdi != g.dosyaAdi ||
        h.klasorYolu != g.klasorYolu || h.goreliYol != g.goreliYol || h.imza != g.imza ||
        h.paylasilanAlbum != g.paylasilanAlbum || h.medya.codec != g.medya.codec)
      __builtin_trap();
    if (girdiYaz(h) != bir)
      __builtin_trap();
  }
  for (const QString &u : y->silinenler) {
    if (!gecerli(u))
      continue;
    QByteArray o;
    im::silinmisGirdiEkle(o, u.toUtf8());
    const auto geri =
        ls::indexDataCoz(im::indeksYaniti(o, {}, false, 0, QString(), std::nullopt), ls::IndeksLehcesi::internet);
    if (!geri || geri->silinenler != QStringList{u} || !geri->canlilar.isEmpty())
      __builtin_trap();
  }
}

void aktarimiDene(const QByteArray &veri) {
  for (const QString &metin : {QString::fromLatin1(veri), QString::fromLatin1(veri.toBase64())}) {
    const std::optional<QJsonObject> a = im::baglantiAktarimCoz(metin);
    if (!a)
      continue;
    const std::optional<QString> kod = im::baglantiAktarimKodla(*a);
    if (!kod || im::baglantiAktarimCoz(*kod) != a)
      __builtin_trap();
  }
  // The inflater: whole and in two pieces alike, never far past its limit.
  constexpr qint64 sinir = 1 << 20;
  const std::optional<QByteArray> butun = gzipAc(veri, sinir);
  if (butun && butun->size() > sinir)
    __builtin_trap();
  GzipAcici a(false);
  QByteArray parcali;
  const qsizetype orta = veri.size() / 2;
  const bool saglam = a.besle(veri.left(orta), parcali, sinir) && a.besle(veri.mid(orta), parcali, sinir);
  if (butun && (!saglam || !a.bittiMi() || a.artan() != 0 || parcali != *butun))
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  const QByteArray girdi(reinterpret_cast<const char *>(veri), static_cast<qsizetype>(boyut));
  try {
    if (const auto m = jsonSatiriCoz(girdi))
      istegiDene(*m);
  } catch (const SatirBicimHatasi &) {
  }
  indeksiDene(girdi);
  aktarimiDene(girdi);
  return 0;
}
