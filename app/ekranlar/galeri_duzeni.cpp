/*
 * Works out the gallery's layout from plain item lists: order, groups, rows, column counts, cell
 * sizes and filters, without touching a widget. Items are sorted and filtered first, then grouped
 * by day or folder; satirlariKur cuts the groups into rows and satirYukseklikleri gives each row
 * its height. Groups hold indices into the item vector, not items, so they are valid only for the
 * vector they were built from and must be rebuilt after sorting or filtering. The functions share
 * no state.
 */
#include "ekranlar/galeri_duzeni.h"

#include "veritabani/yol_guvenligi.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavilo::galeri {

// Packs a date into one number that sorts like the date: 14 March 2024 becomes 20240314. An
// invalid date gives 0.
int gunNumarasi(const QDate &tarih) {
  if (!tarih.isValid())
    return 0;
  return tarih.year() * 10000 + tarih.month() * 100 + tarih.day();
}

// Sorts by time, with items without a valid date first when ascending and last when descending.
// Equal times fall back to name and then uuid, ascending in both directions, so the order does not
// vary between runs.
void tarihSirasinaDiz(std::vector<Oge> &ogeler, bool azalan) {
  // The dates are compared as numbers: converting a local date-time per comparison
  // would dominate the sort of a large library.
  std::vector<std::pair<qint64, int>> anahtar(ogeler.size());
  for (size_t i = 0; i < ogeler.size(); ++i)
    anahtar[i] = {ogeler[i].tarih.isValid() ? ogeler[i].tarih.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                  static_cast<int>(i)};
  auto once = [&](const std::pair<qint64, int> &a, const std::pair<qint64, int> &b) {
    if (a.first != b.first)
      return azalan ? a.first > b.first : a.first < b.first;
    const Oge &x = ogeler[static_cast<size_t>(a.second)];
    const Oge &y = ogeler[static_cast<size_t>(b.second)];
    if (const int k = x.dosyaAdi.compare(y.dosyaAdi); k != 0)
      return k < 0;
    return x.uuid < y.uuid;
  };
  // A list already in order is left as it is, without moving any item.
  if (std::is_sorted(anahtar.begin(), anahtar.end(), once))
    return;
  std::sort(anahtar.begin(), anahtar.end(), once);
  // Items are moved only after the sort has finished, because the comparison reads their names and
  // ids from ogeler.
  std::vector<Oge> dizili;
  dizili.reserve(ogeler.size());
  for (const auto &a : anahtar)
    dizili.push_back(std::move(ogeler[static_cast<size_t>(a.second)]));
  ogeler = std::move(dizili);
}

Gruplar gunGruplari(const std::vector<Oge> &ogeler) {
  return gunGruplariniKur(static_cast<int>(ogeler.size()),
                          [&](int i) { return gunNumarasi(ogeler[static_cast<size_t>(i)].tarih.date()); });
}

// Unpacks the number made by gunNumarasi: 20240314 gives 2024, then 202403 % 100 = 3, then 14. Day
// 0 gets an empty heading.
void gunGruplariniBasliklandir(Gruplar &gruplar, const std::function<QString(const QDate &)> &baslik) {
  for (auto &g : gruplar) {
    const QDate d = g.gunNo > 0 ? QDate(g.gunNo / 10000, (g.gunNo / 100) % 100, g.gunNo % 100) : QDate();
    g.anahtar = d.isValid() ? baslik(d) : QString();
  }
}

// Builds the group key from the folder's last name and the directory part of the relative path.
// Folder "/resimler/Tatil" with "gun1/a.jpg" gives the key "Tatil/gun1" and the path
// "/resimler/Tatil/gun1". An empty folder gives "/" and no path.
KlasorAnahtari klasorAnahtari(const Oge &oge) {
  QString klasor = oge.klasorYolu;
  klasor.replace(u'\\', u'/');
  if (klasor.isEmpty())
    return {QStringLiteral("/"), QString()};
  const QStringList parcalar = klasor.split(u'/', Qt::SkipEmptyParts);
  const QString ad = parcalar.isEmpty() ? klasor : parcalar.last();

  QString goreli = oge.goreliYol;
  goreli.replace(u'\\', u'/');
  const qsizetype son = goreli.lastIndexOf(u'/');
  QString dizin = son > 0 ? goreli.left(son) : QString();
  // The relative path may come from another device: a directory part that could leave
  // the folder (absolute, drive letter, "..") is not joined to it.
  if (!dizin.isEmpty() && !guvenliGoreliYol(dizin))
    dizin.clear();
  // A remote item's folder is a path on the other device: it names no folder here.
  const bool uzak = !oge.cihazId.isEmpty();
  if (dizin.isEmpty())
    return {ad, uzak ? QString() : oge.klasorYolu};
  return {ad + u'/' + dizin, uzak ? QString() : QDir::cleanPath(QDir(oge.klasorYolu).filePath(dizin))};
}

// Groups appear in the order in which their first item does. yer stores positions in s.gruplar,
// which stay right when the vector grows and moves its elements.
KlasorGruplari klasorGruplari(const std::vector<Oge> &ogeler) {
  KlasorGruplari s;
  QHash<QString, int> yer;
  const int n = static_cast<int>(ogeler.size());
  for (int i = 0; i < n; ++i) {
    const auto k = klasorAnahtari(ogeler[static_cast<size_t>(i)]);
    s.yollar.insert(k.anahtar, k.yol);
    auto it = yer.constFind(k.anahtar);
    if (it == yer.constEnd()) {
      it = yer.insert(k.anahtar, static_cast<int>(s.gruplar.size()));
      s.gruplar.push_back(Grup{k.anahtar, {}, 0});
    }
    s.gruplar[static_cast<size_t>(*it)].indeksler.push_back(i);
  }
  return s;
}

// Local items use the full folder path, remote ones the device id with the folder's last name.
QString etiketKlasorAnahtari(const Oge &oge) {
  if (oge.cihazId.isEmpty())
    return oge.klasorYolu;
  return uzakEtiketAnahtari(oge.cihazId, klasorSonAd(oge.klasorYolu));
}

// Returns the first label found among the group's folders, asking once per folder. The day comes
// from the first item alone, so the group should cover a single day.
QString grupEtiketi(const Grup &grup, const std::vector<Oge> &ogeler, const QHash<QString, QString> &gunEtiketleri) {
  if (gunEtiketleri.isEmpty() || grup.indeksler.isEmpty())
    return QString();
  const QString gun = gunAnahtari(ogeler[static_cast<size_t>(grup.indeksler.first())].tarih.date());
  QSet<QString> bakilan;
  for (int i : grup.indeksler) {
    const QString klasor = etiketKlasorAnahtari(ogeler[static_cast<size_t>(i)]);
    if (bakilan.contains(klasor))
      continue;
    bakilan.insert(klasor);
    const QString e = gunEtiketleri.value(klasor + u'|' + gun);
    if (!e.isEmpty())
      return e;
  }
  return QString();
}

// Returns one entry per item, empty where there is no label, so that positions match those in
// ogeler.
QStringList ogeEtiketleri(const std::vector<Oge> &ogeler, const QHash<QString, QString> &gunEtiketleri) {
  QStringList s;
  s.reserve(static_cast<qsizetype>(ogeler.size()));
  for (const auto &o : ogeler) {
    if (gunEtiketleri.isEmpty())
      s.append(QString());
    else
      s.append(gunEtiketleri.value(etiketKlasorAnahtari(o) + u'|' + gunAnahtari(o.tarih.date())));
  }
  return s;
}

// Puts a heading row before each group, then rows with half-open ranges: 7 items in 3 columns give
// 0 to 3, 3 to 6 and 6 to 7. An empty group has just its heading.
std::vector<Satir> satirlariKur(const Gruplar &gruplar, int sutun, bool listeModu) {
  const int c = listeModu ? 1 : std::max(1, sutun);
  std::vector<Satir> s;
  for (int g = 0; g < static_cast<int>(gruplar.size()); ++g) {
    s.push_back(Satir{g, true, 0, 0});
    const int n = static_cast<int>(gruplar[static_cast<size_t>(g)].indeksler.size());
    for (int bas = 0; bas < n; bas += c)
      s.push_back(Satir{g, false, bas, std::min(bas + c, n)});
  }
  return s;
}

// Item rows add a gap of 4, and the first row of a group 4 more: h = 100 gives 108, then 104. A
// group without an entry in grupEtiketYuksekligi adds nothing to its heading.
std::vector<double> satirYukseklikleri(const std::vector<Satir> &satirlar, double h, double baslikTemel,
                                       const std::vector<double> &grupEtiketYuksekligi) {
  std::vector<double> y;
  y.reserve(satirlar.size());
  for (const auto &s : satirlar) {
    if (s.baslik) {
      const double ek = s.grup < static_cast<int>(grupEtiketYuksekligi.size())
                            ? grupEtiketYuksekligi[static_cast<size_t>(s.grup)]
                            : 0.0;
      y.push_back(baslikTemel + ek);
    } else {
      y.push_back(h + 4 + (s.bas == 0 ? 4 : 0));
    }
  }
  return y;
}

int sutunSiniri(int n) { return std::clamp(n, kEnAzSutun, kEnCokSutun); }

int tekerlekSutunu(int ayar, int dikeyDelta) { return sutunSiniri(ayar + (dikeyDelta > 0 ? 1 : -1)); }

// Spreading the fingers means fewer columns: from 6, a scale of 2 gives 3, before the limits
// apply.
int tutamSutunu(int baslangic, double olcek) {
  // Written as a negation so that NaN is caught as well as zero and negative scales.
  if (!(olcek > 0) || !std::isfinite(olcek))
    return sutunSiniri(baslangic);
  return sutunSiniri(static_cast<int>(std::lround(baslangic / olcek)));
}

// The short side sets a target width, and rounding the columns up keeps cells at or below it. A
// short side of 408 with setting 4 gives 100; for W = 1008, 1000 / 104 rounds up to 10 columns,
// each 96.4 wide and about 117.6 high.
IzgaraOlcusu izgaraOlcusu(double kisaKenar, int ayar, double W, bool listeModu) {
  const double hucre = (kisaKenar - 8) / sutunSiniri(ayar);
  const double a = std::clamp(W - 8, 1.0, 100000.0);
  int c = 1;
  if (!listeModu && hucre + 4 > 0)
    c = std::clamp(static_cast<int>(std::ceil(a / (hucre + 4))), 1, 64);
  const double w = std::clamp((a - (c - 1) * 4) / c, 1.0, 100000.0);
  return {c, w, w / 0.82};
}

// Counts every copy: three items with one signature add 3. Items without a signature are skipped,
// or they would all pass as copies of each other.
Yinelenenler yinelenenleriHesapla(const std::vector<Oge> &ogeler) {
  QHash<QString, int> sayac;
  for (const auto &o : ogeler)
    if (!o.icerikImzasi.isEmpty())
      ++sayac[o.icerikImzasi];
  Yinelenenler y;
  for (auto it = sayac.cbegin(); it != sayac.cend(); ++it)
    if (it.value() >= 2) {
      y.imzalar.insert(it.key());
      y.sayi += it.value();
    }
  return y;
}

// Without a filter the whole list is copied. "yinelenen" selects by repeated signature; any other
// value is compared with the item's kind.
std::vector<Oge> filtreUygula(const std::vector<Oge> &ogeler, const std::optional<QString> &filtre,
                              const Yinelenenler &yinelenenler) {
  if (!filtre)
    return ogeler;
  std::vector<Oge> s;
  const bool yinelenen = *filtre == QLatin1String("yinelenen");
  for (const auto &o : ogeler) {
    if (yinelenen ? (!o.icerikImzasi.isEmpty() && yinelenenler.imzalar.contains(o.icerikImzasi)) : o.tur == *filtre)
      s.push_back(o);
  }
  return s;
}

QHash<QString, int> turSayilari(const std::vector<Oge> &ogeler) {
  QHash<QString, int> s;
  for (const auto &o : ogeler)
    ++s[o.tur];
  return s;
}

bool bilinenTur(const QString &tur) {
  return tur == QLatin1String("resim") || tur == QLatin1String("video") || tur == QLatin1String("dokuman") ||
         tur == QLatin1String("ses");
}

QString turEki(const std::optional<QString> &tur) {
  // Only the four kinds name a key of their own: a caller's text never makes up keys.
  return tur && bilinenTur(*tur) ? *tur : QStringLiteral("tumu");
}
// "resim" gives "galeri_yerlesim_klasor_resim"; no kind or an unknown one ends in "tumu".
QString yerlesimAnahtari(const std::optional<QString> &tur) {
  return QStringLiteral("galeri_yerlesim_klasor_") + turEki(tur);
}
QString dosyaKaroAnahtari(const std::optional<QString> &tur) {
  return QStringLiteral("galeri_dosya_karo_") + turEki(tur);
}

} // namespace kavilo::galeri
