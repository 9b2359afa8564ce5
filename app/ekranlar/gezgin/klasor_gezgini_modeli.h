#pragma once

// What the file browser lists, as plain values: the entries of a folder read from disk
// merged with the media index and the whole-drive index, their order, the index of the
// watched items, the view preferences and the entries of the view menu. Everything here
// is pure and runs on workers; the screen swaps the results in on the UI thread.

#include "platform/klasor_okuyucu.h"
#include "veritabani/kayitlar.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class TercihDeposu;

namespace gezgin {

enum class Gorunum { izgara, liste };
enum class Sirala { ad, tarih, boyut, tur };

// The four preferences of the view menu.
struct Tercihler {
  Gorunum gorunum = Gorunum::izgara;
  Sirala siralama = Sirala::ad;
  bool artan = true;
  bool gizli = false;
  bool operator==(const Tercihler &) const = default;
};
// Reads them; a value missing or of another type falls back to its default.
Tercihler tercihleriOku(const TercihDeposu &depo);
// Writes all four.
QCoro::Task<bool> tercihleriYaz(TercihDeposu &depo, Tercihler t);

inline constexpr auto kGorunumAnahtari = "gezgin_gorunum";
inline constexpr auto kSiralaAnahtari = "gezgin_sirala";
inline constexpr auto kArtanAnahtari = "gezgin_artan";
inline constexpr auto kGizliAnahtari = "gezgin_gizli";

// 1 January 1970, 00:00 local time: the date of a folder known only from the index.
qint64 tarihsizKlasorMs();

struct KlasorGirdi {
  QByteArray yerel;  // native path (empty: known only from the index, `yol` encoded)
  QString yol;       // canonical text path
  qint64 boyut = 0;  // bytes of all files below it, 0 when unknown
  QString gorunenAd; // shown in place of the last segment when set
  bool hesaplaniyor = false;
  qint64 tarihMs = 0;
};

struct DosyaGirdi {
  QByteArray yerel;
  QString yol;
  std::shared_ptr<const Oge> oge; // the item row when the media index holds the file
  qint64 boyut = 0;
  qint64 tarihMs = 0;
  QString tur; // kind of the file: the row's, else by its name ("" for none)
};

struct Model {
  std::vector<KlasorGirdi> klasorlar;
  std::vector<DosyaGirdi> dosyalar;
  std::optional<QString> hata; // the read of the folder stopped short for this reason
};

// The index of the watched local item rows.
struct Indeks {
  QHash<QString, std::shared_ptr<const Oge>> ogeler; // canonical full path → row
  QHash<QString, qint64> adetler;                    // folder → indexed items below it
  QHash<QString, qint64> boyutlar;                   // folder → their bytes
  QSet<QString> ogeliKlasorler;                      // every folder holding one, up to its volume root
};

// The full path of a local row: its cached copy when it has one, else its folder joined
// with its relative path (or its name).
QString ogeYolu(const Oge &o);
// Builds the index from the rows; `kokler` are the volume roots known besides those of
// the rows' own folders. Rows of other devices are left out.
Indeks indeksHesapla(const std::vector<Oge> &satirlar, const QStringList &kokler, const QStringList &korumalilar);

// What sizes a folder entry.
struct BoyutKaynagi {
  // The bytes below a folder at the last whole-drive scan, if it knows the folder.
  std::function<std::optional<qint64>(const QString &)> ozet;
  bool taraniyor = false;              // a whole-drive scan runs now
  std::shared_ptr<const Indeks> indeks;
};
KlasorGirdi klasorGirdiYap(const QString &yol, const BoyutKaynagi &b, std::optional<qint64> tarihMs = std::nullopt,
                           QString gorunenAd = {}, QByteArray yerel = {});

// The listing of folder `dizin` (canonical): `okuma` is its disk read, or null while the
// read is under way.
Model modelKur(const QString &dizin, const KlasorOkumasi *okuma, const BoyutKaynagi &b, Sirala s, bool artan);
// The root listing: the drives (titled), then the user folders; never sorted.
struct KokGirdisi {
  QString yol;
  QString baslik;
};
Model kokModeli(const QList<KokGirdisi> &kokler, const BoyutKaynagi &b);

// Compares names: locale-independent lower case, then UTF-16 code units; <0, 0, >0.
int adKiyas(const QString &a, const QString &b);
// Sorts both lists by `s`; descending reverses every comparison, ties included, and
// entries that compare equal keep their order.
void siralamaUygula(std::vector<KlasorGirdi> &klasorlar, std::vector<DosyaGirdi> &dosyalar, Sirala s, bool artan);

// The last segment of a path.
QString sonParca(const QString &yol);
// The lower-cased extension with its dot ("" for none; a leading dot alone is none).
QString kucukUzanti(const QString &ad);

// One entry of the view menu.
struct MenuGirdisi {
  enum class Tur { baslik, secim, ayirici, eylem } tur;
  QString anahtar; // text key
  QString deger;   // what choosing it sends ("" for titles and dividers)
  bool isaretli = false;
};
QList<MenuGirdisi> menuGirdileri(const Tercihler &t);
// The preferences after choosing `deger` ("yenile" changes none).
Tercihler menuUygula(Tercihler t, const QString &deger);

// The grid's column count: the orientation's default until the user sets one, kept
// within the orientation's bounds (portrait 3…8, default 4; landscape 4…12, default 8).
struct Sutunlar {
  int kullanici = 4;
  bool elle = false;
  static int sinirla(int n, bool yatay) { return yatay ? std::clamp(n, 4, 12) : std::clamp(n, 3, 8); }
  int sayi(bool yatay) const { return sinirla(elle ? kullanici : (yatay ? 8 : 4), yatay); }
  // Sets the user's count; false when it did not change.
  bool ayarla(int n, bool yatay) {
    n = sinirla(n, yatay);
    if (elle && n == kullanici)
      return false;
    kullanici = n;
    elle = true;
    return true;
  }
};

// Two-finger zoom of the grid: the distance between the first two pointers against the
// distance when the second went down gives the count to ask for (spreading: fewer).
class ParmakSayaci {
public:
  void bas(int id, QPointF yer, int sutun);
  // The count to ask for after pointer `id` moved, if any.
  std::optional<int> tasi(int id, QPointF yer);
  void kaldir(int id);
  int basili() const { return int(isaretler_.size()); }

private:
  std::vector<std::pair<int, QPointF>> isaretler_; // in the order they went down
  std::optional<qreal> baslangicMesafe_;
  std::optional<int> baslangicSutun_;
};

} // namespace gezgin
} // namespace kavilo
