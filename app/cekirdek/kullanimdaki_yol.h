#pragma once

// A file in use while a KullanimdakiYol of its path lives: a download's temporary that
// its download still writes, a stream file a stream writes or a page plays from. Sweeps
// and cache cleanups ask `kullanimdaMi` and leave such a file, whatever its age or size.
// One process-wide counted set of cleaned paths: a path may be held more than once.
// Any thread.

#include <QString>

namespace kavilo {

class KullanimdakiYol {
public:
  explicit KullanimdakiYol(QString yol);
  ~KullanimdakiYol();
  KullanimdakiYol(const KullanimdakiYol &) = delete;
  KullanimdakiYol &operator=(const KullanimdakiYol &) = delete;
  static bool kullanimdaMi(const QString &yol);

private:
  QString yol_;
};

} // namespace kavilo
