#pragma once

// A set of byte strings for many look-ups of undecoded text: a pass over a table or a
// folder compares the stored UTF-8 (or file-name bytes) with the set's without making a
// QString of each, and without an allocation per member (the bytes lie in one buffer,
// an open-addressing table of member numbers finds them by hash).
//
// Fill it with `ekle`, call `hazirla` once, then look up. Each member keeps the order
// number of its first `ekle`, which `bul` gives back (a string added twice answers with
// its first place). Any thread, one at a time.

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

class BaytKumesi {
public:
  void ayir(std::size_t n, qsizetype bayt = 0) {
    araliklar_.reserve(n);
    if (bayt > 0)
      tampon_.reserve(bayt);
  }
  void ekle(QByteArrayView b) {
    araliklar_.emplace_back(tampon_.size(), b.size());
    tampon_.append(b.data(), b.size());
  }
  // A text, as its UTF-8 bytes.
  void ekleMetin(QStringView s) {
    const qsizetype bas = tampon_.size();
    tampon_.resize(bas + s.size());
    char *o = tampon_.data() + bas;
    for (const QChar c : s) {
      if (c.unicode() >= 0x80) {
        tampon_.truncate(bas);
        ekle(s.toUtf8());
        return;
      }
      *o++ = char(c.unicode());
    }
    araliklar_.emplace_back(bas, s.size());
  }
  void hazirla() {
    const std::size_t n = araliklar_.size();
    std::size_t kapasite = 16;
    while (kapasite < 2 * n)
      kapasite *= 2;
    maske_ = kapasite - 1;
    yuvalar_.assign(kapasite, kBos);
    ozetler_.resize(n);
    ilk_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const QByteArrayView b = uye(i);
      const std::size_t h = ozet(b);
      ozetler_[i] = h;
      std::size_t y = h & maske_;
      for (;; y = (y + 1) & maske_) {
        const std::size_t j = yuvalar_[y];
        if (j == kBos) {
          yuvalar_[y] = i;
          ilk_[i] = i;
          break;
        }
        if (ozetler_[j] == h && uye(j) == b) {
          ilk_[i] = j;
          break;
        }
      }
    }
  }
  std::size_t boyut() const { return araliklar_.size(); }

  // The order number of the first `ekle` of `b`, or none.
  std::optional<std::size_t> bul(QByteArrayView b) const {
    if (yuvalar_.empty())
      return std::nullopt;
    const std::size_t h = ozet(b);
    for (std::size_t y = h & maske_;; y = (y + 1) & maske_) {
      const std::size_t j = yuvalar_[y];
      if (j == kBos)
        return std::nullopt;
      if (ozetler_[j] == h && uye(j) == b)
        return j;
    }
  }
  bool icerir(QByteArrayView b) const { return bul(b).has_value(); }
  // The order number of the first `ekle` of the string added as number `i`.
  std::size_t ilkYer(std::size_t i) const { return ilk_[i]; }

private:
  static constexpr std::size_t kBos = ~std::size_t(0);
  static std::size_t ozet(QByteArrayView b) { return qHash(b, 0); }
  QByteArrayView uye(std::size_t i) const {
    return QByteArrayView(tampon_.constData() + araliklar_[i].first, araliklar_[i].second);
  }

  QByteArray tampon_;
  std::vector<std::pair<qsizetype, qsizetype>> araliklar_;
  std::vector<std::size_t> yuvalar_; // member numbers by hash; kBos: free
  std::vector<std::size_t> ozetler_; // each member's hash
  std::vector<std::size_t> ilk_;
  std::size_t maske_ = 0;
};

} // namespace kavilo
