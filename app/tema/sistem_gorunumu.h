#pragma once

// Whether the operating system prefers a light or a dark look.
//
// Qt 6.4 cannot tell; on Linux desktops the desktop portal can: the setting
// "color-scheme" of namespace "org.freedesktop.appearance" (1 prefer dark, 2 prefer
// light, 0 no preference), read over the session D-Bus and followed through the portal's
// SettingChanged signal. Without a portal or a preference the lightness of the platform's
// own window colour decides. Tests put a reader of their own in its place
// (TemaServisi::sistemOkuyucuAyarla). UI thread only.

#include "tema/renk_semasi.h"

#include <QObject>
#include <QPalette>
#include <QVariant>

#include <optional>

class QDBusMessage;
class QDBusVariant;

namespace kavilo {

class SistemGorunumOkuyucu : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  // The brightness the system prefers now.
  virtual Parlaklik parlaklik() const = 0;

signals:
  // The preference may have changed; read `parlaklik()` again.
  void degisti();
};

// The brightness of a portal "color-scheme" value: 1 dark, 2 light, anything else none.
std::optional<Parlaklik> portalRenkSemasindanParlaklik(const QVariant &deger);

// The reader of the desktop portal, with the platform palette as fall-back.
class PortalGorunumOkuyucu : public SistemGorunumOkuyucu {
  Q_OBJECT
public:
  // Keeps the application palette of this moment as the platform's (create it before the
  // theme sets a palette of its own) and asks the portal without waiting.
  explicit PortalGorunumOkuyucu(QObject *ebeveyn = nullptr);
  Parlaklik parlaklik() const override;

  // Start-up: opens the session bus connection (which the constructor waits for: a
  // connection thread and the bus's handshake) on a worker, without waiting. Needs the
  // application object.
  static void baglantiyiOnceAc();

private slots:
  void ayarDegisti(const QString &adAlani, const QString &anahtar, const QDBusVariant &deger);

private:
  void sor(const QString &yontem);
  void cevapGeldi(const QDBusMessage &cevap, const QString &yontem);
  void portalDegeriAyarla(std::optional<Parlaklik> p);

  QPalette platformPaleti_;
  std::optional<Parlaklik> portal_;
};

} // namespace kavilo
