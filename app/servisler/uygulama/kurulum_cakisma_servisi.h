#pragma once

// Notices when this program runs as a folder copy while the Debian package "kavilo" is
// installed beside it (two installations over one set of data), and at most once every
// three days tells the user, offering to show this copy's folder. The test asks dpkg:
// `dpkg-query -S` of this copy's own executable fails (it is no file of a package) while
// `dpkg-query -W -f='${db:Status-Status}' kavilo` answers "installed"; argument lists,
// LC_ALL=C, 12 s each; any failure counts as no conflict. UI thread.

#include "platform/tercih_deposu.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

class KurulumCakismaServisi {
public:
  KurulumCakismaServisi() = delete;

  static constexpr qint64 kAraMs = 259'200'000; // 3 days
  static constexpr qint64 kSureMs = 12'000;
  static inline const QString kTercih = QStringLiteral("kurulum_cakisma_sonra_ms");

  // Whether the package is installed and this copy is not it. `program`: this copy's
  // executable (empty: the running one); `yonetimKlasoru`: dpkg's database folder
  // (empty: the system's; tests give their own).
  static QCoro::Task<bool> digerKurulumVarMi(QString program = {}, QString yonetimKlasoru = {});

  // The question: closed without an answer (nothing), "later" (false) or "show" (true).
  using Soru = std::function<QCoro::Task<std::optional<bool>>()>;
  // The whole check: within 3 days of the last closing (also when that lies in the future)
  // nothing; no conflict: nothing stored; else the question, the closing time stored, and
  // on "show" `goster` called.
  static QCoro::Task<void> kontrolEt(TercihDeposu &tercihler, Soru soru, std::function<void()> goster,
                                     QString program = {}, QString yonetimKlasoru = {});
};

} // namespace kavilo
