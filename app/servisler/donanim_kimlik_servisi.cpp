/*
 * Derives a device id from the machine's id file: the trimmed text is prefixed with kOnEk and
 * hashed with SHA-256, and the first 32 hex digits are kept. The result is cached at the first
 * call, even an empty one when no file gave any text; setting another source clears the cache.
 */
#include "servisler/donanim_kimlik_servisi.h"

#include "cekirdek/kripto.h"

#include <QFile>

#include <optional>

namespace kavilo {

namespace {

std::optional<QString> &_onbellek() {
  static std::optional<QString> deger;
  return deger;
}

QString &_kaynak() {
  static QString yol;
  return yol;
}

QString _ham() {
  const QStringList yollar = _kaynak().isEmpty()
                                 ? QStringList{QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")}
                                 : QStringList{_kaynak()};
  // The first file that opens and holds text wins. A set source replaces both paths, with no
  // falling back to them.
  for (const QString &yol : yollar) {
    QFile f(yol);
    if (!f.open(QIODevice::ReadOnly))
      continue;
    const QString id = QString::fromLatin1(f.read(256)).trimmed();
    if (!id.isEmpty())
      return id;
  }
  return {};
}

} // namespace

QString DonanimKimlikServisi::kimlikHesapla(const QString &ham) {
  if (ham.isEmpty())
    return {};
  return kripto::sha256Hex(QByteArray(kOnEk) + ham.toUtf8()).left(32);
}

QCoro::Task<QString> DonanimKimlikServisi::al() {
  if (!_onbellek())
    _onbellek() = kimlikHesapla(_ham());
  co_return *_onbellek();
}

void DonanimKimlikServisi::testIcinKaynakAyarla(const QString &yol) {
  _kaynak() = yol;
  _onbellek().reset();
}

} // namespace kavilo
