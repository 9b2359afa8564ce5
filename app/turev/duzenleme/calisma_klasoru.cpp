/*
 * Creates uniquely numbered work folders under one private parent, counts who is using each, and
 * deletes stale ones. The counts live in a map shared by the whole process and guarded by one
 * mutex. `yeni` enters a folder with one holder, `tut` adds a holder and `birak` takes one away,
 * so each must be matched by a `birak`. The cleanup consults the same map before it deletes.
 */
#include "turev/duzenleme/calisma_klasoru.h"

#include "platform/uygulama_klasorleri.h"
#include "turev/dosya_agaci.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QHash>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kavilo::calisma_klasoru {

namespace {

QMutex &kilit() {
  static QMutex m;
  return m;
}

// Each folder in use with the number of its holders (the editor, a collage showing one of
// its results).
QHash<QString, int> &acikKlasorler() {
  static QHash<QString, int> s;
  return s;
}

constexpr qint64 kEskiMs = 24LL * 3600 * 1000;

} // namespace

std::optional<QString> kok() { return klasorler::ozelOnbellek(QStringLiteral("resim_duzenle_calisma")); }

std::optional<QString> yeni(qint64 simdiUs) {
  const std::optional<QString> k = kok();
  if (!k)
    return std::nullopt;
  for (qint64 ad = simdiUs; ad < simdiUs + 64; ++ad) {
    const QString yol = *k + u'/' + QString::number(ad);
    // mkdir both tests and claims the name in one step. If the number is taken, the next one is
    // tried, up to 64 in all; an error other than EEXIST ends the search.
    if (::mkdir(QFile::encodeName(yol).constData(), 0700) == 0) {
      ::chmod(QFile::encodeName(yol).constData(), 0700);
      QMutexLocker l(&kilit());
      acikKlasorler().insert(yol, 1);
      return yol;
    }
    if (errno != EEXIST)
      return std::nullopt;
  }
  return std::nullopt;
}

void tut(const QString &yol) {
  QMutexLocker l(&kilit());
  ++acikKlasorler()[yol];
}

void birak(const QString &yol) {
  QMutexLocker l(&kilit());
  auto it = acikKlasorler().find(yol);
  // The entry goes with its last holder; a path that isn't in the map is ignored.
  if (it != acikKlasorler().end() && --it.value() <= 0)
    acikKlasorler().erase(it);
}

int eskileriTemizle(const QString &kokYol, qint64 simdiMs) {
  if (!klasorler::kendiKlasorumuzMu(kokYol))
    return 0;
  const QStringList adlar = QDir(kokYol).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  int silinen = 0;
  for (const QString &ad : adlar) {
    const QString yol = kokYol + u'/' + ad;
    struct stat s {};
    if (::lstat(QFile::encodeName(yol).constData(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != ::getuid())
      continue;
    const qint64 degisme = qint64(s.st_mtim.tv_sec) * 1000 + s.st_mtim.tv_nsec / 1000000;
    if (degisme >= simdiMs - kEskiMs)
      continue;
    {
      QMutexLocker l(&kilit());
      // Map keys are compared as text, so `kokYol` must be spelled as `kok` returned it when
      // `yeni` built the path.
      if (acikKlasorler().contains(yol))
        continue;
    }
    if (dosya_agaci::agaciSil(yol))
      ++silinen;
  }
  return silinen;
}

} // namespace kavilo::calisma_klasoru
