/*
 * Produces error texts and log lines; the keys already written sit in one process-wide set behind
 * its own mutex, which `birKezYaz` fills and `birKezleriUnut` empties.
 */
#include "cekirdek/denetim.h"

#include <QDebug>
#include <QMutex>
#include <QSet>

namespace kavilo {

namespace detail {
void denetimTutmadi(const char *dosya, int satir, const char *kosul) {
  qWarning().noquote() << QStringLiteral("Denetim: %1:%2: koşul tutmadı: %3")
                              .arg(QString::fromUtf8(dosya))
                              .arg(satir)
                              .arg(QString::fromUtf8(kosul));
}
} // namespace detail

// Rethrows the exception to learn its type, so `e` must hold one: rethrowing a null pointer is
// undefined.
QString hataMetni(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception &x) {
    return QString::fromUtf8(x.what());
  } catch (...) {
    return QStringLiteral("bilinmeyen hata");
  }
}

namespace {

struct BirKezDefteri {
  QMutex kilit;
  QSet<QString> yazilanlar;
};

BirKezDefteri &birKezDefteri() {
  static BirKezDefteri d;
  return d;
}

} // namespace

bool birKezYaz(const QString &anahtar, const QString &satir) {
  BirKezDefteri &d = birKezDefteri();
  {
    QMutexLocker k(&d.kilit);
    if (d.yazilanlar.contains(anahtar))
      return false;
    // Recorded before the line is written, so of two threads arriving with the same key only one
    // writes it.
    d.yazilanlar.insert(anahtar);
  }
  qInfo().noquote() << satir;
  return true;
}

void birKezleriUnut() {
  BirKezDefteri &d = birKezDefteri();
  QMutexLocker k(&d.kilit);
  d.yazilanlar.clear();
}

} // namespace kavilo
