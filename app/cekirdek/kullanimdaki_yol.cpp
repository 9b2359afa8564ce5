/*
 * Keeps one count per cleaned path: construction adds one, destruction takes one off, and the
 * entry is erased at zero, so mere presence in the hash means in use. One mutex guards the hash,
 * and both live in a function-local static built on first use.
 */
#include "cekirdek/kullanimdaki_yol.h"

#include <QDir>
#include <QHash>

#include <mutex>

namespace kavilo {

namespace {

struct KullanimdakiYollar {
  std::mutex kilit;
  QHash<QString, int> sayilar;
};

KullanimdakiYollar &kullanimdakiYollar() {
  static KullanimdakiYollar y;
  return y;
}

} // namespace

KullanimdakiYol::KullanimdakiYol(QString yol) : yol_(QDir::cleanPath(yol)) {
  KullanimdakiYollar &y = kullanimdakiYollar();
  const std::lock_guard k(y.kilit);
  ++y.sayilar[yol_];
}

KullanimdakiYol::~KullanimdakiYol() {
  KullanimdakiYollar &y = kullanimdakiYollar();
  const std::lock_guard k(y.kilit);
  if (auto it = y.sayilar.find(yol_); it != y.sayilar.end() && --*it <= 0)
    y.sayilar.erase(it);
}

bool KullanimdakiYol::kullanimdaMi(const QString &yol) {
  KullanimdakiYollar &y = kullanimdakiYollar();
  const std::lock_guard k(y.kilit);
  return y.sayilar.contains(QDir::cleanPath(yol));
}

} // namespace kavilo
