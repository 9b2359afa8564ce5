/*
 * Asks the desktop over D-Bus to keep the display on while the list of holders is not empty. The
 * first holder to come sends the request and the last to go releases it. Calls are asynchronous,
 * so the state sits in one shared struct and each request carries a generation number; an answer
 * whose generation has passed is released instead of stored. After a refusal the holders stay
 * listed, and a new request can be made for them.
 */
#include "platform/ekran_uyanik_tutucu.h"

#include "cekirdek/denetim.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

const QString kEkranKoruyucu = u"org.freedesktop.ScreenSaver"_s;
const QString kEkranKoruyucuYolu = u"/org/freedesktop/ScreenSaver"_s;
const QString kPortal = u"org.freedesktop.portal.Desktop"_s;
const QString kPortalYolu = u"/org/freedesktop/portal/desktop"_s;
const QString kPortalEngel = u"org.freedesktop.portal.Inhibit"_s;
const QString kPortalIstek = u"org.freedesktop.portal.Request"_s;
constexpr uint kBostaBayragi = 8; // the portal's "idle" flag

struct UyanikDurum {
  std::vector<std::pair<const void *, QString>> sahipler; // in the order they came
  EkranUyanikTutucu::Yol yol = EkranUyanikTutucu::Yol::yok;
  std::optional<uint> cerez;        // ScreenSaver's cookie
  std::optional<QString> istekYolu; // the portal's Request object
  bool istendi = false;             // an ask sent (answer pending or held)
  quint64 nesil = 0;                // a late answer after the last holder left is released at once
  // Numbers the portal requests so that their handle tokens differ: kavilo_uyanik_1, then
  // kavilo_uyanik_2.
  quint64 istekSayaci = 0;
  QString baglantiAdi; // empty: the session bus
};

UyanikDurum &uyanikDurum() {
  static UyanikDurum d;
  return d;
}

QDBusConnection veriYolu() {
  const UyanikDurum &d = uyanikDurum();
  return d.baglantiAdi.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(d.baglantiAdi);
}

void ekranKoruyucuBirak(uint cerez) {
  QDBusMessage m = QDBusMessage::createMethodCall(kEkranKoruyucu, kEkranKoruyucuYolu, kEkranKoruyucu, u"UnInhibit"_s);
  m << cerez;
  veriYolu().asyncCall(m);
}

void portalBirak(const QString &istekYolu) {
  veriYolu().asyncCall(QDBusMessage::createMethodCall(kPortal, istekYolu, kPortalIstek, u"Close"_s));
}

// Looks the services up afresh for each ask, so one that started later can still be found.
// ScreenSaver wins when both are registered.
EkranUyanikTutucu::Yol hangiYol() {
  QDBusConnection bus = veriYolu();
  if (!bus.isConnected() || bus.interface() == nullptr) {
    birKezYaz(u"EkranUyanikTutucu: oturum veri yolu yok, ekran uyanık tutulamıyor (atlanıyor)"_s);
    return EkranUyanikTutucu::Yol::yok;
  }
  if (bus.interface()->isServiceRegistered(kEkranKoruyucu).value())
    return EkranUyanikTutucu::Yol::ekranKoruyucu;
  if (bus.interface()->isServiceRegistered(kPortal).value())
    return EkranUyanikTutucu::Yol::portal;
  birKezYaz(u"EkranUyanikTutucu: ne org.freedesktop.ScreenSaver ne masaüstü portalı var, ekran uyanık tutulamıyor "
            u"(atlanıyor)"_s);
  return EkranUyanikTutucu::Yol::yok;
}

void uyanikBirak() {
  UyanikDurum &d = uyanikDurum();
  // Turns an answer still on its way into a stale one. With neither cookie nor path stored yet,
  // there is nothing to release here, and cevabiBekle() does it when the answer comes.
  ++d.nesil;
  d.istendi = false;
  if (d.cerez)
    ekranKoruyucuBirak(*d.cerez);
  if (d.istekYolu)
    portalBirak(*d.istekYolu);
  d.cerez.reset();
  d.istekYolu.reset();
  d.yol = EkranUyanikTutucu::Yol::yok;
}

// Handles the answer of an ask of generation `nesil`.
template <typename T, typename Tut, typename Birak>
void cevabiBekle(const QDBusPendingCall &cagri, quint64 nesil, Tut tut, Birak birak) {
  // The watcher has no parent and deletes itself once its answer has come.
  auto *w = new QDBusPendingCallWatcher(cagri);
  QObject::connect(w, &QDBusPendingCallWatcher::finished, w, [nesil, tut, birak](QDBusPendingCallWatcher *w) {
    w->deleteLater();
    QDBusPendingReply<T> r = *w;
    UyanikDurum &d = uyanikDurum();
    if (r.isError()) {
      birKezYaz(u"EkranUyanikTutucu: Inhibit reddedildi"_s,
                u"EkranUyanikTutucu: Inhibit reddedildi: "_s + r.error().message());
      // A refusal resets the state only when it belongs to the current ask; a stale one would
      // otherwise wipe out a newer request. With `istendi` cleared, yenile() can ask again.
      if (nesil == d.nesil) {
        d.istendi = false;
        d.yol = EkranUyanikTutucu::Yol::yok;
      }
      return;
    }
    if (nesil != d.nesil) { // given up meanwhile
      birak(r.value());
      return;
    }
    tut(d, r.value());
  });
}

void uyanikIste() {
  UyanikDurum &d = uyanikDurum();
  // `istendi` stays true while the display is held as well as while an answer is pending, so one
  // request serves all holders.
  if (d.istendi || d.sahipler.empty())
    return;
  const EkranUyanikTutucu::Yol y = hangiYol();
  if (y == EkranUyanikTutucu::Yol::yok)
    return;
  d.istendi = true;
  d.yol = y;
  // Ask, release and ask again give generations 1, 2 and 3: a late answer to ask 1 no longer
  // matches and is released, while the answer to ask 3 is kept.
  const quint64 nesil = ++d.nesil;
  const QString &sebep = d.sahipler.front().second;
  if (y == EkranUyanikTutucu::Yol::ekranKoruyucu) {
    QDBusMessage m = QDBusMessage::createMethodCall(kEkranKoruyucu, kEkranKoruyucuYolu, kEkranKoruyucu, u"Inhibit"_s);
    m << QCoreApplication::applicationName() << sebep;
    cevabiBekle<uint>(
        veriYolu().asyncCall(m), nesil, [](UyanikDurum &d, uint c) { d.cerez = c; }, &ekranKoruyucuBirak);
    return;
  }
  QVariantMap secenekler{{u"reason"_s, sebep}, {u"handle_token"_s, u"kavilo_uyanik_%1"_s.arg(++d.istekSayaci)}};
  QDBusMessage m = QDBusMessage::createMethodCall(kPortal, kPortalYolu, kPortalEngel, u"Inhibit"_s);
  m << QString() << kBostaBayragi << secenekler;
  cevabiBekle<QDBusObjectPath>(
      veriYolu().asyncCall(m), nesil, [](UyanikDurum &d, const QDBusObjectPath &p) { d.istekYolu = p.path(); },
      [](const QDBusObjectPath &p) { portalBirak(p.path()); });
}

} // namespace

void EkranUyanikTutucu::ayarla(const void *sahip, bool uyanik, const QString &sebep) {
  UyanikDurum &d = uyanikDurum();
  // Comparing emptiness before and after keeps changes in between off the bus: when A comes, B
  // comes, A goes and B goes, only the first and last steps send anything.
  const bool onceBos = d.sahipler.empty();
  auto it = std::find_if(d.sahipler.begin(), d.sahipler.end(), [sahip](const auto &s) { return s.first == sahip; });
  if (uyanik && it == d.sahipler.end())
    d.sahipler.emplace_back(sahip, sebep);
  else if (!uyanik && it != d.sahipler.end())
    d.sahipler.erase(it);
  if (onceBos && !d.sahipler.empty())
    uyanikIste();
  else if (!onceBos && d.sahipler.empty())
    uyanikBirak();
}

void EkranUyanikTutucu::yenile() { uyanikIste(); }

int EkranUyanikTutucu::sahipSayisi() { return int(uyanikDurum().sahipler.size()); }

bool EkranUyanikTutucu::engelliMi() {
  const UyanikDurum &d = uyanikDurum();
  return d.cerez.has_value() || d.istekYolu.has_value();
}

bool EkranUyanikTutucu::bekliyorMu() {
  const UyanikDurum &d = uyanikDurum();
  // `istendi` also covers a request already granted, so that case is taken out.
  return d.istendi && !engelliMi();
}

EkranUyanikTutucu::Yol EkranUyanikTutucu::yol() { return engelliMi() ? uyanikDurum().yol : Yol::yok; }

void EkranUyanikTutucu::veriYoluAyarla(const QString &baglantiAdi) {
  UyanikDurum &d = uyanikDurum();
  // The release must come before the name changes: veriYolu() picks the connection by that name,
  // and the cookie or Request belongs to the old bus. Holders that remain are not asked for again
  // here; yenile() does that on the new connection.
  if (d.istendi)
    uyanikBirak();
  d.baglantiAdi = baglantiAdi;
}

} // namespace kavilo
