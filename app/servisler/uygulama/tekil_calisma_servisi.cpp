/*
 * Lets one copy per user hold a localhost port and turns later starts into short line-based
 * requests to it. On the sending side, istekGonder() runs an Istemci for one request, and devret()
 * chains a PING with the hand-off, so that baslatilabilirMi() can choose between running, leaving
 * and replacing the other copy. On the receiving side, TekilSunucu checks a socket's owner, wraps
 * it in a Baglanti that collects one line under time and size limits, and isle() carries it out.
 * The connections share the Defter ledger, whose counts must stay exact for the limits to work.
 * Slow work runs in coroutines that hold the connection through a QPointer.
 */
#include "servisler/uygulama/tekil_calisma_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/json_metni.h"
#include "cekirdek/saat.h"
#include "platform/soket_sahibi.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <thread>
#include <unistd.h>

namespace kavilo {

namespace {

void kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("TekilCalisma: ") + metin; }
void uyar(const QString &metin) { qWarning().noquote() << QStringLiteral("TekilCalisma: ") + metin; }

// Bytes Qt reads ahead of us per connection; the rest waits in the kernel.
constexpr qint64 kOkumaTamponu = 256 * 1024;

// ---------------------------------------------------------------------------------------
// Client side of one request.

struct Yanit {
  // Tamam says that an established connection has ended, not what came over it: the text may be
  // empty, and callers compare it themselves.
  enum Durum {
    Baglanamadi,
    Yabanci,
    ZamanAsimi,
    Tamam
  } durum = Baglanamadi;
  // Filled for Tamam alone; a reply cut off by the time limit is dropped, not passed on in part.
  QByteArray metin;
  uint uid = 0; // the listener's owner, for Yabanci
};

// One request, one object: it is created on the heap, reports through the promise exactly once in
// bitir() and then deletes itself. Nothing may keep a pointer to it after baslat().
class Istemci : public QObject {
public:
  Istemci() : zaman_(saat().zamanlayiciYap()) { sonuc_.start(); }

  QFuture<Yanit> gelecek() { return sonuc_.future(); }

  void baslat(quint16 port, QByteArray satir) {
    connect(&soket_, &QTcpSocket::connected, this, [this, satir] {
      // The same timer serves both phases: it stops here for the connect phase and starts again
      // below for the reply.
      zaman_->durdur();
      if (!dinleyiciBizimMi())
        return;
      // The line feed ends the request; the server acts on nothing before it sees one.
      soket_.write(satir + '\n');
      // The reply counts only when the server closes within the time: a late end is "".
      zaman_->baslat(TekilCalismaServisi::kYanitZamanAsimiMs, false, [this] { bitir(Yanit::ZamanAsimi); });
    });
    connect(&soket_, &QTcpSocket::readyRead, this, [this] { gelen_ += soket_.readAll(); });
    // Bytes that arrived together with the close may not have been announced by readyRead, so the
    // socket is drained once more before the result is built.
    connect(&soket_, &QTcpSocket::disconnected, this, [this] {
      gelen_ += soket_.readAll();
      bitir(Yanit::Tamam);
    });
    connect(&soket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError hata) {
      if (hata == QAbstractSocket::RemoteHostClosedError)
        return; // the normal end of a reply: `disconnected` follows
      // An error after the connection stood still yields what was received, so "OK\n" followed by
      // a reset counts as that reply. Before the connection stood, it means that nobody was
      // reached.
      bitir(baglandi_ ? Yanit::Tamam : Yanit::Baglanamadi);
    });
    zaman_->baslat(TekilCalismaServisi::kBaglanmaZamanAsimiMs, false, [this] { bitir(Yanit::Baglanamadi); });
    soket_.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  }

private:
  // The listener's end of this connection must be this user's before a byte goes out.
  bool dinleyiciBizimMi() {
    // Set before the owner lookup, because the error handler uses it to tell a failed connect from
    // a broken reply.
    baglandi_ = true;
    std::optional<uint> uid;
    // The listener's side of the handshake may still be completing for a moment.
    for (int deneme = 0; deneme < 50 && !uid; ++deneme) {
      // The first try is immediate, and 49 more follow with 1 ms between them, so this blocks the
      // calling thread for some 50 ms plus the lookups when no owner turns up.
      if (deneme > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // The peer's address pair goes first, because the question is who owns the listener's end
      // and not our own.
      uid = soketSahibi(soket_.peerAddress(), soket_.peerPort(), soket_.localAddress(), soket_.localPort());
    }
    if (uid && *uid == ::getuid())
      return true;
    // The 0 for an unknown owner is never reported as a user: that case ends as Baglanamadi, and
    // uid is read for Yabanci alone.
    uid_ = uid.value_or(0);
    bitir(uid ? Yanit::Yabanci : Yanit::Baglanamadi);
    return false;
  }

  void bitir(Yanit::Durum durum) {
    // Timeout, error and disconnect can each arrive for the same request; the first one decides,
    // and a second result must not reach the finished promise.
    if (bitti_)
      return;
    bitti_ = true;
    zaman_->durdur();
    sonuc_.addResult(Yanit{durum, durum == Yanit::Tamam ? gelen_ : QByteArray(), uid_});
    sonuc_.finish();
    QObject::disconnect(&soket_, nullptr, this, nullptr); // abort() reports nothing more to us
    soket_.abort();
    // Deletion waits for the event loop, since this usually runs inside a signal of soket_, which
    // is a member and would be destroyed under its own emission.
    deleteLater();
  }

  QTcpSocket soket_;
  std::unique_ptr<Zamanlayici> zaman_;
  QByteArray gelen_;
  QPromise<Yanit> sonuc_;
  uint uid_ = 0;
  bool baglandi_ = false;
  bool bitti_ = false;
};

QCoro::Task<Yanit> istekGonder(QByteArray satir, quint16 port) {
  // The future shares its state with the promise, so it stays readable after the Istemci has
  // deleted itself. It is taken before baslat(), while the object is certainly there.
  auto *istemci = new Istemci;
  QFuture<Yanit> gelecek = istemci->gelecek();
  istemci->baslat(port, std::move(satir));
  co_return co_await gelecek;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Server side of one connection.

namespace {
class Baglanti;
} // namespace

// Shared by the server and its connections. tampon must equal the sum of tamponBoyu() over
// satirsizlar, and baglanti counts finished and unfinished connections alike; the limits are
// decided from these numbers.
struct TekilSunucu::Defter {
  QList<Baglanti *> satirsizlar; // before their first complete line, oldest first
  int baglanti = 0;
  qint64 tampon = 0;           // bytes buffered across the unfinished ones
  QSet<uint> reddedilenUidler; // owners already named in a log line
  // Total over all refused owners; it paces the repeated log line in baglantilariAl().
  qint64 reddedilen = 0;
};

namespace {

// Lives from acceptance to the close of its socket and takes a single request. It enters the
// ledger in its constructor and leaves it through defterdenCik(), whichever way it ends.
class Baglanti : public QObject {
public:
  Baglanti(QTcpSocket *soket, TekilSunucu *sunucu, TekilSunucu::Defter &defter)
      : QObject(sunucu), soket_(soket), defter_(defter), cikis_(sunucu->secenekler().cikis),
        surum_(sunucu->secenekler().surum), basiz_(sunucu->secenekler().basiz), sure_(saat().zamanlayiciYap()) {
    soket_->setParent(this);
    soket_->setReadBufferSize(kOkumaTamponu);
    // Registration comes before any reading, because the okunabilir() call at the end of the
    // constructor can already complete the line or close the connection, and both take entries out
    // of the ledger again.
    ++defter_.baglanti;
    defter_.satirsizlar.append(this);
    connect(soket_, &QTcpSocket::readyRead, this, &Baglanti::okunabilir);
    connect(soket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
    sure_->baslat(TekilCalismaServisi::kBostaZamanAsimiMs, false, [this] {
      kaydet(QStringLiteral("bağlantı %1 s boyunca istek göndermedi → kapatıldı.")
                 .arg(TekilCalismaServisi::kBostaZamanAsimiMs / 1000));
      yokEt();
    });
    // Bytes may have arrived before readyRead was connected, and no further signal is promised for
    // them, so they are fetched by hand.
    okunabilir();
  }
  ~Baglanti() override { defterdenCik(); }

  qsizetype tamponBoyu() const { return tampon_.size(); }

  void yaz(const QByteArray &bayt) {
    if (soket_->state() == QAbstractSocket::ConnectedState)
      soket_->write(bayt); // a failing write shows as a closed connection; nothing to do
  }
  // Closes after the queued reply has gone out.
  void kapat() {
    // A socket that is already unconnected emits no further disconnected signal, so the object has
    // to arrange its own deletion; otherwise that signal does it.
    if (soket_->state() == QAbstractSocket::UnconnectedState)
      deleteLater();
    else
      soket_->disconnectFromHost();
  }
  // Immediate end without a reply; queued output is lost. Our handlers are cut off before abort()
  // so that it cannot call back into this object.
  void yokEt() {
    sure_->durdur();
    disconnect(soket_, nullptr, this, nullptr);
    soket_->abort();
    // The ledger is corrected now and not in the destructor, which runs later from the event loop:
    // the limit checks read the new counts right after this call.
    defterdenCik();
    deleteLater();
  }

private:
  // Called from both yokEt() and the destructor; the two flags make the second call do nothing, so
  // no count is lowered twice.
  void defterdenCik() {
    satiriBirak();
    if (sayiliyor_) {
      sayiliyor_ = false;
      --defter_.baglanti;
    }
  }

  // Leaves the unfinished list and gives its buffer back.
  void satiriBirak() {
    if (!satirsiz_)
      return;
    satirsiz_ = false;
    defter_.satirsizlar.removeOne(this);
    // The size must be taken off the shared total before the buffer is emptied on the next line,
    // or the total would never shrink.
    defter_.tampon -= tampon_.size();
    tampon_ = QByteArray();
  }

  void okunabilir() {
    if (!satirsiz_)
      return;
    const QByteArray yeni = soket_->readAll();
    if (yeni.isEmpty())
      return;
    if (tampon_.isEmpty()) {
      // The line must end within its time of the first byte, however slowly it comes.
      sure_->baslat(TekilCalismaServisi::kSatirSuresiMs, false, [this] {
        kaydet(QStringLiteral("istek satırı %1 s içinde tamamlanmadı → bağlantı kapatıldı.")
                   .arg(TekilCalismaServisi::kSatirSuresiMs / 1000));
        yokEt();
      });
    }
    // Only the new bytes are searched for the line feed, so a line that trickles in is not scanned
    // from its start each time.
    const qsizetype onceki = tampon_.size();
    tampon_ += yeni;
    defter_.tampon += yeni.size();
    const qsizetype lf = tampon_.indexOf('\n', onceki);
    const bool fazla =
        lf < 0 ? tampon_.size() > TekilCalismaServisi::kIstekSiniri : lf > TekilCalismaServisi::kIstekSiniri;
    // The line feed itself is not counted: a line of exactly 8,388,608 bytes with its line feed at
    // that index passes, while 8,388,609 bytes without one are already too many.
    if (fazla) {
      kaydet(QStringLiteral("istek %1 MiB sınırını aşıyor → bağlantı kapatıldı.")
                 .arg(TekilCalismaServisi::kIstekSiniri / (1024 * 1024)));
      yokEt();
      return;
    }
    if (lf < 0) {
      tamponSiniriniKoru();
      return;
    }
    // The time limit covers the arrival of the line, not the work it asks for, so a long command
    // may run on. Later bytes on this connection are ignored.
    sure_->durdur();
    disconnect(soket_, &QTcpSocket::readyRead, this, &Baglanti::okunabilir);
    // Copied out before satiriBirak() empties the buffer. Trimming also removes a carriage return,
    // and the blank of a command word without payload, so a bare "GONDER " matches no command.
    const QByteArray istek = tampon_.left(lf + 1).trimmed();
    satiriBirak();
    isle(istek);
  }

  // Past the shared budget, the unfinished connection holding the most gives way (this
  // one too, when it is the largest).
  void tamponSiniriniKoru() {
    // Each yokEt() takes its connection off the list and its bytes off the total, so the loop
    // ends. Four connections holding 7 MiB each make 28 MiB; closing one leaves 21, below the
    // limit of 24.
    while (defter_.tampon > TekilCalismaServisi::kToplamTamponSiniri && !defter_.satirsizlar.isEmpty()) {
      Baglanti *en = *std::max_element(defter_.satirsizlar.begin(), defter_.satirsizlar.end(),
                                       [](Baglanti *a, Baglanti *b) { return a->tamponBoyu() < b->tamponBoyu(); });
      birKezYaz(QStringLiteral("TekilCalisma: tampon"),
                QStringLiteral("TekilCalisma: bağlantıların tamponu %1 MiB sınırını aştı → en büyüğü kapatıldı.")
                    .arg(TekilCalismaServisi::kToplamTamponSiniri / (1024 * 1024)));
      // This may be the very connection whose okunabilir() is running; deletion is deferred, so
      // returning through it is still valid, but its buffer is gone.
      en->yokEt();
    }
  }

  void isle(const QByteArray &istek);

  QTcpSocket *soket_;
  TekilSunucu::Defter &defter_;
  std::function<void()> cikis_;
  int surum_;
  bool basiz_ = false;
  std::unique_ptr<Zamanlayici> sure_;
  QByteArray tampon_;
  // True until the first complete line; while it holds, this object is on satirsizlar and its
  // buffer counts towards the shared total.
  bool satirsiz_ = true;
  // True while this connection is included in the ledger's count of open ones.
  bool sayiliyor_ = true;
};

// The payload after the 7-character command word: base64 of UTF-8 JSON. Throws with
// the reason when any layer is not what it should be.
QJsonDocument yukuCoz(const QByteArray &istek) {
  const auto b64 = QByteArray::fromBase64Encoding(istek.mid(7).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!b64)
    throw std::runtime_error("geçersiz base64");
  // Stateless makes a sequence cut off at the end an error too, where a stateful decoder would
  // wait for the rest.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder works when its result is turned into a QString, so this assignment has to come
  // before hasError() is asked.
  const QString yazi = utf8(*b64);
  if (utf8.hasError())
    throw std::runtime_error("geçersiz UTF-8");
  QJsonParseError hata{};
  QJsonDocument belge = QJsonDocument::fromJson(yazi.toUtf8(), &hata);
  if (hata.error != QJsonParseError::NoError)
    throw std::runtime_error("geçersiz JSON: " + hata.errorString().toStdString());
  return belge;
}

QStringList metinListesi(const QJsonArray &dizi) {
  QStringList l;
  l.reserve(dizi.size());
  for (const QJsonValue &d : dizi)
    l << jsonDegeriMetni(d);
  return l;
}

// One line per hand-off with its counts and flags; paths and names stay out of the log.
void devirKaydet(const char *komut, const QStringList &yollar, bool kisiye, bool kisiVar, std::optional<bool> hemen) {
  QJsonObject o{{QStringLiteral("dosya"), yollar.size()}, {QStringLiteral("kisiye"), kisiye}};
  if (kisiVar)
    o.insert(QStringLiteral("kisi"), true);
  // Only KISIAD carries this flag; for the other commands it is absent from the line and not
  // logged as false.
  if (hemen)
    o.insert(QStringLiteral("hemen"), *hemen);
  kaydet(QStringLiteral("devir alındı (%1): %2")
             .arg(QLatin1String(komut), QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))));
}

QCoro::Task<void> pencereyiGosterHatasiz() {
  // A missing hook counts as nothing to show, so the caller goes on to its reply just as it does
  // after a hook that threw.
  if (!TekilCalismaServisi::pencereyiGoster)
    co_return;
  try {
    auto g = TekilCalismaServisi::pencereyiGoster();
    co_await std::move(g);
  } catch (...) {
    // the window's own trouble; the hand-off has already been delivered
  }
}

// Brings the window forward (when `goster`), then answers "OK" and closes.
QCoro::Task<void> gosterVeTamamla(QPointer<Baglanti> b, bool goster) {
  if (goster) {
    auto g = pencereyiGosterHatasiz();
    co_await std::move(g);
  }
  // The client may have left while the window was coming forward; the pointer is null once the
  // connection object is deleted.
  if (!b)
    co_return;
  b->yaz("OK\n");
  b->kapat();
}

QCoro::Task<void> komutCalistir(QPointer<Baglanti> b, QString istek) {
  // A copy in the coroutine's own frame keeps the handler alive until it completes, even if the
  // static hook is replaced meanwhile.
  auto isleyici = TekilCalismaServisi::komutIsleyici;
  TekilCalismaServisi::YanitYazici yazici = [b](const QString &satir) {
    if (b)
      b->yaz(satir.toUtf8() + '\n');
  };
  try {
    auto g = isleyici(std::move(istek), yazici);
    co_await std::move(g);
  } catch (const std::exception &e) {
    kaydet(QStringLiteral("komut işlenemedi: ") + QString::fromUtf8(e.what()));
    // An abort and not a normal close: lines still queued are dropped, so a failed command does
    // not end like a completed one.
    if (b)
      b->yokEt();
    co_return;
  }
  if (b)
    b->kapat();
}

QCoro::Task<void> bekleVeCik(std::function<void()> cikis) {
  auto b = bekle(TekilCalismaServisi::kQuitGecikmesiMs);
  co_await b;
  if (cikis)
    cikis();
  else
    QCoreApplication::exit(0);
}

// Dispatches the one request. Each path must end in kapat() or yokEt(), directly or in the
// coroutine it starts: the timer is already stopped, and a connection left open would keep its
// place among the 64.
void Baglanti::isle(const QByteArray &istek) {
  // Used for matching the command word only. Payloads are cut from istek itself, because base64
  // depends on case.
  const QByteArray buyuk = istek.toUpper();
  QPointer<Baglanti> ben(this);

  // Tested before the check for a copy without a window, so these commands are served there as
  // well.
  if (buyuk.startsWith("LIST ") || buyuk.startsWith("SEND ")) {
    if (!TekilCalismaServisi::komutIsleyici) {
      yaz(QStringLiteral("ERR: komut sistemi hazır değil\n").toUtf8());
      kapat();
      return;
    }
    arkaPlandaBaslat(komutCalistir(ben, QString::fromLatin1(istek)), QStringLiteral("TekilCalisma"));
    return;
  }

  // A copy without a window takes no hand-off: the start that asked tells it to quit
  // and takes the port.
  if (basiz_ &&
      (buyuk == "SHOW" || buyuk.startsWith("KISIAD ") || buyuk.startsWith("GONDER ") || buyuk.startsWith("KISIYE "))) {
    yaz("BASIZ\n");
    kapat();
    return;
  }

  if (buyuk.startsWith("KISIAD ")) {
    bool goster = false;
    try {
      const QJsonDocument belge = yukuCoz(istek);
      if (!belge.isObject())
        throw std::runtime_error("JSON nesnesi değil");
      const QJsonObject o = belge.object();
      const QJsonValue dosyalar = o.value(QStringLiteral("dosyalar"));
      if (!dosyalar.isArray())
        throw std::runtime_error("\"dosyalar\" bir dizi değil");
      const QJsonValue kisi = o.value(QStringLiteral("kisi"));
      // Only a text names a person: a number or an object names nobody.
      const QString ad = kisi.isString() ? kisi.toString().trimmed() : QString();
      // Only a JSON true counts; 1 or "true" mean false.
      const bool hemen = o.value(QStringLiteral("hemen")).isBool() && o.value(QStringLiteral("hemen")).toBool();
      const QStringList yollar = metinListesi(dosyalar.toArray());
      devirKaydet("KISIAD", yollar, true, !ad.isEmpty(), hemen);
      // Set before the delivery below, which may call the receiver directly: it must find this
      // person and flag, not those of an earlier hand-over. Everything that can be wrong with the
      // payload has thrown by now, so a bad request changes neither.
      TekilCalismaServisi::bekleyenKisi = ad;
      TekilCalismaServisi::bekleyenHemen = hemen;
      TekilCalismaServisi::dosyalariTeslimEt(yollar, true);
      goster = true;
    } catch (const std::exception &e) {
      kaydet(QStringLiteral("KISIAD çözülemedi: ") + QString::fromUtf8(e.what()));
    }
    arkaPlandaBaslat(gosterVeTamamla(ben, goster), QStringLiteral("TekilCalisma"));
    return;
  }

  if (buyuk.startsWith("GONDER ") || buyuk.startsWith("KISIYE ")) {
    const bool kisiye = buyuk.startsWith("KISIYE ");
    bool goster = false;
    try {
      const QJsonDocument belge = yukuCoz(istek);
      if (!belge.isArray())
        throw std::runtime_error("JSON dizisi değil");
      const QStringList yollar = metinListesi(belge.array());
      devirKaydet(kisiye ? "KISIYE" : "GONDER", yollar, kisiye, false, std::nullopt);
      TekilCalismaServisi::dosyalariTeslimEt(yollar, kisiye);
      goster = true;
    } catch (const std::exception &e) {
      kaydet(QStringLiteral("GONDER çözülemedi: ") + QString::fromUtf8(e.what()));
    }
    arkaPlandaBaslat(gosterVeTamamla(ben, goster), QStringLiteral("TekilCalisma"));
    return;
  }

  if (buyuk.startsWith("UYANDIR ")) {
    // A push's data for the wake-up port: nothing is answered unless it is whole and
    // someone took it.
    const auto cozum = QByteArray::fromBase64Encoding(istek.mid(8).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // A failed decoding becomes a null document, which is no object, and so ends in the same
    // branch without a reply as the other unusable input.
    const QJsonDocument belge = cozum ? QJsonDocument::fromJson(cozum.decoded) : QJsonDocument();
    auto alici = TekilCalismaServisi::mesajPortlari.find(QString::fromLatin1(TekilCalismaServisi::kUyandirmaPortu));
    if (!belge.isObject() || alici == TekilCalismaServisi::mesajPortlari.end() || !alici->second) {
      kapat();
      return;
    }
    const QJsonObject veri = belge.object();
    // Queued, so the receiver runs after this function has written its reply. It is looked up
    // again at that time, because it may have been unregistered in between; the data travels as a
    // copy.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [veri] {
          auto a = TekilCalismaServisi::mesajPortlari.find(QString::fromLatin1(TekilCalismaServisi::kUyandirmaPortu));
          if (a != TekilCalismaServisi::mesajPortlari.end() && a->second)
            a->second(veri);
        },
        Qt::QueuedConnection);
    yaz("OK\n");
    kapat();
    return;
  }
  if (buyuk == "PING") {
    yaz("VERSION " + QByteArray::number(surum_) + '\n');
    kapat();
    return;
  }
  if (buyuk == "SHOW") {
    arkaPlandaBaslat(gosterVeTamamla(ben, true), QStringLiteral("TekilCalisma"));
    return;
  }
  if (buyuk == "QUIT") {
    yaz("OK\n");
    // The process ends once our side of the connection is closed and the reply is out.
    auto bir = std::make_shared<bool>(false);
    // The continuation must not touch this object, which may be deleted by the time it runs, so
    // the exit function is copied. For the same reason the application, and not the connection, is
    // the context of the connect below.
    auto cikis = cikis_;
    auto devam = [bir, cikis] {
      if (*bir)
        return;
      *bir = true;
      kaydet(QStringLiteral("QUIT alındı → kapanıyor."));
      arkaPlandaBaslat(bekleVeCik(cikis), QStringLiteral("TekilCalisma"));
    };
    connect(soket_, &QTcpSocket::disconnected, QCoreApplication::instance(), devam);
    // A client that has already gone produces no further signal, so the exit is started directly.
    // The shared flag keeps it to one run if both ways fire.
    if (soket_->state() == QAbstractSocket::UnconnectedState)
      devam();
    // Must follow the connect above: with nothing left to send, the socket may disconnect within
    // this call.
    kapat();
    return;
  }
  kapat(); // anything else: no reply
}

} // namespace

// ---------------------------------------------------------------------------------------

TekilSunucu::TekilSunucu(Secenekler secenekler, QObject *ebeveyn)
    : QObject(ebeveyn), secenekler_(std::move(secenekler)), dinleyici_(new QTcpServer(this)),
      defter_(std::make_unique<Defter>()) {
  // Room in the kernel's queue for a burst of connections while the loop is busy.
  dinleyici_->setListenBacklogSize(1024);
  // Qt keeps its own queue of accepted sockets besides the kernel's and stops accepting when it is
  // full.
  dinleyici_->setMaxPendingConnections(1024);
  connect(dinleyici_, &QTcpServer::newConnection, this, &TekilSunucu::baglantilariAl);
}

TekilSunucu::~TekilSunucu() {
  // The connections keep their counts in the ledger: they go while it is still here.
  const QObjectList cocuklar = children();
  // Members are destroyed before QObject deletes the children, so leaving this to the parent would
  // have the connections write to a ledger that is gone. The loop walks a copy of the list, as
  // each delete changes the original.
  for (QObject *c : cocuklar)
    if (auto *b = dynamic_cast<Baglanti *>(c))
      delete b;
}

bool TekilSunucu::dinle(quint16 port) {
  // Success is repeated for a server that already listens, whatever port is passed; kilidiAl() can
  // therefore be called again at will.
  if (dinleyici_->isListening())
    return true;
  return dinleyici_->listen(QHostAddress(QHostAddress::LocalHost), port);
}

void TekilSunucu::kapat() { dinleyici_->close(); }

bool TekilSunucu::dinliyorMu() const { return dinleyici_->isListening(); }

int TekilSunucu::baglantiSayisi() const { return defter_->baglanti; }

int TekilSunucu::satirsizBaglantiSayisi() const { return static_cast<int>(defter_->satirsizlar.size()); }

qint64 TekilSunucu::tamponBaytlari() const { return defter_->tampon; }

void TekilSunucu::baglantilariAl() {
  Defter &d = *defter_;
  while (QTcpSocket *s = dinleyici_->nextPendingConnection()) {
    // Who connects is known before a byte of theirs is read.
    const std::optional<uint> uid = soketSahibi(s->peerAddress(), s->peerPort(), s->localAddress(), s->localPort());
    if (!uid || *uid != ::getuid()) {
      ++d.reddedilen;
      // Connections without a known owner share one key, so they too are named in the log once.
      const uint anahtar = uid.value_or(~0U);
      // One line for each owner, then one whenever the total reaches a multiple of 10,000 on an
      // owner already named, so a flood of connections cannot flood the log.
      if (!d.reddedilenUidler.contains(anahtar)) {
        d.reddedilenUidler.insert(anahtar);
        kaydet(uid ? QStringLiteral("başka bir kullanıcının (uid %1) bağlantısı reddedildi.").arg(*uid)
                   : QStringLiteral("bağlantının sahibi belirlenemedi → reddedildi."));
      } else if (d.reddedilen % 10'000 == 0) {
        kaydet(QStringLiteral("%1 yabancı bağlantı reddedildi.").arg(d.reddedilen));
      }
      s->abort();
      // A pending socket is a child of the listener and would otherwise stay in memory as long as
      // the listener does.
      delete s;
      continue;
    }
    // The oldest unfinished connection makes room for the new one.
    if (d.satirsizlar.size() >= TekilCalismaServisi::kSatirsizBaglantiSiniri ||
        (d.baglanti >= TekilCalismaServisi::kBaglantiSiniri && !d.satirsizlar.isEmpty())) {
      birKezYaz(QStringLiteral("TekilCalisma: satirsiz"),
                QStringLiteral("TekilCalisma: bağlantı sınırı doldu → en eski tamamlanmamış bağlantı kapatıldı."));
      // Lowers both counts at once: with 16 unfinished, 15 remain and the new one makes 16 again;
      // with 64 open, 63 remain and the check below lets it in.
      d.satirsizlar.first()->yokEt();
    }
    // Reached at the limit when no unfinished connection was left to close: those being served are
    // not cut off for a newcomer.
    if (d.baglanti >= TekilCalismaServisi::kBaglantiSiniri) {
      birKezYaz(QStringLiteral("TekilCalisma: sinir"),
                QStringLiteral("TekilCalisma: %1 bağlantı açık → yenisi reddedildi.").arg(d.baglanti));
      s->abort();
      delete s;
      continue;
    }
    // Not leaked: the server is its parent, and it deletes itself when its socket closes.
    new Baglanti(s, this, d);
  }
}

// ---------------------------------------------------------------------------------------

namespace {

// What the running copy on `port` did with one start's request.
struct DevirSonucu {
  enum Durum {
    Yok,         // nothing listens
    Yabanci,     // another user's listener: nothing was sent
    Eski,        // our own older copy answered
    Devredildi,  // handed over, "OK" came back
    Ulasilamadi, // our listener, but no version within the waits
    Reddedildi,  // the hand-off was not answered with "OK"
    Basiz,       // a copy without a window answered the hand-off with "BASIZ"
  } durum = Yok;
  qint64 surum = 0;
  uint uid = 0;
};

// Two requests on two connections, as the server takes one line per connection: first the version,
// then the files. The listener's owner is checked anew for each, so Yabanci can also come from the
// second.
QCoro::Task<DevirSonucu> devret(QStringList yollar, bool hemen, QString kisi, bool kisiye, quint16 port) {
  auto ping = istekGonder("PING", port);
  const Yanit y = co_await ping;
  // Also covers a listener whose owner could not be determined; callers that need certainty try
  // the port again.
  if (y.durum == Yanit::Baglanamadi)
    co_return DevirSonucu{DevirSonucu::Yok};
  if (y.durum == Yanit::Yabanci)
    co_return DevirSonucu{DevirSonucu::Yabanci, 0, y.uid};
  const std::optional<qint64> surum =
      y.durum == Yanit::Tamam ? tekil_bicim::surumAyikla(QString::fromLatin1(y.metin)) : std::nullopt;
  if (!surum)
    co_return DevirSonucu{DevirSonucu::Ulasilamadi};
  // With kSurum at 417, a reply of 416 ends here without the files being sent, while 417 and 418
  // go on to the hand-off.
  if (*surum < TekilCalismaServisi::kSurum)
    co_return DevirSonucu{DevirSonucu::Eski, *surum};
  auto devir = istekGonder(tekil_bicim::devirIstegi(yollar, hemen, kisi, kisiye).toLatin1(), port);
  const Yanit d = co_await devir;
  if (d.durum == Yanit::Yabanci)
    co_return DevirSonucu{DevirSonucu::Yabanci, 0, d.uid};
  if (d.durum == Yanit::Tamam && d.metin == "OK\n")
    co_return DevirSonucu{DevirSonucu::Devredildi, *surum};
  if (d.durum == Yanit::Tamam && d.metin == "BASIZ\n")
    co_return DevirSonucu{DevirSonucu::Basiz, *surum};
  // Takes in the rest: an empty or different reply, a timeout and a connection that failed after
  // the PING had worked.
  co_return DevirSonucu{DevirSonucu::Reddedildi, *surum};
}

// The line and the decision for the outcomes both start paths share.
std::optional<TekilCalismaServisi::Karar> ortakKarar(const DevirSonucu &s, int dosya) {
  switch (s.durum) {
  case DevirSonucu::Devredildi:
    kaydet(QStringLiteral("aynı/yeni kopya çalışıyor (sürüm %1) → öne getirildi, bu kopya çıkıyor.").arg(s.surum));
    return TekilCalismaServisi::Karar::Devredildi;
  case DevirSonucu::Ulasilamadi:
    uyar(QStringLiteral("port %1 üzerindeki çalışan kopyaya ulaşılamadı (yanıt vermedi) → bu kopya çıkıyor; "
                        "%2 dosya devredilmedi.")
             .arg(TekilCalismaServisi::port())
             .arg(dosya));
    return TekilCalismaServisi::Karar::Basarisiz;
  case DevirSonucu::Reddedildi:
    uyar(QStringLiteral("çalışan kopya (sürüm %1) devri kabul etmedi → bu kopya çıkıyor; %2 dosya devredilmedi.")
             .arg(s.surum)
             .arg(dosya));
    return TekilCalismaServisi::Karar::Basarisiz;
  // Yok, Yabanci, Eski and Basiz are left to the caller, because a start that may take the port
  // treats them differently from one that only hands over.
  default:
    return std::nullopt;
  }
}

} // namespace

quint16 TekilCalismaServisi::port() {
  const QString deger = qEnvironmentVariable("KAVILO_TEKIL_PORT");
  if (deger.isEmpty())
    return kVarsayilanPort;
  bool ok = false;
  const uint p = deger.toUInt(&ok);
  // "70000", "0" and "abc" all lead to the default port; "35000" is used as given.
  if (!ok || p == 0 || p > 65535) {
    birKezYaz(QStringLiteral("TekilCalisma: KAVILO_TEKIL_PORT geçersiz (%1) → %2 kullanılıyor.")
                  .arg(deger)
                  .arg(kVarsayilanPort));
    return kVarsayilanPort;
  }
  return static_cast<quint16>(p);
}

void TekilCalismaServisi::dinlemeyiBirak() {
  // The object stays, so a later kilidiAl() can listen again with it.
  if (sunucu_)
    sunucu_->kapat();
}

bool TekilCalismaServisi::kilidiAl() {
  if (!sunucu_) {
    sunucu_ = new TekilSunucu(QCoreApplication::instance());
    // The application owns the server; clearing the pointer keeps a later call from using a
    // deleted object.
    QObject::connect(sunucu_, &QObject::destroyed, [] { sunucu_ = nullptr; });
  }
  return sunucu_->dinle(port());
}

QCoro::Task<std::optional<QString>> TekilCalismaServisi::komutGonder(QString satir, quint16 hedefPort) {
  auto g = istekGonder(satir.toLatin1(), hedefPort);
  const Yanit y = co_await g;
  // An empty string can thus also mean that the server closed without a reply, not just that time
  // ran out.
  if (y.durum == Yanit::Tamam)
    co_return QString::fromLatin1(y.metin);
  if (y.durum == Yanit::ZamanAsimi)
    co_return QString();
  co_return std::nullopt;
}

QCoro::Task<bool> TekilCalismaServisi::uyandirmaGonder(QJsonObject veri, quint16 hedefPort) {
  // Base64 keeps the JSON free of line feeds, which would end the request early.
  const QByteArray satir = "UYANDIR " + QJsonDocument(veri).toJson(QJsonDocument::Compact).toBase64();
  auto g = istekGonder(satir, hedefPort);
  const Yanit y = co_await g;
  co_return y.durum == Yanit::Tamam &&y.metin.trimmed() == "OK";
}

QCoro::Task<std::optional<qint64>> TekilCalismaServisi::digerKopyaninSurumu(quint16 hedefPort) {
  auto g = komutGonder(QStringLiteral("PING"), hedefPort);
  const std::optional<QString> yanit = co_await g;
  // A timeout arrives as an empty text and not as none; it passes this test and yields no version
  // below.
  if (!yanit)
    co_return std::nullopt;
  co_return tekil_bicim::surumAyikla(*yanit);
}

void TekilCalismaServisi::dosyalariTeslimEt(const QStringList &yollar, bool kisiye) {
  if (dosyaTeslimi) {
    dosyaTeslimi(yollar, kisiye);
    return;
  }
  // Counted afresh on each call, so there is no separate total to keep in step when the list is
  // taken.
  qsizetype karakter = 0;
  for (const QString &y : std::as_const(erkenGelenDosyalar))
    karakter += y.size();
  qsizetype alinan = 0;
  for (const QString &y : yollar) {
    // Stops at the first path that does not fit and does not look for shorter ones, so what is
    // kept is an unbroken beginning of the hand-over. The character limit may be reached exactly:
    // with 2,097,150 held, a path of 2 characters fits and one of 3 does not.
    if (erkenGelenDosyalar.size() >= kErkenDosyaSiniri || karakter + y.size() > kErkenKarakterSiniri)
      break;
    erkenGelenDosyalar << y;
    karakter += y.size();
    ++alinan;
  }
  if (alinan < yollar.size())
    kaydet(QStringLiteral("bekleyen devir listesi dolu → %1 dosyadan %2 tanesi bırakıldı.")
               .arg(yollar.size())
               .arg(yollar.size() - alinan));
  // Set only when a path of this hand-over was really kept, and never cleared here: one hand-over
  // for a person marks the whole list until it is taken.
  if (kisiye && alinan > 0)
    erkenKisiye = true;
}

std::pair<QStringList, bool> TekilCalismaServisi::erkenDosyalariAl() {
  // List and flag leave together, so a second call returns an empty list and false and nothing is
  // delivered twice.
  return {std::exchange(erkenGelenDosyalar, {}), std::exchange(erkenKisiye, false)};
}

QCoro::Task<TekilCalismaServisi::Karar> TekilCalismaServisi::yalnizcaDevret(QStringList yollar, bool hemen,
                                                                            QString kisi, bool kisiye) {
  // Counted before the list is moved into devret(); the number is needed for the log afterwards.
  const int dosya = static_cast<int>(yollar.size());
  auto g = devret(std::move(yollar), hemen, std::move(kisi), kisiye, port());
  const DevirSonucu s = co_await g;
  co_return ortakKarar(s, dosya).value_or(Karar::Calis);
}

QCoro::Task<TekilCalismaServisi::Karar> TekilCalismaServisi::baslatilabilirMi(QStringList yollar, bool hemen,
                                                                              QString kisi, bool kisiye) {
  // Owning the port is the guard itself: whoever can listen is the single copy. All that follows
  // handles a port that is held by someone else.
  if (kilidiAl())
    co_return Karar::Calis;
  const quint16 p = port();
  const int dosya = static_cast<int>(yollar.size());
  auto g = devret(std::move(yollar), hemen, std::move(kisi), kisiye, p);
  const DevirSonucu s = co_await g;
  if (const std::optional<Karar> k = ortakKarar(s, dosya))
    co_return *k;

  if (s.durum == DevirSonucu::Yabanci) {
    kaydet(QStringLiteral("port %1 başka bir kullanıcının (uid %2) programında → bu kopya kendi başına açılıyor "
                          "(tekil çalışma ve yerel komutlar kapalı).")
               .arg(p)
               .arg(s.uid));
    co_return Karar::TekilsizCalis;
  }
  if (s.durum == DevirSonucu::Yok) {
    // The copy that held the port has just gone.
    if (kilidiAl())
      co_return Karar::Calis;
    uyar(QStringLiteral("port %1 ne alınabildi ne de bir kopya yanıt verdi → bu kopya çıkıyor; %2 dosya devredilmedi.")
             .arg(p)
             .arg(dosya));
    co_return Karar::Basarisiz;
  }

  // An older copy of ours, or one without a window, answered: it is told to quit and the
  // port is taken over.
  if (s.durum == DevirSonucu::Basiz)
    kaydet(QStringLiteral("penceresiz kopya (BASIZ) çalışıyor → QUIT gönderiliyor."));
  else
    kaydet(QStringLiteral("eski kopya (sürüm %1) tespit edildi → QUIT gönderiliyor.").arg(s.surum));
  auto quit = istekGonder("QUIT", p);
  // The reply is not examined, since only taking the port proves that the other copy has gone.
  co_await quit;
  // Each try waits first, giving the other copy time to close: 40 tries of 300 ms make about 12 s
  // before giving up.
  for (int deneme = 0; deneme < kDevralmaDenemesi; ++deneme) {
    auto ara = bekle(kDevralmaAraligiMs);
    co_await ara;
    if (kilidiAl()) {
      kaydet(QStringLiteral("port devralındı (%1 ms).").arg(kDevralmaAraligiMs * deneme));
      co_return Karar::Calis;
    }
  }
  uyar(QStringLiteral("port devralınamadı → eski kopya öne getirilip bu kopya çıkıyor; %1 dosya devredilmedi.")
           .arg(dosya));
  auto show = istekGonder("SHOW", p);
  // The answer makes no difference: this start has failed either way, and the files were not
  // handed over.
  co_await show;
  co_return Karar::Basarisiz;
}

// ---------------------------------------------------------------------------------------

namespace tekil_bicim {

std::optional<qint64> surumAyikla(const QString &yanit) {
  static const QRegularExpression desen(QStringLiteral("VERSION\\s+(\\d+)"));
  const QRegularExpressionMatch m = desen.match(yanit);
  if (!m.hasMatch())
    return std::nullopt;
  bool ok = false;
  const qint64 s = m.captured(1).toLongLong(&ok);
  // Digits beyond the range of qint64 count as no version and not as a huge one, which would pass
  // for a newer copy.
  if (!ok)
    return std::nullopt;
  return s;
}

QString devirIstegi(const QStringList &yollar, bool hemen, const QString &kisi, bool kisiye) {
  // Without paths the person and the flag are not sent either; the request merely brings the
  // window forward.
  if (yollar.isEmpty())
    return QStringLiteral("SHOW");
  const QByteArray dizi = QJsonDocument(QJsonArray::fromStringList(yollar)).toJson(QJsonDocument::Compact);
  if (!kisi.isEmpty()) {
    // The keys go in this order on the wire; QJsonDocument would sort them.
    QByteArray ad = QJsonDocument(QJsonArray{kisi}).toJson(QJsonDocument::Compact);
    // The name is serialised inside an array to get its quotes and escapes, then the brackets are
    // cut off: ["Ali"] has 7 bytes, and the 5 from index 1 are "Ali" with its quotes.
    ad = ad.mid(1, ad.size() - 2);
    const QByteArray nesne =
        "{\"kisi\":" + ad + ",\"dosyalar\":" + dizi + ",\"hemen\":" + (hemen ? "true" : "false") + "}";
    return QStringLiteral("KISIAD ") + QString::fromLatin1(nesne.toBase64());
  }
  // For the single path /a the array ["/a"] gives "GONDER WyIvYSJd". hemen has no place in these
  // two forms and is dropped without a person's name.
  return (kisiye ? QStringLiteral("KISIYE ") : QStringLiteral("GONDER ")) + QString::fromLatin1(dizi.toBase64());
}

} // namespace tekil_bicim

} // namespace kavilo
