/*
 * Finds out whether the desktop is light or dark from the settings portal on D-Bus, with the
 * window colours of a saved palette as the fallback. The constructor subscribes to changes and
 * asks for the current value; sor and cevapGeldi carry that question through asynchronously.
 * Replies and change signals both pass through portalRenkSemasindanParlaklik into
 * portalDegeriAyarla, which keeps portal_ and emits degisti. parlaklik answers even before a reply
 * has come.
 */
#include "tema/sistem_gorunumu.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDebug>
#include <QGuiApplication>

namespace kavilo {

namespace {

const QString kServis = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kYol = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kArayuz = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAdAlani = QStringLiteral("org.freedesktop.appearance");
const QString kAnahtar = QStringLiteral("color-scheme");

// Unwraps the variants the portal nests its values in ("Read" answers v(v(u))).
QVariant ac(QVariant v) {
  // Opens four layers at most, so the loop is bounded whatever the nesting.
  for (int i = 0; i < 4; ++i) {
    if (v.metaType() == QMetaType::fromType<QDBusVariant>()) {
      v = v.value<QDBusVariant>().variant();
    } else if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
      const auto arg = v.value<QDBusArgument>();
      if (arg.currentType() != QDBusArgument::VariantType)
        break;
      QDBusVariant ic;
      arg >> ic;
      v = ic.variant();
    } else {
      break;
    }
  }
  return v;
}

} // namespace

std::optional<Parlaklik> portalRenkSemasindanParlaklik(const QVariant &deger) {
  const QVariant v = ac(deger);
  bool ok = false;
  const uint n = v.toUInt(&ok);
  if (!ok)
    return std::nullopt;
  // 1 stands for dark and 2 for light. Any other number counts as no preference, which leaves the
  // choice to the palette.
  if (n == 1)
    return Parlaklik::koyu;
  if (n == 2)
    return Parlaklik::acik;
  return std::nullopt;
}

// The palette is copied at construction because SakinYuzey::uygula replaces the application's own.
// The reader has to be made before that, or the fallback would read the applied theme back.
PortalGorunumOkuyucu::PortalGorunumOkuyucu(QObject *ebeveyn)
    : SistemGorunumOkuyucu(ebeveyn), platformPaleti_(QGuiApplication::palette()) {
  QDBusConnection oturum = QDBusConnection::sessionBus();
  if (!oturum.isConnected()) {
    qInfo().noquote() << "TemaServisi: oturum D-Bus'ı yok; sistem teması pencere renginden okunuyor.";
    return;
  }
  // Subscribing before asking means a change made while the question is under way is not missed.
  // SLOT is matched as text at run time, so it must stay in step with the signature of
  // ayarDegisti.
  oturum.connect(kServis, kYol, kArayuz, QStringLiteral("SettingChanged"), this,
                 SLOT(ayarDegisti(QString, QString, QDBusVariant)));
  sor(QStringLiteral("ReadOne"));
}

void PortalGorunumOkuyucu::baglantiyiOnceAc() {
  // QDBusConnection is thread-safe; the connection made here is the one sessionBus()
  // returns on the UI thread afterwards.
  (void)QtConcurrent::run([] { (void)QDBusConnection::sessionBus(); });
}

void PortalGorunumOkuyucu::sor(const QString &yontem) {
  QDBusMessage m = QDBusMessage::createMethodCall(kServis, kYol, kArayuz, yontem);
  m << kAdAlani << kAnahtar;
  // The reader owns the watcher, so no reply is handled after the reader is gone. A call left
  // unanswered ends after 3000 ms as an error reply.
  auto *izleyici = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m, 3000), this);
  connect(izleyici, &QDBusPendingCallWatcher::finished, this, [this, yontem](QDBusPendingCallWatcher *w) {
    w->deleteLater();
    cevapGeldi(w->reply(), yontem);
  });
}

// Only a failed ReadOne is asked again, as Read, so there are at most two calls. A failure leaves
// portal_ alone, and a value that a change signal brought meanwhile survives.
void PortalGorunumOkuyucu::cevapGeldi(const QDBusMessage &cevap, const QString &yontem) {
  if (cevap.type() == QDBusMessage::ErrorMessage) {
    // Older portals have only "Read".
    if (yontem == QLatin1String("ReadOne") &&
        cevap.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
      sor(QStringLiteral("Read"));
      return;
    }
    qInfo().noquote() << "TemaServisi: masaüstü portalı renk şemasını vermedi (" + cevap.errorName() +
                             "); sistem teması pencere renginden okunuyor.";
    return;
  }
  if (cevap.arguments().isEmpty())
    return;
  portalDegeriAyarla(portalRenkSemasindanParlaklik(cevap.arguments().first()));
}

void PortalGorunumOkuyucu::ayarDegisti(const QString &adAlani, const QString &anahtar, const QDBusVariant &deger) {
  // The portal sends this signal for its other settings too.
  if (adAlani != kAdAlani || anahtar != kAnahtar)
    return;
  portalDegeriAyarla(portalRenkSemasindanParlaklik(QVariant::fromValue(deger)));
}

// The first value from the portal emits degisti even if the palette gave the same answer; a
// repeated value does not. Losing the value also emits, since parlaklik then falls back to the
// palette.
void PortalGorunumOkuyucu::portalDegeriAyarla(std::optional<Parlaklik> p) {
  if (p == portal_)
    return;
  portal_ = p;
  emit degisti();
}

Parlaklik PortalGorunumOkuyucu::parlaklik() const {
  if (portal_)
    return *portal_;
  const QColor pencere = platformPaleti_.color(QPalette::Window);
  const QColor yazi = platformPaleti_.color(QPalette::WindowText);
  // A window darker than its text means a dark desktop; equal lightness counts as light.
  return pencere.lightnessF() < yazi.lightnessF() ? Parlaklik::koyu : Parlaklik::acik;
}

} // namespace kavilo
