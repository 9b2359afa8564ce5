#include "indeks/icerik_imzasi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/kripto.h"

#include <QFile>

#include <algorithm>

namespace kavilo {

namespace {

// Reads exactly `adet` bytes at the current position; false on an error or an early end.
bool tamOku(QFile &f, char *hedef, qint64 adet) {
  qint64 alinan = 0;
  while (alinan < adet) {
    const qint64 n = f.read(hedef + alinan, adet - alinan);
    if (n <= 0)
      return false;
    alinan += n;
  }
  return true;
}

} // namespace

std::optional<QString> IcerikImzasi::hesaplaEszamanli(const QString &yol) {
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return std::nullopt;
  const qint64 uzunluk = f.size();
  if (uzunluk < 0)
    return std::nullopt;

  const qint64 bas = std::min(uzunluk, kPencere);
  const qint64 kuyrukBasi = uzunluk > kPencere ? std::max(uzunluk - kPencere, kPencere) : uzunluk;
  QByteArray ornek(bas + (uzunluk - kuyrukBasi), Qt::Uninitialized);
  if (kuyrukBasi == bas) { // head and tail touch: one read
    if (!tamOku(f, ornek.data(), ornek.size()))
      return std::nullopt;
  } else if (!tamOku(f, ornek.data(), bas) || !f.seek(kuyrukBasi) ||
             !tamOku(f, ornek.data() + bas, uzunluk - kuyrukBasi)) {
    return std::nullopt;
  }
  // Bytes past the length taken at the start: the file grew while it was read (or its
  // length does not tell its content); its signature would describe no state of it.
  char fazla;
  if (f.read(&fazla, 1) != 0)
    return std::nullopt;

  const QByteArray ozet = kripto::sha256(ornek).toHex();
  return QString::number(uzunluk) + u'-' + QLatin1String(ozet.constData(), 24);
}

QCoro::Task<std::optional<QString>> IcerikImzasi::hesapla(QString yol) {
  return isciyeVer([yol = std::move(yol)] { return hesaplaEszamanli(yol); });
}

} // namespace kavilo
