#pragma once

// A shared library opened at run time and its functions looked up one by one, for the
// libraries that are loaded on first use rather than linked (libmpv, libheif).

#include <string>

namespace kavilo {

// Opens `ad` (RTLD_NOW | RTLD_LOCAL). `bul` fills one function pointer; after the first
// failure the rest are skipped and `neden()` says what failed (dlerror's text, copied).
// The library is closed again when this object goes, unless `tut()` kept it open for the
// rest of the process, which it does only when everything was found.
class KitaplikAcici {
public:
  explicit KitaplikAcici(const char *ad);
  ~KitaplikAcici();
  KitaplikAcici(const KitaplikAcici &) = delete;
  KitaplikAcici &operator=(const KitaplikAcici &) = delete;

  template <typename T>
  void bul(T &hedef, const char *islev) {
    if (void *a = adres(islev))
      hedef = reinterpret_cast<T>(a);
  }
  bool tamam() const { return kitaplik_ != nullptr && neden_.empty(); }
  const std::string &neden() const { return neden_; }
  // Keeps the library open for good when every lookup succeeded; `tamam()`.
  bool tut();

private:
  void *adres(const char *islev);
  void *kitaplik_ = nullptr;
  std::string neden_;
  bool tutuldu_ = false;
};

} // namespace kavilo
