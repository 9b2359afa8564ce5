#pragma once

// A set of byte strings for many look-ups of undecoded text: a pass over a table or a
// folder compares the stored UTF-8 (or file-name bytes) with the set's without making a
// QString of each, and without an allocation per member (the bytes lie in one buffer,
// their views sorted for a binary search).
//
// Fill it with `ekle`, call `hazirla` once, then look up. Each member keeps the order
// number of its first `ekle`, which `bul` gives back (a string added twice answers with
// its first place). Any thread, one at a time.

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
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
  void hazirla() {
    sirali_.clear();
    sirali_.reserve(araliklar_.size());
    for (std::size_t i = 0; i < araliklar_.size(); ++i)
      sirali_.emplace_back(
          std::string_view(tampon_.constData() + araliklar_[i].first, std::size_t(araliklar_[i].second)), i);
    // Equal strings sort by order number: the first place comes first.
    std::sort(sirali_.begin(), sirali_.end());
    ilk_.assign(araliklar_.size(), 0);
    for (std::size_t j = 0; j < sirali_.size(); ++j)
      ilk_[sirali_[j].second] =
          j > 0 && sirali_[j].first == sirali_[j - 1].first ? ilk_[sirali_[j - 1].second] : sirali_[j].second;
  }
  std::size_t boyut() const { return araliklar_.size(); }

  // The order number of the first `ekle` of `b`, or none.
  std::optional<std::size_t> bul(QByteArrayView b) const {
    const std::string_view v(b.data(), std::size_t(b.size()));
    const auto it = std::lower_bound(sirali_.begin(), sirali_.end(), v,
                                     [](const Uye &u, std::string_view aranan) { return u.first < aranan; });
    if (it == sirali_.end() || it->first != v)
      return std::nullopt;
    return it->second;
  }
  bool icerir(QByteArrayView b) const { return bul(b).has_value(); }
  // The order number of the first `ekle` of the string added as number `i`.
  std::size_t ilkYer(std::size_t i) const { return ilk_[i]; }

private:
  using Uye = std::pair<std::string_view, std::size_t>;
  QByteArray tampon_;
  std::vector<std::pair<qsizetype, qsizetype>> araliklar_;
  std::vector<Uye> sirali_;
  std::vector<std::size_t> ilk_;
};

} // namespace kavilo
