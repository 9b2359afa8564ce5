/*
 * Serves a media player object on D-Bus and turns the calls of desktop clients into callbacks.
 * kaydet registers an MprisNesnesi and then a bus name; from there handleMessage sends property
 * requests to ozellik and other calls to yontem, which reads the status in durum_ and calls geri_.
 * The owner reports status changes through durumAyarla, which also announces them while a name is
 * held. A non-empty ad_ marks the object as registered, and birak undoes both registrations.
 */
#include "platform/mpris_oynatici.h"

#include "cekirdek/denetim.h"
#include "cekirdek/saat.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDebug>
#include <QVariantMap>

#include <unistd.h>

namespace kavilo {

namespace {

const QString kYol = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kKok = QStringLiteral("org.mpris.MediaPlayer2");
const QString kOynatici = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kOzellikler = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kDesteklenmiyor = QStringLiteral("org.freedesktop.DBus.Error.NotSupported");
const QString kBilinmeyenYontem = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString kBilinmeyenArayuz = QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");
const QString kBilinmeyenOzellik = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
const QString kGecersizArguman = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
constexpr qint64 kTekrarMs = 100;

// A virtual object gets no generated description, so this text must be kept in step by hand with
// the property maps below and with the method names that yontem answers.
const char *const kTanim = R"(<interface name="org.mpris.MediaPlayer2">
  <method name="Raise"/>
  <method name="Quit"/>
  <property name="CanQuit" type="b" access="read"/>
  <property name="CanRaise" type="b" access="read"/>
  <property name="HasTrackList" type="b" access="read"/>
  <property name="Identity" type="s" access="read"/>
  <property name="DesktopEntry" type="s" access="read"/>
  <property name="SupportedUriSchemes" type="as" access="read"/>
  <property name="SupportedMimeTypes" type="as" access="read"/>
</interface>
<interface name="org.mpris.MediaPlayer2.Player">
  <method name="Next"/>
  <method name="Previous"/>
  <method name="Pause"/>
  <method name="PlayPause"/>
  <method name="Stop"/>
  <method name="Play"/>
  <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
  <method name="SetPosition"><arg name="TrackId" type="o" direction="in"/><arg name="Position" type="x" direction="in"/></method>
  <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
  <signal name="Seeked"><arg name="Position" type="x"/></signal>
  <property name="PlaybackStatus" type="s" access="read"/>
  <property name="Rate" type="d" access="read"/>
  <property name="Metadata" type="a{sv}" access="read"/>
  <property name="Volume" type="d" access="read"/>
  <property name="Position" type="x" access="read"/>
  <property name="MinimumRate" type="d" access="read"/>
  <property name="MaximumRate" type="d" access="read"/>
  <property name="CanGoNext" type="b" access="read"/>
  <property name="CanGoPrevious" type="b" access="read"/>
  <property name="CanPlay" type="b" access="read"/>
  <property name="CanPause" type="b" access="read"/>
  <property name="CanSeek" type="b" access="read"/>
  <property name="CanControl" type="b" access="read"/>
</interface>
)";

// The flags must agree with yontem: Raise is served and Quit is refused. The empty lists fit the
// refusal of OpenUri.
QVariantMap _kokOzellikleri() {
  return {{QStringLiteral("CanQuit"), false},
          {QStringLiteral("CanRaise"), true},
          {QStringLiteral("HasTrackList"), false},
          {QStringLiteral("Identity"), QStringLiteral("KAVILO")},
          {QStringLiteral("DesktopEntry"), QStringLiteral("kavilo")},
          {QStringLiteral("SupportedUriSchemes"), QStringList{}},
          {QStringLiteral("SupportedMimeTypes"), QStringList{}}};
}

QVariantMap _metaveri() {
  // The track id must be a QDBusObjectPath to travel as D-Bus type "o"; a plain QString would go
  // out as "s".
  return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/kavilo/parca")))},
          {QStringLiteral("xesam:title"), QStringLiteral("KAVILO")}};
}

// PlaybackStatus is the one entry that varies. Equal minimum and maximum rates tell clients that
// the speed is fixed, and CanSeek is false because yontem refuses Seek. Position is a qlonglong so
// that it goes out as type "x", as kTanim declares.
QVariantMap _oynaticiOzellikleri(MprisOynatici::Durum d) {
  return {{QStringLiteral("PlaybackStatus"), MprisOynatici::durumAdi(d)},
          {QStringLiteral("Rate"), 1.0},
          {QStringLiteral("Metadata"), _metaveri()},
          {QStringLiteral("Volume"), 1.0},
          {QStringLiteral("Position"), qlonglong(0)},
          {QStringLiteral("MinimumRate"), 1.0},
          {QStringLiteral("MaximumRate"), 1.0},
          {QStringLiteral("CanGoNext"), true},
          {QStringLiteral("CanGoPrevious"), true},
          {QStringLiteral("CanPlay"), true},
          {QStringLiteral("CanPause"), true},
          {QStringLiteral("CanSeek"), false},
          {QStringLiteral("CanControl"), true}};
}

} // namespace

// The object on the bus. Every message to its path comes here first.
class MprisNesnesi final : public QDBusVirtualObject {
public:
  // The reference stays valid because the MprisOynatici owns this object through nesne_.
  explicit MprisNesnesi(MprisOynatici &o) : o_(o) {}

  QString introspect(const QString &) const override { return QString::fromUtf8(kTanim); }

  bool handleMessage(const QDBusMessage &m, const QDBusConnection &bag) override {
    if (m.type() != QDBusMessage::MethodCallMessage)
      return false;
    const QString arayuz = m.interface();
    // Returning false leaves these calls to Qt D-Bus, which fetches the description from
    // introspect().
    if (arayuz == QLatin1String("org.freedesktop.DBus.Introspectable") ||
        arayuz == QLatin1String("org.freedesktop.DBus.Peer"))
      return false;
    QDBusMessage yanit = arayuz == kOzellikler ? ozellik(m) : yontem(m);
    bag.send(yanit);
    return true;
  }

private:
  QDBusMessage ozellik(const QDBusMessage &m) {
    const QVariantList a = m.arguments();
    const QString uye = m.member();
    // Writes are refused before the arguments are looked at, so even a malformed Set gets
    // NotSupported.
    if (uye == QLatin1String("Set"))
      return m.createErrorReply(kDesteklenmiyor, QStringLiteral("Bu oynatıcının özellikleri yazılamaz."));
    if (a.isEmpty() || a.front().userType() != QMetaType::QString)
      return m.createErrorReply(kGecersizArguman, QStringLiteral("Arayüz adı bekleniyor."));
    const QString ara = a.front().toString();
    QVariantMap hepsi;
    // An unknown interface is reported here for Get and GetAll; with another member name the call
    // falls through to UnknownMethod at the end.
    if (ara == kKok)
      hepsi = _kokOzellikleri();
    else if (ara == kOynatici)
      hepsi = _oynaticiOzellikleri(o_.durum_);
    else if (uye == QLatin1String("GetAll") || uye == QLatin1String("Get"))
      return m.createErrorReply(kBilinmeyenArayuz, QStringLiteral("Bilinmeyen arayüz."));
    if (uye == QLatin1String("GetAll"))
      return m.createReply(QVariant::fromValue(hepsi));
    if (uye == QLatin1String("Get")) {
      if (a.size() < 2 || !hepsi.contains(a.at(1).toString()))
        return m.createErrorReply(kBilinmeyenOzellik, QStringLiteral("Bilinmeyen özellik."));
      // Get must answer with a variant, hence the QDBusVariant wrapper, whereas GetAll returns the
      // whole map.
      return m.createReply(QVariant::fromValue(QDBusVariant(hepsi.value(a.at(1).toString()))));
    }
    return m.createErrorReply(kBilinmeyenYontem, QStringLiteral("Bilinmeyen yöntem."));
  }

  QDBusMessage yontem(const QDBusMessage &m) {
    const QString arayuz = m.interface();
    const QString uye = m.member();
    // D-Bus lets a caller leave the interface out. Both flags are then true and the member name
    // alone decides, with the root methods tried first.
    const bool kok = arayuz.isEmpty() || arayuz == kKok;
    const bool oynatici = arayuz.isEmpty() || arayuz == kOynatici;
    if (!kok && !oynatici)
      return m.createErrorReply(kBilinmeyenArayuz, QStringLiteral("Bilinmeyen arayüz."));
    if (kok && uye == QLatin1String("Raise")) {
      if (o_.geri_.oneGetir)
        o_.geri_.oneGetir();
      return m.createReply();
    }
    if (kok && uye == QLatin1String("Quit"))
      return m.createErrorReply(kDesteklenmiyor, QStringLiteral("Bu oynatıcı dışarıdan kapatılamaz."));
    if (oynatici) {
      if (uye == QLatin1String("Seek") || uye == QLatin1String("SetPosition") || uye == QLatin1String("OpenUri"))
        return m.createErrorReply(kDesteklenmiyor, QStringLiteral("Desteklenmiyor."));
      // The program offers one toggle key for play and pause, so Play and Pause compare with the
      // current status first. Pause while already paused leaves tus empty: the call succeeds and
      // nothing is toggled. This relies on durumAyarla being told of each change; with a stale
      // status, Play could pause.
      QString tus;
      const bool caliyor = o_.durum_ == MprisOynatici::Durum::caliyor;
      if (uye == QLatin1String("PlayPause"))
        tus = QStringLiteral("oynatDuraklat");
      else if (uye == QLatin1String("Play"))
        tus = caliyor ? QString() : QStringLiteral("oynatDuraklat");
      else if (uye == QLatin1String("Pause"))
        tus = caliyor ? QStringLiteral("oynatDuraklat") : QString();
      else if (uye == QLatin1String("Stop"))
        tus = QStringLiteral("durdur");
      else if (uye == QLatin1String("Next"))
        tus = QStringLiteral("sonraki");
      else if (uye == QLatin1String("Previous"))
        tus = QStringLiteral("onceki");
      else
        return m.createErrorReply(kBilinmeyenYontem, QStringLiteral("Bilinmeyen yöntem: ") + uye);
      // Tested before the repeat state is written, so a malformed call cannot make the next proper
      // one count as a repeat.
      if (!m.arguments().isEmpty())
        return m.createErrorReply(kGecersizArguman, QStringLiteral("Argüman beklenmiyor."));
      // A held key repeats: one call within 100 ms of the same one counts once.
      const qint64 simdi = saat().monotonMs();
      // Suppressed calls renew the time as well. With Next at 0, 60 and 120 ms only the first
      // acts, since the third comes 60 ms after the second. Previous at 150 ms acts at once
      // because its name differs.
      const bool tekrar = uye == o_.sonCagri_ && simdi - o_.sonCagriMs_ < kTekrarMs;
      o_.sonCagri_ = uye;
      o_.sonCagriMs_ = simdi;
      if (!tekrar && !tus.isEmpty() && o_.geri_.tus)
        o_.geri_.tus(tus);
      return m.createReply();
    }
    // Reached with a named root interface and a member it does not have, such as Play.
    return m.createErrorReply(kBilinmeyenYontem, QStringLiteral("Bilinmeyen yöntem: ") + uye);
  }

  MprisOynatici &o_;
};

// Nothing appears on the bus until kaydet is called.
MprisOynatici::MprisOynatici(Geri geri, std::optional<QDBusConnection> baglanti)
    : geri_(std::move(geri)), baglanti_(std::move(baglanti)) {}

// The bus keeps a plain pointer to nesne_, so the object must be unregistered before the members
// are destroyed.
MprisOynatici::~MprisOynatici() { birak(); }

QDBusConnection MprisOynatici::baglanti() { return baglanti_ ? *baglanti_ : QDBusConnection::sessionBus(); }

QString MprisOynatici::durumAdi(Durum d) {
  switch (d) {
  case Durum::caliyor:
    return QStringLiteral("Playing");
  case Durum::duraklatildi:
    return QStringLiteral("Paused");
  case Durum::durdu:
    // Shares the final return, which also covers a value outside the enum.
    break;
  }
  return QStringLiteral("Stopped");
}

bool MprisOynatici::kaydet() {
  if (!ad_.isEmpty())
    return true;
  QDBusConnection b = baglanti();
  if (!b.isConnected()) {
    birKezYaz(QStringLiteral("Mpris: oturum veriyolu yok"),
              QStringLiteral("Mpris: oturum veriyolu yok, medya tuşları bu oturumda çalışmaz"));
    return false;
  }
  nesne_ = std::make_unique<MprisNesnesi>(*this);
  // The object goes up before the name, so a client that sees the name appear finds the object
  // already answering. SingleNode limits it to this exact path.
  if (!b.registerVirtualObject(kYol, nesne_.get(), QDBusConnection::SingleNode)) {
    qWarning().noquote() << QStringLiteral("Mpris: nesne kaydedilemedi: ") + b.lastError().message();
    nesne_.reset();
    return false;
  }
  const QString ana = QStringLiteral("org.mpris.MediaPlayer2.kavilo");
  // The first name the bus grants is kept. If the plain one is taken, process 4242 asks for
  // "org.mpris.MediaPlayer2.kavilo.instance4242".
  for (const QString &aday : {ana, ana + QStringLiteral(".instance") + QString::number(::getpid())}) {
    if (b.registerService(aday)) {
      ad_ = aday;
      return true;
    }
  }
  qWarning().noquote() << QStringLiteral("Mpris: ad alınamadı: ") + b.lastError().message();
  // Undoes the registration before the object is deleted. ad_ is still empty, so a later kaydet
  // starts afresh.
  b.unregisterObject(kYol);
  nesne_.reset();
  return false;
}

void MprisOynatici::birak() {
  if (ad_.isEmpty())
    return;
  QDBusConnection b = baglanti();
  // The reverse of kaydet: the name goes first, then the path, and the object is deleted once the
  // bus no longer points to it.
  b.unregisterService(ad_);
  b.unregisterObject(kYol);
  nesne_.reset();
  ad_.clear();
}

void MprisOynatici::durumAyarla(Durum d) {
  if (d == durum_)
    return;
  // Stored even when no name is held, so that a later kaydet serves the current status.
  durum_ = d;
  if (ad_.isEmpty())
    return;
  QDBusMessage s = QDBusMessage::createSignal(kYol, kOzellikler, QStringLiteral("PropertiesChanged"));
  // The arguments are the interface, the changed values and the names of invalidated properties.
  // The last list is empty because the new value is sent along.
  s << kOynatici << QVariantMap{{QStringLiteral("PlaybackStatus"), durumAdi(d)}} << QStringList{};
  baglanti().send(s);
}

} // namespace kavilo
