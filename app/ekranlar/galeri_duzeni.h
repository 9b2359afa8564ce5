#pragma once

// What the gallery grid shows, computed from the displayed list without any widget:
// the day and folder groups, the rows of the grid and their heights, the column count
// of a width, the duplicates and the chips' filter. Everything here is a plain value and
// may run on a worker (the day titles are the one exception: they are localised on the
// UI thread, see gunGruplariniBasliklandir).

#include "indeks/tarih_agaci.h"
#include "veritabani/gun_etiketi_anahtari.h"
#include "veritabani/kayitlar.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo::galeri {

// One group of the grid: its key (a day title or a folder key) and the ascending
// indices of its items in the displayed list.
struct Grup {
  QString anahtar;
  QVector<int> indeksler;
  int gunNo = 0; // year × 10000 + month × 100 + day (day groups only)
};
using Gruplar = std::vector<Grup>;

// Puts the items in date order (newest first when `azalan`), then by file name, then by
// key, both ascending: items of one second keep one order whatever order they came in.
void tarihSirasinaDiz(std::vector<Oge> &ogeler, bool azalan);

// Day number of a date: year × 10000 + month × 100 + day; 0 for an invalid date.
int gunNumarasi(const QDate &tarih);

// Day groups of `n` entries, entry i on day `gunNo(i)`, in the order their first entry
// occurs. The keys stay empty: the titles are localised on the UI thread by
// gunGruplariniBasliklandir.
template <typename GunNo>
Gruplar gunGruplariniKur(int n, GunNo gunNo) {
  Gruplar gruplar;
  QHash<int, int> yer; // day number -> group position
  for (int i = 0; i < n; ++i) {
    const int gun = gunNo(i);
    auto it = yer.constFind(gun);
    if (it == yer.constEnd()) {
      it = yer.insert(gun, static_cast<int>(gruplar.size()));
      gruplar.push_back(Grup{{}, {}, gun});
    }
    gruplar[static_cast<size_t>(*it)].indeksler.push_back(i);
  }
  return gruplar;
}
// The items' day groups.
Gruplar gunGruplari(const std::vector<Oge> &ogeler);
// Fills every group's key with `baslik` of its day, computing each day once.
void gunGruplariniBasliklandir(Gruplar &gruplar, const std::function<QString(const QDate &)> &baslik);

// The folder key of an item and the folder path behind it.
struct KlasorAnahtari {
  QString anahtar;
  QString yol;
};
// The path is empty for an item of another device (its folder is not a local one).
KlasorAnahtari klasorAnahtari(const Oge &oge);
// Folder groups in the order their first item occurs, and the path stored per key
// (the last item of a key wins).
struct KlasorGruplari {
  Gruplar gruplar;
  QHash<QString, QString> yollar;
};
KlasorGruplari klasorGruplari(const std::vector<Oge> &ogeler);

// Day labels. The day key is gunAnahtari's (indeks/tarih_agaci.h); the label's folder
// key is the item's folder for an item of this device and "uzak:<device>/<last folder
// name>" for a remote one (klasorSonAd and uzakEtiketAnahtari,
// veritabani/gun_etiketi_anahtari.h).
using kavilo::gunAnahtari;
QString etiketKlasorAnahtari(const Oge &oge);
// The label of a group: the first non-empty label among the keys of its items for the
// day of its first item; "" when none.
QString grupEtiketi(const Grup &grup, const std::vector<Oge> &ogeler, const QHash<QString, QString> &gunEtiketleri);
// The scroller's label of every displayed item (its own day), "" when none.
QStringList ogeEtiketleri(const std::vector<Oge> &ogeler, const QHash<QString, QString> &gunEtiketleri);

// One row of the grid: a group's header, or the items [bas, son) of the group.
struct Satir {
  int grup = 0;
  bool baslik = false;
  int bas = 0;
  int son = 0;
};
std::vector<Satir> satirlariKur(const Gruplar &gruplar, int sutun, bool listeModu);

// Row heights: a header is `baslikTemel` plus the group's label height (0 without a
// label); an item row is h + 4, and 4 more for the first item row of a group.
std::vector<double> satirYukseklikleri(const std::vector<Satir> &satirlar, double h, double baslikTemel,
                                       const std::vector<double> &grupEtiketYuksekligi);

// Column bounds and the geometry of one width.
constexpr int kEnAzSutun = 2;
constexpr int kEnCokSutun = 8;
constexpr int kDikeyVarsayilan = 4;
constexpr int kYatayVarsayilan = 7;
int sutunSiniri(int n);
// The setting after a Ctrl+wheel step: +1 for a positive vertical delta, -1 otherwise.
int tekerlekSutunu(int ayar, int dikeyDelta);
// The setting after a pinch at `olcek` that began at `baslangic`.
int tutamSutunu(int baslangic, double olcek);

struct IzgaraOlcusu {
  int sutun = 1;       // tiles per row
  double genislik = 1; // tile width
  double yukseklik = 1;
};
// `kisaKenar`: the window's shortest side; `ayar`: the column setting; `W`: the width of
// the list area.
IzgaraOlcusu izgaraOlcusu(double kisaKenar, int ayar, double W, bool listeModu);

// Items whose non-empty content signature two or more items share.
struct Yinelenenler {
  QSet<QString> imzalar;
  int sayi = 0;
};
Yinelenenler yinelenenleriHesapla(const std::vector<Oge> &ogeler);

// The chips' filter: none (everything), a kind, or "yinelenen".
std::vector<Oge> filtreUygula(const std::vector<Oge> &ogeler, const std::optional<QString> &filtre,
                              const Yinelenenler &yinelenenler);
// Item count per kind.
QHash<QString, int> turSayilari(const std::vector<Oge> &ogeler);

// Preference keys of the layout choices ("tumu" for no kind or an unknown one).
bool bilinenTur(const QString &tur);
QString turEki(const std::optional<QString> &tur);
QString yerlesimAnahtari(const std::optional<QString> &tur);
QString dosyaKaroAnahtari(const std::optional<QString> &tur);
constexpr const char *kSiralamaAnahtari = "galeri_siralama_azalan";

} // namespace kavilo::galeri
