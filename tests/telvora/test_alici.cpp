/*
 * Runs the receiver as a node process and talks to it in lines: JSON commands go to its stdin, and
 * its stdout brings back the port, received messages, connection changes and acknowledgements.
 * oku() sorts those lines into the members as output arrives. komut() numbers each command and
 * waits for its acknowledgement, so tests can call it like a plain function. The waiting goes
 * through aliciBekle(), because the session under test shares the thread and needs its events
 * handled meanwhile.
 */
#include "test_alici.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <functional>

namespace telvora::test {

namespace {
// Waits on the receiver's output while the caller's event loop keeps running.
bool aliciBekle(QProcess &node, const std::function<bool()> &kosul, int sureMs) {
  QElapsedTimer t;
  t.start();
  while (!kosul()) {
    if (t.elapsed() > sureMs || node.state() == QProcess::NotRunning)
      return kosul();
    // Both halves matter: processEvents() serves the session's sockets, and waitForReadyRead()
    // sleeps up to 5 ms for receiver output instead of spinning, running oku() through the signal.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!kosul())
      node.waitForReadyRead(5);
  }
  return true;
}
} // namespace

QString jsonMetni(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

QString aliciDurumu(const QJsonArray &uygulamalar, double seviye, std::optional<qint64> istek) {
  QJsonObject o{{"type", "RECEIVER_STATUS"},
                {"status", QJsonObject{{"applications", uygulamalar}, {"volume", QJsonObject{{"level", seviye}}}}}};
  if (istek)
    o.insert("requestId", double(*istek));
  return jsonMetni(o);
}

QString medyaDurumu(qint64 oturum, const QString &durum, std::optional<qint64> istek, const QString &bosNedeni,
                    double zaman) {
  QJsonObject giris{{"mediaSessionId", double(oturum)}, {"playerState", durum}, {"currentTime", zaman}};
  // idleReason is left out rather than sent empty, as requestId is when the status answers no
  // request.
  if (!bosNedeni.isEmpty())
    giris.insert("idleReason", bosNedeni);
  QJsonObject o{{"type", "MEDIA_STATUS"}, {"status", QJsonArray{giris}}};
  if (istek)
    o.insert("requestId", double(*istek));
  return jsonMetni(o);
}

TestAlici::TestAlici() {
  if (QStandardPaths::findExecutable("node").isEmpty()) {
    neden_ = "node yok";
    return;
  }
  if (!QDir(QStringLiteral(KAVILO_TELVORA_ALICI_MODULLERI "/castv2")).exists()) {
    neden_ = "npm ci olmadı (build/telvora_alici/npm-ci.log)";
    return;
  }
  const QString anahtar = klasor_.filePath("anahtar.pem"), sert = klasor_.filePath("sertifika.pem");
  QProcess openssl;
  openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-subj", "/CN=test-alici", "-days", "1", "-keyout", anahtar, "-out", sert});
  if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
    neden_ = "openssl sertifika vermedi: " + QString::fromUtf8(openssl.readAllStandardError());
    return;
  }
  QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
  ortam.insert("NODE_PATH", QStringLiteral(KAVILO_TELVORA_ALICI_MODULLERI));
  node_.setProcessEnvironment(ortam);
  node_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Connected before the start so that the PORT line is not missed; port_ stays 0 until oku() has
  // read it.
  QObject::connect(&node_, &QProcess::readyReadStandardOutput, [this] { oku(); });
  node_.start("node", {QStringLiteral(KAVILO_TELVORA_ALICI_BETIKLERI "/alici.js"), anahtar, sert});
  if (!aliciBekle(node_, [this] { return port_ != 0; }, 30000))
    neden_ = "alıcı başlamadı: " + QString::fromUtf8(tampon_);
}

TestAlici::~TestAlici() {
  if (node_.state() == QProcess::NotRunning)
    return;
  node_.closeWriteChannel();
  // Closing stdin gave the process an end of input; if it is still running three seconds later it
  // is killed, then waited for again.
  if (!node_.waitForFinished(3000)) {
    node_.kill();
    node_.waitForFinished(3000);
  }
}

void TestAlici::oku() {
  tampon_ += node_.readAllStandardOutput();
  int son;
  // Output may break off mid-line, so only text up to a newline is taken and the rest waits. "PORT
  // 41" followed by "235" and a newline gives port 41235, not 41.
  while ((son = tampon_.indexOf('\n')) >= 0) {
    const QByteArray satir = tampon_.left(son);
    tampon_.remove(0, son + 1);
    if (satir.startsWith("PORT ")) {
      port_ = quint16(satir.mid(5).trimmed().toUInt());
      continue;
    }
    const QJsonObject o = QJsonDocument::fromJson(satir).object();
    if (o.contains("m")) {
      const QJsonObject m = o.value("m").toObject();
      alinanlar_.append(CastMessage::text(m.value("sourceId").toString(), m.value("destinationId").toString(),
                                          m.value("namespace").toString(), m.value("data").toString()));
    } else if (o.contains("baglandi")) {
      sonBaglanti_ = o.value("baglandi").toString();
      ++baglantiSayisi_;
    } else if (o.contains("kapandi")) {
      // A close reported for an older connection is ignored, so it cannot clear the name of a
      // newer one.
      if (o.value("kapandi").toString() == sonBaglanti_)
        sonBaglanti_.clear();
    } else if (o.contains("tamam")) {
      tamamlanan_ = o.value("tamam").toInt();
    } else if (!satir.trimmed().isEmpty()) {
      qWarning("test alıcısı: %s", satir.constData());
    }
  }
}

void TestAlici::komut(QJsonObject k) {
  if (!calisiyor())
    return;
  const int sira = ++sira_;
  k.insert("seq", sira);
  node_.write(QJsonDocument(k).toJson(QJsonDocument::Compact) + '\n');
  // Once the number is seen, oku() has also handled the lines printed before the acknowledgement.
  // A timeout only logs a warning.
  if (!aliciBekle(node_, [this, sira] { return tamamlanan_ >= sira; }, 20000))
    qWarning("test alıcısı komutu yanıtlamadı: %s", QJsonDocument(k).toJson(QJsonDocument::Compact).constData());
}

void TestAlici::betikAyarla(const QString &ad) { komut({{"betik", ad}}); }

void TestAlici::gonder(const QString &ns, const QString &kaynak, const QString &yuk, const QString &hedef) {
  komut({{"gonder", QJsonObject{{"ns", ns}, {"kaynak", kaynak}, {"hedef", hedef}, {"yuk", yuk}}}});
}

void TestAlici::baglantiyiKes() { komut({{"kes", true}}); }

void TestAlici::oldur() {
  node_.kill();
  node_.waitForFinished(5000);
  // A killed process cannot print its closing line, so bagli() has to be turned false by hand.
  sonBaglanti_.clear();
}

// Parses the payloads afresh on each call and returns copies in arrival order, so a result does
// not grow as further messages come in.
QList<QJsonObject> TestAlici::turdekiler(const QString &tur) const {
  QList<QJsonObject> out;
  for (const auto &m : alinanlar_) {
    const QJsonObject o = QJsonDocument::fromJson(m.payloadUtf8.toUtf8()).object();
    if (o.value("type").toString() == tur)
      out.append(o);
  }
  return out;
}

} // namespace telvora::test
