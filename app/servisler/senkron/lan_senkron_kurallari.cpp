/*
 * Answers permission, index and backup questions from one IzinBaglami and the rows passed in,
 * keeping no state between calls. The layer from katman() picks the branch: 0 for own devices, 1
 * for family, 2 for friends. Item access finds the folder by containment through ogeninKlasoru,
 * while the index and backup rules work on exact folder paths, so a subfolder can be readable
 * without being listed or offered.
 */
#include "servisler/senkron/lan_senkron_kurallari.h"

#include <algorithm>

namespace kavilo {

namespace lan_kural {

namespace {

// "/p//Pics/" and "p\Pics" both give p, Pics: the leading separator is lost, which is why
// yolIcinde compares kokMu separately.
QStringList parcalar(const QString &yol) {
  QString y = yol;
  y.replace(u'\\', u'/');
  return y.split(u'/', Qt::SkipEmptyParts);
}

bool kokMu(const QString &yol) { return yol.startsWith(u'/') || yol.startsWith(u'\\'); }

} // namespace

bool yolIcinde(const QString &kok, const QString &yol) {
  if (kok.isEmpty() || yol.isEmpty() || kokMu(kok) != kokMu(yol))
    return false;
  const QStringList k = parcalar(kok);
  const QStringList y = parcalar(yol);
  // Guards the index into y below. A root of "/" has no components and so contains every rooted
  // path. Components compare case-sensitively.
  if (y.size() < k.size())
    return false;
  for (qsizetype i = 0; i < k.size(); ++i)
    if (k[i] != y[i])
      return false;
  return true;
}

std::optional<Klasor> ogeninKlasoru(const std::vector<Klasor> &klasorler, const QString &klasorYolu) {
  for (const Klasor &k : klasorler)
    if (k.yol == klasorYolu)
      return k;
  if (klasorYolu.isEmpty())
    return std::nullopt;
  std::optional<Klasor> en;
  // Starts below 0 so that a root folder with no components can still win. For "/p/Pics/2024",
  // "/p" scores 1 and "/p/Pics" 2; on a tie the earlier folder stays.
  qsizetype enDerinlik = -1;
  for (const Klasor &k : klasorler) {
    if (!yolIcinde(k.yol, klasorYolu))
      continue;
    const qsizetype derinlik = parcalar(k.yol).size();
    if (derinlik > enDerinlik) {
      en = k;
      enDerinlik = derinlik;
    }
  }
  return en;
}

bool izinYokMu(const QString &izinSozcugu) { return izinSozcugu == u"yok"; }
// Not the opposite of izinYokMu: "goruntuleme" is false for both, which lists a folder without its
// labels.
bool izinTumuMu(const QString &izinSozcugu) { return izinSozcugu != u"yok" && izinSozcugu != u"goruntuleme"; }
bool yonGonderirMi(const QString &yonSozcugu) { return yonSozcugu != u"sadece_gelen" && yonSozcugu != u"hicbiri"; }

QHash<qint64, SenkronAyari> klasorAyarlari(std::vector<SenkronAyari> ayarlar) {
  // Sorting first makes the contains check keep the lowest id: settings 7 and 3 for one folder
  // leave 3.
  std::sort(ayarlar.begin(), ayarlar.end(), [](const SenkronAyari &a, const SenkronAyari &b) { return a.id < b.id; });
  QHash<qint64, SenkronAyari> h;
  for (const SenkronAyari &a : ayarlar)
    if (a.klasorId && !h.contains(*a.klasorId))
      h.insert(*a.klasorId, a);
  return h;
}

bool ogeIzinliMi(const IzinBaglami &b, const Oge &oge) {
  // Needed before the layer test: without a device katman() gives 2, and the album check would
  // then decide.
  if (!b.cihaz)
    return false;
  if (b.katman() == 0)
    return true;
  if (b.katman() == 1) {
    // The deepest folder alone decides: "yok" or no setting there is not overridden by a parent's
    // setting, and only a shared album can still allow the item.
    if (const auto k = ogeninKlasoru(b.klasorler, oge.klasorYolu)) {
      const auto a = b.klasorAyari.constFind(k->id);
      if (a != b.klasorAyari.constEnd() && !izinYokMu(a->izinTuru))
        return true;
    }
  }
  return b.paylasilanAlbum.contains(oge.uuid);
}

IndeksKumeleri indeksKumeleri(const IzinBaglami &b) {
  IndeksKumeleri s;
  if (!b.cihaz)
    return s;
  for (const Klasor &k : b.klasorler) {
    if (b.katman() == 0) {
      s.gorunen.insert(k.yol);
      s.etiketli.insert(k.yol);
      continue;
    }
    // Friends get empty sets, even though ogeIzinliMi may allow them album items.
    if (b.katman() != 1)
      continue;
    const auto a = b.klasorAyari.constFind(k.id);
    if (a == b.klasorAyari.constEnd())
      continue;
    if (!izinYokMu(a->izinTuru))
      s.gorunen.insert(k.yol);
    if (izinTumuMu(a->izinTuru))
      s.etiketli.insert(k.yol);
  }
  return s;
}

namespace {
// Any layer but 0 is judged by the family rule, so callers must turn friends away first. An own
// device with no setting for the folder is offered nothing.
bool klasorYedekIcinSunulurMu(const IzinBaglami &b, const Klasor &k) {
  const auto a = b.klasorAyari.constFind(k.id);
  if (a == b.klasorAyari.constEnd())
    return false;
  if (b.katman() == 0)
    return a->otomatikYedek && yonGonderirMi(a->senkronTuru);
  return !izinYokMu(a->izinTuru);
}
} // namespace

bool yedekIcinSunulurMu(const IzinBaglami &b, const Oge &oge) {
  if (!b.cihaz || b.katman() == 2)
    return false;
  // Several rows may share a path; one that qualifies is enough.
  for (const Klasor &k : b.klasorler)
    if (k.yol == oge.klasorYolu && klasorYedekIcinSunulurMu(b, k))
      return true;
  return false;
}

QStringList yedekIcinSunulanKlasorler(const IzinBaglami &b) {
  QStringList l;
  if (!b.cihaz || b.katman() == 2)
    return l;
  for (const Klasor &k : b.klasorler)
    if (klasorYedekIcinSunulurMu(b, k) && !l.contains(k.yol))
      l << k.yol;
  return l;
}

QStringList eksikAnahtarlar(const IzinBaglami &b, const QStringList &sorulan, const std::vector<Oge> &satirlar) {
  QSet<QString> canli;
  // An empty cihazId marks this device's own item; deleted rows and other devices' rows therefore
  // count as missing.
  for (const Oge &o : satirlar)
    if (!o.silindi && o.cihazId.isEmpty())
      canli.insert(o.uuid);
  return eksikAnahtarlar(b, sorulan, canli);
}

QStringList eksikAnahtarlar(const IzinBaglami &b, const QStringList &sorulan, const QSet<QString> &canli) {
  // A friend gets the whole list back, so the answer does not show what is held here.
  if (!b.cihaz || b.katman() == 2)
    return sorulan;
  QStringList yok;
  for (const QString &u : sorulan)
    if (!canli.contains(u))
      yok << u;
  return yok;
}

QStringList eksikAnahtarlar(const IzinBaglami &b, const QStringList &sorulan, const std::vector<bool> &canliMi) {
  if (!b.cihaz || b.katman() == 2)
    return sorulan;
  QStringList yok;
  for (qsizetype i = 0; i < sorulan.size(); ++i)
    if (std::size_t(i) >= canliMi.size() || !canliMi[std::size_t(i)])
      yok << sorulan[i];
  return yok;
}

} // namespace lan_kural

} // namespace kavilo
