#pragma once

// A slot of a partial-row record (see kayitlar.h): absent, or present with a value.

#include <type_traits>
#include <utility>

namespace kavilo::vt {

// A slot of a partial-row record: absent, or present with a value. For a nullable
// column T is std::optional<X>, and present-with-nullopt writes SQL NULL.
template <typename T>
class Deger {
public:
  Deger() = default;
  Deger(T v) : var_(true), d_(std::move(v)) {} // NOLINT: implicit on purpose, `c.boyut = 5;`
  template <typename U>
  requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, Deger> &&
           !std::is_same_v<std::decay_t<U>, T>) Deger(U &&v)
      : var_(true), d_(std::forward<U>(v)) {} // NOLINT
  static Deger yok() { return Deger(); }

  bool varMi() const { return var_; }
  const T &operator*() const { return d_; }
  const T *operator->() const { return &d_; }
  bool operator==(const Deger &o) const { return var_ == o.var_ && (!var_ || d_ == o.d_); }

private:
  bool var_ = false;
  T d_{};
};

} // namespace kavilo::vt
