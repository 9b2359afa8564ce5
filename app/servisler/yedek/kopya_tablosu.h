#pragma once

// The backup check's view of a device's copies: each copy's source key as its 128 bits,
// the table of copies with the question that asks the device about their keys, and which
// copies' files are still here (a folder with many copies listed once). Worker pool;
// nothing here reads or writes the database.

#include "veritabani/oge_sorgulari.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kavilo::yedek_kopya {

using Kopyalar = OgeSorgulari::YedekKopyalari;

// An item key (32 lower-case hex digits) as its 128 bits: cheaper to hash and compare
// than its text.
struct AnahtarBitleri {
  quint64 ust = 0, alt = 0;
  bool operator==(const AnahtarBitleri &) const = default;
};
struct AnahtarBitleriOzeti {
  std::size_t operator()(const AnahtarBitleri &a) const noexcept {
    return std::size_t(a.ust ^ (a.alt * 0x9E3779B97F4A7C15ULL));
  }
};
using AnahtarKumesi = std::unordered_set<AnahtarBitleri, AnahtarBitleriOzeti>;

// Each key's number, for many keys at once: one open-addressing table, no allocation
// per key. Room for `n` keys is made once.
class AnahtarYerleri {
public:
  void ayir(std::size_t n) {
    bit_ = 4;
    while ((std::size_t(1) << bit_) < 2 * n)
      ++bit_;
    yuvalar_.assign(std::size_t(1) << bit_, Yuva{});
  }
  // The number of `a`: the one it already has, or `yeni` (then true).
  std::pair<std::size_t, bool> ekle(const AnahtarBitleri &a, std::size_t yeni) {
    for (std::size_t y = yuva(a);; y = (y + 1) & maske()) {
      Yuva &u = yuvalar_[y];
      if (u.yer == kBos) {
        u = Yuva{a, yeni};
        ++boyut_;
        return {yeni, true};
      }
      if (u.anahtar == a)
        return {u.yer, false};
    }
  }
  bool icerir(const AnahtarBitleri &a) const {
    if (yuvalar_.empty())
      return false;
    for (std::size_t y = yuva(a);; y = (y + 1) & maske()) {
      const Yuva &u = yuvalar_[y];
      if (u.yer == kBos)
        return false;
      if (u.anahtar == a)
        return true;
    }
  }
  std::size_t boyut() const { return boyut_; }

private:
  static constexpr std::size_t kBos = ~std::size_t(0);
  struct Yuva {
    AnahtarBitleri anahtar;
    std::size_t yer = kBos;
  };
  std::size_t maske() const { return yuvalar_.size() - 1; }
  std::size_t yuva(const AnahtarBitleri &a) const {
    return std::size_t(((a.ust * 0x9E3779B97F4A7C15ULL) ^ a.alt) * 0x9E3779B97F4A7C15ULL >> (64 - bit_));
  }
  std::vector<Yuva> yuvalar_;
  std::size_t boyut_ = 0;
  int bit_ = 4;
};

// The bits of an item key (its text, or its UTF-8), or none when it is not one.
std::optional<AnahtarBitleri> anahtarBitleri(const QString &k);
std::optional<AnahtarBitleri> anahtarBitleri(QByteArrayView utf8);

// One copy as the check sees it: its row in the packed read, its source key.
struct Kopya {
  std::size_t satir = 0;
  AnahtarBitleri anahtar;
  bool dosyaVar = false;
};

// The copies of the check in order: one per source key (a later copy of a key replaces
// the earlier one), keys that are not item keys left out; and the question that asks
// for those keys in that order.
struct KopyaTablosu {
  std::shared_ptr<const Kopyalar> okunan;
  // Each asked key's place in `kopyalar`.
  AnahtarYerleri yer;
  std::vector<Kopya> kopyalar;
  QByteArray soru; // "oge_var_mi"

  const Kopyalar::Satir &satir(const Kopya &k) const { return okunan->satirlar[k.satir]; }
  QString metin(Kopyalar::Metin m) const { return okunan->metin(m); }
  bool soruldu(const QString &k) const {
    const std::optional<AnahtarBitleri> a = anahtarBitleri(k);
    return a && yer.icerir(*a);
  }
  // The asked keys as texts (for a road that takes them so).
  QStringList anahtarlar() const {
    QStringList l;
    l.reserve(qsizetype(kopyalar.size()));
    for (const Kopya &k : kopyalar)
      l << metin(satir(k).kaynakUuid);
    return l;
  }
};

// Builds the table and its question from the rows read: one copy per source key, in
// order. Worker pool.
KopyaTablosu kopyaTablosu(std::shared_ptr<const Kopyalar> okunan);
// Finds which rows' files exist (the file OgeSorgulari::yerelDosyaYolu names, a plain
// file after links), by row; rows whose source key is not an item key are not looked
// at. A folder with many rows is listed once rather than asked name by name. Worker
// pool.
std::vector<char> dosyalariDenetle(const Kopyalar &okunan);

} // namespace kavilo::yedek_kopya
