#include "platform/ekran_uyanik_tutucu.h"

#include "cekirdek/denetim.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSet>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

const QString kServis = u"org.freedesktop.ScreenSaver"_s;
const QString kYol = u"/org/freedesktop/ScreenSaver"_s;

struct Durum {
  QSet<const void *> sahipler;
  std::optional<uint> cerez;
  bool istendi = false; // Inhibit sent (answer pending or held)
  quint64 nesil = 0;    // a late Inhibit answer after the last holder left is released at once
};

Durum &_durum() {
  static Durum d;
  return d;
}

bool _servisVar() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) {
    birKezYaz(u"EkranUyanikTutucu: oturum veri yolu yok, ekran uyanık tutulamıyor (atlanıyor)"_s);
    return false;
  }
  if (!bus.interface()->isServiceRegistered(kServis).value()) {
    birKezYaz(u"EkranUyanikTutucu: org.freedesktop.ScreenSaver yok, ekran uyanık tutulamıyor (atlanıyor)"_s);
    return false;
  }
  return true;
}

void _birak() {
  Durum &d = _durum();
  ++d.nesil;
  d.istendi = false;
  if (!d.cerez)
    return;
  QDBusMessage m = QDBusMessage::createMethodCall(kServis, kYol, kServis, u"UnInhibit"_s);
  m << *d.cerez;
  d.cerez.reset();
  QDBusConnection::sessionBus().asyncCall(m);
}

void _engelle() {
  Durum &d = _durum();
  if (d.istendi || !_servisVar())
    return;
  d.istendi = true;
  const quint64 nesil = ++d.nesil;
  QDBusMessage m = QDBusMessage::createMethodCall(kServis, kYol, kServis, u"Inhibit"_s);
  m << QCoreApplication::applicationName() << u"Video oynatılıyor"_s;
  auto *w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m));
  QObject::connect(w, &QDBusPendingCallWatcher::finished, w, [nesil](QDBusPendingCallWatcher *w) {
    w->deleteLater();
    QDBusPendingReply<uint> r = *w;
    Durum &d = _durum();
    if (r.isError()) {
      birKezYaz(u"EkranUyanikTutucu: Inhibit reddedildi: "_s + r.error().message());
      if (nesil == d.nesil)
        d.istendi = false;
      return;
    }
    if (nesil != d.nesil) { // given up meanwhile
      QDBusMessage m = QDBusMessage::createMethodCall(kServis, kYol, kServis, u"UnInhibit"_s);
      m << r.value();
      QDBusConnection::sessionBus().asyncCall(m);
      return;
    }
    d.cerez = r.value();
  });
}

} // namespace

void EkranUyanikTutucu::ayarla(const void *sahip, bool uyanik) {
  Durum &d = _durum();
  const bool onceBos = d.sahipler.isEmpty();
  if (uyanik)
    d.sahipler.insert(sahip);
  else
    d.sahipler.remove(sahip);
  if (onceBos && !d.sahipler.isEmpty())
    _engelle();
  else if (!onceBos && d.sahipler.isEmpty())
    _birak();
}

int EkranUyanikTutucu::sahipSayisi() { return int(_durum().sahipler.size()); }

bool EkranUyanikTutucu::engelliMi() { return _durum().cerez.has_value(); }

} // namespace kavilo
