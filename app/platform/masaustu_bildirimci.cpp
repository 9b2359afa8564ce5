/*
 * Sends desktop notifications over D-Bus and routes clicks on them back to the program. bildir
 * first awaits eylemlerVarMi, then sends Notify and stores the payload and keys under the returned
 * id. eylemSinyali checks incoming actions against that record and hands a match to eylemGeldi,
 * while kapandiSinyali drops the record. izlenen_ holds the records and sira_ the same ids in the
 * order they were first stored, so the two must change together.
 */
#include "platform/masaustu_bildirimci.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>

namespace kavilo {

namespace {

const QString kServis = QStringLiteral("org.freedesktop.Notifications");
const QString kYol = QStringLiteral("/org/freedesktop/Notifications");
const QString kArayuz = QStringLiteral("org.freedesktop.Notifications");

// Waits for one asynchronous call's answer (none when the bus is gone).
QCoro::Task<QDBusMessage> _cagir(QDBusConnection baglanti, QDBusMessage m) {
  // After 10 seconds without an answer the call ends with an error message, which is why callers
  // test the reply's type.
  QDBusPendingCall cagri = baglanti.asyncCall(m, 10'000);
  auto izleyici = std::make_unique<QDBusPendingCallWatcher>(cagri);
  if (!izleyici->isFinished())
    co_await qCoro(izleyici.get(), &QDBusPendingCallWatcher::finished);
  co_return izleyici->reply();
}

} // namespace

MasaustuBildirimci::MasaustuBildirimci(QDBusConnection baglanti, QObject *ebeveyn)
    : QObject(ebeveyn), baglanti_(std::move(baglanti)) {
  // Only from the server that owns the name (Qt follows its owner).
  baglanti_.connect(kServis, kYol, kArayuz, QStringLiteral("ActionInvoked"), this, SLOT(eylemSinyali(uint, QString)));
  baglanti_.connect(kServis, kYol, kArayuz, QStringLiteral("NotificationClosed"), this,
                    SLOT(kapandiSinyali(uint, uint)));
}

MasaustuBildirimci::~MasaustuBildirimci() = default;

QString MasaustuBildirimci::govdeKacisi(const QString &govde) {
  QString s;
  s.reserve(govde.size());
  for (QChar c : govde) {
    // One pass over the input, so the ampersands written here are not escaped a second time.
    if (c == u'&')
      s += QStringLiteral("&amp;");
    else if (c == u'<')
      s += QStringLiteral("&lt;");
    else if (c == u'>')
      s += QStringLiteral("&gt;");
    else
      s += c;
  }
  return s;
}

QCoro::Task<bool> MasaustuBildirimci::eylemlerVarMi() {
  if (eylemler_)
    co_return *eylemler_;
  // The object may be destroyed while the coroutine is suspended, so ben is tested after the
  // co_await before a member is touched.
  QPointer<MasaustuBildirimci> ben(this);
  auto cevap =
      _cagir(baglanti_, QDBusMessage::createMethodCall(kServis, kYol, kArayuz, QStringLiteral("GetCapabilities")));
  const QDBusMessage m = co_await cevap;
  if (!ben)
    co_return false;
  if (m.type() != QDBusMessage::ReplyMessage || m.arguments().isEmpty())
    co_return false; // asked again next time
  eylemler_ = m.arguments().constFirst().toStringList().contains(QStringLiteral("actions"));
  co_return *eylemler_;
}

QCoro::Task<std::optional<uint>> MasaustuBildirimci::bildir(Bildirim b) {
  QPointer<MasaustuBildirimci> ben(this);
  auto sor = eylemlerVarMi();
  const bool eylemli = co_await sor;
  if (!ben)
    co_return std::nullopt;
  QStringList eylemler, anahtarlar;
  if (eylemli) {
    // Keys and labels alternate in one flat list: an extra pair ("k", "L") gives eylemler
    // "default", "", "k", "L" and anahtarlar "default", "k".
    eylemler << kVarsayilanEylem << QString();
    anahtarlar << kVarsayilanEylem;
    for (const auto &[anahtar, etiket] : b.eylemler) {
      eylemler << anahtar << etiket;
      anahtarlar << anahtar;
    }
  }
  QVariantMap ipuclari{{QStringLiteral("desktop-entry"), QStringLiteral("kavilo")}};
  if (b.sessiz)
    ipuclari.insert(QStringLiteral("suppress-sound"), true);
  if (b.sistemSesi)
    ipuclari.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
  QDBusMessage m = QDBusMessage::createMethodCall(kServis, kYol, kArayuz, QStringLiteral("Notify"));
  // The 0 asks for a new notification instead of replacing one, and -1 leaves the expiry to the
  // server. The casts fix the D-Bus argument types.
  m << QStringLiteral("KAVILO") << uint(0) << QStringLiteral("kavilo") << b.baslik << govdeKacisi(b.govde) << eylemler
    << ipuclari << int(-1);
  auto cevap = _cagir(baglanti_, m);
  const QDBusMessage r = co_await cevap;
  if (!ben || r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
    co_return std::nullopt;
  const uint id = r.arguments().constFirst().toUInt();
  if (id == 0)
    co_return std::nullopt;
  // A server may hand out an id again; the record is then overwritten, but sira_ must not list the
  // id twice.
  if (!izlenen_.contains(id))
    sira_.push_back(id);
  izlenen_.insert(id, Izlenen{b.payload, anahtarlar});
  // The 257th id pushes out the front one, whose later clicks are ignored and which kapat no
  // longer withdraws.
  while (int(sira_.size()) > kIzlenenSiniri) {
    izlenen_.remove(sira_.front());
    sira_.pop_front();
  }
  co_return id;
}

void MasaustuBildirimci::kapat(uint id) {
  if (!izlenen_.contains(id))
    return;
  QDBusMessage m = QDBusMessage::createMethodCall(kServis, kYol, kArayuz, QStringLiteral("CloseNotification"));
  m << id;
  // No answer is awaited; the record stays until NotificationClosed arrives.
  baglanti_.asyncCall(m);
}

void MasaustuBildirimci::eylemSinyali(uint id, const QString &anahtar) {
  const auto it = izlenen_.constFind(id);
  if (id == 0 || it == izlenen_.cend() || !it->anahtarlar.contains(anahtar))
    return;
  // The payload is passed by value, so the handler may change izlenen_ without losing its
  // argument.
  if (eylemGeldi)
    eylemGeldi(it->payload, anahtar, id);
}

void MasaustuBildirimci::kapandiSinyali(uint id, uint) {
  if (izlenen_.remove(id))
    sira_.erase(std::remove(sira_.begin(), sira_.end(), id), sira_.end());
}

} // namespace kavilo
