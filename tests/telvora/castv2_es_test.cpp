// Our CastV2 wire against an independent one (the npm packages castv2 and castv2-client as
// tests/telvora/alici/package-lock.json pins them): castv2-client launches and loads on
// the test receiver, and castv2's Server decodes our channel's frames and we decode its.

#include "telvora/cast_v2_channel.h"

#include "destek/test_ortami.h"
#include "oturum_yardimcisi.h"
#include "test_alici.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace telvora;
using namespace telvora::test;
using kavilo::test::bekleKadar;

namespace {

// Checks for node and the installed npm modules. `neden` must point to a string and is written
// only when the result is false, to become the skip message.
bool esHazir(QString *neden) {
  if (QStandardPaths::findExecutable("node").isEmpty()) {
    *neden = "node yok";
    return false;
  }
  if (!QDir(QStringLiteral(KAVILO_TELVORA_ALICI_MODULLERI "/castv2-client")).exists()) {
    *neden = "npm ci olmadı (build/telvora_alici/npm-ci.log)";
    return false;
  }
  return true;
}

void nodeBaslat(QProcess &p, const QString &betik, const QStringList &arglar) {
  QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
  // NODE_PATH lets the scripts find their modules although these are installed outside the
  // scripts' own directory.
  ortam.insert("NODE_PATH", QStringLiteral(KAVILO_TELVORA_ALICI_MODULLERI));
  p.setProcessEnvironment(ortam);
  // Merging stderr into stdout puts a script's error trace into the output that the failure
  // messages print.
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start("node", QStringList{QStringLiteral(KAVILO_TELVORA_ALICI_BETIKLERI "/") + betik} + arglar);
}

} // namespace

TEST(CastV2Esi, Castv2ClientTestAlicidaBaslatirVeYukler) {
  QString neden;
  if (!esHazir(&neden))
    GTEST_SKIP() << neden.toStdString() << ": castv2-client testi atlandı";
  TestAlici alici;
  ASSERT_TRUE(alici.calisiyor()) << alici.neden().toStdString();
  QProcess istemci;
  nodeBaslat(istemci, "istemci.js", {"127.0.0.1", QString::number(alici.port())});
  ASSERT_TRUE(bekleKadar([&] { return istemci.state() == QProcess::NotRunning; }, 60000));
  const QString cikti = QString::fromUtf8(istemci.readAll());
  EXPECT_EQ(istemci.exitCode(), 0) << cikti.toStdString();
  EXPECT_TRUE(cikti.contains("LAUNCHED web-1")) << cikti.toStdString();
  EXPECT_TRUE(cikti.contains("LOADED PLAYING 1")) << cikti.toStdString();
  // Checks what the receiver recorded, not only what the client reported. The ASSERT on the count
  // must come first, since first() needs a non-empty list.
  ASSERT_EQ(alici.turdekiler("LAUNCH").size(), 1);
  EXPECT_EQ(alici.turdekiler("LAUNCH").first().value("appId").toString(), "CC1AD845");
  EXPECT_EQ(alici.turdekiler("LOAD").size(), 1);
}

TEST(CastV2Esi, Castv2SunucusuBizimCerceveleriCozerBizOnunkileri) {
  QString neden;
  if (!esHazir(&neden))
    GTEST_SKIP() << neden.toStdString() << ": castv2 sunucusu testi atlandı";
  QTemporaryDir klasor;
  const QString anahtar = klasor.filePath("a.pem"), sert = klasor.filePath("s.pem");
  QProcess openssl;
  // Makes a throwaway self-signed certificate on a P-256 key for the TLS server. The key has no
  // passphrase, so node can load it without asking, and both files go away with the temporary
  // directory.
  openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-subj", "/CN=castv2-es", "-days", "1", "-keyout", anahtar, "-out", sert});
  ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0);

  QProcess sunucu;
  nodeBaslat(sunucu, "sunucu.js", {anahtar, sert});
  QByteArray cikti;
  int port = 0;
  ASSERT_TRUE(bekleKadar(
      [&] {
        // Output may arrive in pieces, so it is accumulated, and the port is read only once the
        // line's newline is there. Otherwise "PORT 80" could be taken as 80 when "PORT 8009" was
        // on its way. The 5 is the length of "PORT ".
        cikti += sunucu.readAll();
        const int at = cikti.indexOf("PORT ");
        if (at >= 0 && cikti.indexOf('\n', at) > at)
          port = cikti.mid(at + 5, cikti.indexOf('\n', at) - at - 5).trimmed().toInt();
        return port > 0;
      },
      30000))
      << cikti.constData();

  CastV2Channel kanal;
  kavilo::test::tamamla(kanal.connect("127.0.0.1", port));
  QList<CastMessage> gelen;
  // The listener is attached before the first send, so no early reply can be missed.
  auto abone = kanal.messageStream().listen([&](const CastMessage &m) { gelen << m; });
  // With 180 filler characters the payload is 206 bytes. That is over 127, so its length needs a
  // two-byte varint.
  const QString uzun = R"({"type":"UZUN","metin":")" + QString(180, u'x') + R"("})";
  kanal.sendMessage("receiver-0", "urn:x-cast:com.google.cast.tp.connection", R"({"type":"CONNECT","origin":{}})",
                    "sender-0");
  kanal.sendMessage("receiver-0", "urn:x-cast:com.google.cast.receiver", uzun, "sender-0");
  // The non-ASCII letters take two bytes each in UTF-8, so the length must count bytes; counting
  // characters would cut the end of the payload.
  kanal.sendMessage("web-1", "urn:x-cast:com.google.cast.media", R"({"type":"TÜRKÇE","ad":"Işık"})", "sender-0");
  ASSERT_TRUE(bekleKadar([&] { return gelen.size() == 3; }, 20000)) << cikti.constData();
  // The server is stopped only after all three replies are in; the remaining output, with the
  // decoded frames, is read after that.
  sunucu.terminate();
  sunucu.waitForFinished(5000);
  cikti += sunucu.readAll();

  QList<QJsonObject> cozulen;
  // The server prints each decoded frame as one JSON object per line, so lines with another start,
  // such as the port line, are passed over.
  for (const QByteArray &satir : cikti.split('\n'))
    if (satir.startsWith('{'))
      cozulen << QJsonDocument::fromJson(satir).object();
  ASSERT_EQ(cozulen.size(), 3) << cikti.constData();
  EXPECT_EQ(cozulen[0].value("sourceId").toString(), "sender-0");
  EXPECT_EQ(cozulen[0].value("destinationId").toString(), "receiver-0");
  EXPECT_EQ(cozulen[0].value("namespace").toString(), "urn:x-cast:com.google.cast.tp.connection");
  EXPECT_EQ(cozulen[1].value("data").toString(), uzun);
  EXPECT_EQ(cozulen[2].value("data").toString(), R"({"type":"TÜRKÇE","ad":"Işık"})");
  // Replies come back with source and destination swapped.
  EXPECT_EQ(gelen[0].sourceId, "receiver-0");
  EXPECT_EQ(gelen[0].destinationId, "sender-0");
  EXPECT_EQ(gelen[2].nameSpace, "urn:x-cast:com.google.cast.media");
  EXPECT_EQ(gelen[2].payloadUtf8, R"({"type":"ECHO","got":"TÜRKÇE"})");
}
