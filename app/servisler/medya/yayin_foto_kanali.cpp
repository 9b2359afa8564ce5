// The picture link's messages, connect and waits.

#include "servisler/medya/yayin_foto_kanali.h"

#include "telvora/cast_channels.h"
#include "telvora/cast_exception.h"
#include "telvora/cast_message.h"
#include "telvora/cast_v2_channel.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace kavilo {

namespace {

// A text as a JSON string literal, quotes included.
QString fotoJsonMetni(const QString &s) {
  // QJsonDocument takes an array or object as its root, so the text is wrapped in a one-element
  // array and the brackets are cut off again: a"b becomes ["a\"b"], then "a\"b".
  const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(a.mid(1, a.size() - 2));
}

const QString kFotoConnect = QStringLiteral(R"({"type":"CONNECT","origin":{}})");

} // namespace

YayinFotoKanali::YayinFotoKanali(telvora::CastDevice cihaz) : cihaz_(std::move(cihaz)) {
  nabiz_.setInterval(5000);
  // The lambda holds a bare `this`; that holds up because the timer is a member and stops firing
  // when the object goes.
  QObject::connect(&nabiz_, &QTimer::timeout, [this] {
    gonder(telvora::cast::heartbeatNamespace, telvora::cast::receiverId, QStringLiteral(R"({"type":"PING"})"));
  });
}

YayinFotoKanali::~YayinFotoKanali() { hemenKapat(); }

// Without an open channel the message is dropped silently, so callers, the heartbeat among them,
// need no check of their own, but they also never learn that nothing was sent.
void YayinFotoKanali::gonder(const QString &ad, const QString &hedef, const QString &json) {
  if (kanal_ && kanal_->isOpen())
    kanal_->sendMessage(hedef, ad, json, kGonderen);
}

// Ends the link from inside a message callback or from hemenKapat. Raising baglantiTuru_ is what
// tells a suspended baglan or a joiner in hazirla that its connect is over; they compare it with
// the number they saw before waiting.
void YayinFotoKanali::sifirla() {
  nabiz_.stop();
  transportId_.reset();
  ++baglantiTuru_;
  baglaniyor_ = false;
  if (kanal_) {
    // The channel may be inside its own message delivery: it goes once that is over.
    std::shared_ptr<telvora::CastV2Channel> k(kanal_.release());
    // kanal_ is already null here, so anything reached from closeNow finds no channel. The empty
    // timer lambda owns the last reference and frees the channel in a later turn of the event
    // loop.
    k->closeNow();
    QTimer::singleShot(0, [k] {});
  }
}

void YayinFotoKanali::hemenKapat() {
  // The subscription is cancelled first so that closing the channel cannot call sifirla again
  // through the listener, which matters in the destructor.
  abonelik_.cancel();
  sifirla();
}

QCoro::Task<void> YayinFotoKanali::kapat() {
  abonelik_.cancel();
  nabiz_.stop();
  transportId_.reset();
  ++baglantiTuru_;
  baglaniyor_ = false;
  // The channel is moved out before the wait, so kanal_ is null while the close runs and a new
  // connect can store its own channel without this one touching it. Errors of the close are
  // swallowed.
  if (auto k = std::move(kanal_)) {
    try {
      co_await k->close();
    } catch (...) {
    }
  }
}

void YayinFotoKanali::mesaj(const telvora::CastMessage &m) {
  const QJsonDocument belge = QJsonDocument::fromJson(m.payloadUtf8.toUtf8());
  if (!belge.isObject())
    return;
  const QJsonObject o = belge.object();
  const QString tur = o.value(QLatin1String("type")).toString();
  if (tur == QLatin1String("PING")) {
    gonder(telvora::cast::heartbeatNamespace, telvora::cast::receiverId, QStringLiteral(R"({"type":"PONG"})"));
  } else if (tur == QLatin1String("RECEIVER_STATUS")) {
    // Finding the Default Media Receiver's transportId here is what ends the wait in baglan;
    // goster then addresses its LOAD to that id.
    for (const auto u : o.value(QLatin1String("status")).toObject().value(QLatin1String("applications")).toArray()) {
      const QJsonObject a = u.toObject();
      if (a.value(QLatin1String("appId")).toString() != telvora::cast::defaultMediaReceiverAppId)
        continue;
      const QJsonValue t = a.value(QLatin1String("transportId"));
      transportId_ = t.isString() ? std::optional<QString>(t.toString()) : std::nullopt;
    }
  } else if (bekleyenYukleme_ && o.value(QLatin1String("requestId")).toInteger(-1) == *bekleyenYukleme_) {
    if (tur == QLatin1String("LOAD_FAILED") || tur == QLatin1String("LOAD_CANCELLED") ||
        tur == QLatin1String("INVALID_REQUEST"))
      yuklemeReddi_ = tur + QStringLiteral(" ") + o.value(QLatin1String("reason")).toString();
    else if (tur == QLatin1String("MEDIA_STATUS"))
      yuklemeGoruldu_ = true;
  }
}

QCoro::Task<void> YayinFotoKanali::baglan() {
  // The number taken here identifies this attempt. After each wait it is compared with
  // baglantiTuru_, since kapat, sifirla or another connect may have run meanwhile.
  const quint64 tur = ++baglantiTuru_;
  auto kanal = std::make_unique<telvora::CastV2Channel>();
  telvora::CastV2Channel *k = kanal.get();
  kanal_ = std::move(kanal);
  try {
    co_await k->connect(cihaz_.addressText(), cihaz_.port());
  } catch (const telvora::ConnectionError &e) {
    throw std::runtime_error(e.message().toStdString());
  }
  if (tur != baglantiTuru_ || kanal_.get() != k)
    throw std::runtime_error("the picture link was closed");
  // Listening starts after the check above, so an abandoned attempt never subscribes, and before
  // LAUNCH is sent, so the status that answers it is not missed.
  abonelik_ = k->messageStream().listen([this](const telvora::CastMessage &m) { mesaj(m); },
                                        [this](const QString &) { sifirla(); }, [this] { sifirla(); });
  // The order is fixed by the Cast protocol: a virtual connection to the receiver comes before any
  // request to it, here LAUNCH.
  gonder(telvora::cast::connectionNamespace, telvora::cast::receiverId, kFotoConnect);
  nabiz_.start();
  gonder(telvora::cast::receiverNamespace, telvora::cast::receiverId,
         QStringLiteral(R"({"type":"LAUNCH","appId":"%1","requestId":%2})")
             .arg(telvora::cast::defaultMediaReceiverAppId)
             .arg(++istekNo_));
  QElapsedTimer gecen;
  gecen.start();
  // Polls every 20 ms for the id that mesaj stores. A channel error raises the turn through
  // sifirla, so the loop ends at the next poll and not after the full 15 s.
  while (!transportId_ && tur == baglantiTuru_ && gecen.elapsed() < baglantiSiniri.count())
    co_await QCoro::sleepFor(20ms);
  if (tur != baglantiTuru_ || !kanal_)
    throw std::runtime_error("the picture link was closed");
  if (!transportId_)
    throw std::runtime_error("the receiver application did not start");
  // The launched application is a separate destination and needs its own CONNECT before it accepts
  // the LOAD that goster sends.
  gonder(telvora::cast::connectionNamespace, *transportId_, kFotoConnect);
}

// On a normal return both kanal_ and transportId_ are set; goster relies on this when it
// dereferences transportId_.
QCoro::Task<void> YayinFotoKanali::hazirla() {
  if (kanal_ && transportId_)
    co_return;
  if (baglaniyor_) {
    // Joins the connect in progress.
    const quint64 tur = baglantiTuru_;
    while (baglaniyor_ && tur == baglantiTuru_)
      co_await QCoro::sleepFor(20ms);
    if (kanal_ && transportId_)
      co_return;
    // A joiner gets the same error text as the caller that made the connect; the fallback covers a
    // link closed before an outcome was stored.
    throw std::runtime_error(baglantiHatasi_.value_or(QStringLiteral("the picture link was closed")).toStdString());
  }
  baglaniyor_ = true;
  baglantiHatasi_.reset();
  std::optional<QString> hata;
  try {
    co_await baglan();
  } catch (const std::exception &e) {
    // The error is carried out of the handler as text because C++ forbids co_await inside a catch
    // block, and kapat has to be awaited.
    hata = QString::fromUtf8(e.what());
  }
  baglaniyor_ = false;
  if (hata) {
    // Stored before the wait on kapat, so joiners that wake during the close already find the
    // reason.
    baglantiHatasi_ = hata;
    // A failed link leaks nothing: its heartbeat and socket go now.
    co_await kapat();
    throw std::runtime_error(hata->toStdString());
  }
}

QCoro::Task<void> YayinFotoKanali::goster(QString url) {
  co_await hazirla();
  const qint64 no = ++istekNo_;
  // The awaited id is set and the old outcome cleared before sending, so the answer is matched and
  // a previous refusal is not taken for this picture's.
  bekleyenYukleme_ = no;
  yuklemeReddi_.reset();
  yuklemeGoruldu_ = false;
  // The URL is filled in last: arg() would otherwise search the inserted URL too and could take a
  // percent sequence in it for a place marker.
  gonder(telvora::cast::mediaNamespace, *transportId_,
         QStringLiteral(R"({"type":"LOAD","requestId":%1,"autoplay":true,"media":{"contentId":%2,)"
                        R"("contentType":"image/jpeg","streamType":"NONE","metadata":{"metadataType":4}}})")
             .arg(no)
             .arg(fotoJsonMetni(url)));
  QElapsedTimer gecen;
  gecen.start();
  while (bekleyenYukleme_ == no && !yuklemeReddi_ && !yuklemeGoruldu_ && kanal_ &&
         gecen.elapsed() < yuklemeBeklemesi.count())
    co_await QCoro::sleepFor(20ms);
  if (bekleyenYukleme_ != no)
    co_return; // a newer picture took over the wait
  bekleyenYukleme_.reset();
  if (yuklemeReddi_)
    throw std::runtime_error("the receiver refused the picture: " + yuklemeReddi_->toStdString());
}

QCoro::Task<void> YayinFotoKanali::sesAyarla(double seviye) {
  co_await hazirla();
  // QString::number ignores the locale, so the level always has a decimal point, as JSON requires:
  // 0.35 gives "level":0.35. Nothing waits for an answer.
  gonder(telvora::cast::receiverNamespace, telvora::cast::receiverId,
         QStringLiteral(R"({"type":"SET_VOLUME","requestId":%1,"volume":{"level":%2}})")
             .arg(++istekNo_)
             .arg(QString::number(seviye, 'g', 6)));
}

} // namespace kavilo
