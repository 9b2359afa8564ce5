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

QString hataMetni(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception &x) {
    return QString::fromUtf8(x.what());
  } catch (...) {
    return QStringLiteral("bilinmeyen hata");
  }
}

bool birKezYaz(const QString &anahtar, const QString &satir) {
  static QMutex kilit;
  static QSet<QString> yazilanlar;
  {
    QMutexLocker k(&kilit);
    if (yazilanlar.contains(anahtar))
      return false;
    yazilanlar.insert(anahtar);
  }
  qInfo().noquote() << satir;
  return true;
}

} // namespace kavilo
