#include "servisler/uygulama/donanim_kimlik_servisi.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>

#include <optional>

namespace kavilo {

namespace {

std::optional<QString> &_onbellek() {
  static std::optional<QString> deger;
  return deger;
}

QStringList &_kaynaklar() {
  static QStringList yollar;
  return yollar;
}

// The first file in order that holds a valid machine id; "" when none does.
QString _ham() {
  const QStringList yollar = _kaynaklar().isEmpty() ? QStringList{QStringLiteral("/etc/machine-id"),
                                                                  QStringLiteral("/var/lib/dbus/machine-id")}
                                                    : _kaynaklar();
  for (const QString &yol : yollar) {
    QFile f(yol);
    if (!f.open(QIODevice::ReadOnly))
      continue;
    const QString id = DonanimKimlikServisi::makineKimligiCoz(f.read(256));
    if (!id.isEmpty())
      return id;
  }
  qInfo().noquote() << QStringLiteral("DonanimKimlik: geçerli makine kimliği okunamadı → donanım kimliği boş.");
  return {};
}

} // namespace

QString DonanimKimlikServisi::makineKimligiCoz(const QByteArray &icerik) {
  static const QRegularExpression desen(QStringLiteral("^[0-9a-f]{32}$"));
  const QString id = QString::fromLatin1(icerik).trimmed();
  return desen.match(id).hasMatch() ? id : QString();
}

QString DonanimKimlikServisi::kimlikHesapla(const QString &ham) {
  if (ham.isEmpty())
    return {};
  // Qt's own SHA-256, not OpenSSL's: the identity is computed at start-up before the
  // window's first frame, and OpenSSL's first call opens libcrypto and loads its
  // providers on this thread, which costs more than a frame. For a few dozen bytes the
  // speed of the hash itself does not matter.
  return QString::fromLatin1(
             QCryptographicHash::hash(QByteArray(kOnEk) + ham.toUtf8(), QCryptographicHash::Sha256).toHex())
      .left(32);
}

QCoro::Task<QString> DonanimKimlikServisi::al() {
  if (!_onbellek())
    _onbellek() = kimlikHesapla(_ham());
  // A copy: handing the kept value to co_return would move it out of the cache.
  QString kimlik = *_onbellek();
  co_return kimlik;
}

void DonanimKimlikServisi::testIcinKaynakAyarla(const QStringList &yollar) {
  _kaynaklar() = yollar;
  _onbellek().reset();
}

} // namespace kavilo
