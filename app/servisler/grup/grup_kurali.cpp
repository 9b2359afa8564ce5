/*
 * Decides whether an incoming signed group version may replace the held one, and who takes over
 * when a founder leaves. Both ordinary entry points run onDegerlendir first and check a signature
 * only if it returns no verdict, using the key it hands back. Renewal has its own path, where a
 * shape check must pass before the signature is verified. Nothing is stored here: the held version
 * comes in as an argument, and the caller acts on the result.
 */
#include "servisler/grup/grup_kurali.h"

#include "cekirdek/gorev.h"
#include "cekirdek/kripto.h"
#include "servisler/grup/grup_imza.h"

namespace kavilo {

// A value outside the enum falls past the switch and gives a null string.
QString metin(GrupKabulSonucu sonuc) {
  switch (sonuc) {
  case GrupKabulSonucu::kabul:
    return QStringLiteral("GrupKabulSonucu.kabul");
  case GrupKabulSonucu::eskiSurum:
    return QStringLiteral("GrupKabulSonucu.eskiSurum");
  case GrupKabulSonucu::bozuk:
    return QStringLiteral("GrupKabulSonucu.bozuk");
  case GrupKabulSonucu::yetkisiz:
    return QStringLiteral("GrupKabulSonucu.yetkisiz");
  case GrupKabulSonucu::imzaGecersiz:
    return QStringLiteral("GrupKabulSonucu.imzaGecersiz");
  }
  return {};
}

namespace GrupKurali {

// Tests the incoming version by itself first, then against the held one, so the canonical bytes
// are written only for a tie in number.
OnKarar onDegerlendir(bool gonderenGuvenilir, const ImzaliGrupDurumu &gelen, const std::optional<GrupDurumu> &mevcut) {
  const GrupDurumu &d = gelen.d;
  if (d.kume.isEmpty() || d.surum < 1 || d.uyeler.empty())
    return {GrupKabulSonucu::bozuk, {}};
  const auto s = d.uye(d.imzalayan);
  if (!s || !s->yoneticiMi())
    return {GrupKabulSonucu::yetkisiz, {}};
  if (d.kurucuSayisi() != 1)
    return {GrupKabulSonucu::bozuk, {}};
  if (!mevcut) {
    if (!gonderenGuvenilir)
      return {GrupKabulSonucu::yetkisiz, {}};
    return {std::nullopt, s->p};
  }
  const GrupDurumu &m = *mevcut;
  if (m.kume != d.kume)
    return {GrupKabulSonucu::bozuk, {}};
  if (d.surum < m.surum)
    return {GrupKabulSonucu::eskiSurum, {}};
  // Stays null unless a tie fills it; the callers read null as "not written yet".
  QByteArray kanonik;
  if (d.surum == m.surum) {
    kanonik = d.kanonik();
    // The comparison is strict, so receiving the held version again, with an equal digest, ends as
    // eskiSurum.
    if (!(kripto::sha256Hex(kanonik) < m.ozet()))
      return {GrupKabulSonucu::eskiSurum, {}, std::move(kanonik)};
  }
  // The held list decides here, so a plain member cannot gain the right by listing itself as
  // yonetici in its own version.
  const auto ms = m.uye(d.imzalayan);
  if (!ms || !ms->yoneticiMi())
    return {GrupKabulSonucu::yetkisiz, {}, std::move(kanonik)};
  return {std::nullopt, ms->p, std::move(kanonik)};
}

GrupKabulSonucu degerlendirEszamanli(bool gonderenGuvenilir, const ImzaliGrupDurumu &gelen,
                                     const std::optional<GrupDurumu> &mevcut, QString *ozet) {
  OnKarar k = onDegerlendir(gonderenGuvenilir, gelen, mevcut);
  if (!k.sonuc && k.kanonik.isNull())
    k.kanonik = gelen.d.kanonik();
  if (ozet)
    *ozet = k.kanonik.isNull() ? QString() : kripto::sha256Hex(k.kanonik);
  if (k.sonuc)
    return *k.sonuc;
  return GrupImza::dogrulaEszamanli(k.kanonik, gelen.i, k.acikAnahtar) ? GrupKabulSonucu::kabul
                                                                       : GrupKabulSonucu::imzaGecersiz;
}

// The arguments are taken by value because the coroutine still needs them after it suspends, when
// a caller's references could be gone.
QCoro::Task<GrupKabulSonucu> degerlendir(bool gonderenGuvenilir, ImzaliGrupDurumu gelen,
                                         std::optional<GrupDurumu> mevcut) {
  const OnKarar k = onDegerlendir(gonderenGuvenilir, gelen, mevcut);
  if (k.sonuc)
    co_return *k.sonuc;
  // The canonical bytes a digest comparison wrote are not written again on the pool.
  auto dogrula = k.kanonik.isNull() ? GrupImza::dogrula(gelen, k.acikAnahtar)
                                    : GrupImza::dogrula(k.kanonik, gelen.i, k.acikAnahtar);
  const bool gecerli = co_await dogrula;
  co_return gecerli ? GrupKabulSonucu::kabul : GrupKabulSonucu::imzaGecersiz;
}

bool yenilemeBicimiUygun(const QString &gonderen, const ImzaliGrupDurumu &gelen, const GrupDurumu &mevcut) {
  const GrupDurumu &d = gelen.d;
  // The upper bound is tested before the addition, so surum + 1 cannot pass kEnBuyukTamsayi. With
  // 4 held, only 5 goes on.
  if (d.imzalayan != gonderen || d.kume != mevcut.kume || mevcut.surum >= GrupDurumu::kEnBuyukTamsayi ||
      d.surum != mevcut.surum + 1 || d.uyeler.empty() || d.kurucuSayisi() != 1)
    return false;
  const auto eski = mevcut.uye(gonderen);
  const auto yeni = d.uye(gonderen);
  if (!eski || !eski->yoneticiMi() || !yeni || !yeni->yoneticiMi())
    return false;
  // Nothing but the time, the signer and the sender's own key may differ.
  GrupDurumu karsilastir = d;
  karsilastir.surum = mevcut.surum;
  karsilastir.zaman = mevcut.zaman;
  karsilastir.imzalayan = mevcut.imzalayan;
  // Only the sender's key is put back; another member's changed key stays and makes the bytes
  // differ.
  for (GrupUyesiDurum &u : karsilastir.uyeler)
    if (u.c == gonderen)
      u.p = eski->p;
  return karsilastir.kanonik() == mevcut.kanonik();
}

QCoro::Task<bool> yenilemeDegerlendir(QString gonderen, ImzaliGrupDurumu gelen, GrupDurumu mevcut) {
  if (!yenilemeBicimiUygun(gonderen, gelen, mevcut))
    co_return false;
  // The optional holds a value here, since the shape check found gonderen among the incoming
  // members.
  const QString p = gelen.d.uye(gonderen)->p;
  auto dogrula = GrupImza::dogrula(gelen, p);
  const bool gecerli = co_await dogrula;
  co_return gecerli;
}

// List order decides. If A leaves A, B, C and only C is yonetici, B is remembered but C is
// returned; without C, B is.
std::optional<QString> yeniKurucu(const GrupDurumu &durum, const QString &ayrilanCihazId) {
  std::optional<QString> ilk;
  for (const GrupUyesiDurum &u : durum.uyeler) {
    if (u.c == ayrilanCihazId)
      continue;
    if (u.r == GrupUyesiDurum::kYonetici)
      return u.c;
    if (!ilk)
      ilk = u.c;
  }
  return ilk;
}

} // namespace GrupKurali

} // namespace kavilo
