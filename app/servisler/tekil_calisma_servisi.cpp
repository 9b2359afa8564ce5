/*
 * Lets one copy of the program hold a local TCP port and later starts talk to it. A start first
 * tries to listen; if that fails it asks the holder's version, then either hands its paths over or
 * makes the holder quit and retries the port. On the holding side each accepted socket is checked
 * for its owner and wrapped in an object that gathers one line, acts on it, replies and closes.
 * Coroutines keep guarded pointers to these objects, since a client can vanish during a wait. The
 * hooks and the early paths are shared static state.
 */
#include "servisler/tekil_calisma_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>

#include <qcoro/qcorofuture.h>

#include <cstring>
#include <unistd.h>

namespace kavilo {

namespace {

// Without noquote() the text would be put in quotes and the quotes inside its JSON escaped.
void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("TekilCalisma: ") + metin; }

// ---------------------------------------------------------------------------------------
// Client side of one request.

class _Istemci : public QObject {
public:
  // Serves one request and deletes itself when it is settled, so it must be made with new and its
  // future taken before baslat().
  _Istemci() : zaman_(saat().zamanlayiciYap()) { sonuc_.start(); }

  QFuture<std::optional<QByteArray>> gelecek() { return sonuc_.future(); }

  void baslat(quint16 port, QByteArray satir) {
    connect(&soket_, &QTcpSocket::connected, this, [this, satir] {
      // The connect limit gives way to the reply limit: up to 2 s to connect, then a fresh 4 s for
      // the whole reply, which arriving bytes do not extend.
      zaman_->durdur();
      soket_.write(satir + '\n');
      soket_.flush();
      // The reply counts only when the server closes within the time: a late end is "".
      zaman_->baslat(TekilCalismaServisi::kYanitZamanAsimiMs, false, [this] { bitir(QByteArray()); });
    });
    connect(&soket_, &QTcpSocket::readyRead, this, [this] { gelen_ += soket_.readAll(); });
    // The server marks the end of a reply by closing, so only here is it complete; the last bytes
    // may still be unread.
    connect(&soket_, &QTcpSocket::disconnected, this, [this] {
      gelen_ += soket_.readAll();
      bitir(gelen_);
    });
    connect(&soket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError hata) {
      if (hata == QAbstractSocket::RemoteHostClosedError)
        return; // the normal end of a reply: `disconnected` follows
      // Any other failure, a refused connection for instance, gives none, which callers can tell
      // from an empty reply.
      bitir(std::nullopt);
    });
    // Handlers and time limit are in place before connecting, so an immediate failure settles the
    // future too.
    zaman_->baslat(TekilCalismaServisi::kBaglanmaZamanAsimiMs, false, [this] { bitir(std::nullopt); });
    soket_.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  }

private:
  // Settles the future once. abort() can itself emit `disconnected` and lead back here, so bitti_
  // is set before anything else. Deletion is deferred because this runs inside handlers of soket_
  // and zaman_, which are members of the object being deleted.
  void bitir(std::optional<QByteArray> yanit) {
    if (bitti_)
      return;
    bitti_ = true;
    zaman_->durdur();
    sonuc_.addResult(std::move(yanit));
    sonuc_.finish();
    soket_.abort();
    deleteLater();
  }

  QTcpSocket soket_;
  std::unique_ptr<Zamanlayici> zaman_;
  QByteArray gelen_;
  QPromise<std::optional<QByteArray>> sonuc_;
  bool bitti_ = false;
};

// ---------------------------------------------------------------------------------------
// Server side of one connection.

class _Baglanti : public QObject {
public:
  // Takes the socket over as its child. okunabilir() is called by hand at the end because bytes
  // may have arrived before readyRead was connected, and no new signal would announce them.
  _Baglanti(QTcpSocket *soket, TekilSunucu *sunucu)
      : QObject(sunucu), soket_(soket), cikis_(sunucu->secenekler().cikis), surum_(sunucu->secenekler().surum),
        bosta_(saat().zamanlayiciYap()) {
    soket_->setParent(this);
    connect(soket_, &QTcpSocket::readyRead, this, &_Baglanti::okunabilir);
    connect(soket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
    bostaSaymayiBaslat();
    okunabilir();
  }

  void yaz(const QByteArray &bayt) {
    if (soket_->state() == QAbstractSocket::ConnectedState)
      soket_->write(bayt); // a failing write shows as a closed connection; nothing to do
  }
  // Closes after the queued reply has gone out.
  void kapat() {
    // An unconnected socket emits no further `disconnected`, so nothing else would free this
    // object.
    if (soket_->state() == QAbstractSocket::UnconnectedState)
      deleteLater();
    else
      soket_->disconnectFromHost();
  }
  // Drops the connection together with any unsent reply. The handlers are cut first, so that
  // abort() does not come back into this object.
  void yokEt() {
    disconnect(soket_, nullptr, this, nullptr);
    soket_->abort();
    deleteLater();
  }

private:
  // Called again for each chunk that brings no line feed, so the 30 s measure silence and not the
  // total time of a slow request.
  void bostaSaymayiBaslat() {
    bosta_->baslat(TekilCalismaServisi::kBostaZamanAsimiMs, false, [this] {
      _kaydet(QStringLiteral("bağlantı %1 s boyunca istek göndermedi → kapatıldı.")
                  .arg(TekilCalismaServisi::kBostaZamanAsimiMs / 1000));
      yokEt();
    });
  }

  // Gathers bytes up to the first line feed. Whatever follows it is ignored: satirAlindi_ allows
  // one request per connection.
  void okunabilir() {
    if (satirAlindi_)
      return;
    tampon_ += soket_->readAll();
    const qsizetype lf = tampon_.indexOf('\n');
    // Without a line feed the whole buffer counts, with one only the part before it: a line of
    // exactly 8 MiB passes, even when extra bytes follow it.
    const bool fazla = lf < 0 ? tampon_.size() > TekilCalismaServisi::kIstekSiniri : lf > TekilCalismaServisi::kIstekSiniri;
    if (fazla) {
      _kaydet(QStringLiteral("istek %1 MiB sınırını aşıyor → bağlantı kapatıldı.")
                  .arg(TekilCalismaServisi::kIstekSiniri / (1024 * 1024)));
      yokEt();
      return;
    }
    if (lf < 0) {
      bostaSaymayiBaslat();
      return;
    }
    satirAlindi_ = true;
    // The idle limit covers the request alone; a command may take longer than 30 s to answer.
    bosta_->durdur();
    disconnect(soket_, &QTcpSocket::readyRead, this, &_Baglanti::okunabilir);
    // trimmed() also removes a carriage return, so "PING\r\n" is read as PING.
    isle(tampon_.trimmed());
  }

  void isle(const QByteArray &istek);

  QTcpSocket *soket_;
  std::function<void()> cikis_;
  int surum_;
  std::unique_ptr<Zamanlayici> bosta_;
  QByteArray tampon_;
  bool satirAlindi_ = false;
};

// A JSON value turned into text: a string as it is, anything else in its JSON form.
QString _metin(const QJsonValue &d) {
  switch (d.type()) {
  case QJsonValue::String:
    return d.toString();
  case QJsonValue::Bool:
    return d.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  case QJsonValue::Null:
  case QJsonValue::Undefined:
    return QStringLiteral("null");
  case QJsonValue::Double:
    // 17 significant digits let a double be read back unchanged: 5 gives "5", 0.1 gives
    // "0.10000000000000001".
    return QString::number(d.toDouble(), 'g', 17);
  case QJsonValue::Array:
    return QString::fromUtf8(QJsonDocument(d.toArray()).toJson(QJsonDocument::Compact));
  case QJsonValue::Object:
    return QString::fromUtf8(QJsonDocument(d.toObject()).toJson(QJsonDocument::Compact));
  }
  return {};
}

// The payload after the 7-character command word: base64 of UTF-8 JSON. Throws with
// the reason when any layer is not what it should be.
QJsonDocument _yukuCoz(const QByteArray &istek) {
  // The abort option makes a stray character a failure; by default it would be skipped and the
  // rest decoded.
  const auto b64 = QByteArray::fromBase64Encoding(istek.mid(7).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!b64)
    throw std::runtime_error("geçersiz base64");
  // Stateless makes a character cut off at the end an error instead of holding its bytes for a
  // next call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString metin = utf8(*b64);
  if (utf8.hasError())
    throw std::runtime_error("geçersiz UTF-8");
  QJsonParseError hata{};
  QJsonDocument belge = QJsonDocument::fromJson(metin.toUtf8(), &hata);
  if (hata.error != QJsonParseError::NoError)
    throw std::runtime_error("geçersiz JSON: " + hata.errorString().toStdString());
  return belge;
}

// Elements that are not strings are converted, not refused: ["/a", 5] gives "/a" and "5".
QStringList _metinListesi(const QJsonArray &dizi) {
  QStringList l;
  l.reserve(dizi.size());
  for (const QJsonValue &d : dizi)
    l << _metin(d);
  return l;
}

// Logs a hand-over as compact JSON, where a line feed inside a path is escaped and cannot split
// the log line. Only KISIAD passes `kisi` and `hemen`; for the other words these keys are left
// out.
void _devirKaydet(const char *komut, const QStringList &yollar, bool kisiye, const std::optional<QString> &kisi,
                  std::optional<bool> hemen) {
  QJsonObject o{{QStringLiteral("dosyalar"), QJsonArray::fromStringList(yollar)},
                {QStringLiteral("kisiye"), kisiye}};
  if (kisi)
    o.insert(QStringLiteral("kisi"), *kisi);
  if (hemen)
    o.insert(QStringLiteral("hemen"), *hemen);
  _kaydet(QStringLiteral("devir alındı (%1): %2")
              .arg(QLatin1String(komut), QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))));
}

// Waits for the window hook and swallows whatever it throws, so that _gosterVeTamamla() still
// reaches its reply. An unset hook counts as done.
QCoro::Task<void> _pencereyiGosterHatasiz() {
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
QCoro::Task<void> _gosterVeTamamla(QPointer<_Baglanti> b, bool goster) {
  if (goster) {
    auto g = _pencereyiGosterHatasiz();
    co_await std::move(g);
  }
  // Showing the window may outlast the client, which gives up after 4 s; the connection object can
  // be gone by now.
  if (!b)
    co_return;
  b->yaz("OK\n");
  b->kapat();
}

// Runs the LIST or SEND handler, whose lines are queued as it writes them. Its end closes the
// connection, which tells the client that the reply is complete; a std::exception drops the
// connection instead. The writer tests `b` for each line, so a handler may go on writing after the
// client has left.
QCoro::Task<void> _komutCalistir(QPointer<_Baglanti> b, QString istek) {
  // A copy, so that the running handler stays alive if the hook is replaced during the wait.
  auto isleyici = TekilCalismaServisi::komutIsleyici;
  TekilCalismaServisi::YanitYazici yazici = [b](const QString &satir) {
    if (b)
      b->yaz(satir.toUtf8() + '\n');
  };
  try {
    auto g = isleyici(std::move(istek), yazici);
    co_await std::move(g);
  } catch (const std::exception &e) {
    _kaydet(QStringLiteral("komut işlenemedi: ") + QString::fromUtf8(e.what()));
    if (b)
      b->yokEt();
    co_return;
  }
  if (b)
    b->kapat();
}

// The hook comes by value because the connection it was copied from may be deleted during the
// wait.
QCoro::Task<void> _bekleVeCik(std::function<void()> cikis) {
  auto b = bekle(TekilCalismaServisi::kQuitGecikmesiMs);
  co_await b;
  if (cikis)
    cikis();
  else
    QCoreApplication::exit(0);
}

// Acts on the connection's single request. Words with a payload match by prefix, space included;
// the others must be the whole line. So "ping" is answered, while "PING x" and a bare "LIST" fall
// through to the close without a reply.
void _Baglanti::isle(const QByteArray &istek) {
  // Upper case serves the comparison of words only; payloads are taken from `istek`, because
  // base64 depends on case.
  const QByteArray buyuk = istek.toUpper();
  QPointer<_Baglanti> ben(this);

  if (buyuk.startsWith("LIST ") || buyuk.startsWith("SEND ")) {
    if (!TekilCalismaServisi::komutIsleyici) {
      yaz(QStringLiteral("ERR: komut sistemi hazır değil\n").toUtf8());
      kapat();
      return;
    }
    arkaPlandaBaslat(_komutCalistir(ben, QString::fromLatin1(istek)), QStringLiteral("TekilCalisma"));
    return;
  }

  if (buyuk.startsWith("KISIAD ")) {
    bool goster = false;
    try {
      const QJsonDocument belge = _yukuCoz(istek);
      if (!belge.isObject())
        throw std::runtime_error("JSON nesnesi değil");
      const QJsonObject o = belge.object();
      const QJsonValue dosyalar = o.value(QStringLiteral("dosyalar"));
      if (!dosyalar.isArray())
        throw std::runtime_error("\"dosyalar\" bir dizi değil");
      const QJsonValue kisi = o.value(QStringLiteral("kisi"));
      // Without this test a missing key would pass through _metin() and become the name "null".
      const QString ad = kisi.isUndefined() ? QString() : _metin(kisi).trimmed();
      // Only a JSON true counts; 1 or "true" gives false.
      const bool hemen = o.value(QStringLiteral("hemen")).isBool() && o.value(QStringLiteral("hemen")).toBool();
      const QStringList yollar = _metinListesi(dosyalar.toArray());
      _devirKaydet("KISIAD", yollar, true, ad, hemen);
      // Person and flag are set before the delivery, because the receiver is called directly from
      // it and may read them there.
      TekilCalismaServisi::bekleyenKisi = ad;
      TekilCalismaServisi::bekleyenHemen = hemen;
      TekilCalismaServisi::dosyalariTeslimEt(yollar, true);
      goster = true;
    } catch (const std::exception &e) {
      _kaydet(QStringLiteral("KISIAD çözülemedi: ") + QString::fromUtf8(e.what()));
    }
    // A payload that could not be read is answered with "OK" as well; only the window is not
    // brought forward.
    arkaPlandaBaslat(_gosterVeTamamla(ben, goster), QStringLiteral("TekilCalisma"));
    return;
  }

  // Both words carry the same array of paths and differ in the flag passed on.
  if (buyuk.startsWith("GONDER ") || buyuk.startsWith("KISIYE ")) {
    const bool kisiye = buyuk.startsWith("KISIYE ");
    bool goster = false;
    try {
      const QJsonDocument belge = _yukuCoz(istek);
      if (!belge.isArray())
        throw std::runtime_error("JSON dizisi değil");
      const QStringList yollar = _metinListesi(belge.array());
      _devirKaydet(kisiye ? "KISIYE" : "GONDER", yollar, kisiye, std::nullopt, std::nullopt);
      TekilCalismaServisi::dosyalariTeslimEt(yollar, kisiye);
      goster = true;
    } catch (const std::exception &e) {
      _kaydet(QStringLiteral("GONDER çözülemedi: ") + QString::fromUtf8(e.what()));
    }
    arkaPlandaBaslat(_gosterVeTamamla(ben, goster), QStringLiteral("TekilCalisma"));
    return;
  }

  if (buyuk == "PING") {
    yaz("VERSION " + QByteArray::number(surum_) + '\n');
    kapat();
    return;
  }
  if (buyuk == "SHOW") {
    arkaPlandaBaslat(_gosterVeTamamla(ben, true), QStringLiteral("TekilCalisma"));
    return;
  }
  if (buyuk == "QUIT") {
    yaz("OK\n");
    // The process ends once our side of the connection is closed and the reply is out.
    auto bir = std::make_shared<bool>(false);
    auto cikis = cikis_;
    auto devam = [bir, cikis] {
      if (*bir)
        return;
      *bir = true;
      _kaydet(QStringLiteral("QUIT alındı → kapanıyor."));
      arkaPlandaBaslat(_bekleVeCik(cikis), QStringLiteral("TekilCalisma"));
    };
    // The handler holds copies instead of `this` and is bound to the application object, so it
    // does not depend on the connection object, which deletes itself on the same signal.
    connect(soket_, &QTcpSocket::disconnected, QCoreApplication::instance(), devam);
    // A socket that has already closed will not signal again, so the step is run directly; `bir`
    // keeps it from running twice.
    if (soket_->state() == QAbstractSocket::UnconnectedState)
      devam();
    kapat();
    return;
  }
  kapat(); // anything else: no reply
}

// ---------------------------------------------------------------------------------------
// Owner of a connecting socket.

std::optional<uint> _esinUidsi(const QTcpSocket &s) {
  for (const bool v6 : {false, true}) {
    // The peer's row: its local end is our remote end and the other way round.
    const QByteArray yerel = tekil_bicim::cekirdekUcu(s.peerAddress(), s.peerPort(), v6);
    const QByteArray uzak = tekil_bicim::cekirdekUcu(s.localAddress(), s.localPort(), v6);
    if (yerel.isEmpty() || uzak.isEmpty())
      continue;
    QFile f(v6 ? QStringLiteral("/proc/net/tcp6") : QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
      continue;
    if (const std::optional<uint> uid = tekil_bicim::tcpTablosundanUid(f.readAll(), yerel, uzak))
      return uid;
  }
  return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------------------

TekilSunucu::TekilSunucu(Secenekler secenekler, QObject *ebeveyn)
    : QObject(ebeveyn), secenekler_(std::move(secenekler)), dinleyici_(new QTcpServer(this)) {
  connect(dinleyici_, &QTcpServer::newConnection, this, &TekilSunucu::baglantilariAl);
}

TekilSunucu::~TekilSunucu() = default;

bool TekilSunucu::dinle(quint16 port) {
  // Already listening counts as success whatever `port` says, so kilidiAl() can be repeated.
  if (dinleyici_->isListening())
    return true;
  return dinleyici_->listen(QHostAddress(QHostAddress::LocalHost), port);
}

void TekilSunucu::kapat() { dinleyici_->close(); }

bool TekilSunucu::dinliyorMu() const { return dinleyici_->isListening(); }

// Takes every waiting socket. The owner is looked up before a _Baglanti exists, so a refused
// connection never gets as far as a command. A client that has already closed may have no live row
// left and is then refused too.
void TekilSunucu::baglantilariAl() {
  while (QTcpSocket *s = dinleyici_->nextPendingConnection()) {
    const std::optional<uint> uid = _esinUidsi(*s);
    if (!uid || *uid != ::getuid()) {
      _kaydet(uid ? QStringLiteral("başka bir kullanıcının (uid %1) bağlantısı reddedildi.").arg(*uid)
                  : QStringLiteral("bağlantının sahibi belirlenemedi → reddedildi."));
      s->abort();
      s->deleteLater();
      continue;
    }
    // A child of this server that deletes itself when its connection ends.
    new _Baglanti(s, this);
  }
}

// ---------------------------------------------------------------------------------------

quint16 TekilCalismaServisi::port() {
  const QString deger = qEnvironmentVariable("KAVILO_TEKIL_PORT");
  if (deger.isEmpty())
    return kVarsayilanPort;
  bool ok = false;
  const uint p = deger.toUInt(&ok);
  // 0 is refused because listen() takes it as "any free port", and copies would not find each
  // other; 70000 parses but lies above 65535. The message comes once per process, since port() is
  // called repeatedly.
  if (!ok || p == 0 || p > 65535) {
    static bool bildirildi = false;
    if (!bildirildi) {
      bildirildi = true;
      _kaydet(QStringLiteral("KAVILO_TEKIL_PORT geçersiz (%1) → %2 kullanılıyor.").arg(deger).arg(kVarsayilanPort));
    }
    return kVarsayilanPort;
  }
  return static_cast<quint16>(p);
}

// The bound port is the lock: listening fails while another process holds it, and the system frees
// it when that process ends, even after a crash.
bool TekilCalismaServisi::kilidiAl() {
  if (!sunucu_) {
    sunucu_ = new TekilSunucu(QCoreApplication::instance());
    // The application object owns the server; clearing the pointer keeps a later call from using a
    // deleted one.
    QObject::connect(sunucu_, &QObject::destroyed, [] { sunucu_ = nullptr; });
  }
  return sunucu_->dinle(port());
}

QCoro::Task<std::optional<QString>> TekilCalismaServisi::komutGonder(QString satir, quint16 hedefPort) {
  auto *istemci = new _Istemci;
  QFuture<std::optional<QByteArray>> gelecek = istemci->gelecek();
  // toLatin1() cannot carry characters outside Latin-1, which is why paths and names travel as
  // base64.
  istemci->baslat(hedefPort, satir.toLatin1());
  const std::optional<QByteArray> yanit = co_await gelecek;
  if (!yanit)
    co_return std::nullopt;
  co_return QString::fromLatin1(*yanit);
}

// No connection, an empty reply and a reply without a number all give none, and baslatilabilirMi()
// then treats the other copy as an old one.
QCoro::Task<std::optional<qint64>> TekilCalismaServisi::digerKopyaninSurumu(quint16 hedefPort) {
  auto g = komutGonder(QStringLiteral("PING"), hedefPort);
  const std::optional<QString> yanit = co_await g;
  if (!yanit)
    co_return std::nullopt;
  co_return tekil_bicim::surumAyikla(*yanit);
}

// Until the hook is set, calls add up in one list with one flag: a GONDER followed by a KISIYE
// leaves the paths of both with erkenKisiye true.
void TekilCalismaServisi::dosyalariTeslimEt(const QStringList &yollar, bool kisiye) {
  if (dosyaTeslimi) {
    dosyaTeslimi(yollar, kisiye);
    return;
  }
  erkenGelenDosyalar += yollar;
  if (kisiye)
    erkenKisiye = true;
}

QCoro::Task<bool> TekilCalismaServisi::baslatilabilirMi(QStringList yollar, bool hemen, QString kisi, bool kisiye) {
  // Listening is tried before asking, so the bind itself decides and two simultaneous starts
  // cannot both win.
  if (kilidiAl())
    co_return true;
  const quint16 p = port();
  auto sorgu = digerKopyaninSurumu(p);
  const std::optional<qint64> surum = co_await sorgu;

  // A copy reporting 416, or giving no usable answer, is told to quit; 417 or above is left
  // running.
  if (!surum || *surum < kSurum) {
    _kaydet(QStringLiteral("eski kopya (sürüm %1) tespit edildi → QUIT gönderiliyor.")
                .arg(surum ? QString::number(*surum) : QStringLiteral("null")));
    auto quit = komutGonder(QStringLiteral("QUIT"), p);
    co_await quit;
    // The old copy needs time to reply, close and leave its event loop, so the port is tried up to
    // 40 times at 300 ms intervals, about 12 s in all.
    for (int deneme = 0; deneme < kDevralmaDenemesi; ++deneme) {
      auto ara = bekle(kDevralmaAraligiMs);
      co_await ara;
      if (kilidiAl()) {
        _kaydet(QStringLiteral("port devralındı (%1 ms).").arg(kDevralmaAraligiMs * deneme));
        co_return true;
      }
    }
    _kaydet(QStringLiteral("port devralınamadı → eski kopya öne getirilip bu kopya çıkıyor."));
    auto show = komutGonder(QStringLiteral("SHOW"), p);
    co_await show;
    co_return false;
  }

  // Awaited all the same: the request goes out through the event loop, and ending the process
  // sooner could lose it.
  auto devir = komutGonder(tekil_bicim::devirIstegi(yollar, hemen, kisi, kisiye), p);
  co_await devir; // the reply is not looked at
  _kaydet(QStringLiteral("aynı/yeni kopya çalışıyor (sürüm %1) → öne getirildi, bu kopya çıkıyor.").arg(*surum));
  co_return false;
}

// ---------------------------------------------------------------------------------------

namespace tekil_bicim {

std::optional<qint64> surumAyikla(const QString &yanit) {
  static const QRegularExpression desen(QStringLiteral("VERSION\\s+(\\d+)"));
  const QRegularExpressionMatch m = desen.match(yanit);
  if (!m.hasMatch())
    return std::nullopt;
  bool ok = false;
  // A number too large for qint64 fails here and counts as no version.
  const qint64 s = m.captured(1).toLongLong(&ok);
  if (!ok)
    return std::nullopt;
  return s;
}

QString devirIstegi(const QStringList &yollar, bool hemen, const QString &kisi, bool kisiye) {
  if (yollar.isEmpty())
    return QStringLiteral("SHOW");
  const QByteArray dizi = QJsonDocument(QJsonArray::fromStringList(yollar)).toJson(QJsonDocument::Compact);
  if (!kisi.isEmpty()) {
    // The keys go in this order on the wire; QJsonDocument would sort them.
    QByteArray ad = QJsonDocument(QJsonArray{kisi}).toJson(QJsonDocument::Compact);
    // For Ali the array ["Ali"] loses its brackets and leaves "Ali", already quoted and escaped
    // for the object built by hand.
    ad = ad.mid(1, ad.size() - 2);
    const QByteArray nesne = "{\"kisi\":" + ad + ",\"dosyalar\":" + dizi + ",\"hemen\":" + (hemen ? "true" : "false") + "}";
    return QStringLiteral("KISIAD ") + QString::fromLatin1(nesne.toBase64());
  }
  // Base64 contains neither line feeds nor characters outside Latin-1, so any path fits into one
  // request line.
  return (kisiye ? QStringLiteral("KISIYE ") : QStringLiteral("GONDER ")) + QString::fromLatin1(dizi.toBase64());
}

QByteArray cekirdekUcu(const QHostAddress &adres, quint16 port, bool v6) {
  QByteArray sonuc;
  auto kelime = [&sonuc](const quint8 *p) {
    quint32 k;
    std::memcpy(&k, p, 4); // the kernel prints each network-order word as a native integer
    sonuc += QByteArray::number(k, 16).rightJustified(8, '0').toUpper();
  };
  bool v4mu = false;
  const quint32 v4 = adres.toIPv4Address(&v4mu);
  if (!v6) {
    if (!v4mu)
      return {};
    const quint8 b[4] = {quint8(v4 >> 24), quint8(v4 >> 16), quint8(v4 >> 8), quint8(v4)};
    kelime(b);
  } else {
    const Q_IPV6ADDR a = v4mu ? QHostAddress(QStringLiteral("::ffff:") + QHostAddress(v4).toString()).toIPv6Address()
                              : adres.toIPv6Address();
    for (int i = 0; i < 16; i += 4)
      kelime(&a.c[i]);
  }
  // The port is written as a plain number, without the byte swap of the address: 34809 gives
  // "87F9".
  return sonuc + ':' + QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
}

// Counted from 0, column 1 is the local end, 2 the remote end, 7 the uid and 9 the inode. Both
// ends must match, because connections to the same server share its port. The heading row has
// enough columns but fails the address comparison.
std::optional<uint> tcpTablosundanUid(const QByteArray &tablo, const QByteArray &yerelUc, const QByteArray &uzakUc) {
  for (const QByteArray &satir : tablo.split('\n')) {
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode …
    const QList<QByteArray> a = satir.simplified().split(' ');
    // A socket without an inode (time-wait) belongs to nobody any more.
    if (a.size() < 10 || a[9] == "0" || a[1].toUpper() != yerelUc || a[2].toUpper() != uzakUc)
      continue;
    bool ok = false;
    const uint uid = a[7].toUInt(&ok);
    if (ok)
      return uid;
  }
  return std::nullopt;
}

} // namespace tekil_bicim

} // namespace kavilo
